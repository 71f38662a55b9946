/*
 * Writes small configuration files and follows them through readPrinterSettings,
 * checkPrinterSettings, applyMaxPDURule and printerListing. Reading fills the global
 * spoolerSettings, checking accepts or refuses the printer with a message, and the PDU rule is a
 * later step that corrects a value instead of refusing it. The listing is made from the same
 * settings, so the tests change some of them by hand between reading and listing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "apps/spoolrun/SpoolerPrinter.h"
#include "tests/spoolrun/SpoolerTestSupport.h"

namespace {

using cfgtest::TempDirectory;

class SpoolerPrinter : public spooltest::SpoolerTest
{
protected:
    // Reads and checks the printer LP1 described by the key lines; the
    // messages written on the way are in log.  The settings point into the
    // configuration, which lives until the next check.
    bool check(const std::string& printerKeys, const std::string& general = "")
    {
        // The general keys land in the NETWORK section and the printer keys in that of LP1, so the
        // same key can be given in both places: AETITLE is the spooler's own title in the first
        // and the printer's in the second.
        const std::string path =
            dir.write("spool.cfg", "[[GENERAL]]\n[NETWORK]\n" + general + "[[COMMUNICATION]]\n[LP1]\n" + printerKeys);
        // This destroys the configuration of the check before, and with it the strings the
        // settings still point to. readPrinterSettings has to follow before a setting is used
        // again.
        config.reset(new GLYXConfigAccess(path.c_str()));
        log.str("");
        spoolerSettings.logStream = &log;
        readPrinterSettings(*config, "LP1");
        return checkPrinterSettings(*config, "LP1");
    }
    TempDirectory dir;
    std::unique_ptr<GLYXConfigAccess> config;
    std::ostringstream log;
};

// The three keys a printer cannot do without. The line end at the close lets a test append further
// keys.
const std::string goodPrinter = "HOSTNAME = printhost\nPORT = 104\nAETITLE = PRINT_SCP\n";

TEST_F(SpoolerPrinter, NetworkSettingsAreChecked)
{
    const std::string host59(59, 'h');
    const std::string host60(60, 'h');
    struct Case
    {
        std::string keys;
        std::string general;
        std::string error;  // empty: accepted
    };
    // The limits are tried from both sides. Titles may have 16 characters, ports run from 1 to
    // 65535, and the address is host, colon and port together: 59 + 4 = 63 characters pass, 60 + 4
    // = 64 do not. A missing port, 0 and unreadable text share one message, while '104abc' passes
    // because it starts with a number.
    const Case cases[] = {
        {goodPrinter, "", ""},
        {"PORT = 104\nAETITLE = P\n", "", "error: no hostname for print target 'LP1' - no config file?\n"},
        {"HOSTNAME = h\nPORT = 104\n", "", "error: no aetitle for print target 'LP1'\n"},
        {"HOSTNAME = h\nAETITLE = P\n", "", "error: no or invalid port number for print target 'LP1'\n"},
        {"HOSTNAME = h\nAETITLE = P\nPORT = 0\n", "", "error: no or invalid port number for print target 'LP1'\n"},
        {"HOSTNAME = h\nAETITLE = P\nPORT = 65536\n", "",
         "error: no or invalid port number for print target 'LP1'\n"},
        {"HOSTNAME = h\nAETITLE = P\nPORT = -1\n", "", "error: no or invalid port number for print target 'LP1'\n"},
        {"HOSTNAME = h\nAETITLE = P\nPORT = abc\n", "", "error: no or invalid port number for print target 'LP1'\n"},
        {"HOSTNAME = h\nAETITLE = P\nPORT = 65535\n", "", ""},
        {"HOSTNAME = h\nAETITLE = P\nPORT = 104abc\n", "", ""},
        {"HOSTNAME = h\nPORT = 104\nAETITLE = SIXTEEN_CHARS_AE\n", "", ""},
        {"HOSTNAME = h\nPORT = 104\nAETITLE = SEVENTEEN_CHARS_A\n", "",
         "error: aetitle 'SEVENTEEN_CHARS_A' for print target 'LP1' is longer than 16 characters\n"},
        {goodPrinter, "AETITLE = SIXTEEN_CHARS_AE\n", ""},
        {goodPrinter, "AETITLE = SEVENTEEN_CHARS_A\n",
         "error: own aetitle 'SEVENTEEN_CHARS_A' is longer than 16 characters\n"},
        {"HOSTNAME = " + host59 + "\nPORT = 104\nAETITLE = P\n", "", ""},
        {"HOSTNAME = " + host60 + "\nPORT = 104\nAETITLE = P\n", "",
         "error: presentation address '" + host60 + ":104' for print target 'LP1' is longer than 63 characters\n"},
    };
    for (const Case& c : cases) {
        const bool accepted = check(c.keys, c.general);
        EXPECT_EQ(accepted, c.error.empty()) << c.keys;
        // An accepted printer must leave the log empty, so a stray warning fails the case as well.
        EXPECT_EQ(log.str(), c.error) << c.keys;
    }
}

TEST_F(SpoolerPrinter, MaxPDURule)
{
    struct Case
    {
        const char* configured;
        Uint32 used;
        bool warned;
    };
    // 131072 is the largest size kept; one more falls back to 16384 with a warning. 0 gives the
    // default silently. 4294967295 is the largest Uint32 and is therefore read and found too big,
    // while the next number does not fit and gives no warning.
    const Case cases[] = {
        {"", 16384, false},           {"MAXPDU = 0\n", 16384, false},      {"MAXPDU = 4096\n", 4096, false},
        {"MAXPDU = 131072\n", 131072, false}, {"MAXPDU = 131073\n", 16384, true},
        {"MAXPDU = 4294967296\n", 16384, false},  // cannot be read: as if not given
        {"MAXPDU = 4294967295\n", 16384, true},
    };
    for (const Case& c : cases) {
        // The check accepts a size that is too big and writes nothing about it; that is left to
        // the rule below.
        ASSERT_TRUE(check(goodPrinter + c.configured)) << log.str();
        // Saved before the rule replaces it, because the warning names the configured size and not
        // the one used.
        const Uint32 configured = spoolerSettings.targetMaxPDU;
        applyMaxPDURule("LP1");
        EXPECT_EQ(spoolerSettings.targetMaxPDU, c.used) << c.configured;
        const std::string warning = "warning: max PDU size " + std::to_string(configured) +
                                    " too big for print target 'LP1', using default: 16384\n";
        EXPECT_EQ(log.str(), c.warned ? warning : "") << c.configured;
    }
}

TEST_F(SpoolerPrinter, VerboseListing)
{
    ASSERT_TRUE(check(goodPrinter + "MAXPDU = 8192\nIMPLICITONLY = yes\nDISABLENEWVRS = yes\n"
                                    "SUPPORTS12BIT = no\nSUPPORTSPRESENTATIONLUT = yes\nANNOTATION = no\n"));
    spoolerSettings.spoolerMode = true;
    spoolerSettings.sleepSeconds = 7;
    // In spooler mode the second block holds the sleep time and none of the film session options.
    // A printer without a description is listed with '(none)'.
    EXPECT_EQ(printerListing("LP1"),
              "Printer parameters for 'LP1':\n"
              "  hostname   : printhost\n"
              "  port       : 104\n"
              "  description: (none)\n"
              "  aetitle    : PRINT_SCP\n"
              "  max pdu    : 8192\n"
              "  options    : implicit xfer syntax only, disable post-1993 VRs\n"
              "  12-bit xfer: not supported\n"
              "  present.lut: supported\n"
              "  annotation : supported\n"
              "\n"
              "Spooler parameters:\n"
              "  mode       : spooler mode\n"
              "  sleep time : 7\n"
              "\n");

    struct Case
    {
        const char* keys;
        const char* options;
    };
    // One option stands without a comma, and 'on' switches a key on just as 'yes' does.
    const Case cases[] = {
        {"IMPLICITONLY = yes\n", "  options    : implicit xfer syntax only\n"},
        {"DISABLENEWVRS = on\n", "  options    : disable post-1993 VRs\n"},
        {"", "  options    : none.\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(check(goodPrinter + "DESCRIPTION = the film printer\n" + c.keys));
        // The first part of the test left spooler mode on, which would hide the film session
        // options looked for below.
        spoolerSettings.spoolerMode = false;
        spoolerSettings.numberOfCopies = 0;
        spoolerSettings.mediumType = nullptr;
        spoolerSettings.ownerID = "owner";
        const std::string listing = printerListing("LP1");
        EXPECT_NE(listing.find(c.options), std::string::npos) << listing;
        EXPECT_NE(listing.find("  description: the film printer\n"), std::string::npos) << listing;
        // The defaults differ when the keys are missing: 12-bit transfer counts as supported, the
        // presentation LUT does not. The lines are searched as one text, so their order is checked
        // too.
        EXPECT_NE(listing.find("  12-bit xfer: supported\n  present.lut: not supported\n"
                               "  annotation : not supported\n"),
                  std::string::npos)
            << listing;
        // A null option is listed as the printer's default, but 0 copies appear as the number
        // itself.
        EXPECT_NE(listing.find("  mode       : printer mode\n"
                               "  copies     : 0\n"
                               "  medium     : printer default\n"
                               "  destination: printer default\n"
                               "  label      : printer default\n"
                               "  priority   : printer default\n"
                               "  owner ID   : owner\n\n"),
                  std::string::npos)
            << listing;
    }
}

TEST_F(SpoolerPrinter, JobFileDisposalSettingsAreRead)
{
    TempDirectory dir;
    const std::string path = dir.write("spool.cfg", "[[GENERAL]]\n[PRINT]\nDELETEPRINTJOBS = yes\n"
                                                    "ALWAYSDELETETERMINATEJOBS = true\n");
    // The configuration has no section for LP1. The disposal settings come from the PRINT section
    // and are read all the same, while the hostname stays null.
    GLYXConfigAccess config(path.c_str());
    readPrinterSettings(config, "LP1");
    EXPECT_TRUE(spoolerSettings.deletePrintJobs);
    EXPECT_TRUE(spoolerSettings.alwaysDeleteTerminateJobs);
    EXPECT_EQ(spoolerSettings.targetHostname, nullptr);
}

} // namespace

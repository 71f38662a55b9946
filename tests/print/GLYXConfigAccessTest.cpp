/*
 * Checks the typed questions asked of the spooler's configuration file, and the default each one
 * gives when the file, the entry or a readable value is missing. One large configuration text
 * serves several tests; each writes it to a scratch directory and opens it by path. A table of
 * questions is put to a full file, a file that does not exist and a null file name. The remaining
 * tests cover counting targets by type, scanning numbers without overflow, and paths that are no
 * plain file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>

#include "print/GLYXConfigAccess.h"
#include "tests/print/GLYXConfigTestSupport.h"

namespace {

using cfgtest::TempDirectory;

// Doubled brackets open a top-level section, single ones an entry within it. Several values are
// odd on purpose: "104abc" and "30s" have letters after the number, DESCRIPTION runs on into an
// indented line, ANNOTATION is present but says NO, and NOTYPE has no TYPE. The second
// COMMUNICATION section with LP3 must have no effect. Tests depend on the order of the targets
// STORE1, LP1, NOTYPE and LP2, so a new target changes the counted results.
const char* const fullConfig =
    "[[GENERAL]]\n"
    "[NETWORK]\n"
    "AETITLE = VIEWER_1\n"
    "[DATABASE]\n"
    "DIRECTORY = /var/db\n"
    "[PRINT]\n"
    "DIRECTORY = /var/spool\n"
    "LOGDIRECTORY = /var/log/spool\n"
    "DELETEPRINTJOBS = yes\n"
    "ALWAYSDELETETERMINATEJOBS = on\n"
    "MINPRINTRESOLUTION = 1024\\768\n"
    "MAXPRINTRESOLUTION = 8192\\8192\n"
    "DEFAULTILLUMINATION = 150\n"
    "DEFAULTREFLECTION = 20\n"
    "[MONITOR]\n"
    "CHARACTERISTICS = /etc/monitor.lut\n"
    "PREVIEWSIZE = 256\\256\n"
    "[GUI]\n"
    "HIGHRESOLUTIONGRAPHICS = true\n"
    "[[COMMUNICATION]]\n"
    "[STORE1]\n"
    "TYPE = STORAGE\n"
    "HOSTNAME = archive\n"
    "[LP1]\n"
    "TYPE = printer\n"
    "DESCRIPTION = Film printer\n"
    "  in room 2\n"
    "HOSTNAME = printhost\n"
    "PORT = 104abc\n"
    "AETITLE = PRINT_SCP\n"
    "MAXPDU = 32768\n"
    "TIMEOUT = 30s\n"
    "IMPLICITONLY = true\n"
    "DISABLENEWVRS = 1\n"
    "SUPPORTSPRESENTATIONLUT = YES\n"
    "PRESENTATIONLUTMATCHREQUIRED = no\n"
    "PRESENTATIONLUTPREFERSCPRENDERING = on\n"
    "PRESENTATIONLUTINFILMSESSION = TRUE\n"
    "SUPPORTS12BIT = off\n"
    "ANNOTATION = NO\n"
    "SESSIONLABELANNOTATION = yes\n"
    "[NOTYPE]\n"
    "HOSTNAME = other\n"
    "[LP2]\n"
    "TYPE = Print-er\n"
    "SESSIONLABELANNOTATION = yes\n"
    "[[COMMUNICATION]]\n"
    "[LP3]\n"
    "TYPE = PRINTER\n"
    "HOSTNAME = third\n";

// One question with its answer as text, for the full file and for a file
// that does not exist (the defaults).
struct Question
{
    const char* what;
    // Turns the answer into text, so that strings, numbers and flags can share one table.
    std::function<std::string(GLYXConfigAccess&)> ask;
    const char* full;
    // Expected for a missing file as well as for a null file name.
    const char* missing;
};

// The quotes keep a null pointer, shown as none, apart from an empty string or the word itself.
std::string text(const char* s)
{
    return s != nullptr ? std::string("'") + s + "'" : "none";
}

std::string flag(bool b)
{
    return b ? "true" : "false";
}

TEST(GLYXConfigAccess, EveryQuestionWithItsValueAndItsDefault)
{
    // Values in the full file are chosen to differ from the default where possible, so that an
    // answer shows where it came from. The 12-bit and LUT match questions default to true, so the
    // file says off and no. Numbers end at the first character that is no digit: "30s" gives 30.
    // For ANNOTATION the presence of the key counts, so NO still gives true. The continued
    // DESCRIPTION keeps its line break but loses the indentation.
    const Question questions[] = {
        {"targetDescription", [](GLYXConfigAccess& c) { return text(c.targetDescription("LP1")); },
         "'Film printer\nin room 2'", "none"},
        {"targetHostname", [](GLYXConfigAccess& c) { return text(c.targetHostname("LP1")); }, "'printhost'", "none"},
        {"targetPort", [](GLYXConfigAccess& c) { return std::to_string(c.targetPort("LP1")); }, "104", "0"},
        {"targetAETitle", [](GLYXConfigAccess& c) { return text(c.targetAETitle("LP1")); }, "'PRINT_SCP'", "none"},
        {"targetMaxPDU", [](GLYXConfigAccess& c) { return std::to_string(c.targetMaxPDU("LP1")); }, "32768", "0"},
        {"targetTimeout", [](GLYXConfigAccess& c) { return std::to_string(c.targetTimeout("LP1")); }, "30", "0"},
        {"targetImplicitOnly", [](GLYXConfigAccess& c) { return flag(c.targetImplicitOnly("LP1")); }, "true",
         "false"},
        {"targetDisableNewVRs", [](GLYXConfigAccess& c) { return flag(c.targetDisableNewVRs("LP1")); }, "true",
         "false"},
        {"targetSupportsPresentationLUT",
         [](GLYXConfigAccess& c) { return flag(c.targetSupportsPresentationLUT("LP1")); }, "true", "false"},
        {"targetLUTMatchRequired", [](GLYXConfigAccess& c) { return flag(c.targetLUTMatchRequired("LP1")); },
         "false", "true"},
        {"targetPrefersSCPRendering", [](GLYXConfigAccess& c) { return flag(c.targetPrefersSCPRendering("LP1")); },
         "true", "false"},
        {"targetLUTInFilmSession", [](GLYXConfigAccess& c) { return flag(c.targetLUTInFilmSession("LP1")); },
         "true", "false"},
        {"targetSupports12Bit", [](GLYXConfigAccess& c) { return flag(c.targetSupports12Bit("LP1")); }, "false",
         "true"},
        {"targetSupportsAnnotation (present with NO)",
         [](GLYXConfigAccess& c) { return flag(c.targetSupportsAnnotation("LP1")); }, "true", "false"},
        {"targetSessionLabelAnnotation",
         [](GLYXConfigAccess& c) { return flag(c.targetSessionLabelAnnotation("LP1")); }, "true", "false"},
        {"targetCanAnnotate by ANNOTATION", [](GLYXConfigAccess& c) { return flag(c.targetCanAnnotate("LP1")); },
         "true", "false"},
        {"targetCanAnnotate by SESSIONLABELANNOTATION",
         [](GLYXConfigAccess& c) { return flag(c.targetCanAnnotate("LP2")); }, "true", "false"},
        {"targetCanAnnotate with neither", [](GLYXConfigAccess& c) { return flag(c.targetCanAnnotate("NOTYPE")); },
         "false", "false"},
        {"ownAETitle", [](GLYXConfigAccess& c) { return text(c.ownAETitle()); }, "'VIEWER_1'", "'GRAYVIEW'"},
        {"databaseDirectory", [](GLYXConfigAccess& c) { return text(c.databaseDirectory()); }, "'/var/db'", "'.'"},
        {"spoolDirectory", [](GLYXConfigAccess& c) { return text(c.spoolDirectory()); }, "'/var/spool'", "'.'"},
        {"logDirectory", [](GLYXConfigAccess& c) { return text(c.logDirectory()); }, "'/var/log/spool'", "'.'"},
        {"deletePrintJobs", [](GLYXConfigAccess& c) { return flag(c.deletePrintJobs()); }, "true", "false"},
        {"alwaysDeleteTerminateJobs", [](GLYXConfigAccess& c) { return flag(c.alwaysDeleteTerminateJobs()); },
         "true", "false"},
        {"minPrintWidth", [](GLYXConfigAccess& c) { return std::to_string(c.minPrintWidth()); }, "1024", "0"},
        {"minPrintHeight", [](GLYXConfigAccess& c) { return std::to_string(c.minPrintHeight()); }, "768", "0"},
        {"maxPrintWidth", [](GLYXConfigAccess& c) { return std::to_string(c.maxPrintWidth()); }, "8192", "0"},
        {"maxPrintHeight", [](GLYXConfigAccess& c) { return std::to_string(c.maxPrintHeight()); }, "8192", "0"},
        {"printIlluminationDefault", [](GLYXConfigAccess& c) { return std::to_string(c.printIlluminationDefault()); },
         "150", "2000"},
        {"printReflectionDefault", [](GLYXConfigAccess& c) { return std::to_string(c.printReflectionDefault()); },
         "20", "10"},
        {"monitorDisplayFile", [](GLYXConfigAccess& c) { return text(c.monitorDisplayFile()); },
         "'/etc/monitor.lut'", "none"},
        {"previewSizeX", [](GLYXConfigAccess& c) { return std::to_string(c.previewSizeX()); }, "256", "0"},
        {"previewSizeY", [](GLYXConfigAccess& c) { return std::to_string(c.previewSizeY()); }, "256", "0"},
        {"guiFlag set", [](GLYXConfigAccess& c) { return flag(c.guiFlag("HIGHRESOLUTIONGRAPHICS", false)); },
         "true", "false"},
        {"guiFlag missing key", [](GLYXConfigAccess& c) { return flag(c.guiFlag("OTHER", true)); }, "true", "true"},
        {"unknown target", [](GLYXConfigAccess& c) { return text(c.targetHostname("LP9")); }, "none", "none"},
        {"null target", [](GLYXConfigAccess& c) { return text(c.targetHostname(nullptr)); }, "none", "none"},
        {"a second COMMUNICATION is never consulted",
         [](GLYXConfigAccess& c) { return text(c.nthTargetOfType(4, TargetType_any)) + text(c.targetHostname("LP3")); },
         "nonenone", "nonenone"},
    };
    TempDirectory dir;
    const std::string path = dir.write("spool.cfg", fullConfig);
    GLYXConfigAccess full(path.c_str());
    // The directory exists but this file was never written, so there is nothing to open.
    GLYXConfigAccess missing(dir.file("none.cfg").c_str());
    GLYXConfigAccess unnamed(nullptr);
    // The same objects answer all the questions, so an answer must not depend on what was asked
    // before.
    for (const Question& q : questions) {
        EXPECT_EQ(q.ask(full), q.full) << q.what;
        EXPECT_EQ(q.ask(missing), q.missing) << q.what << " without a file";
        EXPECT_EQ(q.ask(unnamed), q.missing) << q.what << " without a file name";
    }
    // Without a stream set by the caller, messages go to standard error.
    EXPECT_EQ(&full.logStream(), &std::cerr);
}

TEST(GLYXConfigAccess, TargetsByType)
{
    TempDirectory dir;
    // The path string is a temporary that ends with this statement, so the pointer is good for the
    // constructor only.
    GLYXConfigAccess config(dir.write("spool.cfg", fullConfig).c_str());
    struct Case
    {
        Uint32 n;
        GLYXTargetType type;
        const char* target;
    };
    // The index counts, from 0, only the targets of the wanted type, in file order. Printers are
    // LP1 and LP2, so index 2 finds none. NOTYPE counts as storage and comes second after STORE1.
    // Among all four targets index 3 is LP2, and index 4 is null because LP3 is in the section
    // that is passed over. The value 7 is no known type and matches nothing.
    const Case cases[] = {
        {0, TargetType_printer, "LP1"}, {1, TargetType_printer, "LP2"},  {2, TargetType_printer, nullptr},
        {0, TargetType_storage, "STORE1"}, {1, TargetType_storage, "NOTYPE"}, {2, TargetType_storage, nullptr},
        {0, TargetType_any, "STORE1"}, {3, TargetType_any, "LP2"},       {4, TargetType_any, nullptr},
        {0, static_cast<GLYXTargetType>(7), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(config.nthTargetOfType(c.n, c.type)), text(c.target)) << c.n << " of type " << c.type;

    // There is no COMMUNICATION section at all, so even the first target of any type is missing.
    GLYXConfigAccess none(dir.write("empty.cfg", "[[GENERAL]]\n[PRINT]\n").c_str());
    EXPECT_EQ(none.nthTargetOfType(0, TargetType_any), nullptr);
}

TEST(GLYXConfigAccess, TargetTypeWords)
{
    struct Case
    {
        const char* text;
        GLYXTargetType type;
    };
    // Case does not matter, and hyphens, blanks and dots are passed over: "PRINT-ER" and "
    // printer." are both printers. Whatever is left must match as a whole, so "PRINTERS" is not
    // one. Null, the empty string and unknown words fall back to storage.
    const Case cases[] = {
        {nullptr, TargetType_storage},  {"PRINTER", TargetType_printer}, {"printer", TargetType_printer},
        {"PrInTeR", TargetType_printer}, {"PRINT-ER", TargetType_printer}, {" printer.", TargetType_printer},
        {"STORAGE", TargetType_storage}, {"PRINTERS", TargetType_storage}, {"", TargetType_storage},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLYXConfigAccess::targetTypeFromString(c.text), c.type) << text(c.text);
}

TEST(GLYXConfigAccess, NumbersNeverWrap)
{
    struct Case
    {
        const char* text;
        Uint32 maximum;
        bool read;
        Uint32 value;
    };
    // Leading blanks, a plus sign and leading zeros are accepted, and reading stops at the first
    // character that is no digit, so "0x10" gives 0. A number above the maximum is refused, not
    // cut: 4294967400 is 2^32 + 104 and would turn into port 104 if it wrapped. 42949672950 is ten
    // times the largest 32-bit value, so it overflows while its last digit is added.
    const Case cases[] = {
        {"104", 0xFFFF, true, 104},
        {"104abc", 0xFFFF, true, 104},
        {"  +7", 0xFFFF, true, 7},
        {"00065535", 0xFFFF, true, 65535},
        {"65536", 0xFFFF, false, 0},
        {"4294967400", 0xFFFF, false, 0},
        {"-1", 0xFFFF, false, 0},
        {"abc", 0xFFFF, false, 0},
        {"", 0xFFFF, false, 0},
        {nullptr, 0xFFFF, false, 0},
        {"4294967295", 0xFFFFFFFF, true, 4294967295u},
        {"4294967296", 0xFFFFFFFF, false, 0},
        {"42949672950", 0xFFFFFFFF, false, 0},
        {"0x10", 0xFFFFFFFF, true, 0},
        {"9", 8, false, 0},
    };
    for (const Case& c : cases) {
        // A value no row expects shows that a refused text leaves the result untouched.
        Uint32 value = 12345;
        EXPECT_EQ(GLYXConfigAccess::scanUnsigned(c.text, c.maximum, value), c.read) << text(c.text);
        EXPECT_EQ(value, c.read ? c.value : 12345u) << text(c.text);
    }

    struct PairCase
    {
        const char* text;
        bool read;
        Uint32 first;
        Uint32 second;
    };
    const PairCase pairs[] = {
        {"1024\\768", true, 1024, 768},   {"1024\\ 768", true, 1024, 768}, {"1024\\768x", true, 1024, 768},
        {"1024", false, 0, 0},            {"1024x768", false, 0, 0},       {"1024 \\768", false, 0, 0},
        {"4294967296\\1", false, 0, 0},   {"1\\4294967296", false, 0, 0},  {"1\\-2", false, 0, 0},
        {"\\768", false, 0, 0},
    };
    for (const PairCase& c : pairs) {
        // The pair's results are compared only after a successful read.
        Uint32 a = 7, b = 7;
        EXPECT_EQ(GLYXConfigAccess::scanUnsignedPair(c.text, a, b), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(a, c.first) << c.text;
            EXPECT_EQ(b, c.second) << c.text;
        }
    }
}

TEST(GLYXConfigAccess, ValuesThatCannotBeReadGiveTheDefault)
{
    TempDirectory dir;
    // Each value is present but unusable, apart from those under ZERO and MAX, which mark the ends
    // of the range. The entries below fail for different reasons: no digits, a missing second
    // number, a wrong separator, a minus sign, or one more than fits.
    const std::string path = dir.write("spool.cfg",
                                       "[[GENERAL]]\n"
                                       "[PRINT]\n"
                                       "DEFAULTILLUMINATION = bright\n"
                                       "DEFAULTREFLECTION = 70000\n"
                                       "MINPRINTRESOLUTION = 1024\n"
                                       "MAXPRINTRESOLUTION = 4294967296\\100\n"
                                       "[MONITOR]\n"
                                       "PREVIEWSIZE = 256x256\n"
                                       "[[COMMUNICATION]]\n"
                                       "[BIG]\n"
                                       "PORT = 65536\n"
                                       "MAXPDU = 4294967296\n"
                                       "TIMEOUT = 65536\n"
                                       "[NEG]\n"
                                       "PORT = -1\n"
                                       "MAXPDU = -16384\n"
                                       "[ZERO]\n"
                                       "PORT = 0\n"
                                       "[MAX]\n"
                                       "PORT = 65535\n"
                                       "MAXPDU = 4294967295\n");
    GLYXConfigAccess config(path.c_str());
    EXPECT_EQ(config.printIlluminationDefault(), 2000);
    // 70000 exceeds the 16-bit limit of 65535, so the default 10 is used and not the remainder
    // 4464.
    EXPECT_EQ(config.printReflectionDefault(), 10);
    EXPECT_EQ(config.minPrintWidth(), 0u);
    // A single 1024 is no pair, so the width above is dropped along with the height.
    EXPECT_EQ(config.minPrintHeight(), 0u);
    EXPECT_EQ(config.maxPrintWidth(), 0u);
    // The 100 could be read by itself, but the width beside it is 2^32 and does not fit, which
    // discards both.
    EXPECT_EQ(config.maxPrintHeight(), 0u);
    EXPECT_EQ(config.previewSizeX(), 0u);
    // An "x" does not separate the two sizes; only the backslash does.
    EXPECT_EQ(config.previewSizeY(), 0u);
    EXPECT_EQ(config.targetPort("BIG"), 0);
    EXPECT_EQ(config.targetMaxPDU("BIG"), 0u);
    EXPECT_EQ(config.targetTimeout("BIG"), 0);
    EXPECT_EQ(config.targetPort("NEG"), 0);
    // Wrapped to 32 bits, -16384 would be the huge size 4294950912, so a negative number has to
    // give the default.
    EXPECT_EQ(config.targetMaxPDU("NEG"), 0u);
    // A port written as 0 looks the same to the caller as a port that is missing or unreadable.
    EXPECT_EQ(config.targetPort("ZERO"), 0);
    // The largest values that fit are still taken as they are.
    EXPECT_EQ(config.targetPort("MAX"), 65535);
    EXPECT_EQ(config.targetMaxPDU("MAX"), 4294967295u);
    // No LOGDIRECTORY: the spool directory, "." here.
    EXPECT_STREQ(config.logDirectory(), ".");
}

TEST(GLYXConfigAccess, LogDirectoryFollowsTheSpoolDirectory)
{
    TempDirectory dir;
    GLYXConfigAccess config(dir.write("spool.cfg", "[[GENERAL]]\n[PRINT]\nDIRECTORY = spool\n").c_str());
    // With no LOGDIRECTORY the log goes where the jobs go. The relative name is handed back as
    // written.
    EXPECT_STREQ(config.logDirectory(), "spool");
}

TEST(GLYXConfigAccess, EntryQuestionsWithMissingNames)
{
    TempDirectory dir;
    GLYXConfigAccess config(dir.write("spool.cfg", fullConfig).c_str());
    // A null name at any of the three levels gives null, the same answer as a section that is not
    // in the file.
    EXPECT_EQ(config.entryString(nullptr, "PRINT", "DIRECTORY"), nullptr);
    EXPECT_EQ(config.entryString("GENERAL", nullptr, "DIRECTORY"), nullptr);
    EXPECT_EQ(config.entryString("GENERAL", "PRINT", nullptr), nullptr);
    EXPECT_STREQ(config.entryString("GENERAL", "PRINT", "DIRECTORY"), "/var/spool");
    EXPECT_EQ(config.entryString("GENERAL", "NOSECTION", "DIRECTORY"), nullptr);
    // A flag that cannot be looked up gives the caller's default. The defaults here vary, so that
    // a fixed answer would fail one of the checks.
    EXPECT_TRUE(config.entryFlag(nullptr, "PRINT", "DELETEPRINTJOBS", true));
    EXPECT_FALSE(config.entryFlag("GENERAL", "NOSECTION", "DELETEPRINTJOBS", false));
    // The file says yes and the default is false, so this answer can only come from the file.
    EXPECT_TRUE(config.entryFlag("GENERAL", "PRINT", "DELETEPRINTJOBS", false));
    EXPECT_TRUE(config.entryFlag("GENERAL", "PRINT", "NOKEY", true));
    // A directory reads as nothing.
    GLYXConfigAccess directory(dir.path().c_str());
    // Opening a directory as the file leaves an empty configuration: no targets, and the built-in
    // defaults for the rest.
    EXPECT_EQ(directory.nthTargetOfType(0, TargetType_any), nullptr);
    EXPECT_STREQ(directory.ownAETitle(), "GRAYVIEW");
}

TEST(GLYXConfigAccess, OnlyAPlainFileIsReadAlsoBehindALink)
{
    TempDirectory dir;
    const std::string plain = dir.write("spool.cfg", fullConfig);
    // Links are followed here: a configuration file may be reached through one as long as a plain
    // file lies behind it.
    ASSERT_EQ(::symlink(plain.c_str(), dir.file("link.cfg").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.cfg").c_str(), 0600), 0);
    // Neither the FIFO without a writer nor the endless device may hold
    // the reader: both give the defaults.
    struct Case { std::string path; const char* spool; };
    // The spool directory tells the outcomes apart: "/var/spool" means the file was read, and "."
    // is the default when nothing was.
    const Case cases[] = {
        {plain, "/var/spool"},
        {dir.file("link.cfg"), "/var/spool"},
        {dir.file("fifo.cfg"), "."},
        {"/dev/zero", "."},
    };
    for (const Case& c : cases) {
        // The object is made anew for each path, so nothing read in an earlier round can answer
        // for a refused one.
        GLYXConfigAccess config(c.path.c_str());
        EXPECT_STREQ(config.spoolDirectory(), c.spool) << c.path;
    }
}

} // namespace

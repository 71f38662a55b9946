/*
 * Copies one printer's configuration entries into the process-wide spoolerSettings, decides from
 * those copies whether a connection can be tried, and formats them as text. readPrinterSettings
 * has to run first, because checkPrinterSettings, applyMaxPDURule and printerListing take the
 * printer's values from spoolerSettings and use the printer name only in their texts. The listing
 * shows the maximum PDU as it stands, so applyMaxPDURule belongs before it. configuredPrinters
 * stands apart: it walks the configuration itself and touches no settings.
 */
#include "apps/spoolrun/SpoolerPrinter.h"

#include <cstring>
#include <ostream>
#include <sstream>

#include "apps/spoolrun/SpoolerSettings.h"
#include "print/GLYXConfigAccess.h"

namespace {

// Null stands for a setting that was not given. Streaming a null char pointer is undefined
// behaviour, so it is turned into words first.
const char* orDefault(const char* value)
{
    return value != nullptr ? value : "printer default";
}

const char* supported(bool flag)
{
    return flag ? "supported" : "not supported";
}

} // namespace

void readPrinterSettings(GLYXConfigAccess& config, const char* printerID)
{
    SpoolerSettings& s = spoolerSettings;
    // The texts are kept as the pointers the configuration hands out, so config has to outlive
    // every use of these settings.
    s.targetHostname = config.targetHostname(printerID);
    s.targetDescription = config.targetDescription(printerID);
    s.targetAETitle = config.targetAETitle(printerID);
    s.targetPort = config.targetPort(printerID);
    s.targetMaxPDU = config.targetMaxPDU(printerID);
    s.targetTimeout = config.targetTimeout(printerID);
    s.targetImplicitOnly = config.targetImplicitOnly(printerID);
    s.targetDisableNewVRs = config.targetDisableNewVRs(printerID);
    s.targetSupportsPresentationLUT = config.targetSupportsPresentationLUT(printerID);
    s.targetSupportsAnnotation = config.targetSupportsAnnotation(printerID);
    s.targetSupports12Bit = config.targetSupports12Bit(printerID);
    s.targetLUTInFilmSession = config.targetLUTInFilmSession(printerID);
    s.targetLUTMatchRequired = config.targetLUTMatchRequired(printerID);
    s.targetPrefersSCPRendering = config.targetPrefersSCPRendering(printerID);
    // The last two settings take no printer name: they hold for whichever printer is selected.
    s.deletePrintJobs = config.deletePrintJobs();
    s.alwaysDeleteTerminateJobs = config.alwaysDeleteTerminateJobs();
}

bool checkPrinterSettings(GLYXConfigAccess& config, const char* printerID)
{
    const SpoolerSettings& s = spoolerSettings;
    std::ostream& log = *s.logStream;
    // The null checks come first because the length checks below run strlen on the title and
    // stream the host name.
    if (s.targetHostname == nullptr) {
        log << "error: no hostname for print target '" << printerID << "' - no config file?" << std::endl;
        return false;
    }
    if (s.targetAETitle == nullptr) {
        log << "error: no aetitle for print target '" << printerID << "'" << std::endl;
        return false;
    }
    if (s.targetPort == 0) {
        log << "error: no or invalid port number for print target '" << printerID << "'" << std::endl;
        return false;
    }
    // Titles and addresses that the network library would cut: a cut
    // "host:104" can name another port, a cut title another peer.
    if (std::strlen(s.targetAETitle) > spoolerAETitleMax) {
        log << "error: aetitle '" << s.targetAETitle << "' for print target '" << printerID
            << "' is longer than " << spoolerAETitleMax << " characters" << std::endl;
        return false;
    }
    const char* own = config.ownAETitle();
    if (std::strlen(own) > spoolerAETitleMax) {
        log << "error: own aetitle '" << own << "' is longer than " << spoolerAETitleMax << " characters"
            << std::endl;
        return false;
    }
    // The limit covers host, colon and port digits together: port 104 takes four characters with
    // its colon, which leaves 59 of the 63 for the host name.
    std::ostringstream address;
    address << s.targetHostname << ":" << s.targetPort;
    if (address.str().size() > spoolerPresentationAddressMax) {
        log << "error: presentation address '" << address.str() << "' for print target '" << printerID
            << "' is longer than " << spoolerPresentationAddressMax << " characters" << std::endl;
        return false;
    }
    return true;
}

void applyMaxPDURule(const char* printerID)
{
    SpoolerSettings& s = spoolerSettings;
    // Values from 1 to 131072 stay as configured, the upper limit included; 0 and anything larger
    // end as 16384.
    if (s.targetMaxPDU == 0) {
        s.targetMaxPDU = spoolerDefaultMaxPDU;
    } else if (s.targetMaxPDU > spoolerLargestMaxPDU) {
        *s.logStream << "warning: max PDU size " << s.targetMaxPDU << " too big for print target '" << printerID
                     << "', using default: " << spoolerDefaultMaxPDU << std::endl;
        // Overwritten only after the warning has shown the configured value.
        s.targetMaxPDU = spoolerDefaultMaxPDU;
    }
}

std::string configuredPrinters(GLYXConfigAccess& config)
{
    std::string list;
    // The loop has no bound of its own: the first null target ends it, which also covers a
    // configuration without printers, where list is still empty.
    for (Uint32 n = 0;; ++n) {
        const char* target = config.nthTargetOfType(n, TargetType_printer);
        if (target == nullptr)
            return list;
        // The separator depends on what is gathered so far: LP1 gives 'LP1', and LP2 then adds a
        // comma, a space and 'LP2'. The conversion to std::string is what lets the plus signs join
        // text.
        list += (list.empty() ? "'" : ", '") + std::string(target) + "'";
    }
}

std::string printerListing(const char* printerID)
{
    const SpoolerSettings& s = spoolerSettings;
    std::ostringstream out;
    out << "Printer parameters for '" << printerID << "':\n";
    // Null texts are replaced here, so the listing can also be built from settings that
    // checkPrinterSettings would reject.
    out << "  hostname   : " << (s.targetHostname != nullptr ? s.targetHostname : "") << "\n";
    out << "  port       : " << s.targetPort << "\n";
    out << "  description: " << (s.targetDescription != nullptr ? s.targetDescription : "(none)") << "\n";
    out << "  aetitle    : " << (s.targetAETitle != nullptr ? s.targetAETitle : "") << "\n";
    out << "  max pdu    : " << s.targetMaxPDU << "\n";
    out << "  options    : ";
    // Both flags together are tested first; otherwise a single-flag branch would match and hide
    // the other option.
    if (s.targetImplicitOnly && s.targetDisableNewVRs)
        out << "implicit xfer syntax only, disable post-1993 VRs";
    else if (s.targetImplicitOnly)
        out << "implicit xfer syntax only";
    else if (s.targetDisableNewVRs)
        out << "disable post-1993 VRs";
    else
        out << "none.";
    out << "\n";
    out << "  12-bit xfer: " << supported(s.targetSupports12Bit) << "\n";
    out << "  present.lut: " << supported(s.targetSupportsPresentationLUT) << "\n";
    out << "  annotation : " << supported(s.targetSupportsAnnotation) << "\n";
    out << "\n";
    out << "Spooler parameters:\n";
    if (s.spoolerMode) {
        out << "  mode       : spooler mode\n";
        out << "  sleep time : " << s.sleepSeconds << "\n";
    } else {
        out << "  mode       : printer mode\n";
        // A count of 0 means that none was given.
        out << "  copies     : " << s.numberOfCopies << "\n";
        out << "  medium     : " << orDefault(s.mediumType) << "\n";
        out << "  destination: " << orDefault(s.filmDestination) << "\n";
        out << "  label      : " << orDefault(s.sessionLabel) << "\n";
        out << "  priority   : " << orDefault(s.printPriority) << "\n";
        out << "  owner ID   : " << orDefault(s.ownerID) << "\n";
    }
    out << "\n";
    return out.str();
}

#ifndef APPS_SPOOLRUN_SPOOLERSETTINGS_H
#define APPS_SPOOLRUN_SPOOLERSETTINGS_H

#include <iosfwd>

#include "foundation/FndTypes.h"

// The spooler's process-wide settings: what the command line asked for, the
// selected printer's network settings and capabilities, where messages go,
// and whether a Stored Print file was taken up during the run.  main fills
// them; the printing of a file and the spool job handling read them.  Texts
// point into the command line, the configuration or the print context and
// live for the whole run.
struct SpoolerSettings
{
    bool verbose;
    int debugLevel;  // 3 with --debug
    bool dumpMessages;
    bool noPrint;
    bool spoolerMode;
    const char* jobPrefix;
    const char* configFileName;
    const char* printerID;
    const char* mediumType;
    const char* filmDestination;
    const char* sessionLabel;
    const char* printPriority;
    const char* ownerID;
    Uint32 numberOfCopies;  // 0: not given
    Uint32 sleepSeconds;

    // Every message of the spooler goes here: the error stream, or in
    // spooler mode the log file.
    std::ostream* logStream;

    const char* targetHostname;
    const char* targetDescription;
    const char* targetAETitle;
    Uint16 targetPort;
    Uint32 targetMaxPDU;
    // Seconds the printer may stay silent; 0: the print library's default.
    Uint16 targetTimeout;
    bool targetImplicitOnly;
    bool targetDisableNewVRs;
    bool targetSupportsPresentationLUT;
    bool targetSupportsAnnotation;
    bool targetSupports12Bit;
    bool targetLUTInFilmSession;
    bool targetLUTMatchRequired;
    bool targetPrefersSCPRendering;
    bool deletePrintJobs;
    bool alwaysDeleteTerminateJobs;

    // Set by the printing of a file each time it starts on one.
    bool storedPrintAttempted;
};

extern SpoolerSettings spoolerSettings;

// Back to the values of a fresh start (also for the tests).
void resetSpoolerSettings();

// The spooler's name, description and identification, shown in the usage
// text and at the head of every log.
extern const char* const spoolerProgramName;
extern const char* const spoolerDescription;
extern const char* const spoolerIdentification;

#endif

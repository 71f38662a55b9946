#include "apps/spoolrun/SpoolerProgram.h"

#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerLoops.h"
#include "apps/spoolrun/SpoolerOptions.h"
#include "apps/spoolrun/SpoolerPrintSteps.h"
#include "apps/spoolrun/SpoolerPrinter.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmVR.h"
#include "foundation/FndCommandLine.h"
#include "foundation/FndConsoleApplication.h"
#include "foundation/FndPrepareConsole.h"
#include "foundation/FndString.h"
#include "platform/PlatformFileOperations.h"
#include "print/GLYXConfigAccess.h"

namespace {

// Whether the configuration file can be read.  Only a plain file (also
// behind a link) is: a directory holds no configuration, and a FIFO or a
// device such as /dev/zero would hold the start for ever.
bool configurationReadable(const char* name)
{
    const int fd = platformOpenLinkedPlainFileForReading(name);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The exits after the printer's settings were read close the log first.
int endWithConfigurationError()
{
    finishLog();
    return spoolerConfigurationError;
}

} // namespace

int spoolrunMain(int argc, char* argv[])
{
    SpoolerSettings& s = spoolerSettings;
    FndConsoleApplication app(spoolerProgramName, spoolerDescription, spoolerIdentification, nullptr);
    FndCommandLine cmd;
    defineSpoolerCommandLine(cmd);
    FndPrepareConsole(&argc, argv, spoolerProgramName);

    if (app.evaluateCommandLine(cmd, argc, argv, FndCommandLine::ExpandWildcards, 1))
        readSpoolerOptions(app, cmd);
    setSpoolerImageMessageLevel(s.debugLevel);

    if (s.configFileName == nullptr) {
        *s.logStream << "error: no configuration file specified" << std::endl;
        return spoolerConfigurationError;
    }
    if (!configurationReadable(s.configFileName)) {
        *s.logStream << "error: can't open configuration file '" << s.configFileName << "'" << std::endl;
        return spoolerConfigurationError;
    }
    std::unique_ptr<SpoolerPrintSteps> steps(createSpoolerPrintSteps(s.configFileName));
    if (!steps) {
        *s.logStream << "error: can't open configuration file '" << s.configFileName << "'" << std::endl;
        return spoolerConfigurationError;
    }
    GLYXConfigAccess& config = steps->configuration();

    if (s.printerID != nullptr) {
        if (steps->selectPrinter(s.printerID) != DC_Normal) {
            *s.logStream << "error: unable to select printer '" << s.printerID << "'." << std::endl;
            const std::string printers = configuredPrinters(config);
            *s.logStream << (printers.empty() ? "error: the configuration holds no printer"
                                              : "error: printers in the configuration: " + printers)
                         << std::endl;
            return spoolerConfigurationError;
        }
        // From here on the printer goes by its name in the configuration:
        // in the log file's name, the job files' names and every message.
        s.printerID = steps->selectedPrinter();
    } else {
        s.printerID = steps->selectedPrinter();
        if (s.printerID == nullptr || *s.printerID == '\0') {
            *s.logStream << "error: no default printer available - no config file?" << std::endl;
            return spoolerConfigurationError;
        }
    }

    FndString logFileName;
    if (s.spoolerMode) {
        if (!buildLogFileName(config.logDirectory(), s.jobPrefix, s.printerID, logFileName)) {
            *s.logStream << "error: job prefix '" << s.jobPrefix << "' and printer '" << s.printerID
                         << "' must be plain names (letters, digits, '-' and '_') to name the log file"
                         << std::endl;
            return spoolerConfigurationError;
        }
        const std::string started = logTimeLine();
        if (!openLogFile(logFileName.c_str()))
            logFileName = "";
        writeLogFrame(std::string(spoolerIdentification) + "\n" + started + "started\n");
    }
    steps->setLogStream(s.logStream);

    if (!dcmGlobalDictionary.isLoaded())
        *s.logStream << "Warning: no data dictionary loaded, check environment variable: DCMDICTPATH"
                     << std::endl;

    readPrinterSettings(config, s.printerID);
    if (!checkPrinterSettings(config, s.printerID))
        return endWithConfigurationError();
    applyMaxPDURule(s.printerID);
    if (s.targetDisableNewVRs) {
        dcmEnableUNGeneration = 0;
        dcmEnableUTGeneration = 0;
    }
    if (s.verbose)
        writeLogFrame(printerListing(s.printerID));

    int code = 0;
    if (s.spoolerMode) {
        code = runSpoolerMode(*steps, cmd.getParameterCount());
        if (code != 0)
            return code;
    } else {
        // Every file is tried; the run's end is as usual, and the exit code
        // tells whether one failed.
        code = runPrinterMode(*steps, cmd);
    }

    // The socket library needs no clean-up on this system.  A log of a run
    // that printed nothing and reported nothing tells nothing; one that
    // holds a message is kept for whoever looks why.
    closeLogAtNormalEnd(logFileName);
    steps.reset();
    return code;
}

/*
 * Holds the two ways a run can go, both driven through SpoolerPrintSteps and set up by
 * spoolerSettings. Spooler mode repeats sleep, scan and print until a scan sets the terminate flag
 * or fails. Printer mode sets the film session once and then prints the named files one by one.
 * The settings must have been read before either is called.
 */
#include "apps/spoolrun/SpoolerLoops.h"

#include <cstdint>
#include <ostream>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerPrintSteps.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "foundation/FndCommandLine.h"
#include "foundation/FndString.h"
#include "platform/PlatformClock.h"

int runSpoolerMode(SpoolerPrintSteps& steps, int parameterCount)
{
    SpoolerSettings& s = spoolerSettings;
    if (parameterCount > 0)
        *s.logStream << "warning: filenames specified on command line, will be ignored in spooler mode"
                     << std::endl;
    FndString jobNamePrefix(s.jobPrefix);
    jobNamePrefix += "_";
    jobNamePrefix += s.printerID;
    // The closing "_" ends the printer's name: "job_LASER_" does not match a file
    // "job_LASERX_1.job".
    jobNamePrefix += "_";
    int terminate = 0;
    do {
        // The pause comes before the first scan too; 5 seconds become 5000, multiplied in 64 bits.
        platformSleepMilliseconds(static_cast<std::int64_t>(s.sleepSeconds) * 1000);
        if (steps.scanSpoolDirectory(&terminate, jobNamePrefix.c_str()) != DC_Normal) {
            *s.logStream << "spooler: non recoverable error occured, terminating." << std::endl;
            // Called after the message, so that the message still goes to the log file and keeps
            // it from counting as empty.
            finishLog();
            steps.clearQueuedJobs();
            return spoolerConfigurationError;
        }
        // Runs before terminate is tested, so the jobs read in the same pass as the request to end
        // are still printed.
        steps.runQueuedJobs();
    } while (terminate == 0);
    if (s.verbose)
        writeLogFrame("spooler is terminating, goodbye!\n");
    steps.clearQueuedJobs();
    return 0;
}

int runPrinterMode(SpoolerPrintSteps& steps, FndCommandLine& cmd)
{
    SpoolerSettings& s = spoolerSettings;
    const int count = cmd.getParameterCount();
    if (count == 0) {
        *s.logStream << "spooler: no stored print files specified - nothing to do." << std::endl;
        return 0;
    }
    // Clears what was set before; the options below are then passed on only when given, and the
    // settings hold for every file in the loop.
    steps.resetFilmSessionSettings();
    if (s.mediumType != nullptr)
        steps.setMediumType(s.mediumType);
    if (s.filmDestination != nullptr)
        steps.setFilmDestination(s.filmDestination);
    if (s.sessionLabel != nullptr)
        steps.setSessionLabel(s.sessionLabel);
    if (s.printPriority != nullptr)
        steps.setPrintPriority(s.printPriority);
    if (s.ownerID != nullptr)
        steps.setOwnerID(s.ownerID);
    // 0 stands for not given, as --copies accepts nothing below 1.
    if (s.numberOfCopies > 0)
        steps.setNumberOfCopies(s.numberOfCopies);
    int code = 0;
    // Parameters are numbered from 1. Once code is set, a later file that prints well does not
    // clear it.
    for (int i = 1; i <= count; ++i) {
        const char* fileName = nullptr;
        cmd.getParameter(i, fileName);
        if (fileName == nullptr || *fileName == '\0') {
            *s.logStream << "error: empty file name" << std::endl;
            code = spoolerPrintingFailed;
            continue;
        }
        if (s.verbose)
            *s.logStream << "spooling file '" << fileName << "'" << std::endl;
        if (steps.printStoredPrintFile(fileName) != DC_Normal) {
            *s.logStream << "error: spooling of file '" << fileName << "' failed." << std::endl;
            code = spoolerPrintingFailed;
        }
    }
    return code;
}

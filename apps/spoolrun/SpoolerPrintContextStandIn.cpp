/*
 * Supplies the spooler's print steps from one object that holds the configuration, the chosen
 * printer, the film session settings, the image index and the job queue. Scanning and running the
 * queue are handed to the free functions of SpoolerJobQueue, which get this object back as their
 * steps and so call its other methods. Printing a file only logs that it is not available and
 * fails. The destructor finishes the work on the index.
 */
#include "apps/spoolrun/SpoolerPrintContextStandIn.h"

#include <new>
#include <ostream>

// The caller owns the result, which is null when memory runs out.
SpoolerPrintSteps* createSpoolerPrintSteps(const char* configFileName)
{
    return new (std::nothrow) SpoolerPrintContextStandIn(configFileName);
}

void setSpoolerImageMessageLevel(int)
{
    // The image library is not linked in yet; it has no messages to filter.
}

// The base GLYXConfigAccess is built before the members, so databaseDirectory() can already be
// asked while index is initialised.
SpoolerPrintContextStandIn::SpoolerPrintContextStandIn(const char* configFileName)
    : GLYXConfigAccess(configFileName), currentPrinter(), canAnnotate(false), copies(0),
      index(databaseDirectory()), jobs()
{
    // The first printer target is the default printer, without the check
    // for a host name that an explicit selection makes.
    const char* first = nthTargetOfType(0, TargetType_printer);
    // Without a printer target the name stays empty and canAnnotate false.
    if (first != nullptr) {
        currentPrinter = first;
        canAnnotate = targetCanAnnotate(first);
    }
}

SpoolerPrintContextStandIn::~SpoolerPrintContextStandIn()
{
    // A run that read the image index leaves its mark on the index file.
    index.releaseIndex();
    // Follows the release, so that the index is no longer held when its file is stamped.
    index.stampIndexFile();
}

DcmCondition SpoolerPrintContextStandIn::selectPrinter(const char* targetID)
{
    // A target without a host name is refused before anything is assigned, so the earlier
    // selection stays in force.
    if (targetID == nullptr || targetHostname(targetID) == nullptr)
        return DC_IllegalCall;
    currentPrinter = targetID;
    canAnnotate = targetCanAnnotate(targetID);
    return DC_Normal;
}

void SpoolerPrintContextStandIn::setLogStream(std::ostream* stream)
{
    // Null is ignored and the current stream kept.
    if (stream != nullptr)
        logstream = stream;
}

void SpoolerPrintContextStandIn::resetFilmSessionSettings()
{
    // Each setter replaces only its own value, so without this reset a label from one job would
    // carry over to a next job that sets none.
    medium = "";
    destination = "";
    label = "";
    priority = "";
    owner = "";
    copies = 0;
}

void SpoolerPrintContextStandIn::setMediumType(const char* value)
{
    medium = value;
}

void SpoolerPrintContextStandIn::setFilmDestination(const char* value)
{
    destination = value;
}

void SpoolerPrintContextStandIn::setSessionLabel(const char* value)
{
    label = value;
}

void SpoolerPrintContextStandIn::setPrintPriority(const char* value)
{
    priority = value;
}

void SpoolerPrintContextStandIn::setOwnerID(const char* value)
{
    owner = value;
}

void SpoolerPrintContextStandIn::setNumberOfCopies(Uint32 value)
{
    copies = value;
}

DcmCondition SpoolerPrintContextStandIn::printStoredPrintFile(const char* fileName)
{
    if (fileName == nullptr)
        return DC_IllegalCall;
    logStream() << "spooler: printing of Stored Print files is not available yet, file '" << fileName
                << "' not printed" << std::endl;
    // Failing here makes runPrinterMode answer spoolerPrintingFailed for the run.
    return DC_IllegalCall;
}

const char* SpoolerPrintContextStandIn::fileNameOfInstance(const char* studyUID, const char* seriesUID,
                                                           const char* instanceUID)
{
    return index.fileNameOfInstance(studyUID, seriesUID, instanceUID);
}

DcmCondition SpoolerPrintContextStandIn::releaseIndex()
{
    return index.releaseIndex();
}

DcmCondition SpoolerPrintContextStandIn::scanSpoolDirectory(int* terminate, const char* jobNamePrefix)
{
    // The leading :: selects the free function, which this member's name would otherwise hide. No
    // record of left files is passed, so that argument stays null.
    return ::scanSpoolDirectory(jobs, *this, terminate, jobNamePrefix);
}

void SpoolerPrintContextStandIn::runQueuedJobs()
{
    ::runQueuedJobs(jobs, *this);
}

void SpoolerPrintContextStandIn::clearQueuedJobs()
{
    // Deletes the jobs as well, since the list owns them; on an empty list, as after
    // runQueuedJobs, there is nothing to delete.
    jobs.clear();
}

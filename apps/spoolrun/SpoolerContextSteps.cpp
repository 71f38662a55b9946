/*
 * Joins the job queue functions to the print context of a run: a scan fills this object's own job
 * list, a run empties it, and both call back into the object.
 */
#include "apps/spoolrun/SpoolerContextSteps.h"

#include <new>

#include "apps/spoolrun/SpoolerPrintFile.h"
#include "imaging/DiMessage.h"

SpoolerPrintSteps* createSpoolerPrintSteps(const char* configFileName)
{
    return new (std::nothrow) SpoolerContextSteps(configFileName);
}

void setSpoolerImageMessageLevel(int debugLevel)
{
    DiMessageLevel = debugLevel;
}

SpoolerContextSteps::SpoolerContextSteps(const char* configFileName)
    : printContext(configFileName), jobs(), leftJobFiles()
{
}

SpoolerContextSteps::~SpoolerContextSteps() {}

DcmCondition SpoolerContextSteps::printStoredPrintFile(const char* fileName)
{
    return sendStoredPrintToPrinter(fileName, printContext);
}

DcmCondition SpoolerContextSteps::scanSpoolDirectory(int* terminate, const char* jobNamePrefix)
{
    // The leading :: is needed because the member of the same name hides the free function here.
    return ::scanSpoolDirectory(jobs, *this, terminate, jobNamePrefix, &leftJobFiles);
}

void SpoolerContextSteps::runQueuedJobs()
{
    ::runQueuedJobs(jobs, *this);
}

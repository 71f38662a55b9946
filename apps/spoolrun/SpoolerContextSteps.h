#ifndef APPS_SPOOLRUN_SPOOLERCONTEXTSTEPS_H
#define APPS_SPOOLRUN_SPOOLERCONTEXTSTEPS_H

#include <set>
#include <string>

#include "apps/spoolrun/SpoolerJobQueue.h"
#include "apps/spoolrun/SpoolerPrintSteps.h"
#include "print/GLYXPrintContext.h"

// The spooler's print side: the print context of the run, the jobs of the
// current pass of the spool directory, and the printing of one Stored
// Print file.  createSpoolerPrintSteps makes one of these.
class SpoolerContextSteps : public SpoolerPrintSteps
{
public:
    explicit SpoolerContextSteps(const char* configFileName);
    ~SpoolerContextSteps() override;

    GLYXConfigAccess& configuration() override { return printContext; }
    DcmCondition selectPrinter(const char* targetID) override { return printContext.selectPrinter(targetID); }
    const char* selectedPrinter() override { return printContext.selectedPrinter(); }
    void setLogStream(std::ostream* stream) override { printContext.setLogStream(stream); }

    void resetFilmSessionSettings() override { printContext.resetFilmSessionSettings(); }
    void setMediumType(const char* value) override { printContext.setMediumType(value); }
    void setFilmDestination(const char* value) override { printContext.setFilmDestination(value); }
    void setSessionLabel(const char* value) override { printContext.setSessionLabel(value); }
    void setPrintPriority(const char* value) override { printContext.setPrintPriority(value); }
    void setOwnerID(const char* value) override { printContext.setOwnerID(value); }
    void setNumberOfCopies(Uint32 value) override { printContext.setNumberOfCopies(value); }

    DcmCondition printStoredPrintFile(const char* fileName) override;
    const char* fileNameOfInstance(const char* studyUID, const char* seriesUID, const char* instanceUID) override
    {
        return printContext.fileNameOfInstance(studyUID, seriesUID, instanceUID);
    }
    DcmCondition releaseIndex() override { return printContext.releaseIndex(); }

    DcmCondition scanSpoolDirectory(int* terminate, const char* jobNamePrefix) override;
    void runQueuedJobs() override;
    void clearQueuedJobs() override { jobs.clear(); }

    GLYXPrintContext& context() { return printContext; }
    const SpoolJobList& queuedJobs() const { return jobs; }

private:
    GLYXPrintContext printContext;
    SpoolJobList jobs;
    // The job files left in the spool directory during the run, each
    // reported once.
    std::set<std::string> leftJobFiles;
};

#endif

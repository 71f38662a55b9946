#ifndef APPS_SPOOLRUN_SPOOLERPRINTCONTEXTSTANDIN_H
#define APPS_SPOOLRUN_SPOOLERPRINTCONTEXTSTANDIN_H

#include "apps/spoolrun/SpoolerJobQueue.h"
#include "apps/spoolrun/SpoolerPrintSteps.h"
#include "foundation/FndString.h"
#include "print/GLYXConfigAccess.h"
#include "print/GLYXImageIndex.h"

// The print side of the spooler while the print context and the printing
// of Stored Print files are not built yet.  The configuration, the printer
// selection, the log stream, the film session settings, the image index
// and the spool directory's job files are the real ones; printing a file
// says plainly that it is not available and fails.  createSpoolerPrintSteps
// makes one of these; the print context takes its place later.
class SpoolerPrintContextStandIn : public GLYXConfigAccess, public SpoolerPrintSteps
{
public:
    explicit SpoolerPrintContextStandIn(const char* configFileName);
    ~SpoolerPrintContextStandIn() override;

    GLYXConfigAccess& configuration() override { return *this; }
    DcmCondition selectPrinter(const char* targetID) override;
    const char* selectedPrinter() override { return currentPrinter.c_str(); }
    void setLogStream(std::ostream* stream) override;

    void resetFilmSessionSettings() override;
    void setMediumType(const char* value) override;
    void setFilmDestination(const char* value) override;
    void setSessionLabel(const char* value) override;
    void setPrintPriority(const char* value) override;
    void setOwnerID(const char* value) override;
    void setNumberOfCopies(Uint32 value) override;

    DcmCondition printStoredPrintFile(const char* fileName) override;
    const char* fileNameOfInstance(const char* studyUID, const char* seriesUID, const char* instanceUID) override;
    DcmCondition releaseIndex() override;
    DcmCondition scanSpoolDirectory(int* terminate, const char* jobNamePrefix) override;
    void runQueuedJobs() override;
    void clearQueuedJobs() override;

    // The film session settings as set (empty texts and 0: not set).
    const FndString& mediumType() const { return medium; }
    const FndString& filmDestination() const { return destination; }
    const FndString& sessionLabel() const { return label; }
    const FndString& printPriority() const { return priority; }
    const FndString& ownerID() const { return owner; }
    Uint32 numberOfCopies() const { return copies; }
    bool printerCanAnnotate() const { return canAnnotate; }
    const SpoolJobList& queuedJobs() const { return jobs; }
    GLYXImageIndex& imageIndex() { return index; }

private:
    FndString currentPrinter;
    bool canAnnotate;
    FndString medium;
    FndString destination;
    FndString label;
    FndString priority;
    FndString owner;
    Uint32 copies;
    GLYXImageIndex index;
    SpoolJobList jobs;
};

#endif

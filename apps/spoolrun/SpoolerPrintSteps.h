#ifndef APPS_SPOOLRUN_SPOOLERPRINTSTEPS_H
#define APPS_SPOOLRUN_SPOOLERPRINTSTEPS_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "foundation/FndTypes.h"

class GLYXConfigAccess;

// Everything the spooler's main program and its two loops ask of the print
// side: the configuration, the printer selection, the log stream, the film
// session settings, the printing of one Stored Print file and the spool
// directory's job files.  The program holds exactly one such object, made
// by createSpoolerPrintSteps, for its whole run.
class SpoolerPrintSteps
{
public:
    virtual ~SpoolerPrintSteps();

    // The parsed configuration file the steps were built on.
    virtual GLYXConfigAccess& configuration() = 0;

    // DC_IllegalCall for no identifier or a target without HOSTNAME;
    // otherwise the target becomes the printer and DC_Normal.
    virtual DcmCondition selectPrinter(const char* targetID) = 0;
    // The printer's identifier; the first printer target of the
    // configuration until selectPrinter chose another; "" when none.
    virtual const char* selectedPrinter() = 0;
    // A non-null stream receives the print side's messages from now on.
    virtual void setLogStream(std::ostream* stream) = 0;

    // The film session settings sent with the next film; a null text or
    // 0 copies means the printer's own default.
    virtual void resetFilmSessionSettings() = 0;
    virtual void setMediumType(const char* value) = 0;
    virtual void setFilmDestination(const char* value) = 0;
    virtual void setSessionLabel(const char* value) = 0;
    virtual void setPrintPriority(const char* value) = 0;
    virtual void setOwnerID(const char* value) = 0;
    virtual void setNumberOfCopies(Uint32 value) = 0;

    // Prints one Stored Print file on the selected printer; sets
    // spoolerSettings.storedPrintAttempted when it takes the file up.
    // DC_Normal when everything up to the release succeeded.
    virtual DcmCondition printStoredPrintFile(const char* fileName) = 0;

    // The file of the object with these UIDs as the image database index
    // lists it, or null when the index cannot be read or does not list it.
    // The index stays open and locked until releaseIndex; the text lives
    // until then.
    virtual const char* fileNameOfInstance(const char* studyUID, const char* seriesUID,
                                           const char* instanceUID) = 0;
    // Unlocks and closes the index after a look-up; DC_Normal also when it
    // was not open.
    virtual DcmCondition releaseIndex() = 0;

    // Reads the job files of the spool directory whose names start with
    // jobNamePrefix (and belong to no configured target with a longer
    // name), queues their jobs and sets *terminate when one asked the
    // spooler to end (it never clears it).  A queued job's file is held
    // until the job is printed.  DC_IllegalCall when the directory cannot be
    // read: the spooler then ends.
    virtual DcmCondition scanSpoolDirectory(int* terminate, const char* jobNamePrefix) = 0;
    // Prints every queued job and empties the queue; a printed job's file is
    // disposed of, a failed one's kept.
    virtual void runQueuedJobs() = 0;
    // Drops whatever is still queued.
    virtual void clearQueuedJobs() = 0;

protected:
    SpoolerPrintSteps() {}

private:
    SpoolerPrintSteps(const SpoolerPrintSteps&);
    SpoolerPrintSteps& operator=(const SpoolerPrintSteps&);
};

// The print side of this build, on the configuration file (already known
// to be readable).  The caller owns the result; null when it cannot be made.
SpoolerPrintSteps* createSpoolerPrintSteps(const char* configFileName);

// The message level of the image library: errors and warnings with
// --debug, nothing otherwise.
void setSpoolerImageMessageLevel(int debugLevel);

#endif

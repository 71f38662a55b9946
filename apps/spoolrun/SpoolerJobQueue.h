#ifndef APPS_SPOOLRUN_SPOOLERJOBQUEUE_H
#define APPS_SPOOLRUN_SPOOLERJOBQUEUE_H

#include <set>
#include <string>
#include <vector>

#include "apps/spoolrun/SpoolerJobFile.h"
#include "datamodel/DcmCondition.h"
#include "foundation/FndList.h"
#include "foundation/FndString.h"

class GLYXConfigAccess;
class SpoolerPrintSteps;

// The jobs read in one pass of the spooler, in the order of their job
// files, until they are printed.  The list owns the jobs.
class SpoolJobList : public FndList<SpoolJob*>
{
public:
    SpoolJobList() {}
    ~SpoolJobList() override { clear(); }

    // Deletes every job, from the first to the last.
    void clear();

private:
    SpoolJobList(const SpoolJobList&);
    SpoolJobList& operator=(const SpoolJobList&);
};

// Whether a directory entry is a job file of this spooler instance: its
// name starts with the job name prefix (job prefix, "_", printer, "_"),
// ends with ".job" and is more than that suffix; both compared exactly.
// Only a single name within the directory qualifies: nothing holding a
// path separator.
bool isJobFileName(const char* name, const char* jobNamePrefix);

// The path of a job file in the spool directory (an empty directory is the
// working directory); false unless name is a single entry of it (no
// separator, not "." or ".."), so that a job file is never looked for
// outside the directory.
bool jobFilePath(const char* directory, const char* name, FndString& path);

// The job name prefixes of the other configured targets whose names begin
// with the printer's name and "_" (LASER_2 beside LASER), made as the
// printer's own jobNamePrefix is made (job prefix, "_", name, "_"): a job
// file belongs to the target with the longest name whose prefix it
// matches, so a file that matches one of these is not the printer's.
std::vector<std::string> longerJobNamePrefixes(GLYXConfigAccess& config, const char* printerID,
                                               const char* jobNamePrefix);

// Reads every job file of this instance in the spool directory
// (steps.configuration().spoolDirectory()) in name order, and appends the
// job of every good one to jobs, its job file held until it is printed
// (see parseJobFile); sets *terminate when a file asked the spooler to end
// (never clears it).  The files of another configured target with a
// longer name (see longerJobNamePrefixes for steps.selectedPrinter()) are
// left alone.  A file that asks to terminate is not printed; a bad one is
// reported and dropped, and the other files are still read.  leftFiles
// (may be null) is parseJobFile's record of the files left in the spool
// directory during the run, so that each is reported once.  DC_IllegalCall
// when the prefix is null or not a plain name, or the directory cannot be
// listed; DC_Normal otherwise.
DcmCondition scanSpoolDirectory(SpoolJobList& jobs, SpoolerPrintSteps& steps, int* terminate,
                                const char* jobNamePrefix, std::set<std::string>* leftFiles = nullptr);

// Prints every queued job in order and leaves the list empty: looks its
// Stored Print object up in the image index (released again right after),
// applies the job's film session settings and prints the file.  A printed
// job's file is disposed of; a job whose object is not in the index, or
// whose printing fails, is reported with the place its job file is kept
// (see keepFailedJobFile); the next one follows.
void runQueuedJobs(SpoolJobList& jobs, SpoolerPrintSteps& steps);

#endif

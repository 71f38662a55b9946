/*
 * Turns the job files of a spool directory into print jobs and prints them. A scan lists the
 * directory, picks the names that belong to the selected printer, and appends one job to the list
 * for each file that parses as a print job. A run then takes the jobs from the front, finds the
 * stored object's file, applies the job's settings and prints. Between the two the list owns the
 * jobs while their files wait under held names, so the run ends each job by disposing of that file
 * or keeping it as failed.
 */
#include "apps/spoolrun/SpoolerJobQueue.h"

#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerPrintSteps.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "platform/PlatformDirectory.h"
#include "print/GLYXConfigAccess.h"

namespace {

const char jobFileSuffix[] = ".job";

std::ostream& log()
{
    return *spoolerSettings.logStream;
}

bool holdsSeparator(const char* text)
{
    return std::strchr(text, platformPathSeparator) != nullptr;
}

// Keeps the job file of a job that was not printed and says where, for the
// end of the line that reports the failure.
std::string keptAt(const SpoolJob& job)
{
    // This renames the file as well as naming it, so the log statements that call keptAt also do
    // the setting aside.
    const std::string kept = keepFailedJobFile(job);
    if (kept.empty())
        return "";
    return ", job file '" + spoolerLogText(job.jobFile.c_str()) + "' kept as '" + spoolerLogText(kept.c_str()) +
           "'";
}

} // namespace

// The list holds plain pointers and erase does not delete the job, so that is done here first. The
// held job files on disk are not touched.
void SpoolJobList::clear()
{
    iterator it = begin();
    while (it != end()) {
        delete *it;
        it = erase(it);
    }
}

bool isJobFileName(const char* name, const char* jobNamePrefix)
{
    if (name == nullptr || jobNamePrefix == nullptr || holdsSeparator(name))
        return false;
    const std::size_t length = std::strlen(name);
    const std::size_t prefixLength = std::strlen(jobNamePrefix);
    const std::size_t suffixLength = sizeof jobFileSuffix - 1;
    // The length test keeps the suffix pointer inside the name and refuses a bare ".job". Since
    // the name must end in the suffix, files already renamed to ".job.printing", ".job.failed" or
    // ".job.old" are not picked up again.
    return length > suffixLength && length >= prefixLength && std::strncmp(name, jobNamePrefix, prefixLength) == 0 &&
           std::strcmp(name + length - suffixLength, jobFileSuffix) == 0;
}

bool jobFilePath(const char* directory, const char* name, FndString& path)
{
    path = "";
    // The names "." and ".." hold no separator, so they need a test of their own to keep the path
    // on an entry of the directory. After a refusal path is empty.
    if (name == nullptr || *name == '\0' || holdsSeparator(name) || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return false;
    if (directory != nullptr && *directory != '\0') {
        path = directory;
        path += "/";
    }
    path += name;
    return true;
}

// Finds the prefixes of other targets whose names begin with this printer's name and "_". With
// printer "LASER", prefix "job_LASER_" and a target "LASER_2", the result is "job_LASER_2_". A
// file "job_LASER_2_001.job" begins with both prefixes, and only this list tells that it is not
// for "LASER". A prefix that does not end in the printer's name and "_" gives an empty list.
std::vector<std::string> longerJobNamePrefixes(GLYXConfigAccess& config, const char* printerID,
                                               const char* jobNamePrefix)
{
    std::vector<std::string> prefixes;
    if (printerID == nullptr || *printerID == '\0' || jobNamePrefix == nullptr)
        return prefixes;
    const std::string printer(printerID);
    const std::string own = printer + "_";
    const std::string prefix(jobNamePrefix);
    if (prefix.size() < own.size() || prefix.compare(prefix.size() - own.size(), own.size(), own) != 0)
        return prefixes;
    const std::string jobPrefix = prefix.substr(0, prefix.size() - own.size());
    // Every target, not only those of TYPE PRINTER: --printer selects any
    // target with a host name, so any may have a spooler of its own.
    for (Uint32 n = 0;; ++n) {
        const char* target = config.nthTargetOfType(n, TargetType_any);
        if (target == nullptr)
            break;
        const std::string name(target);
        if (name.size() > printer.size() && name.compare(0, own.size(), own) == 0)
            prefixes.push_back(jobPrefix + name + "_");
    }
    return prefixes;
}

// DC_Normal means that the directory was listed, even if single job files failed. Those are
// reported and skipped, so one bad file does not hold up the others.
DcmCondition scanSpoolDirectory(SpoolJobList& jobs, SpoolerPrintSteps& steps, int* terminate,
                                const char* jobNamePrefix, std::set<std::string>* leftFiles)
{
    if (jobNamePrefix == nullptr)
        return DC_IllegalCall;
    if (holdsSeparator(jobNamePrefix)) {
        log() << "error: job name prefix '" << spoolerLogText(jobNamePrefix) << "' is not a plain name" << std::endl;
        return DC_IllegalCall;
    }
    const char* configured = steps.configuration().spoolDirectory();
    const std::string directory = configured != nullptr ? configured : "";
    std::vector<std::string> names;
    if (!platformListDirectory(directory, names)) {
        log() << "error: unable to read spool directory '" << spoolerLogText(directory.c_str()) << "'" << std::endl;
        return DC_IllegalCall;
    }
    // Depends on the printer selected at this moment, so the selection has to come before the
    // scan.
    const std::vector<std::string> others =
        longerJobNamePrefixes(steps.configuration(), steps.selectedPrinter(), jobNamePrefix);
    const auto belongsToAnother = [&](const std::string& name) {
        for (const std::string& other : others)
            if (isJobFileName(name.c_str(), other.c_str()))
                return true;
        return false;
    };
    for (const std::string& name : names) {
        FndString path;
        if (!isJobFileName(name.c_str(), jobNamePrefix) || belongsToAnother(name) ||
            !jobFilePath(directory.c_str(), name.c_str(), path))
            continue;
        FndString oldPath(path);
        oldPath += ".old";
        // Without memory for the job its file stays for a later pass.
        std::unique_ptr<SpoolJob> job(new (std::nothrow) SpoolJob());
        if (!job)
            continue;
        int fileTerminate = 0;
        const DcmCondition parsed = parseJobFile(path.c_str(), oldPath.c_str(), *job, &fileTerminate, leftFiles);
        // The flag is only ever raised here, even for a file that failed to parse, and the
        // remaining files are still read.
        if (fileTerminate != 0 && terminate != nullptr)
            *terminate = 1;
        if (parsed != DC_Normal) {
            // A file left in the directory was reported (once) already.
            if (leftFiles == nullptr || leftFiles->count(path.c_str()) == 0)
                log() << "spooler: parsing of job file '" << spoolerLogText(path.c_str()) << "' failed."
                      << std::endl;
            continue;
        }
        // parseJobFile has already disposed of a file that asked to terminate, so it must not be
        // queued even if it names UIDs.
        if (fileTerminate != 0)
            continue;
        // Ownership passes to the list only when the returned iterator has a link; otherwise the
        // unique_ptr still deletes the job.
        if (jobs.insert(jobs.end(), job.get()).link != nullptr)
            job.release();
    }
    return DC_Normal;
}

void runQueuedJobs(SpoolJobList& jobs, SpoolerPrintSteps& steps)
{
    while (!jobs.empty()) {
        // The job is owned here before its entry is erased, so every way out of the loop body
        // frees it, and a failed job is not tried again in this run.
        std::unique_ptr<SpoolJob> job(*jobs.begin());
        jobs.erase(jobs.begin());
        if (!job)
            continue;
        if (job->fileName.length() == 0) {
            const char* found = steps.fileNameOfInstance(job->studyUID.c_str(), job->seriesUID.c_str(),
                                                         job->instanceUID.c_str());
            if (found != nullptr)
                job->fileName = found;
            // Released whether or not a name was found, and only after found was used.
            steps.releaseIndex();
        }
        if (job->fileName.length() == 0) {
            log() << "spooler: unable to find Stored Print object for print job in database" << keptAt(*job)
                  << std::endl;
            continue;
        }
        // The settings stay in steps from one job to the next. Without the reset, a job that gives
        // no label would be printed with the label of the job before it.
        steps.resetFilmSessionSettings();
        if (job->mediumType.length() > 0)
            steps.setMediumType(job->mediumType.c_str());
        if (job->filmDestination.length() > 0)
            steps.setFilmDestination(job->filmDestination.c_str());
        if (job->sessionLabel.length() > 0)
            steps.setSessionLabel(job->sessionLabel.c_str());
        if (job->printPriority.length() > 0)
            steps.setPrintPriority(job->printPriority.c_str());
        if (job->ownerID.length() > 0)
            steps.setOwnerID(job->ownerID.c_str());
        if (job->numberOfCopies > 0)
            steps.setNumberOfCopies(job->numberOfCopies);
        if (steps.printStoredPrintFile(job->fileName.c_str()) != DC_Normal)
            log() << "spooler: error occured during spooling of Stored Print object '"
                  << spoolerLogText(job->fileName.c_str()) << "'" << keptAt(*job) << std::endl;
        else
            disposeOfPrintedJobFile(*job);
    }
}

#include "apps/spoolrun/SpoolerJobFile.h"

#include <cerrno>
#include <ostream>
#include <string>
#include <unistd.h>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFileOperations.h"
#include "print/GLYXConfigAccess.h"

namespace {

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::ostream& log()
{
    return *spoolerSettings.logStream;
}

// Applies the lines of the open job file to job; heldTerminate tells
// whether one of them was terminate.  DC_IllegalCall after any line that
// could not be used (each one reported), DC_Normal otherwise.
DcmCondition readJobLines(std::FILE* file, const char* path, SpoolJob& job, bool& heldTerminate)
{
    DcmCondition result = DC_Normal;
    const std::string where = spoolerLogText(path);
    FndString keyword;
    FndString value;
    bool nulReported = false;
    bool lengthReported = false;
    // A line that cannot be used as it stands refuses the job; each kind
    // of such line is reported once per file.
    const auto refuseLine = [&](bool& reported, const char* what) {
        if (!reported)
            log() << "spooler: " << what << " in job file '" << where << "'" << std::endl;
        reported = true;
        result = DC_IllegalCall;
    };
    bool atEnd = false;
    while (!atEnd) {
        bool heldNul = false;
        bool tooLong = false;
        atEnd = readKeywordLine(file, keyword, value, &heldNul, &tooLong);
        // A cut text is not what the writer of the job meant.
        if (tooLong) {
            refuseLine(lengthReported, "line too long");
            continue;
        }
        // The line's texts would end at the NUL: a UID or label cut short.
        if (heldNul) {
            refuseLine(nulReported, "NUL character");
            continue;
        }
        const char* k = keyword.c_str();
        if (*k == '\0' || *k == '#')
            continue;
        if (keyword == "study") {
            job.studyUID = value;
        } else if (keyword == "series") {
            job.seriesUID = value;
        } else if (keyword == "instance") {
            job.instanceUID = value;
        } else if (keyword == "mediumtype") {
            job.mediumType = value;
        } else if (keyword == "destination") {
            job.filmDestination = value;
        } else if (keyword == "label") {
            job.sessionLabel = value;
        } else if (keyword == "priority") {
            job.printPriority = value;
        } else if (keyword == "owner_id") {
            job.ownerID = value;
        } else if (keyword == "copies") {
            // A number that does not fit, or a negative one, is no number
            // of copies rather than one wrapped around.
            Uint32 copies = 0;
            if (GLYXConfigAccess::scanUnsigned(value.c_str(), 0xFFFFFFFFu, copies)) {
                job.numberOfCopies = copies;
            } else {
                log() << "spooler: parse error for 'copies' in job file '" << where << "'" << std::endl;
                result = DC_IllegalCall;
            }
        } else if (keyword == "terminate") {
            heldTerminate = true;
        } else {
            log() << "spooler: unknown keyword '" << spoolerLogText(k, spoolerLogWordMax) << "' in job file '"
                  << where << "'" << std::endl;
            result = DC_IllegalCall;
        }
    }
    if (std::ferror(file)) {
        log() << "spooler: unable to read job file '" << where << "'" << std::endl;
        result = DC_IllegalCall;
    }
    return result;
}

// Deletes the job file, or moves it aside to oldPath (never over an
// existing file: the job file is deleted then).  False, with the reason in
// errno, when it could not be deleted.
bool disposeOfJobFile(const char* path, const char* oldPath, bool heldTerminate)
{
    const bool remove =
        spoolerSettings.deletePrintJobs || (spoolerSettings.alwaysDeleteTerminateJobs && heldTerminate);
    if (!remove && platformRenameNoReplace(path, oldPath) == 0)
        return true;
    return platformRemoveFile(path) == 0;
}

// Renames from to name, or to name and ".2", ".3" ... when that is taken,
// never over an existing file.  taken is the name it now has.  False, with
// the reason in errno, when it could not be renamed.
bool setAside(const std::string& from, const std::string& name, std::string& taken)
{
    const int tries = 100;
    for (int n = 1; n <= tries; ++n) {
        const std::string to = n == 1 ? name : name + "." + std::to_string(n);
        if (platformRenameNoReplace(from.c_str(), to.c_str()) == 0) {
            taken = to;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

} // namespace

bool readKeywordLine(std::FILE* file, FndString& keyword, FndString& value, bool* heldNul, bool* tooLong)
{
    keyword = "";
    value = "";
    if (heldNul != nullptr)
        *heldNul = false;
    if (tooLong != nullptr)
        *tooLong = false;
    if (file == nullptr)
        return true;
    enum State { beforeKeyword, inKeyword, afterKeyword, inValue };
    State state = beforeKeyword;
    std::string k;
    std::string v;
    bool atEnd = false;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            atEnd = true;
            break;
        }
        if (c == '\r' || c == '\n')
            break;
        if (c == '\0' && heldNul != nullptr)
            *heldNul = true;
        const char ch = static_cast<char>(c);
        const auto append = [&](std::string& text) {
            if (text.size() < jobFileWordMax)
                text += ch;
            else if (tooLong != nullptr)
                *tooLong = true;
        };
        switch (state) {
        case beforeKeyword:
            if (!isBlank(c)) {
                append(k);
                state = inKeyword;
            }
            break;
        case inKeyword:
            if (isBlank(c))
                state = afterKeyword;
            else
                append(k);
            break;
        case afterKeyword:
            if (!isBlank(c)) {
                append(v);
                state = inValue;
            }
            break;
        case inValue:
            append(v);
            break;
        }
    }
    keyword.assign(k.data(), static_cast<Uint32>(k.size()));
    value.assign(v.data(), static_cast<Uint32>(v.size()));
    return atEnd;
}

DcmCondition parseJobFile(const char* path, const char* oldPath, SpoolJob& job, int* terminate,
                          std::set<std::string>* leftFiles)
{
    if (path == nullptr || oldPath == nullptr)
        return DC_IllegalCall;
    const std::string where = spoolerLogText(path);
    // A file that stays in the spool directory is met again on every pass:
    // what keeps it there is said once.
    const auto leave = [&](const std::string& lines) {
        if (leftFiles == nullptr || leftFiles->insert(path).second)
            log() << lines << std::endl;
        return DC_IllegalCall;
    };
    const auto taken = [&]() {
        if (leftFiles != nullptr)
            leftFiles->erase(path);
    };

    const int fd = platformOpenPlainFileForReading(path);
    if (fd < 0) {
        const int reason = errno;
        // Gone since the directory was listed: nothing left to read.
        if (reason == ENOENT)
            return DC_IllegalCall;
        if (reason != ELOOP && reason != EINVAL)
            return leave("spooler: unable to read job file '" + where + "': " + platformErrorText(reason));
        const std::string refused = "spooler: job file '" + where + "' is " +
                                    (reason == ELOOP ? "a symbolic link" : "not a plain file") + ", not read";
        if (!disposeOfJobFile(path, oldPath, false))
            return leave(refused + "\nspooler: unable to delete job file '" + where +
                         "': " + platformLastErrorText());
        taken();
        log() << refused << std::endl;
        return DC_IllegalCall;
    }
    // Taken out of the job files first, so that it is read only once.
    std::string held;
    if (!setAside(path, std::string(path) + jobFileHeldSuffix, held)) {
        const std::string reason = platformLastErrorText();
        ::close(fd);
        return leave("spooler: unable to rename job file '" + where + "' to '" +
                     spoolerLogText((std::string(path) + jobFileHeldSuffix).c_str()) + "': " + reason);
    }
    taken();

    DcmCondition result = DC_Normal;
    bool heldTerminate = false;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        log() << "spooler: unable to read job file '" << where << "': " << platformLastErrorText() << std::endl;
        result = DC_IllegalCall;
    } else {
        result = readJobLines(file, path, job, heldTerminate);
        std::fclose(file);
    }
    if (heldTerminate && terminate != nullptr)
        *terminate = 1;
    // A job that only asks the spooler to end needs no UIDs.
    if (result == DC_Normal && !heldTerminate &&
        (job.studyUID.length() == 0 || job.seriesUID.length() == 0 || job.instanceUID.length() == 0)) {
        log() << "spooler: UIDs missing in job file '" << where << "'" << std::endl;
        result = DC_IllegalCall;
    }
    if (result == DC_Normal && !heldTerminate) {
        job.jobFile = path;
        job.heldFile = held.c_str();
        return DC_Normal;
    }
    // Nothing to print: the file goes now.
    if (!disposeOfJobFile(held.c_str(), oldPath, heldTerminate)) {
        log() << "spooler: unable to delete job file '" << spoolerLogText(held.c_str())
              << "': " << platformLastErrorText() << std::endl;
        result = DC_IllegalCall;
    }
    return result;
}

void disposeOfPrintedJobFile(const SpoolJob& job)
{
    if (job.heldFile.length() == 0)
        return;
    const std::string oldPath = std::string(job.jobFile.c_str()) + ".old";
    if (!disposeOfJobFile(job.heldFile.c_str(), oldPath.c_str(), false))
        log() << "spooler: unable to delete job file '" << spoolerLogText(job.heldFile.c_str())
              << "': " << platformLastErrorText() << std::endl;
}

std::string keepFailedJobFile(const SpoolJob& job)
{
    if (job.heldFile.length() == 0)
        return "";
    std::string kept;
    if (!setAside(job.heldFile.c_str(), std::string(job.jobFile.c_str()) + jobFileFailedSuffix, kept))
        kept = job.heldFile.c_str();
    return kept;
}

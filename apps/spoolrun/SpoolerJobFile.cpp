#include "apps/spoolrun/SpoolerJobFile.h"

#include <cerrno>
#include <ostream>
#include <string>
#include <unistd.h>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerSettings.h"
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
// existing file: the job file is deleted then).  False when it could not be
// deleted.
bool disposeOfJobFile(const char* path, const char* oldPath, bool heldTerminate)
{
    const bool remove =
        spoolerSettings.deletePrintJobs || (spoolerSettings.alwaysDeleteTerminateJobs && heldTerminate);
    if (!remove && platformRenameNoReplace(path, oldPath) == 0)
        return true;
    return platformRemoveFile(path) == 0;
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

DcmCondition parseJobFile(const char* path, const char* oldPath, SpoolJob& job, int* terminate)
{
    if (path == nullptr || oldPath == nullptr)
        return DC_IllegalCall;
    DcmCondition result = DC_Normal;
    bool heldTerminate = false;
    const int fd = platformOpenPlainFileForReading(path);
    if (fd < 0) {
        const int reason = errno;
        // Anything else may work in the next pass; the file stays.
        if (reason != ELOOP && reason != EINVAL)
            return DC_IllegalCall;
        log() << "spooler: job file '" << spoolerLogText(path) << "' is "
              << (reason == ELOOP ? "a symbolic link" : "not a plain file") << ", not read" << std::endl;
        result = DC_IllegalCall;
    } else {
        std::FILE* file = fdopen(fd, "rb");
        if (file == nullptr) {
            ::close(fd);
            return DC_IllegalCall;
        }
        result = readJobLines(file, path, job, heldTerminate);
        std::fclose(file);
    }
    if (heldTerminate && terminate != nullptr)
        *terminate = 1;

    if (!disposeOfJobFile(path, oldPath, heldTerminate)) {
        log() << "spooler: unable to delete job file '" << spoolerLogText(path) << "'" << std::endl;
        result = DC_IllegalCall;
    }
    // A job that only asks the spooler to end needs no UIDs.
    if (result != DC_Normal || heldTerminate)
        return result;
    if (job.studyUID.length() == 0 || job.seriesUID.length() == 0 || job.instanceUID.length() == 0) {
        log() << "spooler: UIDs missing in job file '" << spoolerLogText(path) << "'" << std::endl;
        return DC_IllegalCall;
    }
    return DC_Normal;
}

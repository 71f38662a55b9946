/*
 * Keeps the one log file a run can have and settles whether it may be deleted at the end.
 * openLogFile points spoolerSettings.logStream at the file, writeLogFrame counts the bytes of the
 * log's own lines, and finishLog compares that count with what the buffer handed over before the
 * error stream takes over again. The outcome, heldMessages, outlives the open log, so
 * closeLogAtNormalEnd can still read it.
 */
#include "apps/spoolrun/SpoolerLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <unistd.h>

#include "apps/spoolrun/SpoolerOptions.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "platform/PlatformError.h"
#include "platform/PlatformPrivateLog.h"
#include "print/GLYXLogText.h"

namespace {

struct OpenLog
{
    explicit OpenLog(int fd) : buffer(fd), stream(&buffer) {}
    // Must stay declared before the stream: members are built in this order and destroyed in
    // reverse, so the stream never outlives its buffer.
    PlatformDescriptorOutputBuffer buffer;
    std::ostream stream;
};

std::unique_ptr<OpenLog> openLog;
std::uint64_t frameBytes = 0;
bool heldMessages = false;

} // namespace

bool buildLogFileName(const char* directory, const char* jobPrefix, const char* printerID, FndString& path)
{
    path = "";
    if (!isPlainSpoolerName(jobPrefix) || !isPlainSpoolerName(printerID))
        return false;
    // With directory "logs", prefix "job" and printer "LASER" the path becomes
    // "logs/job_LASER.log".
    if (directory != nullptr && *directory != '\0') {
        path = directory;
        path += "/";
    }
    path += jobPrefix;
    path += "_";
    path += printerID;
    path += ".log";
    return true;
}

bool openLogFile(const char* path)
{
    std::uint64_t heldBefore = 0;
    const int fd = platformOpenPrivateLog(path, &heldBefore);
    if (fd < 0) {
        // Copied at once, because the output below may itself change errno.
        const int reason = errno;
        std::cerr << "warning: cannot open log file '" << (path != nullptr ? path : "") << "': "
                  << (reason == ELOOP    ? std::string("it is a symbolic link")
                      : reason == EINVAL ? std::string("it is not a plain file")
                                         : platformErrorText(reason))
                  << ", logging to the console" << std::endl;
        return false;
    }
    openLog.reset(new (std::nothrow) OpenLog(fd));
    if (!openLog) {
        ::close(fd);
        return false;
    }
    frameBytes = 0;
    // What earlier runs left in the log is theirs to keep.
    heldMessages = heldBefore > 0;
    spoolerSettings.logStream = &openLog->stream;
    return true;
}

bool logFileOpen()
{
    return openLog != nullptr;
}

void writeLogFrame(const std::string& text)
{
    *spoolerSettings.logStream << text << std::flush;
    if (openLog)
        frameBytes += text.size();
}

std::string logTimeLine()
{
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (local == nullptr)
        return "\n";
    return std::asctime(local);
}

void finishLog()
{
    const std::string closing = logTimeLine();
    if (!openLog)
        return;
    writeLogFrame("\n" + closing + "terminating\n");
    // Text written straight to the stream raises only the buffer's count: 60 frame bytes and a 40
    // byte error give 100 against 60.
    if (openLog->buffer.bytesHandedOver() > frameBytes)
        heldMessages = true;
    // Redirected before the reset, which destroys the stream logStream points to.
    spoolerSettings.logStream = &std::cerr;
    openLog.reset();
}

bool logHeldMessages()
{
    return heldMessages;
}

void closeLogAtNormalEnd(const FndString& logFileName)
{
    // Comes first, since it may still set heldMessages and it closes the file to be removed.
    finishLog();
    if (!spoolerSettings.storedPrintAttempted && !heldMessages && logFileName.length() > 0)
        std::remove(logFileName.c_str());
}

std::string spoolerLogText(const char* text, std::size_t maxBytes)
{
    return glyxLogText(text, maxBytes);
}

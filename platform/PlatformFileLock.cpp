#include "platform/PlatformFileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

#include "platform/PlatformClock.h"

namespace {

typedef std::pair<dev_t, ino_t> FileIdentity;

// Descriptors through which this process holds a lock, with the file each
// one named when it was locked.  The system does not tell whether a
// descriptor holds a flock, and a release of nothing succeeds there, so the
// state is kept here; the identity catches a descriptor that was closed and
// handed out again for another file.
std::map<int, FileIdentity>& lockedDescriptors()
{
    static std::map<int, FileIdentity> held;
    return held;
}

bool identityOf(int fd, FileIdentity* id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    *id = FileIdentity(st.st_dev, st.st_ino);
    return true;
}

bool identityOfOpen(int fd, FileIdentity* id)
{
    if (fd >= 0 && identityOf(fd, id))
        return true;
    errno = EBADF;
    return false;
}

int lockWaiting(int fd, int operation)
{
    FileIdentity id;
    if (!identityOfOpen(fd, &id))
        return -1;
    while (flock(fd, operation) != 0) {
        if (errno != EINTR)
            return -1;
    }
    lockedDescriptors()[fd] = id;
    return 0;
}

// The longest pause between two tries: a writer holds its lock for a few
// milliseconds, so the reader gets it soon after it is released.
const std::int64_t LongestPauseMs = 16;

} // namespace

int platformLockFileShared(int fd)
{
    return lockWaiting(fd, LOCK_SH);
}

int platformLockFileExclusive(int fd)
{
    return lockWaiting(fd, LOCK_EX);
}

int platformLockFileSharedWithin(int fd, int timeoutMs)
{
    FileIdentity id;
    if (!identityOfOpen(fd, &id))
        return -1;
    const std::int64_t deadline = platformMonotonicMilliseconds() + std::max(timeoutMs, 0);
    std::int64_t pause = 1;
    while (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return -1;
        const std::int64_t left = deadline - platformMonotonicMilliseconds();
        if (left <= 0) {
            errno = EWOULDBLOCK;
            return -1;
        }
        platformSleepMilliseconds(std::min(pause, left));
        pause = std::min(pause * 2, LongestPauseMs);
    }
    lockedDescriptors()[fd] = id;
    return 0;
}

int platformUnlockFile(int fd)
{
    FileIdentity id;
    if (!identityOfOpen(fd, &id))
        return -1;
    std::map<int, FileIdentity>::iterator held = lockedDescriptors().find(fd);
    if (held == lockedDescriptors().end() || held->second != id) {
        if (held != lockedDescriptors().end())
            lockedDescriptors().erase(held);
        errno = ENOLCK;
        return -1;
    }
    while (flock(fd, LOCK_UN) != 0) {
        if (errno != EINTR)
            return -1;
    }
    lockedDescriptors().erase(fd);
    return 0;
}

void platformForgetFileLock(int fd)
{
    lockedDescriptors().erase(fd);
}

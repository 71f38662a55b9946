#include "platform/PlatformFileLock.h"

#include <cerrno>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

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

int lockWaiting(int fd, int operation)
{
    FileIdentity id;
    if (fd < 0 || !identityOf(fd, &id)) {
        errno = EBADF;
        return -1;
    }
    while (flock(fd, operation) != 0) {
        if (errno != EINTR)
            return -1;
    }
    lockedDescriptors()[fd] = id;
    return 0;
}

} // namespace

int platformLockFileShared(int fd)
{
    return lockWaiting(fd, LOCK_SH);
}

int platformLockFileExclusive(int fd)
{
    return lockWaiting(fd, LOCK_EX);
}

int platformUnlockFile(int fd)
{
    FileIdentity id;
    if (fd < 0 || !identityOf(fd, &id)) {
        errno = EBADF;
        return -1;
    }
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

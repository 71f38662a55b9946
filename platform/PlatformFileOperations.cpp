#include "platform/PlatformFileOperations.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool named(const char* path)
{
    if (path != nullptr && *path != '\0')
        return true;
    errno = ENOENT;
    return false;
}

int failWith(int fd, int reason)
{
    if (fd >= 0)
        ::close(fd);
    errno = reason;
    return -1;
}

int openPlainFile(const char* path, bool followLinks)
{
    if (!named(path))
        return -1;
    // Look before opening: opening a device or a FIFO can have effects of
    // its own.  What is opened is checked again, since the entry may have
    // been replaced in between.
    struct stat before;
    if ((followLinks ? ::stat(path, &before) : ::lstat(path, &before)) != 0)
        return -1;
    if (S_ISLNK(before.st_mode))
        return failWith(-1, ELOOP);
    if (!S_ISREG(before.st_mode))
        return failWith(-1, EINVAL);
    int fd;
    do {
        fd = ::open(path, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        return failWith(fd, errno);
    if (!S_ISREG(opened.st_mode))
        return failWith(fd, EINVAL);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failWith(fd, errno);
    return fd;
}

} // namespace

int platformOpenPlainFileForReading(const char* path)
{
    return openPlainFile(path, false);
}

int platformOpenLinkedPlainFileForReading(const char* path)
{
    return openPlainFile(path, true);
}

int platformRenameNoReplace(const char* from, const char* to)
{
    if (!named(from) || !named(to))
        return -1;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: look first.  Another program could
    // make the name in between, which the flag would have caught.
    struct stat existing;
    if (::lstat(to, &existing) == 0)
        return failWith(-1, EEXIST);
    return ::rename(from, to) == 0 ? 0 : -1;
}

int platformRemoveFile(const char* path)
{
    if (!named(path))
        return -1;
    return ::unlink(path) == 0 ? 0 : -1;
}

int platformSetFileTimesToNow(const char* path)
{
    if (!named(path))
        return -1;
    return ::utimensat(AT_FDCWD, path, nullptr, 0) == 0 ? 0 : -1;
}

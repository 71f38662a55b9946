/*
 * Maps flock-style operations onto the platform's whole-file locks and prints the text of the
 * current errno.
 */
#include "network/NetFileLock.h"

#include <cstring>
#include <cerrno>
#include <iostream>

#include "platform/PlatformFileLock.h"

int lockWholeFile(int fd, int operation)
{
    switch (operation) {
    case LOCK_SH:
        return platformLockFileShared(fd);
    case LOCK_EX:
        return platformLockFileExclusive(fd);
    case LOCK_UN:
        return platformUnlockFile(fd);
    default:
        return -1;
    }
}

void printLastSystemError(const char* prefix)
{
    // The text is fetched before anything is written, because stream output may itself change
    // errno.
    const char* text = std::strerror(errno);
    if (prefix == nullptr || text == nullptr)
        return;
    std::cerr << prefix << ": " << text << std::endl;
}

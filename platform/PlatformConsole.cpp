/*
 * Redirects standard error to standard output and turns off stream buffering, flushing first in
 * both cases.
 */
#include "platform/PlatformConsole.h"

#include <cerrno>
#include <unistd.h>

int platformMapErrorToOutput()
{
    std::fflush(stderr);
    int rc;
    do {
        rc = ::dup2(STDOUT_FILENO, STDERR_FILENO);
    } while (rc < 0 && errno == EINTR);
    if (rc == STDERR_FILENO)
        return 0;
    return rc < 0 ? errno : EBADF;
}

int platformUnbufferStream(std::FILE* stream)
{
    if (stream == nullptr)
        return EINVAL;
    std::fflush(stream);
    // Cleared so that a failure which sets no errno is reported as EINVAL, not as a stale value.
    errno = 0;
    if (std::setvbuf(stream, nullptr, _IONBF, 0) == 0)
        return 0;
    return errno != 0 ? errno : EINVAL;
}

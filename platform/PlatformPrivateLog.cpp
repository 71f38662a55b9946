/*
 * Opens a log file for appending and provides a stream buffer that writes straight to a
 * descriptor. The file's type is checked on the open descriptor, so the file checked is the file
 * written. The buffer sets up no put area, so what a stream hands over goes through xsputn() to
 * write() without waiting for a flush.
 */
#include "platform/PlatformPrivateLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int platformOpenPrivateLog(const char* path, std::uint64_t* existingBytes)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking only for the open itself, so that a FIFO without reader
    // cannot hold the program; the file's type is checked next.
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info;
    int reason = 0;
    if (::fstat(fd, &info) != 0)
        reason = errno;
    else if (!S_ISREG(info.st_mode))
        reason = EINVAL;
    if (reason != 0) {
        ::close(fd);
        // close may change errno, so the saved reason is put back after it.
        errno = reason;
        return -1;
    }
    if (existingBytes != nullptr)
        *existingBytes = static_cast<std::uint64_t>(info.st_size);
    // Only O_NONBLOCK is taken away; O_APPEND stays, so each write still lands at the end of the
    // file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    return fd;
}

PlatformDescriptorOutputBuffer::PlatformDescriptorOutputBuffer(int fd_) : fd(fd_), handedOver(0) {}

PlatformDescriptorOutputBuffer::~PlatformDescriptorOutputBuffer()
{
    if (fd >= 0)
        ::close(fd);
}

std::streamsize PlatformDescriptorOutputBuffer::xsputn(const char* s, std::streamsize n)
{
    if (n <= 0)
        return 0;
    handedOver += static_cast<std::uint64_t>(n);
    std::streamsize done = 0;
    while (done < n) {
        // write may take only part of the block, so the loop goes on at s + done; a result short
        // of n tells the stream of a failure.
        const ssize_t wrote = ::write(fd, s + done, static_cast<size_t>(n - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += wrote;
    }
    return done;
}

PlatformDescriptorOutputBuffer::int_type PlatformDescriptorOutputBuffer::overflow(int_type c)
{
    // An eof argument carries no character to write, and not_eof turns it into a value that means
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

#ifndef PLATFORM_PLATFORMPRIVATELOG_H
#define PLATFORM_PLATFORMPRIVATELOG_H

#include <cstdint>
#include <streambuf>

// A log file that may hold patient data: opened for appending (a restarted
// program goes on where the last run stopped), created readable and
// writable by its owner only, never through a symbolic link and never onto
// anything but a plain file (a FIFO or device named like the log would
// otherwise block the program or receive its messages).

// The descriptor of the log file at path, or -1 with the reason in errno
// (ELOOP for a symbolic link, EINVAL for something that is not a plain
// file).  The descriptor is closed on exec.  existingBytes (may be null)
// receives what the file held before.
int platformOpenPrivateLog(const char* path, std::uint64_t* existingBytes = nullptr);

// An unbuffered output stream buffer over a descriptor, which it closes when
// it is destroyed.  Every piece handed to it is written at once, so the log
// is complete up to the last message even if the program is killed.
class PlatformDescriptorOutputBuffer : public std::streambuf
{
public:
    explicit PlatformDescriptorOutputBuffer(int fd);
    ~PlatformDescriptorOutputBuffer() override;

    // Bytes handed to the buffer so far (also those a failed write lost).
    std::uint64_t bytesHandedOver() const { return handedOver; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    PlatformDescriptorOutputBuffer(const PlatformDescriptorOutputBuffer&);
    PlatformDescriptorOutputBuffer& operator=(const PlatformDescriptorOutputBuffer&);

    int fd;
    std::uint64_t handedOver;
};

#endif

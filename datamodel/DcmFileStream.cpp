#include "datamodel/DcmFileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "datamodel/DcmDictionaryEntry.h"

namespace {

// The most the buffer holds; a smaller file gets a buffer of its size.
const Uint32 BufferCapacity = 64 * 1024;
// The first fill of a read; later fills double up to the capacity.
const Uint32 FirstFill = 8 * 1024;

// Reads up to n bytes at offset; the count read (short only at the end of
// the file) or -1.
ssize_t readFully(int fd, Uint8* destination, size_t n, off_t offset)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, destination + done, n - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool writeFully(int fd, const Uint8* source, size_t n)
{
    while (n > 0) {
        const ssize_t put = ::write(fd, source, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        source += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
#define DCM_SPARE_FILL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DCM_SPARE_FILL_DISABLED 1
#endif
#endif

#if !defined(DCM_SPARE_FILL_DISABLED)

// The first-fill buffer of the last stream that ended on this thread, kept
// for the next: a scan reads thousands of small files one after another,
// and the heap would hand out and take back the same block for each.  (Not
// under AddressSanitizer, which is to see every buffer's own life.)  The
// spare itself needs no destructor, so that a stream ending after the
// thread's end (one held by a static object) can still ask whether it is
// closed; the closer frees it when the thread ends.
struct SpareFill
{
    Uint8* block;
    bool closed;
};

thread_local SpareFill spareFill;

struct SpareFillCloser
{
    bool armed;

    ~SpareFillCloser()
    {
        if (!armed)
            return;
        delete[] spareFill.block;
        spareFill.block = nullptr;
        spareFill.closed = true;
    }
};

thread_local SpareFillCloser spareFillCloser;

#endif

Uint8* newFirstFill()
{
#if !defined(DCM_SPARE_FILL_DISABLED)
    if (spareFill.block != nullptr) {
        Uint8* block = spareFill.block;
        spareFill.block = nullptr;
        return block;
    }
#endif
    return new (std::nothrow) Uint8[FirstFill];
}

void deleteBuffer(Uint8* buffer, Uint32 capacity)
{
#if !defined(DCM_SPARE_FILL_DISABLED)
    if (buffer != nullptr && capacity == FirstFill && spareFill.block == nullptr && !spareFill.closed) {
        // The first use of the closer makes the thread free the spare at
        // its end.
        spareFillCloser.armed = true;
        spareFill.block = buffer;
        return;
    }
#else
    static_cast<void>(capacity);
#endif
    delete[] buffer;
}

} // namespace

DcmFileStream::DcmFileStream(const char* name, DcmStreamMode aMode, bool aRandomAccess)
    : DcmStream(aMode, aRandomAccess), fileName(dcmDuplicateString(name)), descriptor(-1),
      fileSize(0), position(0), endReached(false), markSet(false), readSinceMark(0), buffer(nullptr),
      bufferCapacity(0), bufferLimit(0), bufferStart(0), bufferLength(0), fillSize(FirstFill)
{
    if (name == nullptr || fileName == nullptr || !open(AT_FDCWD, fileName)) {
        close();
        condition = DC_InvalidStream;
    }
}

DcmFileStream::DcmFileStream(int directory, const char* entryName, const char* name, DcmStreamMode aMode,
                             bool aRandomAccess)
    : DcmStream(aMode, aRandomAccess), fileName(dcmDuplicateString(name)), descriptor(-1),
      fileSize(0), position(0), endReached(false), markSet(false), readSinceMark(0), buffer(nullptr),
      bufferCapacity(0), bufferLimit(0), bufferStart(0), bufferLength(0), fillSize(FirstFill)
{
    if (name == nullptr || fileName == nullptr || entryName == nullptr || directory < 0 ||
        !open(directory, entryName)) {
        close();
        condition = DC_InvalidStream;
    }
}

DcmFileStream::~DcmFileStream()
{
    close();
    deleteBuffer(buffer, bufferCapacity);
    delete[] fileName;
}

bool DcmFileStream::open(int directory, const char* name)
{
    // Reading does not wait for a writer: a named pipe opens at once and is
    // then refused by the first read at an offset, like any other file that
    // cannot be read that way.  On a regular file the flag changes nothing.
    const int flags = (mode == DCM_ReadMode) ? (O_RDONLY | O_NONBLOCK) : (O_WRONLY | O_CREAT | O_TRUNC);
    do {
        descriptor = ::openat(directory, name, flags, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    if (mode == DCM_ReadMode && readFirstFill())
        return true;
    if (descriptor < 0)
        return false; // the first read failed and closed the file
    // The size is asked once; reads then go by offset, so the descriptor's
    // own position never matters.  What cannot seek (a pipe) is refused.
    const off_t size = ::lseek(descriptor, 0, SEEK_END);
    // Positions are 32-bit: a larger file would be read at wrong offsets.
    if (size < 0 || static_cast<unsigned long long>(size) > 0xFFFFFFFFull)
        return false;
    if (mode != DCM_ReadMode && ::lseek(descriptor, 0, SEEK_SET) != 0)
        return false;
    fileSize = static_cast<Uint32>(size);
    if (mode == DCM_ReadMode)
        bufferLimit = fileSize < BufferCapacity ? fileSize : BufferCapacity;
    return true;
}

bool DcmFileStream::readFirstFill()
{
    // Most files read are small: the first fill coming back short tells the
    // size, and asking the system for it is saved.  A regular file reads
    // short only at its end, so one read is enough to know.  What cannot be
    // read at an offset (a pipe, a directory) is refused here.
    buffer = newFirstFill();
    if (buffer == nullptr)
        return false;
    bufferCapacity = FirstFill;
    ssize_t got = 0;
    do {
        got = ::pread(descriptor, buffer, FirstFill, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        ::close(descriptor);
        descriptor = -1;
        return false;
    }
    bufferStart = 0;
    bufferLength = static_cast<Uint32>(got);
    fillSize = FirstFill * 2;
    if (bufferLength == FirstFill)
        return false;
    fileSize = bufferLength;
    bufferLimit = fileSize;
    return true;
}

DcmStreamReopener* DcmFileStream::makeReopener()
{
    return new (std::nothrow) DcmFileStreamReopener(fileName, mode, randomAccess);
}

void DcmFileStream::close()
{
    if (descriptor < 0)
        return;
    if (mode == DCM_WriteMode)
        flushBuffer();
    ::close(descriptor);
    descriptor = -1;
    bufferLength = 0;
}

DcmCondition DcmFileStream::checkAvailable(Uint32 n)
{
    if (condition != DC_Normal)
        return condition;
    if (mode == DCM_ReadMode && (descriptor < 0 || position > fileSize || n > fileSize - position))
        return DC_EndOfStream;
    return condition;
}

Uint32 DcmFileStream::available()
{
    if (condition != DC_Normal)
        return 0;
    if (mode == DCM_WriteMode)
        return 0xFFFFFFFFu;
    if (descriptor < 0 || position > fileSize)
        return 0;
    return fileSize - position;
}

bool DcmFileStream::flush()
{
    if (condition != DC_InvalidStream && descriptor >= 0 && mode == DCM_WriteMode && !flushBuffer())
        condition = DC_InvalidStream;
    return true;
}

Uint32 DcmFileStream::tell()
{
    if (condition != DC_Normal)
        return 0;
    if (descriptor < 0) {
        condition = DC_InvalidStream;
        return 0;
    }
    return position;
}

void DcmFileStream::seek(Sint32 target)
{
    if (condition != DC_Normal)
        return;
    if (target < 0 || static_cast<Uint32>(target) > fileSize) {
        condition = DC_InvalidStream;
        return;
    }
    if (mode != DCM_ReadMode || !randomAccess) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (descriptor < 0) {
        condition = DC_InvalidStream;
        return;
    }
    position = static_cast<Uint32>(target);
    endReached = false;
}

bool DcmFileStream::atEnd()
{
    if (condition != DC_Normal)
        return false;
    if (descriptor < 0) {
        condition = DC_IllegalCall;
        return false;
    }
    return endReached || position >= fileSize;
}

void DcmFileStream::setPutbackMark()
{
    if (condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    markSet = true;
    readSinceMark = 0;
}

void DcmFileStream::clearPutbackMark()
{
    if (condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    markSet = false;
    readSinceMark = 0;
}

bool DcmFileStream::putback(Uint32 n)
{
    if (condition != DC_Normal || !markSet || descriptor < 0)
        return false;
    if (mode != DCM_ReadMode || n > readSinceMark) {
        condition = DC_WrongStreamMode;
        return false;
    }
    // The bytes given back are those just read, so the position stays at or
    // after the mark; when they are still in the buffer the next read takes
    // them from there.
    position -= n;
    endReached = false;
    markSet = false;
    readSinceMark = 0;
    return true;
}

bool DcmFileStream::putbackToMark()
{
    return putback(readSinceMark);
}

bool DcmFileStream::fillBuffer()
{
    Uint32 wanted = fillSize < bufferLimit ? fillSize : bufferLimit;
    if (wanted > fileSize - position)
        wanted = fileSize - position;
    bufferStart = position;
    bufferLength = 0;
    if (wanted > bufferCapacity || buffer == nullptr) {
        // What the buffer held is replaced by the fill, so nothing moves.
        deleteBuffer(buffer, bufferCapacity);
        buffer = new (std::nothrow) Uint8[wanted == 0 ? 1 : wanted];
        bufferCapacity = (buffer == nullptr) ? 0 : wanted;
        if (buffer == nullptr)
            return false;
    }
    const ssize_t got = readFully(descriptor, buffer, wanted, position);
    if (got < 0)
        return false;
    bufferLength = static_cast<Uint32>(got);
    if (fillSize < BufferCapacity)
        fillSize *= 2;
    return bufferLength == wanted;
}

bool DcmFileStream::readAt(Uint8* destination, Uint32 n)
{
    while (n > 0) {
        if (position >= bufferStart && position - bufferStart < bufferLength) {
            const Uint32 offset = position - bufferStart;
            const Uint32 chunk = (bufferLength - offset < n) ? bufferLength - offset : n;
            std::memcpy(destination, buffer + offset, chunk);
            destination += chunk;
            position += chunk;
            n -= chunk;
        } else if (n >= bufferLimit) {
            // As large as the buffer: no point in passing it through.
            const ssize_t got = readFully(descriptor, destination, n, position);
            if (got > 0)
                position += static_cast<Uint32>(got);
            return got == static_cast<ssize_t>(n);
        } else if (!fillBuffer() && bufferLength == 0) {
            return false;
        }
    }
    return true;
}

void DcmFileStream::readBytes(void* destination, Uint32 n)
{
    // Most reads are a few bytes of a header or a short value that the
    // buffer holds already.
    const Uint32 offset = position - bufferStart;
    if (condition == DC_Normal && mode == DCM_ReadMode && destination != nullptr && position >= bufferStart
        && offset < bufferLength && n <= bufferLength - offset && n > 0) {
        std::memcpy(destination, buffer + offset, n);
        position += n;
        lastTransferCount = n;
        if (markSet)
            readSinceMark += n;
        return;
    }
    lastTransferCount = 0;
    if (n == 0 || condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (destination == nullptr || descriptor < 0) {
        condition = DC_IllegalCall;
        return;
    }
    Uint8* out = static_cast<Uint8*>(destination);
    if (position > fileSize || n > fileSize - position) {
        // Fewer bytes than asked for: those there are arrive, and the read
        // fails at the end of the file.
        if (position < fileSize)
            readAt(out, fileSize - position);
        endReached = true;
        condition = DC_InvalidStream;
        return;
    }
    if (!readAt(out, n)) {
        // The file is shorter now than when it was opened.
        endReached = true;
        condition = DC_InvalidStream;
        return;
    }
    lastTransferCount = n;
    if (markSet)
        readSinceMark += n;
}

bool DcmFileStream::flushBuffer()
{
    if (bufferLength == 0)
        return true;
    const bool written = writeFully(descriptor, buffer, bufferLength);
    bufferLength = 0;
    return written;
}

void DcmFileStream::writeBytes(const void* source, Uint32 n)
{
    lastTransferCount = 0;
    if (n == 0 || condition != DC_Normal)
        return;
    if (mode != DCM_WriteMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (source == nullptr || descriptor < 0) {
        condition = DC_IllegalCall;
        return;
    }
    if (buffer == nullptr) {
        buffer = new (std::nothrow) Uint8[BufferCapacity];
        if (buffer == nullptr) {
            condition = DC_InvalidStream;
            return;
        }
        bufferCapacity = BufferCapacity;
        bufferLimit = BufferCapacity;
    }
    const Uint8* in = static_cast<const Uint8*>(source);
    bool written = true;
    if (n <= bufferCapacity - bufferLength) {
        std::memcpy(buffer + bufferLength, in, n);
        bufferLength += n;
    } else {
        written = flushBuffer();
        if (written && n < bufferCapacity) {
            std::memcpy(buffer, in, n);
            bufferLength = n;
        } else if (written) {
            written = writeFully(descriptor, in, n);
        }
    }
    if (!written) {
        condition = DC_InvalidStream;
        return;
    }
    position += n;
    lastTransferCount = n;
}

DcmFileStreamReopener::DcmFileStreamReopener(const char* name, DcmStreamMode aMode, bool aRandomAccess)
    : DcmStreamReopener(aMode, aRandomAccess), fileName(dcmDuplicateString(name))
{
}

DcmFileStreamReopener::~DcmFileStreamReopener()
{
    delete[] fileName;
}

DcmStream* DcmFileStreamReopener::open()
{
    DcmFileStream* stream = new (std::nothrow) DcmFileStream(fileName, mode, randomAccess);
    if (stream != nullptr && stream->getCondition() != DC_Normal) {
        delete stream;
        stream = nullptr;
    }
    return stream;
}

DcmStreamReopener* DcmFileStreamReopener::clone() const
{
    return new (std::nothrow) DcmFileStreamReopener(fileName, mode, randomAccess);
}

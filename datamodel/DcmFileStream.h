#ifndef DATAMODEL_DCMFILESTREAM_H
#define DATAMODEL_DCMFILESTREAM_H

#include <cstdio>

#include "datamodel/DcmStream.h"

// A stream over a file.  Sizes and positions are 32-bit; a file larger than
// that cannot be opened.
//
// The stream keeps the position and the size of the file itself and reads
// through one buffer of its own at explicit offsets, so that asking for the
// position, checking what remains, putting bytes back or skipping a value
// left in the file costs no call into the system.  A read larger than the
// buffer goes straight into the caller's memory.  Writes are gathered in the
// same buffer and go out when it is full, on flush and on close.
class DcmFileStream : public DcmStream
{
public:
    DcmFileStream(const char* fileName, DcmStreamMode mode, bool randomAccess);
    // Opens the entry entryName of the directory open as directory (the
    // descriptor of a listing), so that the system does not walk the whole
    // path again for each file of a long listing.  fileName is the file's
    // full name, for messages and for reopening it later.
    DcmFileStream(int directory, const char* entryName, const char* fileName, DcmStreamMode mode,
                  bool randomAccess);
    ~DcmFileStream() override;

    DcmStreamReopener* makeReopener() override;
    void close() override;
    DcmCondition checkAvailable(Uint32 n) override;
    Uint32 available() override;
    bool hasPendingBuffer() override { return false; }
    bool flush() override;
    Uint32 tell() override;
    void seek(Sint32 position) override;
    bool atEnd() override;
    void setPutbackMark() override;
    void clearPutbackMark() override;
    bool putback(Uint32 n) override;
    bool putbackToMark() override;
    void readBytes(void* destination, Uint32 n) override;
    void writeBytes(const void* source, Uint32 n) override;

    const char* getFileName() const { return fileName; }
    Uint32 getFileSize() const { return fileSize; }

private:
    // The element and item readers take headers and short values straight
    // from the buffer when they read a stream of this class.
    friend class DcmItem;
    friend class DcmElement;
    friend class DcmMetaInfo;
    friend bool dcmStreamAtEnd(DcmStream& stream);

    // The bytes the buffer holds from the position on, count of them; null
    // (and count 0) when there are none or the stream cannot be read.
    const Uint8* heldBytes(Uint32& count) const
    {
        const Uint32 offset = position - bufferStart;
        if (condition != DC_Normal || mode != DCM_ReadMode || position < bufferStart || offset >= bufferLength) {
            count = 0;
            return nullptr;
        }
        count = bufferLength - offset;
        return buffer + offset;
    }
    // Takes n of the held bytes, as readBytes does.
    void takeHeld(Uint32 n)
    {
        position += n;
        lastTransferCount = n;
        if (markSet)
            readSinceMark += n;
    }

    // Opens the file and learns its size; false when either fails.
    bool open(int directory, const char* name);
    // Reads the first fill at once; true when it shows the whole file (and
    // so its size), false when the size is still to be asked or the read
    // failed (the descriptor is then closed).
    bool readFirstFill();
    // Reads n bytes at the position into destination, through the buffer
    // or, for a large read, around it; false when the file holds fewer.
    bool readAt(Uint8* destination, Uint32 n);
    // Fills the buffer from the position on; false when the file ends
    // sooner than its size said.
    bool fillBuffer();
    // Writes out the bytes gathered; false when the system refuses them.
    bool flushBuffer();

    char* fileName;
    int descriptor;
    Uint32 fileSize;
    // Where the next read or write happens.
    Uint32 position;
    // Set when a read ran past the end of the file, until the next seek or
    // putback.
    bool endReached;
    bool markSet;
    Uint32 readSinceMark;
    // Reading: the bytes of the file from bufferStart on, bufferLength of
    // them.  Writing: bufferLength bytes not yet written out.
    Uint8* buffer;
    Uint32 bufferCapacity;
    // The largest buffer the stream uses: the file's size when that is
    // smaller than the usual most.  A read this large bypasses the buffer.
    Uint32 bufferLimit;
    Uint32 bufferStart;
    Uint32 bufferLength;
    // How much the next fill reads: small at first, so that a file whose
    // long values stay in it costs little, then growing to the limit.
    Uint32 fillSize;
};

class DcmFileStreamReopener : public DcmStreamReopener
{
public:
    DcmFileStreamReopener(const char* fileName, DcmStreamMode mode, bool randomAccess);
    ~DcmFileStreamReopener() override;

    DcmStream* open() override;
    DcmStreamReopener* clone() const override;

    const char* getFileName() const { return fileName; }

private:
    DcmFileStreamReopener(const DcmFileStreamReopener&);
    DcmFileStreamReopener& operator=(const DcmFileStreamReopener&);

    char* fileName;
};

#endif

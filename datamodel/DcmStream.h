#ifndef DATAMODEL_DCMSTREAM_H
#define DATAMODEL_DCMSTREAM_H

#include "datamodel/DcmCondition.h"
#include "foundation/FndTypes.h"

enum DcmStreamMode : int
{
    DCM_WriteMode = 0,
    DCM_ReadMode = 1
};

class DcmStream;

// Opens the stream that made it again later, so that a long value can stay
// in its file until it is first used.
class DcmStreamReopener
{
public:
    DcmStreamReopener(DcmStreamMode mode, bool randomAccess)
        : mode(mode), randomAccess(randomAccess) {}
    virtual ~DcmStreamReopener() {}

    // A new stream at its start, owned by the caller; null when it cannot be
    // opened.
    virtual DcmStream* open() = 0;
    virtual DcmStreamReopener* clone() const = 0;

    DcmStreamMode getMode() const { return mode; }
    bool isRandomAccess() const { return randomAccess; }

protected:
    DcmStreamMode mode;
    bool randomAccess;
};

// The byte stream under every read and write of the data model.  A read or
// write that runs out of input or room answers
// DC_StreamMustBeProcessedByClient; the caller feeds or drains the stream
// and calls again.  The first error condition sticks: later operations do
// nothing until a caller resets it.
class DcmStream
{
public:
    DcmStream(DcmStreamMode mode, bool randomAccess)
        : mode(mode), randomAccess(randomAccess), lastTransferCount(0), condition(DC_Normal) {}
    virtual ~DcmStream() {}

    // A reopener for this stream, owned by the caller, or null.
    virtual DcmStreamReopener* makeReopener() = 0;
    virtual void close() = 0;
    // Whether n more bytes can be read (or written) now; never changes the
    // condition.
    virtual DcmCondition checkAvailable(Uint32 n) = 0;
    virtual Uint32 available() = 0;
    virtual bool hasPendingBuffer() = 0;
    virtual bool flush() = 0;
    virtual Uint32 tell() = 0;
    virtual void seek(Sint32 position) = 0;
    virtual bool atEnd() = 0;
    virtual void setPutbackMark() = 0;
    virtual void clearPutbackMark() = 0;
    // Steps back n bytes, never before the mark.
    virtual bool putback(Uint32 n) = 0;
    virtual bool putbackToMark() = 0;
    virtual void readBytes(void* destination, Uint32 n) = 0;
    virtual void writeBytes(const void* source, Uint32 n) = 0;

    DcmStreamMode getMode() const { return mode; }
    bool isRandomAccess() const { return randomAccess; }
    // Bytes moved by the last readBytes or writeBytes; 0 when it failed.
    Uint32 getLastTransferCount() const { return lastTransferCount; }
    DcmCondition getCondition() const { return condition; }
    void setCondition(DcmCondition c) { condition = c; }
    void clearCondition() { condition = DC_Normal; }

protected:
    DcmStreamMode mode;
    bool randomAccess;
    Uint32 lastTransferCount;
    DcmCondition condition;

private:
    DcmStream(const DcmStream&);
    DcmStream& operator=(const DcmStream&);
};

#endif

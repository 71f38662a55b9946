#ifndef DATAMODEL_DCMBLOCKBUFFER_H
#define DATAMODEL_DCMBLOCKBUFFER_H

#include <cstdint>

#include "foundation/FndTypes.h"

// A run of bytes: a view of a caller's buffer, or storage of its own.
struct DcmBufferBlock
{
    DcmBufferBlock() : capacity(0), used(0), data(nullptr), owned(false) {}
    ~DcmBufferBlock()
    {
        if (owned)
            delete[] data;
    }

    Uint32 capacity;
    Uint32 used;
    Uint8* data;
    bool owned;

private:
    DcmBufferBlock(const DcmBufferBlock&);
    DcmBufferBlock& operator=(const DcmBufferBlock&);
};

// The two blocks of a memory stream.  The caller block is the buffer that
// the network layer handed in (or that the data model writes into); the
// retained block keeps, across a change of caller buffer, the bytes not yet
// read and those after a putback mark, so that a header or value split
// across two fragments is read whole.
class DcmBlockBuffer
{
public:
    DcmBlockBuffer();

    // Read side.
    // Unread bytes that a read can reach now.
    Uint32 available() const;
    // All or nothing: copies n bytes and answers true, or copies nothing.
    bool read(void* destination, Uint32 n);
    bool atEndOfCallerBlock() const;
    void setMark();
    void clearMark();
    bool hasMark() const { return markBlock != nullptr; }
    // Steps back n bytes, never before the mark; clears the mark.
    bool putback(Uint32 n);
    bool putbackToMark();
    // Folds what is still needed of the caller block into the retained
    // block, so that nothing refers into the caller's buffer afterwards;
    // false (and nothing changed) when the retained block cannot grow.
    bool compact();
    // Makes a caller buffer the source of the next bytes.
    void attach(Uint8* data, Uint32 length);
    Uint32 totalRead() const { return total; }

    // Write side.
    void setOutput(Uint8* data, Uint32 capacity);
    Uint32 room() const { return caller.capacity - caller.used; }
    Uint32 outputCapacity() const { return caller.capacity; }
    // Copies as much as fits; answers the count copied.
    Uint32 write(const void* source, Uint32 n);
    // Hands out the filled part and starts again at the front.
    void take(void*& data, Uint32& length);

    Uint32 callerUsed() const { return caller.used; }
    // The caller buffer is no longer referred to (after a failure).
    void dropCaller();

private:
    DcmBlockBuffer(const DcmBlockBuffer&);
    DcmBlockBuffer& operator=(const DcmBlockBuffer&);

    Uint32 unreadInCurrent() const { return current->used - position; }

    DcmBufferBlock caller;
    DcmBufferBlock retained;
    DcmBufferBlock* current;
    Uint32 position;
    Uint32 total;
    DcmBufferBlock* markBlock;
    Uint32 markPosition;
    Uint32 readSinceMark;
};

#endif

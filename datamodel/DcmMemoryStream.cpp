/*
 * Moves bytes between the data model and buffers that the caller supplies, with a DcmBlockBuffer
 * doing the storage work. The stream's condition steers the calls: a transfer that runs short sets
 * DC_StreamMustBeProcessedByClient, and attachBuffer (reading) or takeBuffer (writing) sets it
 * back to DC_Normal. Other errors are not cleared here, and later transfers then do nothing. A
 * reader repeats attachBuffer, reads, compactBuffers, and calls markEndOfData once no more buffers
 * will follow.
 */
#include "datamodel/DcmMemoryStream.h"

#include <new>

DcmMemoryStream::DcmMemoryStream(DcmStreamMode aMode)
    : DcmStream(aMode, false), blocks(new (std::nothrow) DcmBlockBuffer), endOfData(false),
      attached(false)
{
    // Without a block buffer the stream stays in this error; the methods test blocks before using
    // it, so calls on such a stream are harmless.
    if (blocks == nullptr)
        condition = DC_InvalidStream;
}

DcmMemoryStream::DcmMemoryStream(void* buffer, Uint32 length, DcmStreamMode aMode)
    : DcmStream(aMode, false), blocks(nullptr), endOfData(false), attached(false)
{
    // Values are written in even pieces, so an odd buffer could never be
    // filled to its end.
    if ((length & 1) != 0 || (buffer == nullptr && length != 0)) {
        condition = DC_InvalidStream;
        return;
    }
    blocks = new (std::nothrow) DcmBlockBuffer;
    if (blocks == nullptr) {
        condition = DC_InvalidStream;
        return;
    }
    blocks->setOutput(static_cast<Uint8*>(buffer), length);
}

DcmMemoryStream::~DcmMemoryStream()
{
    delete blocks;
}

DcmCondition DcmMemoryStream::checkAvailable(Uint32 n)
{
    if (!usable())
        return condition;
    if (mode == DCM_ReadMode) {
        // Only the answer tells of the shortage; the condition is left alone, so the caller can
        // still use the putback calls. With 4 bytes there and 8 asked for, the answer is
        // DC_EndOfStream after markEndOfData, else a request for more data.
        if (blocks->available() < n)
            return endOfData ? DC_EndOfStream : DC_StreamMustBeProcessedByClient;
        return condition;
    }
    // Taking the buffer out helps only if the piece fits an empty one. With capacity 8 and room 2,
    // n = 4 asks the client to empty the buffer, while n = 10 can never fit.
    if (n > blocks->room())
        return n > blocks->outputCapacity() ? DC_IllegalCall : DC_StreamMustBeProcessedByClient;
    return condition;
}

Uint32 DcmMemoryStream::available()
{
    if (!usable())
        return 0;
    return mode == DCM_ReadMode ? blocks->available() : blocks->room();
}

bool DcmMemoryStream::hasPendingBuffer()
{
    return usable() && blocks->callerUsed() != 0;
}

Uint32 DcmMemoryStream::tell()
{
    if (!usable())
        return 0;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return 0;
    }
    return blocks->totalRead();
}

void DcmMemoryStream::seek(Sint32)
{
    // Any position is refused in either mode, and the error stays, so the stream is unusable
    // afterwards.
    if (usable())
        condition = DC_WrongStreamMode;
}

bool DcmMemoryStream::atEnd()
{
    if (!usable() || mode != DCM_ReadMode)
        return false;
    // A used-up block alone is not the end, since another may be attached.
    return endOfData && blocks->atEndOfCallerBlock();
}

void DcmMemoryStream::setPutbackMark()
{
    // Stricter than usable(): after a read that ran short, the mark and putback calls do nothing
    // until attachBuffer has reset the condition.
    if (blocks == nullptr || condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    blocks->setMark();
}

void DcmMemoryStream::clearPutbackMark()
{
    if (blocks == nullptr || condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    blocks->clearMark();
}

bool DcmMemoryStream::putback(Uint32 n)
{
    if (blocks == nullptr || condition != DC_Normal)
        return false;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return false;
    }
    return blocks->putback(n);
}

bool DcmMemoryStream::putbackToMark()
{
    if (blocks == nullptr || condition != DC_Normal)
        return false;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return false;
    }
    return blocks->putbackToMark();
}

void DcmMemoryStream::readBytes(void* destination, Uint32 n)
{
    lastTransferCount = 0;
    if (n == 0 || !usable())
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (destination == nullptr) {
        condition = DC_IllegalCall;
        return;
    }
    // All or nothing: a short read counts 0 bytes, not the part that was there.
    if (blocks->read(destination, n))
        lastTransferCount = n;
    else
        condition = DC_StreamMustBeProcessedByClient;
}

void DcmMemoryStream::writeBytes(const void* source, Uint32 n)
{
    lastTransferCount = 0;
    if (n == 0 || !usable())
        return;
    if (mode != DCM_WriteMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (source == nullptr) {
        condition = DC_IllegalCall;
        return;
    }
    // Unlike a read, a write may be partial: if 6 of 10 bytes went in, the count is 6 and the
    // caller goes on from there.
    lastTransferCount = blocks->write(source, n);
    if (lastTransferCount < n)
        condition = blocks->outputCapacity() == 0 ? DC_IllegalCall : DC_StreamMustBeProcessedByClient;
}

void DcmMemoryStream::takeBuffer(void*& data, Uint32& length)
{
    // Set first, so that each early return hands out an empty result.
    data = nullptr;
    length = 0;
    if (condition == DC_StreamMustBeProcessedByClient)
        condition = DC_Normal;
    if (blocks == nullptr || condition != DC_Normal)
        return;
    if (mode != DCM_WriteMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    blocks->take(data, length);
}

void DcmMemoryStream::compactBuffers()
{
    // A read that ran short leaves DC_StreamMustBeProcessedByClient behind;
    // compacting then is exactly what lets the next buffer be attached.
    if (!usable() || mode != DCM_ReadMode)
        return;
    if (!blocks->compact()) {
        // The bytes still needed cannot be kept: the stream cannot go on, and
        // it lets go of the caller's buffer so that nothing refers into it.
        blocks->dropCaller();
        condition = DC_MemoryExhausted;
        return;
    }
    attached = false;
}

void DcmMemoryStream::attachBuffer(void* data, Uint32 length)
{
    if (condition == DC_StreamMustBeProcessedByClient)
        condition = DC_Normal;
    if (blocks == nullptr || condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    // A second attach without compactBuffers in between is refused, and that error is lasting. A
    // null pointer is accepted with length 0.
    if ((length & 1) != 0 || attached || (data == nullptr && length != 0)) {
        condition = DC_InvalidStream;
        return;
    }
    blocks->attach(static_cast<Uint8*>(data), length);
    attached = true;
}

void DcmMemoryStream::markEndOfData()
{
    if (!usable())
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    endOfData = true;
}

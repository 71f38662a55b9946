#include "datamodel/DcmElement.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <typeinfo>

#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmObjectPool.h"

namespace {

// First room for a value that arrives in pieces; it doubles from there.
const Uint32 FirstPendingCapacity = 65536;

// Positions of a file stream are signed 32-bit numbers.
const Uint32 MaxSeekPosition = 0x7FFFFFFFu;

} // namespace

// What few elements need beside their value.
struct DcmElement::TransferRecord
{
    // A value left in its file: the reopener (owned; null when the value
    // is not in a file) and where the value starts.
    DcmLoadRecord load = {nullptr, 0};
    // A value being read: the bytes the stream holds of it (the header's
    // length, kept while a buffer rounded up to even is filled), for a read
    // that did not end in one call.
    bool reading = false;
    Uint32 streamLength = 0;
    // A value arriving in pieces from a stream that cannot tell beforehand
    // how much it will hold is gathered here, growing with what arrives, and
    // only then moved into a buffer of the full length.
    Uint8* pending = nullptr;
    Uint32 pendingCapacity = 0;
    // The value was read from a stream with an odd length and padded to
    // even in memory with one zero byte.  Kept here rather than in every
    // element: the flag would cost each of them a size class of the pool.
    bool readOddLength = false;

    ~TransferRecord()
    {
        delete load.reopener;
        delete[] pending;
    }
};

DcmElement::DcmElement(const DcmTag& aTag, Uint32 aLength)
    : DcmObject(aTag, aLength), value(nullptr), transfer(nullptr), byteOrder(dcmLocalByteOrder)
{
}

DcmElement::DcmElement(const DcmElement& other)
    : DcmObject(other), value(nullptr), transfer(nullptr), byteOrder(other.byteOrder)
{
    copyValueFrom(other);
}

DcmElement& DcmElement::operator=(const DcmElement& other)
{
    if (this == &other) {
        DcmObject::operator=(other);
        return *this;
    }
    freeValue();
    DcmObject::operator=(other);
    byteOrder = other.byteOrder;
    copyValueFrom(other);
    return *this;
}

DcmElement::~DcmElement()
{
    freeValue();
}

Uint8* DcmElement::newHeldValueBuffer(size_t size)
{
    return static_cast<Uint8*>(dcmPoolAllocate(size));
}

void DcmElement::releaseHeldValueBuffer(Uint8* buffer, size_t atLeast)
{
    dcmPoolRelease(buffer, atLeast);
}

DcmElement::TransferRecord* DcmElement::transferRecord()
{
    if (transfer == nullptr)
        transfer = new (std::nothrow) TransferRecord;
    return transfer;
}

void DcmElement::dropIdleRecord()
{
    if (transfer != nullptr && transfer->load.reopener == nullptr && !transfer->reading
        && transfer->pending == nullptr && !transfer->readOddLength) {
        delete transfer;
        transfer = nullptr;
    }
}

Uint32 DcmElement::getUnpaddedLength() const
{
    const bool odd = transfer != nullptr && transfer->readOddLength;
    return odd && length > 0 ? length - 1 : length;
}

Uint8* DcmElement::allocateReadValue()
{
    const bool odd = (length & 1) != 0 && length != DCM_UndefinedLength;
    if (odd) {
        TransferRecord* record = transferRecord();
        if (record == nullptr) {
            condition = DC_MemoryExhausted;
            return nullptr;
        }
        record->readOddLength = true;
    } else {
        forgetOddLength();
    }
    return allocateValue();
}

void DcmElement::forgetOddLength()
{
    if (transfer != nullptr && transfer->readOddLength) {
        transfer->readOddLength = false;
        dropIdleRecord();
    }
}

bool DcmElement::valueInFile() const
{
    return transfer != nullptr && transfer->load.reopener != nullptr;
}

void DcmElement::freeValueAndRecord()
{
    // A length only shrinks while a buffer is held (a larger one is a new
    // buffer), so the buffer holds at least the length.
    releaseValueBuffer(value, length);
    value = nullptr;
    delete transfer;
    transfer = nullptr;
}

void DcmElement::copyValueFrom(const DcmElement& other)
{
    if (other.transfer != nullptr && other.transfer->readOddLength) {
        TransferRecord* record = transferRecord();
        if (record == nullptr) {
            condition = DC_MemoryExhausted;
            return;
        }
        record->readOddLength = true;
    }
    if (other.value != nullptr) {
        const Uint32 sourceLength = other.length;
        const Uint32 evenLength = sourceLength + (sourceLength & 1);
        const Uint32 extra = other.tag.getVR().isString() ? 1 : 0;
        const size_t size = static_cast<size_t>(evenLength) + extra;
        value = newValueBuffer(size);
        if (value == nullptr) {
            condition = DC_MemoryExhausted;
        } else {
            std::memset(value, 0, size);
            std::memcpy(value, other.value, sourceLength);
            length = evenLength;
        }
    }
    if (other.valueInFile()) {
        DcmStreamReopener* reopener = other.transfer->load.reopener->clone();
        TransferRecord* record = (reopener == nullptr) ? nullptr : transferRecord();
        if (record == nullptr) {
            delete reopener;
            condition = DC_MemoryExhausted;
        } else {
            record->load.reopener = reopener;
            record->load.offset = other.transfer->load.offset;
        }
    }
}

Uint32 DcmElement::getLength(DcmTransferSyntaxId, DcmLengthEncoding)
{
    return length;
}

Uint32 DcmElement::getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding)
{
    return getLength(syntax, encoding) + DcmTransferSyntax(syntax).getTagHeaderSize(tag.getEVR());
}

bool DcmElement::canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId)
{
    return newSyntax != TS_Unknown;
}

DcmCondition DcmElement::clear()
{
    freeValue();
    length = 0;
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmElement::loadAllValues()
{
    if (value == nullptr && length != 0)
        condition = loadValue(nullptr);
    return condition;
}

void DcmElement::afterValueLoaded()
{
}

bool DcmElement::takeWholeValue(const Uint8* bytes, DcmByteOrder order)
{
    byteOrder = order;
    condition = DC_Normal;
    freeValue();
    transferredBytes = 0;
    if (length != 0) {
        // The buffer may count one more than the stream gave (an odd length).
        const Uint32 streamLength = length;
        // The usual even value of an element with no record asks for no
        // record either.
        value = ((length & 1) == 0 && transfer == nullptr) ? allocateValue() : allocateReadValue();
        if (value == nullptr) {
            transferState = TRS_InWork;
            condition = DC_MemoryExhausted;
            return false;
        }
        std::memcpy(value, bytes, streamLength);
        transferredBytes = streamLength;
        afterValueLoaded();
    }
    transferState = TRS_Ready;
    return true;
}

Uint8* DcmElement::allocateValue()
{
    if (length == DCM_UndefinedLength) {
        condition = DC_CorruptedData;
        return nullptr;
    }
    const bool odd = (length & 1) != 0;
    const Uint32 size = length + (odd ? 1 : 0);
    Uint8* buffer = newValueBuffer(size == 0 ? 1 : size);
    if (buffer == nullptr) {
        condition = DC_MemoryExhausted;
        return nullptr;
    }
    if (odd) {
        buffer[size - 1] = 0;
        length = size;
    }
    return buffer;
}

bool DcmElement::streamAtEnd(DcmStream& stream)
{
    // What atEnd answers, without the call, for a usable file stream.
    if (typeid(stream) == typeid(DcmFileStream)) {
        const DcmFileStream& file = static_cast<const DcmFileStream&>(stream);
        if (file.condition == DC_Normal && file.descriptor >= 0)
            return file.endReached || file.position >= file.fileSize;
    }
    return stream.atEnd();
}

void DcmElement::reportTooLarge() const
{
    FndString text;
    std::cerr << "ERROR: " << getTagName() << tag.toString(text).c_str() << " larger ("
              << length << ") that remaining bytes in file" << std::endl;
}

DcmCondition DcmElement::read(DcmStream& stream, DcmTransferSyntaxId syntax,
                              DcmGroupLengthMode, Uint32 maxReadLength)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (transferState == TRS_Ready)
        return condition;
    const DcmByteOrder order = DcmTransferSyntax(syntax).getByteOrder();
    if (order == BO_Unknown) {
        condition = DC_IllegalCall;
        return condition;
    }
    byteOrder = order;

    condition = stream.getCondition();
    if (condition != DC_Normal)
        return condition;

    if (transferState == TRS_Init && length != 0 && length != DCM_UndefinedLength && length <= maxReadLength
        && typeid(stream) == typeid(DcmFileStream)) {
        // The case of almost every element of a file: a short value that
        // the stream's buffer holds whole.  It is taken as the steps below
        // would take it, without their questions to the stream.
        DcmFileStream& file = static_cast<DcmFileStream&>(stream);
        Uint32 held = 0;
        const Uint8* bytes = file.heldBytes(held);
        if (bytes != nullptr && file.descriptor >= 0 && length <= held) {
            const Uint32 streamLength = length;
            if (takeWholeValue(bytes, order))
                file.takeHeld(streamLength);
            return condition;
        }
    }

    if (transferState == TRS_Init) {
        // Only sequences and encapsulated pixel data are delimited; any other
        // value of undefined length can be neither held nor skipped.
        if (length == DCM_UndefinedLength) {
            FndString text;
            std::cerr << "Error: DcmElement::read(): undefined length for element "
                      << tag.toString(text).c_str() << std::endl;
            condition = DC_CorruptedData;
            return condition;
        }
        freeValue();
        if (length == 0) {
            // Nothing to take from the stream, also when it is at its end.
            transferState = TRS_Ready;
            return condition;
        }
    }
    if (streamAtEnd(stream)) {
        condition = DC_EndOfStream;
        return condition;
    }

    if (transferState == TRS_Init) {
        if (length > maxReadLength && stream.isRandomAccess()) {
            // Leave the value in its file: record where it lies and skip it.
            // Without a way to reopen the file it is read here after all.
            DcmStreamReopener* reopener = stream.makeReopener();
            const Uint32 position = stream.tell();
            if (stream.getCondition() != DC_Normal) {
                // Where the value starts is unknown: it can be neither
                // recorded nor read.
                delete reopener;
                condition = stream.getCondition();
                return condition;
            }
            if (reopener != nullptr) {
                TransferRecord* record = transferRecord();
                if (record == nullptr) {
                    delete reopener;
                    condition = DC_MemoryExhausted;
                    return condition;
                }
                record->load.reopener = reopener;
                record->load.offset = position;
                const std::uint64_t target = static_cast<std::uint64_t>(position) + length;
                if (target > MaxSeekPosition)
                    stream.setCondition(DC_InvalidStream);
                else
                    stream.seek(static_cast<Sint32>(target));
                condition = stream.getCondition();
                if (condition != DC_Normal)
                    reportTooLarge();
            }
        }
        transferState = TRS_InWork;
    }

    if (valueInFile()) {
        transferState = TRS_Ready;
        return condition;
    }
    // The stream was asked above: it is usable and not at its end.
    condition = loadValueFrom(stream);
    if (condition == DC_Normal)
        transferState = TRS_Ready;
    return condition;
}

DcmCondition DcmElement::loadValue(DcmStream* stream)
{
    if (length == 0)
        return DC_Normal;
    if (stream == nullptr)
        return loadFromFile();

    const DcmCondition result = stream->getCondition();
    if (result != DC_Normal)
        return result;
    if (stream->atEnd())
        return DC_EndOfStream;
    return loadValueFrom(*stream);
}

DcmCondition DcmElement::loadValueFrom(DcmStream& source)
{
    DcmStream* const stream = &source;
    DcmCondition result = DC_Normal;
    const bool started = (transfer != nullptr && transfer->reading);
    if (value == nullptr && !started && typeid(source) == typeid(DcmFileStream) && length != DCM_UndefinedLength) {
        // A value that a file stream's buffer holds whole is taken from
        // there, as the read below would take it.
        DcmFileStream& file = static_cast<DcmFileStream&>(source);
        Uint32 held = 0;
        const Uint8* bytes = file.heldBytes(held);
        if (bytes != nullptr && length <= held) {
            const Uint32 streamLength = length;
            transferredBytes = 0;
            value = allocateReadValue();
            if (value == nullptr)
                return DC_MemoryExhausted;
            std::memcpy(value, bytes, streamLength);
            file.takeHeld(streamLength);
            transferredBytes = streamLength;
            afterValueLoaded();
            return DC_Normal;
        }
    }
    if (value == nullptr && !started) {
        if (length == DCM_UndefinedLength)
            return DC_CorruptedData;
        const Uint32 streamLength = length;
        transferredBytes = 0;
        const Uint32 present = stream->available();
        if (stream->isRandomAccess() && streamLength > present) {
            // A length beyond the end of the file is never allocated.
            reportTooLarge();
            return DC_InvalidStream;
        }
        if (streamLength <= present) {
            // The whole value is there: it is read at once, and nothing of
            // the read needs keeping beyond this call when it succeeds.
            value = allocateReadValue();
            if (value == nullptr)
                return DC_MemoryExhausted;
            stream->readBytes(value, streamLength);
            transferredBytes = stream->getLastTransferCount();
            if (transferredBytes == streamLength) {
                afterValueLoaded();
                return DC_Normal;
            }
            TransferRecord* record = transferRecord();
            if (record == nullptr)
                return DC_MemoryExhausted;
            record->reading = true;
            record->streamLength = streamLength;
            result = stream->getCondition();
            if (result != DC_Normal)
                return result;
            return stream->atEnd() ? DC_InvalidStream : DC_StreamMustBeProcessedByClient;
        }
        // The stream cannot tell whether the rest will come: gather what
        // arrives, so that memory follows the bytes actually received.
        TransferRecord* record = transferRecord();
        if (record == nullptr)
            return DC_MemoryExhausted;
        Uint32 capacity = present > FirstPendingCapacity ? present : FirstPendingCapacity;
        if (capacity > streamLength)
            capacity = streamLength;
        record->pending = new (std::nothrow) Uint8[capacity];
        if (record->pending == nullptr) {
            dropIdleRecord();
            return DC_MemoryExhausted;
        }
        record->pendingCapacity = capacity;
        record->reading = true;
        record->streamLength = streamLength;
    }

    if (transfer == nullptr || !transfer->reading) {
        // A value that is complete already: nothing is left to read.
        afterValueLoaded();
        return DC_Normal;
    }
    TransferRecord& record = *transfer;
    const Uint32 streamLength = record.streamLength;
    const Uint32 remaining = streamLength - transferredBytes;
    const Uint32 present = stream->available();
    const Uint32 chunk = remaining < present ? remaining : present;
    if (value != nullptr) {
        stream->readBytes(value + transferredBytes, chunk);
    } else {
        const Uint32 needed = transferredBytes + chunk;
        if (needed > record.pendingCapacity) {
            std::uint64_t grown = static_cast<std::uint64_t>(record.pendingCapacity) * 2;
            if (grown > streamLength)
                grown = streamLength;
            if (grown < needed)
                grown = needed;
            Uint8* larger = new (std::nothrow) Uint8[static_cast<size_t>(grown)];
            if (larger == nullptr)
                return DC_MemoryExhausted;
            std::memcpy(larger, record.pending, transferredBytes);
            delete[] record.pending;
            record.pending = larger;
            record.pendingCapacity = static_cast<Uint32>(grown);
        }
        stream->readBytes(record.pending + transferredBytes, chunk);
    }
    transferredBytes += stream->getLastTransferCount();

    if (transferredBytes == streamLength) {
        if (record.pending != nullptr) {
            length = streamLength;
            value = allocateReadValue();
            if (value == nullptr)
                return DC_MemoryExhausted;
            std::memcpy(value, record.pending, streamLength);
            delete[] record.pending;
            record.pending = nullptr;
            record.pendingCapacity = 0;
        }
        record.reading = false;
        dropIdleRecord();
        afterValueLoaded();
        return DC_Normal;
    }
    result = stream->getCondition();
    if (result != DC_Normal)
        return result;
    return stream->atEnd() ? DC_InvalidStream : DC_StreamMustBeProcessedByClient;
}

DcmCondition DcmElement::loadFromFile()
{
    if (!valueInFile())
        return DC_Normal;

    // The record stays until the value is in, so a failed load can be tried
    // again and the value is never taken for empty.
    const DcmLoadRecord& load = transfer->load;
    std::unique_ptr<DcmStream> stream(load.reopener->open());
    if (!stream)
        return DC_InvalidStream;
    if (load.offset > MaxSeekPosition)
        return DC_InvalidStream;
    stream->seek(static_cast<Sint32>(load.offset));
    if (stream->getCondition() != DC_Normal)
        return DC_InvalidStream;
    if (length > stream->available()) {
        reportTooLarge();
        return DC_InvalidStream;
    }

    const Uint32 valueLength = length;
    releaseValueBuffer(value, length);
    value = nullptr;
    value = allocateReadValue();
    if (value == nullptr)
        return DC_MemoryExhausted;
    stream->readBytes(value, valueLength);
    if (stream->getLastTransferCount() != valueLength) {
        releaseValueBuffer(value, valueLength);
        value = nullptr;
        length = valueLength;
        return DC_InvalidStream;
    }
    delete transfer->load.reopener;
    transfer->load.reopener = nullptr;
    dropIdleRecord();
    afterValueLoaded();
    return DC_Normal;
}

void* DcmElement::getValue(DcmByteOrder order)
{
    if (order == BO_Unknown) {
        condition = DC_IllegalCall;
        return nullptr;
    }
    if (length == 0) {
        condition = DC_Normal;
        return nullptr;
    }
    if (value == nullptr && valueInFile()) {
        const DcmCondition loaded = loadValue(nullptr);
        if (loaded != DC_Normal) {
            condition = loaded;
            return nullptr;
        }
    }
    if (value == nullptr || (transfer != nullptr && transfer->pending != nullptr))
        return nullptr;
    if (byteOrder != order) {
        if (dcmSwapBytes(order, byteOrder, value, length, tag.getVR().getValueWidth()) != DC_Normal) {
            condition = DC_IllegalCall;
            return nullptr;
        }
        byteOrder = order;
    }
    return value;
}

DcmCondition DcmElement::putValue(const void* data, Uint32 newLength)
{
    freeValue();
    length = newLength;
    byteOrder = dcmLocalByteOrder;
    condition = DC_Normal;
    if (newLength == 0)
        return condition;
    if (data == nullptr) {
        length = 0;
        condition = DC_IllegalCall;
        return condition;
    }
    value = allocateValue();
    if (value == nullptr) {
        length = 0;
        condition = DC_MemoryExhausted;
        return condition;
    }
    std::memcpy(value, data, newLength);
    return condition;
}

DcmCondition DcmElement::changeValue(const void* data, Uint32 offset, Uint32 count)
{
    if (count == 0 || data == nullptr || offset % count != 0 || length % count != 0 || offset > length) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (offset == length && length == 0)
        return putValue(data, count);

    if (getValue(dcmLocalByteOrder) == nullptr) {
        if (condition == DC_Normal)
            condition = DC_IllegalCall;
        return condition;
    }
    if (offset == length) {
        if (static_cast<std::uint64_t>(length) + count >= DCM_UndefinedLength) {
            condition = DC_IllegalCall;
            return condition;
        }
        // The old buffer stays the value while the larger one is had, so
        // that room inside the element is never handed out twice.
        Uint8* old = value;
        const Uint32 oldLength = length;
        forgetOddLength();
        length = oldLength + count;
        Uint8* grown = allocateValue();
        if (grown == nullptr) {
            length = oldLength;
            condition = DC_MemoryExhausted;
            return condition;
        }
        std::memcpy(grown, old, oldLength);
        std::memcpy(grown + oldLength, data, count);
        value = grown;
        releaseValueBuffer(old, oldLength);
    } else {
        std::memcpy(value + offset, data, count);
    }
    byteOrder = dcmLocalByteOrder;
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmElement::swapValueField(Uint32 width)
{
    if (length == 0)
        return condition;
    if (value == nullptr) {
        condition = loadValue(nullptr);
        if (condition != DC_Normal || value == nullptr)
            return condition;
    }
    dcmSwapBytesInUnits(value, length, width);
    return condition;
}

DcmCondition DcmElement::write(DcmStream& stream, DcmTransferSyntaxId syntax, DcmLengthEncoding)
{
    DcmCondition answer = DC_Normal;
    if (!writeMayProceed(stream, answer))
        return answer;
    const DcmTransferSyntax xfer(syntax);
    if (xfer.getByteOrder() == BO_Unknown) {
        condition = DC_IllegalCall;
        return condition;
    }

    const bool inFile = (value == nullptr && valueInFile());
    const Uint8* data = static_cast<const Uint8*>(getValue(xfer.getByteOrder()));
    // A value that should be in its file but cannot be loaded is not written
    // as empty: that would lose it without a word.
    if (inFile && data == nullptr)
        return condition;

    if (transferState == TRS_Init) {
        const DcmCondition room = stream.checkAvailable(12);
        if (room != DC_Normal)
            return room;
        if (data == nullptr)
            length = 0;
        Uint32 written = 0;
        condition = writeHeader(stream, syntax, written);
        if (condition != DC_Normal)
            return condition;
        transferState = TRS_InWork;
        transferredBytes = 0;
    }

    if (data != nullptr && transferState == TRS_InWork) {
        const Uint32 remaining = length - transferredBytes;
        const Uint32 room = stream.available();
        const Uint32 n = remaining < room ? remaining : room;
        if (n > 0) {
            stream.writeBytes(data + transferredBytes, n);
            transferredBytes += stream.getLastTransferCount();
        }
        condition = stream.getCondition();
        if (transferredBytes == length)
            transferState = TRS_Ready;
        else if (condition == DC_Normal)
            condition = DC_StreamMustBeProcessedByClient;
    }
    return condition;
}

#define DCM_ILLEGAL_ACCESS(signature) \
    DcmCondition DcmElement::signature \
    { \
        condition = DC_IllegalCall; \
        return condition; \
    }

DCM_ILLEGAL_ACCESS(getUint8(Uint8&, Uint32))
DCM_ILLEGAL_ACCESS(getSint16(Sint16&, Uint32))
DCM_ILLEGAL_ACCESS(getUint16(Uint16&, Uint32))
DCM_ILLEGAL_ACCESS(getSint32(Sint32&, Uint32))
DCM_ILLEGAL_ACCESS(getUint32(Uint32&, Uint32))
DCM_ILLEGAL_ACCESS(getFloat32(Float32&, Uint32))
DCM_ILLEGAL_ACCESS(getFloat64(Float64&, Uint32))
DCM_ILLEGAL_ACCESS(getTagId(DcmTagId&, Uint32))
DCM_ILLEGAL_ACCESS(getStringComponent(FndString&, Uint32, bool))
DCM_ILLEGAL_ACCESS(getFullString(FndString&, bool))
DCM_ILLEGAL_ACCESS(getString(char*&))
DCM_ILLEGAL_ACCESS(getUint8Array(Uint8*&))
DCM_ILLEGAL_ACCESS(getSint16Array(Sint16*&))
DCM_ILLEGAL_ACCESS(getUint16Array(Uint16*&))
DCM_ILLEGAL_ACCESS(getSint32Array(Sint32*&))
DCM_ILLEGAL_ACCESS(getUint32Array(Uint32*&))
DCM_ILLEGAL_ACCESS(getFloat32Array(Float32*&))
DCM_ILLEGAL_ACCESS(getFloat64Array(Float64*&))
DCM_ILLEGAL_ACCESS(putFullString(const FndString&))
DCM_ILLEGAL_ACCESS(putString(const char*))
DCM_ILLEGAL_ACCESS(putSint16(Sint16, Uint32))
DCM_ILLEGAL_ACCESS(putUint16(Uint16, Uint32))
DCM_ILLEGAL_ACCESS(putSint32(Sint32, Uint32))
DCM_ILLEGAL_ACCESS(putUint32(Uint32, Uint32))
DCM_ILLEGAL_ACCESS(putFloat32(Float32, Uint32))
DCM_ILLEGAL_ACCESS(putFloat64(Float64, Uint32))
DCM_ILLEGAL_ACCESS(putTagId(DcmTagId, Uint32))
DCM_ILLEGAL_ACCESS(putUint8Array(const Uint8*, Uint32))
DCM_ILLEGAL_ACCESS(putSint16Array(const Sint16*, Uint32))
DCM_ILLEGAL_ACCESS(putUint16Array(const Uint16*, Uint32))
DCM_ILLEGAL_ACCESS(putSint32Array(const Sint32*, Uint32))
DCM_ILLEGAL_ACCESS(putUint32Array(const Uint32*, Uint32))
DCM_ILLEGAL_ACCESS(putFloat32Array(const Float32*, Uint32))
DCM_ILLEGAL_ACCESS(putFloat64Array(const Float64*, Uint32))

#undef DCM_ILLEGAL_ACCESS

#ifndef DATAMODEL_DCMELEMENT_H
#define DATAMODEL_DCMELEMENT_H

#include "datamodel/DcmByteOrder.h"
#include "datamodel/DcmObject.h"
#include "datamodel/DcmStream.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

// Where a value that was left in its file lies: a reopener for the file
// (owned) and the offset at which the value starts.
struct DcmLoadRecord
{
    DcmStreamReopener* reopener;
    Uint32 offset;
};

class DcmStringElement;

// The base of every attribute element.  Owns the value buffer and knows the
// byte order the buffer is in, reads and writes the value in pieces across
// the fragments of memory streams, and leaves long values in their file
// until they are first used.
//
// The buffer holds the length field's bytes, rounded up to even with a zero
// byte (string classes add a NUL beyond).  The bytes taken from a stream are
// always exactly the length in the element's header: an odd value is padded
// in memory only, once it is complete.
//
// A data set holds many elements with short values (codes, dates, names,
// numbers): a value of up to InlineValueCapacity bytes lies inside the
// element itself, so that it costs no allocation of its own.  What only a
// few elements need (a value left in its file, or one arriving in pieces)
// lies in a record of its own, made when it is needed.
class DcmElement : public DcmObject
{
public:
    DcmElement(const DcmTag& tag, Uint32 length);
    DcmElement(const DcmElement& other);
    DcmElement& operator=(const DcmElement& other);
    ~DcmElement() override;

    bool isLeafNode() const override { return true; }
    Uint32 getLength(DcmTransferSyntaxId syntax = TS_LittleEndianImplicit,
                     DcmLengthEncoding encoding = LEN_Explicit) override;
    Uint32 getEncodedLength(DcmTransferSyntaxId syntax, DcmLengthEncoding encoding) override;
    bool canWriteInSyntax(DcmTransferSyntaxId newSyntax, DcmTransferSyntaxId oldSyntax) override;
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    DcmCondition clear() override;
    DcmCondition loadAllValues() override;

    // The element as one of the string classes, or null: the question asked
    // of every element a worklist query compares, answered without a
    // run-time type search.
    virtual DcmStringElement* asStringElement() { return nullptr; }

    // The longest value kept inside the element.
    static const Uint32 InlineValueCapacity = 16;

    // Called when a value has been read completely.
    virtual void afterValueLoaded();
    // A buffer for the current length (an odd length gets a zero byte and
    // counts one larger), from newValueBuffer; null and DC_MemoryExhausted
    // on failure.  The element gives it back itself.
    virtual Uint8* allocateValue();

    // Typed access; here every one answers DC_IllegalCall, and each class
    // by VR supplies those of its own value kind.
    virtual DcmCondition getUint8(Uint8& value, Uint32 pos);
    virtual DcmCondition getSint16(Sint16& value, Uint32 pos);
    virtual DcmCondition getUint16(Uint16& value, Uint32 pos);
    virtual DcmCondition getSint32(Sint32& value, Uint32 pos);
    virtual DcmCondition getUint32(Uint32& value, Uint32 pos);
    virtual DcmCondition getFloat32(Float32& value, Uint32 pos);
    virtual DcmCondition getFloat64(Float64& value, Uint32 pos);
    virtual DcmCondition getTagId(DcmTagId& value, Uint32 pos);
    virtual DcmCondition getStringComponent(FndString& out, Uint32 pos, bool normalise);
    virtual DcmCondition getFullString(FndString& out, bool normalise);
    virtual DcmCondition getString(char*& out);
    virtual DcmCondition getUint8Array(Uint8*& out);
    virtual DcmCondition getSint16Array(Sint16*& out);
    virtual DcmCondition getUint16Array(Uint16*& out);
    virtual DcmCondition getSint32Array(Sint32*& out);
    virtual DcmCondition getUint32Array(Uint32*& out);
    virtual DcmCondition getFloat32Array(Float32*& out);
    virtual DcmCondition getFloat64Array(Float64*& out);
    virtual DcmCondition putFullString(const FndString& value);
    virtual DcmCondition putString(const char* value);
    virtual DcmCondition putSint16(Sint16 value, Uint32 pos);
    virtual DcmCondition putUint16(Uint16 value, Uint32 pos);
    virtual DcmCondition putSint32(Sint32 value, Uint32 pos);
    virtual DcmCondition putUint32(Uint32 value, Uint32 pos);
    virtual DcmCondition putFloat32(Float32 value, Uint32 pos);
    virtual DcmCondition putFloat64(Float64 value, Uint32 pos);
    virtual DcmCondition putTagId(DcmTagId value, Uint32 pos);
    virtual DcmCondition putUint8Array(const Uint8* values, Uint32 count);
    virtual DcmCondition putSint16Array(const Sint16* values, Uint32 count);
    virtual DcmCondition putUint16Array(const Uint16* values, Uint32 count);
    virtual DcmCondition putSint32Array(const Sint32* values, Uint32 count);
    virtual DcmCondition putUint32Array(const Uint32* values, Uint32 count);
    virtual DcmCondition putFloat32Array(const Float32* values, Uint32 count);
    virtual DcmCondition putFloat64Array(const Float64* values, Uint32 count);

    // The value is still in the file it was read from.
    bool valueInFile() const;
    bool hasValue() const { return value != nullptr; }
    // The bytes the value really holds: an odd length read from a stream is
    // counted one larger once the value is padded to even in memory, this
    // gives the length as it was read (the length itself for a value put).
    Uint32 getUnpaddedLength() const;
    DcmByteOrder getByteOrder() const { return byteOrder; }

protected:
    // The buffer in the given order (converted in place once and
    // remembered); loads a value still in its file first.  Null for no value
    // or a failure (then the condition tells which).
    void* getValue(DcmByteOrder order);
    // Replaces the value by a copy of length bytes in the local byte order.
    DcmCondition putValue(const void* data, Uint32 length);
    // Puts count bytes at offset, or appends them when offset is the length.
    DcmCondition changeValue(const void* data, Uint32 offset, Uint32 count);
    // Reads the value from stream, or without a stream from its file.
    DcmCondition loadValue(DcmStream* stream);
    // Reverses every unit of width bytes without changing the byte order
    // recorded (for the byte and word views of OB/OW values).
    DcmCondition swapValueField(Uint32 width);

    // Room for size bytes of value: inside the element when they fit and
    // the room there is not what value holds now, else a block of the
    // recycled memory of DcmObjectPool.h; null when none can be had.  Every
    // buffer that value holds comes from here and goes back through
    // releaseValueBuffer, with a size it holds at least (its length).
    Uint8* newValueBuffer(size_t size)
    {
        if (size <= InlineValueCapacity && value != inlineValue)
            return inlineValue;
        return newHeldValueBuffer(size);
    }
    void releaseValueBuffer(Uint8* buffer, size_t atLeast)
    {
        // A block kept for reuse serves requests of atLeast bytes, so the
        // size given may be smaller than the one asked for, never larger.
        if (buffer != inlineValue && buffer != nullptr)
            releaseHeldValueBuffer(buffer, atLeast);
    }
    // Whether buffer is the room inside the element.
    bool isInlineValue(const Uint8* buffer) const { return buffer == inlineValue; }

    Uint8* value;

private:
    // The item reader hands a value that a file stream's buffer holds whole
    // straight to takeWholeValue.
    friend class DcmItem;

    struct TransferRecord;

    static Uint8* newHeldValueBuffer(size_t size);
    static void releaseHeldValueBuffer(Uint8* buffer, size_t atLeast);
    void freeValue()
    {
        if (value != nullptr || transfer != nullptr)
            freeValueAndRecord();
    }
    void freeValueAndRecord();
    // allocateValue for a value about to be read from a stream: remembers
    // whether the stream's length was odd.
    Uint8* allocateReadValue();
    // The value no longer holds what a stream gave with an odd length.
    void forgetOddLength();
    void copyValueFrom(const DcmElement& other);
    DcmCondition loadFromFile();
    // loadValue once the stream is known to be usable and not at its end.
    DcmCondition loadValueFrom(DcmStream& stream);
    // stream.atEnd(), asked of a file stream without a call.
    static bool streamAtEnd(DcmStream& stream);
    // What read leaves when it takes a whole value at once, for an element
    // begun: the length bytes at bytes, in the given order, replace the
    // value.  False, with the element still under way and its condition
    // set, when no buffer can be had.
    bool takeWholeValue(const Uint8* bytes, DcmByteOrder order);
    void reportTooLarge() const;
    // The record, made when it is first needed; null when it cannot be.
    TransferRecord* transferRecord();
    // Deletes the record once it holds nothing any more.
    void dropIdleRecord();

    // Where a value left in its file lies, the state of a value arriving in
    // pieces, and whether a value read had an odd length (which no sound
    // file has); null for almost every element.
    TransferRecord* transfer;
    alignas(8) Uint8 inlineValue[InlineValueCapacity];

protected:
    DcmByteOrder byteOrder;
};

#endif

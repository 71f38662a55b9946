#ifndef DATAMODEL_DCMNUMERICELEMENT_H
#define DATAMODEL_DCMNUMERICELEMENT_H

#include "datamodel/DcmElement.h"
#include "foundation/FndTypes.h"

class DcmDirectoryRecord;

// The common base of the elements whose value is an array of fixed-width
// binary numbers (US, SS, UL, SL, FL, FD, AT and the record offset "up").
// The VM is the value length divided by the width; the element base keeps
// the buffer in the byte order it came in and converts it on access.  Each
// class adds only the typed getters and putters of its own type; every other
// one keeps the element base's DC_IllegalCall.
class DcmNumericElement : public DcmElement
{
public:
    ~DcmNumericElement() override;

    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    Uint32 getVM() override;
    // A length that is no multiple of the width is DC_CorruptedData; with
    // autoCorrect the extra bytes are dropped.
    DcmCondition verify(bool autoCorrect = false) override;
    // Backslash-separated numbers in the class's text form; text that does
    // not parse leaves the value as it was.
    DcmCondition putString(const char* text) override;

protected:
    DcmNumericElement(const DcmTag& tag, Uint32 length);
    explicit DcmNumericElement(const DcmElement& source);

    // Bytes per value.
    virtual Uint32 valueWidth() const = 0;
    // Values a print shows unless full data are asked for.
    virtual Uint32 printLimit() const = 0;
    // One value (width bytes in the local byte order) as printed.
    virtual void formatValue(const Uint8* bytes, char* text, size_t size) const = 0;
    // One component of putString into width bytes; false when it does not
    // parse.
    virtual bool parseValue(const char* text, Uint8* bytes) const = 0;
    // What a scalar getter answers for a position beyond the values that
    // exist.
    virtual DcmCondition beyondValues() const { return DC_IllegalCall; }

    // Shared typed access in units of valueWidth bytes.
    DcmCondition getScalar(void* result, Uint32 pos);
    DcmCondition getArray(void*& result);
    // getArray for the typed array getters: the values in the class's own
    // type, and the element's condition.
    template <typename T>
    DcmCondition getTypedArray(T*& values)
    {
        void* data = nullptr;
        getArray(data);
        values = static_cast<T*>(data);
        return condition;
    }
    DcmCondition putScalar(const void* data, Uint32 pos);
    DcmCondition putArray(const void* data, Uint32 count);

    // For a copy from a source of another class: the warning and
    // DC_IllegalCall (the copied value stays).
    void refuseCopySource(const char* className);
};

class DcmUnsignedShort : public DcmNumericElement
{
public:
    DcmUnsignedShort(const DcmTag& tag, Uint32 length);
    DcmUnsignedShort(const DcmUnsignedShort& other);
    explicit DcmUnsignedShort(const DcmElement& source);
    DcmUnsignedShort& operator=(const DcmUnsignedShort& other) = default;
    ~DcmUnsignedShort() override;

    DcmVRCode ident() const override { return EVR_US; }
    DcmCondition getUint16(Uint16& value, Uint32 pos) override;
    DcmCondition getUint16Array(Uint16*& values) override;
    DcmCondition putUint16(Uint16 value, Uint32 pos) override;
    DcmCondition putUint16Array(const Uint16* values, Uint32 count) override;

protected:
    Uint32 valueWidth() const override { return 2; }
    Uint32 printLimit() const override { return 8; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
};

class DcmSignedShort : public DcmNumericElement
{
public:
    DcmSignedShort(const DcmTag& tag, Uint32 length);
    DcmSignedShort(const DcmSignedShort& other);
    explicit DcmSignedShort(const DcmElement& source);
    DcmSignedShort& operator=(const DcmSignedShort& other) = default;
    ~DcmSignedShort() override;

    DcmVRCode ident() const override { return EVR_SS; }
    DcmCondition getSint16(Sint16& value, Uint32 pos) override;
    DcmCondition getSint16Array(Sint16*& values) override;
    DcmCondition putSint16(Sint16 value, Uint32 pos) override;
    DcmCondition putSint16Array(const Sint16* values, Uint32 count) override;

protected:
    Uint32 valueWidth() const override { return 2; }
    Uint32 printLimit() const override { return 8; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
};

class DcmUnsignedLong : public DcmNumericElement
{
public:
    DcmUnsignedLong(const DcmTag& tag, Uint32 length);
    DcmUnsignedLong(const DcmUnsignedLong& other);
    explicit DcmUnsignedLong(const DcmElement& source);
    DcmUnsignedLong& operator=(const DcmUnsignedLong& other) = default;
    ~DcmUnsignedLong() override;

    DcmVRCode ident() const override { return EVR_UL; }
    DcmCondition getUint32(Uint32& value, Uint32 pos) override;
    DcmCondition getUint32Array(Uint32*& values) override;
    DcmCondition putUint32(Uint32 value, Uint32 pos) override;
    DcmCondition putUint32Array(const Uint32* values, Uint32 count) override;

protected:
    // A copy that leaves the check of the source to the derived class.
    struct UncheckedCopy {};
    DcmUnsignedLong(const DcmElement& source, UncheckedCopy);

    Uint32 valueWidth() const override { return 4; }
    Uint32 printLimit() const override { return 5; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
};

// A file offset in a directory that also designates the record found there
// (not owned).  Written as UL.
class DcmUnsignedLongOffset : public DcmUnsignedLong
{
public:
    DcmUnsignedLongOffset(const DcmTag& tag, Uint32 length);
    DcmUnsignedLongOffset(const DcmUnsignedLongOffset& other);
    explicit DcmUnsignedLongOffset(const DcmElement& source);
    DcmUnsignedLongOffset& operator=(const DcmUnsignedLongOffset& other) = default;
    ~DcmUnsignedLongOffset() override;

    DcmVRCode ident() const override { return EVR_up; }
    DcmCondition clear() override;
    // Also DC_CorruptedData for a non-zero first offset without a record.
    DcmCondition verify(bool autoCorrect = false) override;

    DcmCondition setRecord(DcmDirectoryRecord* record);
    DcmDirectoryRecord* getRecord();

protected:
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;

private:
    DcmDirectoryRecord* record;
};

class DcmSignedLong : public DcmNumericElement
{
public:
    DcmSignedLong(const DcmTag& tag, Uint32 length);
    DcmSignedLong(const DcmSignedLong& other);
    explicit DcmSignedLong(const DcmElement& source);
    DcmSignedLong& operator=(const DcmSignedLong& other) = default;
    ~DcmSignedLong() override;

    DcmVRCode ident() const override { return EVR_SL; }
    DcmCondition getSint32(Sint32& value, Uint32 pos) override;
    DcmCondition getSint32Array(Sint32*& values) override;
    DcmCondition putSint32(Sint32 value, Uint32 pos) override;
    DcmCondition putSint32Array(const Sint32* values, Uint32 count) override;

protected:
    Uint32 valueWidth() const override { return 4; }
    Uint32 printLimit() const override { return 5; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
};

class DcmFloatingPointSingle : public DcmNumericElement
{
public:
    DcmFloatingPointSingle(const DcmTag& tag, Uint32 length);
    DcmFloatingPointSingle(const DcmFloatingPointSingle& other);
    explicit DcmFloatingPointSingle(const DcmElement& source);
    DcmFloatingPointSingle& operator=(const DcmFloatingPointSingle& other) = default;
    ~DcmFloatingPointSingle() override;

    DcmVRCode ident() const override { return EVR_FL; }
    DcmCondition getFloat32(Float32& value, Uint32 pos) override;
    DcmCondition getFloat32Array(Float32*& values) override;
    DcmCondition putFloat32(Float32 value, Uint32 pos) override;
    DcmCondition putFloat32Array(const Float32* values, Uint32 count) override;

protected:
    Uint32 valueWidth() const override { return 4; }
    Uint32 printLimit() const override { return 2; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
};

class DcmFloatingPointDouble : public DcmNumericElement
{
public:
    DcmFloatingPointDouble(const DcmTag& tag, Uint32 length);
    DcmFloatingPointDouble(const DcmFloatingPointDouble& other);
    explicit DcmFloatingPointDouble(const DcmElement& source);
    DcmFloatingPointDouble& operator=(const DcmFloatingPointDouble& other) = default;
    ~DcmFloatingPointDouble() override;

    DcmVRCode ident() const override { return EVR_FD; }
    DcmCondition getFloat64(Float64& value, Uint32 pos) override;
    DcmCondition getFloat64Array(Float64*& values) override;
    DcmCondition putFloat64(Float64 value, Uint32 pos) override;
    DcmCondition putFloat64Array(const Float64* values, Uint32 count) override;

protected:
    Uint32 valueWidth() const override { return 8; }
    Uint32 printLimit() const override { return 2; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
    DcmCondition beyondValues() const override { return DC_CorruptedData; }
};

// Tags as values: pairs of 16-bit numbers (group, element), each converted
// between byte orders on its own, so the pair keeps its order.
class DcmAttributeTag : public DcmNumericElement
{
public:
    DcmAttributeTag(const DcmTag& tag, Uint32 length);
    DcmAttributeTag(const DcmAttributeTag& other);
    explicit DcmAttributeTag(const DcmElement& source);
    DcmAttributeTag& operator=(const DcmAttributeTag& other) = default;
    ~DcmAttributeTag() override;

    DcmVRCode ident() const override { return EVR_AT; }
    // Beyond the values: DC_CorruptedData and (ffff,ffff).
    DcmCondition getTagId(DcmTagId& value, Uint32 pos) override;
    DcmCondition getUint16Array(Uint16*& values) override;
    DcmCondition putTagId(DcmTagId value, Uint32 pos) override;
    // count is the number of tags: 2 numbers, 4 bytes each.
    DcmCondition putUint16Array(const Uint16* values, Uint32 count) override;

protected:
    Uint32 valueWidth() const override { return 4; }
    Uint32 printLimit() const override { return 5; }
    void formatValue(const Uint8* bytes, char* text, size_t size) const override;
    bool parseValue(const char* text, Uint8* bytes) const override;
    DcmCondition beyondValues() const override { return DC_CorruptedData; }
};

#endif

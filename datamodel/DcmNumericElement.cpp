/*
 * Implements elements whose value is a row of binary numbers of one fixed width. The base class
 * does the work on plain bytes, with valueWidth() as the size of one value; the derived classes
 * add typed access and, through formatValue() and parseValue(), the conversion of one value to and
 * from text. Values are fetched with getValue(dcmLocalByteOrder) before they are copied out or
 * printed, so the code here never swaps bytes. Outcomes are kept in condition and usually returned
 * as well. DcmUnsignedLongOffset also carries a pointer to a directory record, which has to agree
 * with its number.
 */
#include "datamodel/DcmNumericElement.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmStringElement.h"

namespace {

// The cast matters: isspace() is undefined for negative values, which a plain char above 127 can
// have. The terminating zero is not white space, so the loop cannot leave the string.
const char* skipSpace(const char* p)
{
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Like "%hu", "%lu": white space, an optional plus sign, then digits up to
// the first other character.  A minus sign or a number beyond max is
// refused rather than wrapped into a different value.
bool parseUnsigned(const char* text, unsigned long long max, unsigned long long& result,
                   int base = 10, const char** end = nullptr)
{
    const char* p = skipSpace(text);
    // strtoull() accepts a minus sign and negates the number as unsigned, so "-1" would come back
    // as the largest value.
    if (*p == '-')
        return false;
    char* stop = nullptr;
    // strtoull() sets errno on overflow but does not reset it on success, so an older ERANGE would
    // be mistaken for one of this call.
    errno = 0;
    const unsigned long long number = std::strtoull(p, &stop, base);
    // stop == p means that no digit was found. With max 0xFFFF, "65535" passes and "65536" is
    // refused; result is then left unchanged.
    if (stop == p || errno == ERANGE || number > max)
        return false;
    result = number;
    // Gives the caller the first character after the number, which DcmAttributeTag needs to find
    // its comma.
    if (end != nullptr)
        *end = stop;
    return true;
}

// Parses in the wide type and then compares with the target's range, so "-32769" is refused for a
// 16-bit value instead of wrapping to 32767.
bool parseSigned(const char* text, long long min, long long max, long long& result)
{
    const char* p = skipSpace(text);
    char* stop = nullptr;
    errno = 0;
    const long long number = std::strtoll(p, &stop, 10);
    if (stop == p || errno == ERANGE || number < min || number > max)
        return false;
    result = number;
    return true;
}

// Copies instead of casting the pointer: the bytes need not be aligned for T, as with the second
// half of an attribute tag at bytes + 2. store() below does the same in the other direction.
template <class T>
T load(const Uint8* bytes)
{
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

template <class T>
void store(const T& v, Uint8* bytes)
{
    std::memcpy(bytes, &v, sizeof(T));
}

} // namespace

// ---------------------------------------------------------------------------

DcmNumericElement::DcmNumericElement(const DcmTag& aTag, Uint32 aLength)
    : DcmElement(aTag, aLength)
{
}

// Takes an element of any VR without a check; the constructors of the derived classes compare the
// VR themselves.
DcmNumericElement::DcmNumericElement(const DcmElement& source)
    : DcmElement(source)
{
}

DcmNumericElement::~DcmNumericElement()
{
}

// Called from constructor bodies, when the base part has already been copied, so the condition set
// here is the one the new object ends up with.
void DcmNumericElement::refuseCopySource(const char* className)
{
    std::cerr << "Warning: " << className << ": wrong use of Copy-Constructor" << std::endl;
    condition = DC_IllegalCall;
}

// The division drops an incomplete value at the end: 7 bytes of 2-byte numbers count as 3 values.
Uint32 DcmNumericElement::getVM()
{
    return length / valueWidth();
}

DcmCondition DcmNumericElement::verify(bool autoCorrect)
{
    const Uint32 extra = length % valueWidth();
    if (extra == 0)
        return DC_Normal;
    condition = DC_CorruptedData;
    // Cuts the length to whole values, for example 7 to 6 at width 2. The call still reports
    // DC_CorruptedData, so the caller learns of the damage; the next call finds nothing wrong.
    if (autoCorrect)
        length -= extra;
    return condition;
}

// result must have room for valueWidth() bytes, as its type is not known here.
DcmCondition DcmNumericElement::getScalar(void* result, Uint32 pos)
{
    const Uint32 width = valueWidth();
    // Cleared first, so the caller gets zero and not an indeterminate number when a check below
    // fails.
    std::memset(result, 0, width);
    const Uint8* data = static_cast<const Uint8*>(getValue(dcmLocalByteOrder));
    const Uint32 vm = getVM();
    if (data == nullptr || vm == 0) {
        condition = DC_IllegalCall;
        return condition;
    }
    if (pos >= vm) {
        condition = beyondValues();
        return condition;
    }
    // The offset is computed in size_t to avoid a 32-bit product of position and width where
    // size_t is wider.
    std::memcpy(result, data + static_cast<size_t>(pos) * width, width);
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmNumericElement::getArray(void*& result)
{
    // Reset first, so that a failure set by getValue() can be told from a missing value that set
    // none. An empty element yields a null pointer together with DC_Normal.
    condition = DC_Normal;
    result = getValue(dcmLocalByteOrder);
    // A value still arriving from a stream cannot be handed out.
    if (result == nullptr && length != 0 && condition == DC_Normal)
        condition = DC_IllegalCall;
    return condition;
}

DcmCondition DcmNumericElement::putScalar(const void* data, Uint32 pos)
{
    // A position equal to the number of values is allowed and addresses the place just after the
    // last one: with three 2-byte values, position 3 gives offset 6. As pos is at most length /
    // width, the product below cannot overflow.
    if (pos > getVM()) {
        condition = DC_IllegalCall;
        return condition;
    }
    const Uint32 width = valueWidth();
    return changeValue(data, pos * width, width);
}

DcmCondition DcmNumericElement::putArray(const void* data, Uint32 count)
{
    // A count of zero empties the element, and data may then be null.
    if (count == 0)
        return putValue(nullptr, 0);
    // Multiplied in 64 bits: 0x20000000 values of 8 bytes make 2^32, which would be 0 in 32 bits
    // and pass the check below.
    const unsigned long long bytes = static_cast<unsigned long long>(count) * valueWidth();
    if (data == nullptr || bytes >= DCM_UndefinedLength) {
        condition = DC_CorruptedData;
        return condition;
    }
    return putValue(data, static_cast<Uint32>(bytes));
}

// Converts all components into a separate buffer before the element is changed, so one bad
// component leaves the old value in place. For 2-byte numbers, "1\2\3" becomes 6 bytes.
DcmCondition DcmNumericElement::putString(const char* text)
{
    if (text == nullptr || *text == '\0')
        return putValue(nullptr, 0);
    const Uint32 width = valueWidth();
    std::vector<Uint8> values;
    values.reserve(static_cast<size_t>(dcmCountComponents(text)) * width);
    std::vector<Uint8> one(width);
    const char* cursor = text;
    while (cursor != nullptr) {
        // The component is a new array owned by this loop pass. The loop ends when
        // dcmNextComponent() leaves the cursor null.
        std::unique_ptr<char[]> component(dcmNextComponent(cursor));
        if (!component) {
            condition = DC_MemoryExhausted;
            return condition;
        }
        if (!parseValue(component.get(), one.data())) {
            condition = DC_CorruptedData;
            return condition;
        }
        values.insert(values.end(), one.begin(), one.end());
    }
    if (values.size() >= DCM_UndefinedLength) {
        condition = DC_CorruptedData;
        return condition;
    }
    return putValue(values.data(), static_cast<Uint32>(values.size()));
}

void DcmNumericElement::print(std::ostream& out, bool showFullData, int level, const char*, Uint32*)
{
    std::string text;
    // Checked before getValue() is called, so that printing does not load a value that is still in
    // the file.
    if (value == nullptr && length != 0 && valueInFile()) {
        text = "(not loaded)";
    } else {
        const Uint8* data = static_cast<const Uint8*>(getValue(dcmLocalByteOrder));
        const Uint32 vm = getVM();
        if (data == nullptr || vm == 0) {
            text = "(no value available)";
        } else {
            const Uint32 width = valueWidth();
            // The limit counts values, not characters. With 100 values and a limit of 10, ten are
            // printed, followed by dots.
            const Uint32 shown = (!showFullData && vm > printLimit()) ? printLimit() : vm;
            char one[64];
            for (Uint32 i = 0; i < shown; ++i) {
                formatValue(data + static_cast<size_t>(i) * width, one, sizeof(one));
                if (i > 0)
                    text += '\\';
                text += one;
            }
            if (shown < vm)
                text += "...";
        }
    }
    printLine(out, showFullData, level, text.c_str());
}

// ---------------------------------------------------------------------------
// The copy constructors accept a source of their own VR and report any other
// one (the copied value stays, the copy's condition tells).

#define DCM_NUMERIC_CONSTRUCTORS(Name, Base, accepted) \
    Name::Name(const DcmTag& aTag, Uint32 aLength) : Base(aTag, aLength) {} \
    Name::Name(const Name& other) : Base(other) \
    { \
        const DcmVRCode sourceVR = other.ident(); \
        if (!(accepted)) \
            refuseCopySource(#Name); \
    } \
    Name::Name(const DcmElement& source) : Base(source) \
    { \
        const DcmVRCode sourceVR = source.ident(); \
        if (!(accepted)) \
            refuseCopySource(#Name); \
    } \
    Name::~Name() {}

// The third argument is an expression over sourceVR, the local variable inside the macro. The test
// is needed even for a source of the same class, because ident() is virtual. Here a source that
// reports EVR_xs is accepted too.
DCM_NUMERIC_CONSTRUCTORS(DcmUnsignedShort, DcmNumericElement, sourceVR == EVR_US || sourceVR == EVR_xs)
DCM_NUMERIC_CONSTRUCTORS(DcmSignedShort, DcmNumericElement, sourceVR == EVR_SS)
DCM_NUMERIC_CONSTRUCTORS(DcmSignedLong, DcmNumericElement, sourceVR == EVR_SL)
DCM_NUMERIC_CONSTRUCTORS(DcmFloatingPointSingle, DcmNumericElement, sourceVR == EVR_FL)
DCM_NUMERIC_CONSTRUCTORS(DcmFloatingPointDouble, DcmNumericElement, sourceVR == EVR_FD)
DCM_NUMERIC_CONSTRUCTORS(DcmAttributeTag, DcmNumericElement, sourceVR == EVR_AT)

#undef DCM_NUMERIC_CONSTRUCTORS

// --- US --------------------------------------------------------------------

DcmCondition DcmUnsignedShort::getUint16(Uint16& v, Uint32 pos) { return getScalar(&v, pos); }

DcmCondition DcmUnsignedShort::getUint16Array(Uint16*& values) { return getTypedArray(values); }

DcmCondition DcmUnsignedShort::putUint16(Uint16 v, Uint32 pos) { return putScalar(&v, pos); }

// count is the number of values; putArray() turns it into bytes.
DcmCondition DcmUnsignedShort::putUint16Array(const Uint16* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmUnsignedShort::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    // Each formatValue() writes at most size characters including the terminating zero, since
    // snprintf() cuts off what does not fit.
    std::snprintf(text, size, "%hu", load<Uint16>(bytes));
}

bool DcmUnsignedShort::parseValue(const char* text, Uint8* bytes) const
{
    unsigned long long v = 0;
    // The limit is the largest 16-bit number, so the cast below loses nothing. On failure bytes is
    // not written.
    if (!parseUnsigned(text, 0xFFFF, v))
        return false;
    store(static_cast<Uint16>(v), bytes);
    return true;
}

// --- SS --------------------------------------------------------------------

DcmCondition DcmSignedShort::getSint16(Sint16& v, Uint32 pos) { return getScalar(&v, pos); }

DcmCondition DcmSignedShort::getSint16Array(Sint16*& values) { return getTypedArray(values); }

DcmCondition DcmSignedShort::putSint16(Sint16 v, Uint32 pos) { return putScalar(&v, pos); }

DcmCondition DcmSignedShort::putSint16Array(const Sint16* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmSignedShort::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    std::snprintf(text, size, "%hd", load<Sint16>(bytes));
}

bool DcmSignedShort::parseValue(const char* text, Uint8* bytes) const
{
    long long v = 0;
    // These limits are the full range of a 16-bit signed number, which makes the narrowing cast
    // below exact.
    if (!parseSigned(text, -32768, 32767, v))
        return false;
    store(static_cast<Sint16>(v), bytes);
    return true;
}

// --- UL --------------------------------------------------------------------

DcmUnsignedLong::DcmUnsignedLong(const DcmTag& aTag, Uint32 aLength) : DcmNumericElement(aTag, aLength) {}

// An offset element is accepted as well, since it holds the same kind of 32-bit number; the record
// pointer is not part of this class and is not taken over.
DcmUnsignedLong::DcmUnsignedLong(const DcmUnsignedLong& other) : DcmNumericElement(other)
{
    if (other.ident() != EVR_UL && other.ident() != EVR_up)
        refuseCopySource("DcmUnsignedLong");
}

DcmUnsignedLong::DcmUnsignedLong(const DcmElement& source) : DcmNumericElement(source)
{
    if (source.ident() != EVR_UL && source.ident() != EVR_up)
        refuseCopySource("DcmUnsignedLong");
}

// Skips the VR check for DcmUnsignedLongOffset, which makes a stricter one. Otherwise a wrong
// source would be reported twice.
DcmUnsignedLong::DcmUnsignedLong(const DcmElement& source, UncheckedCopy) : DcmNumericElement(source) {}

DcmUnsignedLong::~DcmUnsignedLong() {}

DcmCondition DcmUnsignedLong::getUint32(Uint32& v, Uint32 pos) { return getScalar(&v, pos); }

DcmCondition DcmUnsignedLong::getUint32Array(Uint32*& values) { return getTypedArray(values); }

DcmCondition DcmUnsignedLong::putUint32(Uint32 v, Uint32 pos) { return putScalar(&v, pos); }

DcmCondition DcmUnsignedLong::putUint32Array(const Uint32* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmUnsignedLong::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    // The format needs an unsigned long, while the type behind Uint32 may differ between
    // platforms; the cast makes both agree.
    std::snprintf(text, size, "%lu", static_cast<unsigned long>(load<Uint32>(bytes)));
}

bool DcmUnsignedLong::parseValue(const char* text, Uint8* bytes) const
{
    unsigned long long v = 0;
    if (!parseUnsigned(text, 0xFFFFFFFFull, v))
        return false;
    store(static_cast<Uint32>(v), bytes);
    return true;
}

// --- up --------------------------------------------------------------------

DcmUnsignedLongOffset::DcmUnsignedLongOffset(const DcmTag& aTag, Uint32 aLength)
    : DcmUnsignedLong(aTag, aLength), record(nullptr)
{
}

// Copies the pointer and not the record, so both elements then designate the same one.
DcmUnsignedLongOffset::DcmUnsignedLongOffset(const DcmUnsignedLongOffset& other)
    : DcmUnsignedLong(other, UncheckedCopy()), record(other.record)
{
    if (other.ident() != EVR_up) {
        record = nullptr;
        refuseCopySource("DcmUnsignedLongOffset");
    }
}

DcmUnsignedLongOffset::DcmUnsignedLongOffset(const DcmElement& source)
    : DcmUnsignedLong(source, UncheckedCopy()), record(nullptr)
{
    // The static type of the source says nothing about a record, hence the cast. Both conditions
    // must hold; otherwise record stays null and the copy is marked as refused.
    const DcmUnsignedLongOffset* offset = dynamic_cast<const DcmUnsignedLongOffset*>(&source);
    if (offset != nullptr && source.ident() == EVR_up)
        record = offset->record;
    else
        refuseCopySource("DcmUnsignedLongOffset");
}

// The designated record is not deleted: this class only refers to it, and it must outlive any use
// made of the pointer.
DcmUnsignedLongOffset::~DcmUnsignedLongOffset() {}

// Changes the pointer alone; the number stored in the element remains as it was.
DcmCondition DcmUnsignedLongOffset::setRecord(DcmDirectoryRecord* designated)
{
    record = designated;
    condition = DC_Normal;
    return condition;
}

DcmDirectoryRecord* DcmUnsignedLongOffset::getRecord()
{
    condition = DC_Normal;
    return record;
}

// Pointer and number go together, so that an emptied element does not still designate a record.
DcmCondition DcmUnsignedLongOffset::clear()
{
    record = nullptr;
    return DcmUnsignedLong::clear();
}

DcmCondition DcmUnsignedLongOffset::verify(bool autoCorrect)
{
    // Runs first because it may shorten the length, which the test below relies on.
    DcmCondition result = DcmUnsignedLong::verify(autoCorrect);
    const Uint8* data = static_cast<const Uint8*>(getValue(dcmLocalByteOrder));
    // Zero means that no record is designated, so it needs no pointer. A first value of 420 with a
    // null record is reported as corrupted, even when the length was correct.
    if (data != nullptr && length >= 4 && load<Uint32>(data) != 0 && record == nullptr) {
        condition = DC_CorruptedData;
        result = condition;
    }
    return result;
}

void DcmUnsignedLongOffset::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    // The dollar sign sets offsets apart from plain numbers in the printout: 420 appears as $420.
    std::snprintf(text, size, "$%lu", static_cast<unsigned long>(load<Uint32>(bytes)));
}

// --- SL --------------------------------------------------------------------

DcmCondition DcmSignedLong::getSint32(Sint32& v, Uint32 pos) { return getScalar(&v, pos); }

DcmCondition DcmSignedLong::getSint32Array(Sint32*& values) { return getTypedArray(values); }

DcmCondition DcmSignedLong::putSint32(Sint32 v, Uint32 pos) { return putScalar(&v, pos); }

DcmCondition DcmSignedLong::putSint32Array(const Sint32* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmSignedLong::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    std::snprintf(text, size, "%ld", static_cast<long>(load<Sint32>(bytes)));
}

bool DcmSignedLong::parseValue(const char* text, Uint8* bytes) const
{
    long long v = 0;
    // The lower bound works out to -2147483648, the smallest 32-bit signed number.
    if (!parseSigned(text, -2147483647LL - 1, 2147483647LL, v))
        return false;
    store(static_cast<Sint32>(v), bytes);
    return true;
}

// --- FL --------------------------------------------------------------------

DcmCondition DcmFloatingPointSingle::getFloat32(Float32& v, Uint32 pos) { return getScalar(&v, pos); }

DcmCondition DcmFloatingPointSingle::getFloat32Array(Float32*& values) { return getTypedArray(values); }

DcmCondition DcmFloatingPointSingle::putFloat32(Float32 v, Uint32 pos) { return putScalar(&v, pos); }

DcmCondition DcmFloatingPointSingle::putFloat32Array(const Float32* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmFloatingPointSingle::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    // %g keeps six significant digits, so 1234567 prints as 1.23457e+06 and the text does not
    // always give back the same number.
    std::snprintf(text, size, "%g", static_cast<double>(load<Float32>(bytes)));
}

bool DcmFloatingPointSingle::parseValue(const char* text, Uint8* bytes) const
{
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // strtof() leaves end at the start of the text when it finds no number, which tells "abc" from
    // a real "0".
    if (end == text)
        return false;
    store(static_cast<Float32>(v), bytes);
    return true;
}

// --- FD --------------------------------------------------------------------

DcmCondition DcmFloatingPointDouble::getFloat64(Float64& v, Uint32 pos) { return getScalar(&v, pos); }

DcmCondition DcmFloatingPointDouble::getFloat64Array(Float64*& values) { return getTypedArray(values); }

DcmCondition DcmFloatingPointDouble::putFloat64(Float64 v, Uint32 pos) { return putScalar(&v, pos); }

DcmCondition DcmFloatingPointDouble::putFloat64Array(const Float64* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmFloatingPointDouble::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    std::snprintf(text, size, "%g", load<Float64>(bytes));
}

bool DcmFloatingPointDouble::parseValue(const char* text, Uint8* bytes) const
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // As with the single precision type, an unmoved end pointer is the sign that nothing was
    // converted; the returned 0 alone would not show it.
    if (end == text)
        return false;
    store(static_cast<Float64>(v), bytes);
    return true;
}

// --- AT --------------------------------------------------------------------

DcmCondition DcmAttributeTag::getTagId(DcmTagId& result, Uint32 pos)
{
    // One value of this type is two 16-bit numbers, group then element, so getScalar() fills the
    // whole pair in one copy.
    Uint16 pair[2];
    getScalar(pair, pos);
    // The result is set on failure too: (ffff,ffff) for DC_CorruptedData and (0000,0000) for any
    // other error. The outcome is read from condition, where getScalar() has left it.
    if (condition == DC_Normal)
        result.set(pair[0], pair[1]);
    else if (condition == DC_CorruptedData)
        result.set(0xFFFF, 0xFFFF);
    else
        result.set(0, 0);
    return condition;
}

DcmCondition DcmAttributeTag::getUint16Array(Uint16*& values) { return getTypedArray(values); }

DcmCondition DcmAttributeTag::putTagId(DcmTagId id, Uint32 pos)
{
    // The order must match getTagId(), which takes the first number as the group.
    const Uint16 pair[2] = {id.getGroup(), id.getElement()};
    return putScalar(pair, pos);
}

// count is the number of tags, so values must hold twice as many numbers, group and element in
// turn.
DcmCondition DcmAttributeTag::putUint16Array(const Uint16* values, Uint32 count)
{
    return putArray(values, count);
}

void DcmAttributeTag::formatValue(const Uint8* bytes, char* text, size_t size) const
{
    // The precision of four pads with zeros, so group 8 and element 0x18 give (0008,0018).
    std::snprintf(text, size, "(%4.4x,%4.4x)", load<Uint16>(bytes), load<Uint16>(bytes + 2));
}

bool DcmAttributeTag::parseValue(const char* text, Uint8* bytes) const
{
    // "(gggg,eeee)" in hexadecimal; both numbers are required.
    if (text[0] != '(')
        return false;
    unsigned long long group = 0;
    unsigned long long element = 0;
    const char* end = nullptr;
    // The comma must follow the group digits directly. For "(0008,0018)" the first call yields 8
    // and leaves end at the comma, and the second starts one character later and yields 0x18.
    if (!parseUnsigned(text + 1, 0xFFFF, group, 16, &end) || *end != ',')
        return false;
    if (!parseUnsigned(end + 1, 0xFFFF, element, 16))
        return false;
    // Both halves are stored only after both were parsed, so a refused text leaves bytes
    // unchanged.
    store(static_cast<Uint16>(group), bytes);
    store(static_cast<Uint16>(element), bytes + 2);
    return true;
}

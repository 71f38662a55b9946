/*
 * Keeps the text value of a data element in one buffer that changes form in place: as received,
 * trimmed for callers, or padded to even length for writing. Callers that look at the text go
 * through makeTrimmed, while getLength and the start of a write go through makePadded; valueForm
 * records which form the buffer is in, so repeated calls cost little. The classes for the single
 * VRs supply a maximum length, a padding character and a table of blank-trimming rules, which the
 * shared code applies to whole texts or to backslash-separated components. Integer, decimal and
 * unique identifier elements add number conversion and UID names on top.
 */
#include "datamodel/DcmStringElement.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

#include "datamodel/DcmUid.h"

// Read each time makeTrimmed normalises a value. A value already in trimmed form is handed out as
// it is, so a later change of this flag does not reach it until its form changes.
int dcmEnableAutoCorrection = 1;

namespace {

// The largest Uint32: no component count can exceed it, so verify never cuts a value with this
// maximum.
const Uint32 NoMaximum = 0xFFFFFFFFu;

// Values that are printed in full only on request are cut after this many
// characters; a value up to this length is shown whole.
const Uint32 PrintedCharacters = 70;

// Characters of the value from the start up to (not including) the
// component at pos, bounded by the text's length; npos when there are fewer
// components.
Uint32 componentStart(const char* text, Uint32 textLength, Uint32 pos)
{
    // For the text A\BC\D, position 1 gives index 2 and position 3 gives npos. A text that ends in
    // a backslash has an empty last component, whose start equals textLength and is still a valid
    // answer.
    Uint32 i = 0;
    for (Uint32 seen = 0; seen < pos; ++seen) {
        while (i < textLength && text[i] != '\\')
            ++i;
        if (i >= textLength)
            return FndString::npos;
        ++i; // past the backslash
    }
    return i;
}

Uint32 componentEnd(const char* text, Uint32 textLength, Uint32 start)
{
    // The end is exclusive. In A\BC\D a start of 2 gives 4, and the last component ends at
    // textLength.
    Uint32 i = start;
    while (i < textLength && text[i] != '\\')
        ++i;
    return i;
}

// The per-class rules, by VR.
const DcmStringTrimRules TrimBoth = {true, true, true, true, true, false};
// No blanks are removed here, but makeTrimmed has already taken off trailing padding characters
// when automatic correction is on.
const DcmStringTrimRules TrimNone = {false, false, false, false, false, false};
// Leading blanks stay. The full text is trimmed component by component, so "A \B " becomes "A\B".
const DcmStringTrimRules TrimTrailing = {false, true, false, true, true, false};
// Here the full text is trimmed only at its very end: "A \B " becomes "A \B", and the blank before
// the backslash stays.
const DcmStringTrimRules TrimTrailingWhole = {false, true, false, true, false, false};
// Backslashes are ordinary characters for the full text, the VM and verify, so full trimming looks
// only at the end of the whole text.
const DcmStringTrimRules TrimTrailingSingle = {false, true, false, true, false, true};

} // namespace

Uint32 dcmCountComponents(const char* text)
{
    if (text == nullptr)
        return 0;
    // Starts at one because an empty text still counts as one empty component. This differs from
    // getVM, which answers 0 for an empty value unless the element is single-valued.
    Uint32 count = 1;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\\')
            ++count;
    return count;
}

char* dcmNextComponent(const char*& cursor)
{
    if (cursor == nullptr)
        return nullptr;
    const char* end = std::strchr(cursor, '\\');
    const size_t n = (end == nullptr) ? std::strlen(cursor) : static_cast<size_t>(end - cursor);
    // When memory runs out the cursor has not moved yet. A null result with a cursor that is not
    // null therefore means a failed allocation, not the end of the text.
    char* copy = new (std::nothrow) char[n + 1];
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, cursor, n);
    copy[n] = '\0';
    // After a trailing backslash the cursor points at the final NUL, not null, so the next call
    // still returns the empty last component. "A\" gives "A", then "", which agrees with the count
    // of 2.
    cursor = (end == nullptr) ? nullptr : end + 1;
    return copy;
}

void dcmTrimBlanks(FndString& text, bool perComponent, bool leading, bool trailing)
{
    if (!leading && !trailing)
        return;
    // The result is built from a copy, since text is overwritten at the end. Taking it through
    // c_str() means that the source stops at the first NUL.
    const std::string source(text.c_str());
    std::string result;
    result.reserve(source.size());
    size_t pos = 0;
    for (;;) {
        size_t end = perComponent ? source.find('\\', pos) : std::string::npos;
        if (end == std::string::npos)
            end = source.size();
        size_t first = pos;
        size_t last = end;
        if (leading)
            while (first < last && source[first] == ' ')
                ++first;
        if (trailing)
            while (last > first && source[last - 1] == ' ')
                --last;
        result.append(source, first, last - first);
        if (end >= source.size())
            break;
        result += '\\';
        pos = end + 1;
    }
    text = result.c_str();
}

// ---------------------------------------------------------------------------

DcmStringElement::DcmStringElement(const DcmTag& aTag, Uint32 aLength)
    : DcmElement(aTag, aLength), realLength(aLength), maxLength(NoMaximum), valueForm(SF_NotNormalised),
      paddingChar(' '), printingUnloaded(false)
{
}

// The form and the lengths are copied along with the buffer, so a trimmed source gives a trimmed
// copy. The printing flag belongs to a print call under way and starts cleared.
DcmStringElement::DcmStringElement(const DcmStringElement& other)
    : DcmElement(other), realLength(other.realLength), maxLength(other.maxLength), valueForm(other.valueForm),
      paddingChar(other.paddingChar), printingUnloaded(false)
{
    ensureTerminated();
}

DcmStringElement& DcmStringElement::operator=(const DcmStringElement& other)
{
    DcmElement::operator=(other);
    // The base assignment above has replaced the buffer, so the members that describe it must
    // follow. On self-assignment they already match.
    if (this != &other) {
        realLength = other.realLength;
        valueForm = other.valueForm;
        paddingChar = other.paddingChar;
        maxLength = other.maxLength;
        ensureTerminated();
    }
    return *this;
}

void DcmStringElement::ensureTerminated()
{
    if (value == nullptr || tag.getVR().isString())
        return;
    // Only length bytes are copied, because the old buffer need not have one more. The added NUL
    // is not counted in length.
    Uint8* terminated = newValueBuffer(static_cast<size_t>(length) + 1);
    if (terminated == nullptr) {
        releaseValueBuffer(value, length);
        value = nullptr;
        condition = DC_MemoryExhausted;
        return;
    }
    std::memcpy(terminated, value, length);
    terminated[length] = 0;
    releaseValueBuffer(value, length);
    value = terminated;
}

const DcmStringTrimRules& DcmStringElement::trimRules() const
{
    return TrimNone;
}

Uint8* DcmStringElement::allocateValue()
{
    // Rounding this odd marker value up to an even number would not fit the 32-bit length, so it
    // is refused before any arithmetic.
    if (length == DCM_UndefinedLength) {
        condition = DC_CorruptedData;
        return nullptr;
    }
    // A length of 5 gives 6 characters and a buffer of 7 bytes, all zero. After an odd value has
    // been filled in, byte 5 is thus already a NUL that counts in the length, and byte 6 is the
    // terminator.
    const size_t characters = static_cast<size_t>(length) + (length & 1);
    Uint8* buffer = newValueBuffer(characters + 1);
    if (buffer != nullptr && isInlineValue(buffer))
        std::memset(buffer, 0, InlineValueCapacity);
    else if (buffer != nullptr)
        std::memset(buffer, 0, characters + 1);
    if (buffer == nullptr) {
        condition = DC_MemoryExhausted;
        return nullptr;
    }
    // The stored length now includes the fill byte. makePadded relies on this even length to find
    // room for the pad.
    length = static_cast<Uint32>(characters);
    return buffer;
}

void DcmStringElement::afterValueLoaded()
{
    // New bytes make the earlier realLength meaningless; this form forces the next makeTrimmed to
    // count again.
    valueForm = SF_NotNormalised;
}

char* DcmStringElement::makeTrimmed()
{
    // The value is fetched before the form is tested, since fetching may load it from its file and
    // a freshly loaded value is not normalised.
    char* text = static_cast<char*>(getValue(dcmLocalByteOrder));
    if (text == nullptr) {
        realLength = 0;
        return nullptr;
    }
    if (valueForm == SF_Trimmed)
        return text;
    // The buffer has a NUL at the length, so the count never passes it.
    realLength = static_cast<Uint32>(strnlen(text, length));
    // Only realLength shrinks here; length keeps its value until makePadded. "AB  " with blank
    // padding ends with realLength 2 and length 4. NUL padding never gets this far, because the
    // count above stops at the first NUL, whatever the flag says.
    if (dcmEnableAutoCorrection) {
        while (realLength > 0 && text[realLength - 1] == paddingChar)
            text[--realLength] = '\0';
    }
    valueForm = SF_Trimmed;
    return text;
}

void DcmStringElement::makePadded()
{
    if (getValue(dcmLocalByteOrder) == nullptr || valueForm == SF_Padded)
        return;
    // Trimming first gives the true text length, so surplus padding is dropped rather than
    // written. "ABC" gets one pad and length 4, while "AB" in a buffer of length 6 gets length 2.
    // A value of padding only ends with length 0 when trimming has emptied it.
    char* text = makeTrimmed();
    if (text == nullptr)
        return;
    if ((realLength & 1) != 0) {
        // The length is even and larger than the text, so the pad and the
        // terminator after it both lie inside the buffer.
        text[realLength] = paddingChar;
        length = realLength + 1;
        text[length] = '\0';
    } else if (realLength < length) {
        length = realLength;
        text[length] = '\0';
    }
    valueForm = SF_Padded;
}

DcmCondition DcmStringElement::storeString(const char* text)
{
    if (text == nullptr || *text == '\0') {
        putValue(nullptr, 0);
        realLength = 0;
        valueForm = SF_Trimmed;
        return condition;
    }
    const size_t n = std::strlen(text);
    // Keeps the length, even after an odd one is rounded up, below the marker for undefined
    // length, and makes the cast to 32 bits lossless.
    if (n >= DCM_UndefinedLength - 1) {
        condition = DC_CorruptedData;
        return condition;
    }
    if (putValue(text, static_cast<Uint32>(n)) != DC_Normal)
        return condition;
    // The form must be reset before makeTrimmed, which would otherwise return at once and leave
    // realLength at the count of the previous text.
    valueForm = SF_NotNormalised;
    makeTrimmed();
    return condition;
}

DcmCondition DcmStringElement::putString(const char* text)
{
    return storeString(text);
}

DcmCondition dcmPutStringAsItStands(DcmElement& element, const char* value)
{
    // Only the unique identifier reads more into a text than it holds; its
    // class is the one that reports UI.
    if (element.ident() == EVR_UI)
        return static_cast<DcmUniqueIdentifier&>(element).putStringAsItStands(value);
    return element.putString(value);
}

DcmCondition DcmStringElement::putFullString(const FndString& text)
{
    return putString(text.c_str());
}

DcmCondition DcmStringElement::getString(char*& out)
{
    // A missing value is no error: out is null and the answer is DC_Normal. Null with any other
    // answer means that loading failed.
    out = makeTrimmed();
    if (out == nullptr && valueInFile())
        return condition; // the value could not be loaded
    condition = DC_Normal;
    return condition;
}

Uint32 DcmStringElement::getVM()
{
    // Answered before the value is touched, so asking a single-valued element loads nothing, and
    // the answer is 1 even when it is empty.
    if (trimRules().singleValued)
        return 1;
    if (printingUnloaded)
        return 1; // a value of non-zero length, not looked at
    // A value of padding only is written empty: it holds no value.
    const char* text = makeTrimmed();
    if (text == nullptr || length == 0 || realLength == 0)
        return 0;
    Uint32 vm = 1;
    for (Uint32 i = 0; i < realLength; ++i)
        if (text[i] == '\\')
            ++vm;
    return vm;
}

DcmCondition DcmStringElement::getStringComponent(FndString& out, Uint32 pos, bool normalise)
{
    // Loading comes first so that its failure is reported as such. Otherwise getVM would answer 0
    // and the caller would see DC_IllegalCall for a valid position.
    const char* text = makeTrimmed();
    if (text == nullptr && valueInFile())
        return condition;
    if (pos >= getVM()) {
        condition = DC_IllegalCall;
        return condition;
    }
    condition = DC_Normal;
    if (text == nullptr) {
        out = ""; // a single-valued element without value
        return condition;
    }
    const Uint32 start = componentStart(text, realLength, pos);
    if (start == FndString::npos) {
        condition = DC_IllegalCall;
        return condition;
    }
    // Both bounds are indexes into the trimmed text, so the last component never includes padding
    // that makeTrimmed removed.
    const Uint32 end = componentEnd(text, realLength, start);
    out.assign(text + start, end - start);
    if (normalise) {
        const DcmStringTrimRules& rules = trimRules();
        dcmTrimBlanks(out, false, rules.componentLeading, rules.componentTrailing);
    }
    return condition;
}

DcmCondition DcmStringElement::getFullString(FndString& out, bool normalise)
{
    const char* text = makeTrimmed();
    if (text == nullptr) {
        if (!valueInFile())
            condition = DC_Normal;
        return condition;
    }
    out.assign(text, realLength);
    if (normalise) {
        const DcmStringTrimRules& rules = trimRules();
        dcmTrimBlanks(out, rules.fullPerComponent, rules.fullLeading, rules.fullTrailing);
    }
    condition = DC_Normal;
    return condition;
}

Uint32 DcmStringElement::getLength(DcmTransferSyntaxId, DcmLengthEncoding)
{
    // Asking for the length may load the value and rewrites the buffer in padded form, so that the
    // answer is the even length that write will send. The syntax and encoding do not affect it.
    makePadded();
    return length;
}

DcmCondition DcmStringElement::write(DcmStream& stream, DcmTransferSyntaxId syntax,
                                     DcmLengthEncoding encoding)
{
    if (transferState == TRS_NotInitialized) {
        condition = DC_IllegalCall;
        return condition;
    }
    // Padding happens only before the first byte goes out. A call that resumes an interrupted
    // write must find the buffer and length unchanged, as part of them may already have been sent.
    if (transferState == TRS_Init)
        makePadded();
    return DcmElement::write(stream, syntax, encoding);
}

DcmCondition DcmStringElement::clear()
{
    DcmElement::clear();
    realLength = 0;
    valueForm = SF_NotNormalised;
    return condition;
}

DcmCondition DcmStringElement::verify(bool autoCorrect)
{
    const char* text = makeTrimmed();
    if (text == nullptr || realLength == 0)
        return condition;

    // Text of one value (LT, ST) may hold backslashes: it is one component
    // and is never split.
    const bool single = trimRules().singleValued;
    // Collected in a string of its own, because storeString replaces the buffer that text points
    // into.
    std::string corrected;
    bool tooLong = false;
    Uint32 start = 0;
    // The bound is inclusive so that an empty component after a trailing backslash is visited too.
    // With a maximum of 16, a component of 18 characters contributes its first 16, and the
    // backslashes between components are kept.
    while (start <= realLength) {
        const Uint32 end = single ? realLength : componentEnd(text, realLength, start);
        const Uint32 count = end - start;
        if (count > maxLength) {
            tooLong = true;
            corrected.append(text + start, maxLength);
        } else {
            corrected.append(text + start, count);
        }
        if (end >= realLength)
            break;
        corrected += '\\';
        start = end + 1;
    }
    if (!tooLong)
        return condition;
    if (autoCorrect)
        storeString(corrected.c_str());
    // Reported even when the shortened text has been stored, so the caller learns that characters
    // were lost.
    condition = DC_CorruptedData;
    return condition;
}

void DcmStringElement::printValueText(FndString& text, const char* trimmed, bool showFullData)
{
    const Uint32 n = static_cast<Uint32>(std::strlen(trimmed));
    text = "[";
    // A cut value ends in three dots without a closing bracket, which tells it apart from one
    // shown whole.
    if (!showFullData && n > PrintedCharacters) {
        text.append(trimmed, PrintedCharacters);
        text += "...";
    } else {
        text += trimmed;
        text += "]";
    }
}

void DcmStringElement::print(std::ostream& out, bool showFullData, int level, const char*, Uint32*)
{
    FndString text;
    // A value still in its file is not loaded just to be printed. The flag is set around printLine
    // only, because getVM must give its real count again afterwards.
    if (value == nullptr && length != 0 && valueInFile()) {
        printingUnloaded = true;
        printLine(out, showFullData, level, "(not loaded)");
        printingUnloaded = false;
        return;
    }
    const char* trimmed = makeTrimmed();
    if (trimmed == nullptr)
        text = "(no value available)";
    else
        printValueText(text, trimmed, showFullData);
    printLine(out, showFullData, level, text.c_str());
}

// ---------------------------------------------------------------------------

DcmCharsetStringElement::DcmCharsetStringElement(const DcmTag& aTag, Uint32 aLength)
    : DcmStringElement(aTag, aLength)
{
}

DcmCharsetStringElement::DcmCharsetStringElement(const DcmCharsetStringElement& other)
    : DcmStringElement(other)
{
}

// ---------------------------------------------------------------------------

#define DCM_DEFINE_STRING_CLASS(Name, Base, Code, MaxLength, Padding, Rules) \
    Name::Name(const DcmTag& aTag, Uint32 aLength) : Base(aTag, aLength) \
    { \
        maxLength = (MaxLength); \
        paddingChar = (Padding); \
    } \
    Name::Name(const Name& other) : Base(other) {} \
    DcmVRCode Name::ident() const { return Code; } \
    const DcmStringTrimRules& Name::trimRules() const { return Rules; }

// The maximum applies to each component, or to the whole text for the single-valued classes.
// Copies take maximum and padding from the base class, not from this table. The unique identifier
// needs no trimming rule, since its NUL padding already falls away in makeTrimmed.
DCM_DEFINE_STRING_CLASS(DcmApplicationEntity, DcmStringElement, EVR_AE, 16, ' ', TrimBoth)
DCM_DEFINE_STRING_CLASS(DcmAgeString, DcmStringElement, EVR_AS, 4, ' ', TrimNone)
DCM_DEFINE_STRING_CLASS(DcmCodeString, DcmStringElement, EVR_CS, 16, ' ', TrimBoth)
DCM_DEFINE_STRING_CLASS(DcmDate, DcmStringElement, EVR_DA, 10, ' ', TrimNone)
DCM_DEFINE_STRING_CLASS(DcmDateTime, DcmStringElement, EVR_DT, 26, ' ', TrimTrailing)
DCM_DEFINE_STRING_CLASS(DcmTime, DcmStringElement, EVR_TM, 16, ' ', TrimTrailingWhole)
DCM_DEFINE_STRING_CLASS(DcmLongString, DcmCharsetStringElement, EVR_LO, 64, ' ', TrimBoth)
DCM_DEFINE_STRING_CLASS(DcmLongText, DcmCharsetStringElement, EVR_LT, 10240, ' ', TrimTrailingSingle)
DCM_DEFINE_STRING_CLASS(DcmPersonName, DcmCharsetStringElement, EVR_PN, 64, ' ', TrimTrailing)
DCM_DEFINE_STRING_CLASS(DcmShortString, DcmCharsetStringElement, EVR_SH, 16, ' ', TrimBoth)
DCM_DEFINE_STRING_CLASS(DcmShortText, DcmCharsetStringElement, EVR_ST, 1024, ' ', TrimTrailingSingle)
DCM_DEFINE_STRING_CLASS(DcmUnlimitedText, DcmCharsetStringElement, EVR_UT, NoMaximum, ' ', TrimTrailingWhole)
DCM_DEFINE_STRING_CLASS(DcmIntegerString, DcmStringElement, EVR_IS, 12, ' ', TrimBoth)
DCM_DEFINE_STRING_CLASS(DcmDecimalString, DcmStringElement, EVR_DS, 16, ' ', TrimBoth)
DCM_DEFINE_STRING_CLASS(DcmUniqueIdentifier, DcmStringElement, EVR_UI,
                        DcmValueRepresentation(EVR_UI).getMaxValueLength(), '\0', TrimNone)

#undef DCM_DEFINE_STRING_CLASS

DcmCondition DcmIntegerString::getSint32(Sint32& result, Uint32 pos)
{
    // The caller gets 0 on every failure, so the returned condition must be checked to tell it
    // from a stored zero.
    result = 0;
    FndString component;
    if (getStringComponent(component, pos, true) != DC_Normal)
        return condition;
    // Like "%ld": leading white space and a sign, then digits up to the
    // first other character.  A number that does not fit is no IS value.
    const char* text = component.c_str();
    char* end = nullptr;
    // strtoll sets errno only on failure, so an old value must be cleared first. 2147483648 fits
    // long long and is caught by the 32-bit range test; an empty component converts no character
    // and is refused as well.
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        condition = DC_CorruptedData;
        return condition;
    }
    result = static_cast<Sint32>(number);
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmDecimalString::getFloat64(Float64& result, Uint32 pos)
{
    result = 0;
    FndString component;
    if (getStringComponent(component, pos, true) != DC_Normal)
        return condition;
    const char* text = component.c_str();
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // No character converted means no number, as for an empty component. Text after a valid number
    // is ignored: "1.5x" gives 1.5.
    if (end == text) {
        condition = DC_CorruptedData;
        return condition;
    }
    result = number;
    condition = DC_Normal;
    return condition;
}

DcmCondition DcmUniqueIdentifier::putString(const char* text)
{
    // Only a leading "=" triggers the name look-up, and the name starts after it. Null from the
    // look-up reaches storeString, which then removes the value.
    if (text != nullptr && text[0] == '=')
        return storeString(dcmFindUIDOfName(text + 1)); // null for an unknown name
    return storeString(text);
}

void DcmUniqueIdentifier::printValueText(FndString& text, const char* trimmed, bool)
{
    // The name is printed in the "=" form that putString accepts. A UID without a name is shown in
    // brackets and, unlike in the base class, never cut.
    const char* name = dcmFindNameOfUID(trimmed);
    if (name != nullptr) {
        text = "=";
        text += name;
    } else {
        text = "[";
        text += trimmed;
        text += "]";
    }
}

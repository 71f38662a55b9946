#ifndef DATAMODEL_DCMSTRINGELEMENT_H
#define DATAMODEL_DCMSTRINGELEMENT_H

#include "datamodel/DcmElement.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

// When set (the default), values handed out in trimmed form lose their
// trailing padding; the worklist server clears it at start-up so that values
// are seen exactly as a peer or a file sent them.
extern int dcmEnableAutoCorrection;

// Number of backslash-separated components: 0 for null, else 1 plus the
// number of backslashes.
Uint32 dcmCountComponents(const char* text);

// A new[] copy (caller frees with delete[]) of the text up to the next
// backslash or the end, or null when cursor is null.  The cursor moves past
// that backslash, or becomes null at the end of the text.
char* dcmNextComponent(const char*& cursor);

// Removes blanks (the space character only) at the start and/or the end of
// the whole text or of each backslash-separated component; the backslashes
// stay.
void dcmTrimBlanks(FndString& text, bool perComponent, bool leading, bool trailing);

// The form the value buffer of a string element is in.
enum DcmStringForm : int
{
    SF_Trimmed = 0,      // trailing padding removed, NUL after realLength characters
    SF_Padded = 1,       // padded to even length, ready to be written
    SF_NotNormalised = 2 // as read, loaded or cleared
};

// How a string class trims blanks when a value is handed out normalised.
struct DcmStringTrimRules
{
    bool componentLeading;  // getStringComponent
    bool componentTrailing;
    bool fullLeading;       // getFullString
    bool fullTrailing;
    bool fullPerComponent;
    bool singleValued;      // VM always 1 (LT, ST)
};

// The base of every element whose value is text.  The buffer always holds
// the characters and at least one NUL after the length, and its length is
// even: an odd value gets a NUL counted in the length and a terminator after
// it.
class DcmStringElement : public DcmElement
{
public:
    DcmStringElement(const DcmTag& tag, Uint32 length);
    DcmStringElement(const DcmStringElement& other);
    DcmStringElement& operator=(const DcmStringElement& other);
    ~DcmStringElement() override {}

    DcmVRCode ident() const override { return EVR_UNKNOWN; }
    DcmStringElement* asStringElement() override { return this; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    Uint32 getVM() override;
    Uint32 getLength(DcmTransferSyntaxId syntax = TS_LittleEndianImplicit,
                     DcmLengthEncoding encoding = LEN_Explicit) override;
    DcmCondition write(DcmStream& stream, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding) override;
    DcmCondition clear() override;
    DcmCondition verify(bool autoCorrect = false) override;

    void afterValueLoaded() override;
    Uint8* allocateValue() override;

    DcmCondition getStringComponent(FndString& out, Uint32 pos, bool normalise) override;
    DcmCondition getFullString(FndString& out, bool normalise) override;
    // The internal value in trimmed form, valid until the value changes;
    // null for an element without value.
    DcmCondition getString(char*& out) override;
    DcmCondition putFullString(const FndString& value) override;
    DcmCondition putString(const char* value) override;
    // Stores the text as it stands, as putString does for every string VR
    // but UI: a text that begins with "=" is kept, not taken for a UID
    // name.  For texts that come from a peer or a file, whose UIDs a name
    // look-up would change or remove.
    DcmCondition putStringAsItStands(const char* value) { return storeString(value); }

    Uint32 getRealLength() const { return realLength; }
    DcmStringForm getValueForm() const { return static_cast<DcmStringForm>(valueForm); }
    char getPaddingChar() const { return paddingChar; }
    Uint32 getMaxLength() const { return maxLength; }

protected:
    virtual const DcmStringTrimRules& trimRules() const;
    // The text of a print line; the unique identifier names its UIDs.
    virtual void printValueText(FndString& text, const char* trimmed, bool showFullData);

    // The value in trimmed or padded form; null when there is none or it
    // cannot be had (the condition tells which).
    char* makeTrimmed();
    void makePadded();
    // Stores text without normalising; a null or empty text removes the
    // value.
    DcmCondition storeString(const char* text);

    // In this order, so that the small members share the last word of the
    // element.
    Uint32 realLength;
    Uint32 maxLength;
    // A DcmStringForm, kept in a byte.
    Uint8 valueForm;
    char paddingChar;

private:
    // A buffer copied from an element whose tag is no string VR lacks the
    // terminator; give it one.
    void ensureTerminated();

    // Set while a value still in its file is printed: the print line's VM
    // must not load it.
    bool printingUnloaded;
};

// The base of the classes whose character repertoire the Specific Character
// Set may extend (LO, LT, PN, SH, ST, UT).
class DcmCharsetStringElement : public DcmStringElement
{
public:
    DcmCharsetStringElement(const DcmTag& tag, Uint32 length);
    DcmCharsetStringElement(const DcmCharsetStringElement& other);
    DcmCharsetStringElement& operator=(const DcmCharsetStringElement& other) = default;
    ~DcmCharsetStringElement() override {}
};

// The classes by VR.  Each fixes its VR, its maximum component length, its
// padding and its trimming; nothing else differs.
#define DCM_DECLARE_STRING_CLASS(Name, Base) \
    class Name : public Base \
    { \
    public: \
        Name(const DcmTag& tag, Uint32 length); \
        Name(const Name& other); \
        Name& operator=(const Name& other) = default; \
        ~Name() override {} \
        DcmVRCode ident() const override; \
    protected: \
        const DcmStringTrimRules& trimRules() const override; \
    }

DCM_DECLARE_STRING_CLASS(DcmApplicationEntity, DcmStringElement);
DCM_DECLARE_STRING_CLASS(DcmAgeString, DcmStringElement);
DCM_DECLARE_STRING_CLASS(DcmCodeString, DcmStringElement);
DCM_DECLARE_STRING_CLASS(DcmDate, DcmStringElement);
DCM_DECLARE_STRING_CLASS(DcmDateTime, DcmStringElement);
DCM_DECLARE_STRING_CLASS(DcmTime, DcmStringElement);
DCM_DECLARE_STRING_CLASS(DcmLongString, DcmCharsetStringElement);
DCM_DECLARE_STRING_CLASS(DcmLongText, DcmCharsetStringElement);
DCM_DECLARE_STRING_CLASS(DcmPersonName, DcmCharsetStringElement);
DCM_DECLARE_STRING_CLASS(DcmShortString, DcmCharsetStringElement);
DCM_DECLARE_STRING_CLASS(DcmShortText, DcmCharsetStringElement);
DCM_DECLARE_STRING_CLASS(DcmUnlimitedText, DcmCharsetStringElement);

#undef DCM_DECLARE_STRING_CLASS

// IS: the components are also read as 32-bit integers.
class DcmIntegerString : public DcmStringElement
{
public:
    DcmIntegerString(const DcmTag& tag, Uint32 length);
    DcmIntegerString(const DcmIntegerString& other);
    DcmIntegerString& operator=(const DcmIntegerString& other) = default;
    ~DcmIntegerString() override {}
    DcmVRCode ident() const override;
    // DC_CorruptedData for a component that is no number or does not fit.
    DcmCondition getSint32(Sint32& value, Uint32 pos) override;

protected:
    const DcmStringTrimRules& trimRules() const override;
};

// DS: the components are also read as floating point numbers.
class DcmDecimalString : public DcmStringElement
{
public:
    DcmDecimalString(const DcmTag& tag, Uint32 length);
    DcmDecimalString(const DcmDecimalString& other);
    DcmDecimalString& operator=(const DcmDecimalString& other) = default;
    ~DcmDecimalString() override {}
    DcmVRCode ident() const override;
    DcmCondition getFloat64(Float64& value, Uint32 pos) override;

protected:
    const DcmStringTrimRules& trimRules() const override;
};

// UI: padded with NUL; printed and put by UID name where the name table
// knows the UID ("=" followed by the name).
class DcmUniqueIdentifier : public DcmStringElement
{
public:
    DcmUniqueIdentifier(const DcmTag& tag, Uint32 length);
    DcmUniqueIdentifier(const DcmUniqueIdentifier& other);
    DcmUniqueIdentifier& operator=(const DcmUniqueIdentifier& other) = default;
    ~DcmUniqueIdentifier() override {}
    DcmVRCode ident() const override;
    // "=" followed by a name stores the UID of that name; an unknown name
    // removes the value.
    DcmCondition putString(const char* value) override;

protected:
    const DcmStringTrimRules& trimRules() const override;
    void printValueText(FndString& text, const char* trimmed, bool showFullData) override;
};

// putStringAsItStands for a unique identifier, putString for any other
// element (the same for every other string VR).
DcmCondition dcmPutStringAsItStands(DcmElement& element, const char* value);

#endif

/*
 * Checks the text elements of the data model: their limits, padding, trimming, splitting into
 * components, number conversion, printing, checking of lengths, and reading and writing. A table
 * with one row per string class drives the checks that hold for the whole family, and several
 * other tables are matched to it by position. Much of the behaviour turns on the form in which a
 * value is held, trimmed or padded, and on a global switch for automatic correction, so the order
 * of calls within a test often matters. The last test has pydicom write files and read back what
 * this library writes, as a judge that shares no code with it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"
#include "DcmValueTestSupport.h"

namespace {

// Wraps a constructor, which cannot be stored in a table itself. The caller owns the element
// returned.
typedef std::function<DcmStringElement*(const DcmTag&)> Maker;

template <class T>
Maker maker()
{
    // Length 0 gives an element without a value, so each test decides what goes in.
    return [](const DcmTag& tag) -> DcmStringElement* { return new T(tag, 0); };
}

// One row per class. The name doubles as a search key in the verify test and as a check on row
// order in the trimming test.
struct StringClass
{
    const char* name;
    Maker make;
    DcmVRCode vr;
    Uint32 maxLength;
};

const std::vector<StringClass>& allClasses()
{
    // The order of rows matters: the charset flags and the trimming cases below are matched to it
    // by index, so a new class needs an entry at the same place in both. The table is static, so
    // pointers to its rows stay valid.
    static const std::vector<StringClass> classes = {
        {"AE", maker<DcmApplicationEntity>(), EVR_AE, 16},
        {"AS", maker<DcmAgeString>(), EVR_AS, 4},
        {"CS", maker<DcmCodeString>(), EVR_CS, 16},
        {"DA", maker<DcmDate>(), EVR_DA, 10},
        {"DS", maker<DcmDecimalString>(), EVR_DS, 16},
        {"DT", maker<DcmDateTime>(), EVR_DT, 26},
        {"IS", maker<DcmIntegerString>(), EVR_IS, 12},
        {"LO", maker<DcmLongString>(), EVR_LO, 64},
        {"LT", maker<DcmLongText>(), EVR_LT, 10240},
        {"PN", maker<DcmPersonName>(), EVR_PN, 64},
        {"SH", maker<DcmShortString>(), EVR_SH, 16},
        {"ST", maker<DcmShortText>(), EVR_ST, 1024},
        {"TM", maker<DcmTime>(), EVR_TM, 16},
        {"UI", maker<DcmUniqueIdentifier>(), EVR_UI, 64},
        {"UT", maker<DcmUnlimitedText>(), EVR_UT, 0xFFFFFFFFu},
    };
    return classes;
}

// A private tag with the class's VR, so that headers carry it.
DcmTag tagFor(DcmVRCode vr)
{
    // The VR is given explicitly because the dictionary cannot supply one for a private tag it
    // does not know; such a tag would have EVR_UNKNOWN, as the copy test below shows.
    return DcmTag(DcmTagId(0x0009, 0x1010), DcmValueRepresentation(vr));
}

std::unique_ptr<DcmStringElement> make(const StringClass& c)
{
    return std::unique_ptr<DcmStringElement>(c.make(tagFor(c.vr)));
}

} // namespace

TEST(DcmStringElement, ClassesAnswerTheirVRAndLimits)
{
    for (const StringClass& c : allClasses()) {
        std::unique_ptr<DcmStringElement> e = make(c);
        EXPECT_EQ(c.vr, e->ident()) << c.name;
        EXPECT_EQ(c.maxLength, e->getMaxLength()) << c.name;
        // UI alone is padded with NUL; a blank would become part of the identifier.
        EXPECT_EQ(c.vr == EVR_UI ? '\0' : ' ', e->getPaddingChar()) << c.name;
        EXPECT_EQ(SF_NotNormalised, e->getValueForm()) << c.name;
    }
    // True for LO, LT, PN, SH, ST and UT, the classes whose text depends on the character set. The
    // order is that of allClasses().
    const bool charset[] = {false, false, false, false, false, false, false, true, true, true, true, true,
                            false, false, true};
    for (size_t i = 0; i < allClasses().size(); ++i) {
        std::unique_ptr<DcmStringElement> e = make(allClasses()[i]);
        EXPECT_EQ(charset[i], dynamic_cast<DcmCharsetStringElement*>(e.get()) != nullptr) << allClasses()[i].name;
    }
}

// Every string class answers itself; an element of any other class does
// not, also where its tag names a string VR.
TEST(DcmStringElement, OnlyTheStringClassesAnswerAsStringElements)
{
    for (const StringClass& c : allClasses()) {
        std::unique_ptr<DcmStringElement> e = make(c);
        DcmElement* element = e.get();
        EXPECT_EQ(e.get(), element->asStringElement()) << c.name;
    }
    DcmUnsignedShort number(tagFor(EVR_US), 0);
    EXPECT_EQ(nullptr, number.asStringElement());
    // ident() answers from the tag and says PN here, although the object is no string element. The
    // VR alone is therefore no ground for a cast; asStringElement() is what tells the classes
    // apart.
    DcmOtherByteOtherWord bytesNamedAsText(tagFor(EVR_PN), 0);
    EXPECT_EQ(EVR_PN, bytesNamedAsText.ident());
    EXPECT_EQ(nullptr, bytesNamedAsText.asStringElement());
    DcmElement* made = nullptr;
    ASSERT_EQ(DC_Normal, dcmCreateElement(made, DcmTag(DCM_PatientsName), 0));
    std::unique_ptr<DcmElement> owned(made);
    // Comparing with dynamic_cast alone would also pass if both were null, hence the second
    // expectation.
    EXPECT_EQ(dynamic_cast<DcmStringElement*>(made), made->asStringElement());
    EXPECT_NE(nullptr, made->asStringElement());
}

TEST(DcmStringElement, OddValuesArePaddedToEvenLengthWhenWritten)
{
    struct Case { DcmTransferSyntaxId syntax; const char* text; std::vector<Uint8> expected; };
    // "ABC" has 3 characters, so a blank is added and the length field says 4. Big endian swaps
    // the bytes of the tag and of the length but not the VR letters or the text. Implicit VR has
    // no VR and a length of 4 bytes; "AB" is even already and gets no pad.
    const Case cases[] = {
        {TS_LittleEndianExplicit, "ABC", {0x09, 0x00, 0x10, 0x10, 'C', 'S', 4, 0, 'A', 'B', 'C', ' '}},
        {TS_BigEndianExplicit, "ABC", {0x00, 0x09, 0x10, 0x10, 'C', 'S', 0, 4, 'A', 'B', 'C', ' '}},
        {TS_LittleEndianImplicit, "AB", {0x09, 0x00, 0x10, 0x10, 2, 0, 0, 0, 'A', 'B'}},
    };
    for (const Case& c : cases) {
        DcmCodeString e(tagFor(EVR_CS), 0);
        ASSERT_EQ(DC_Normal, e.putString(c.text));
        DcmCondition result;
        EXPECT_EQ(c.expected, writeObject(e, c.syntax, &result)) << c.text;
        EXPECT_EQ(DC_Normal, result);
    }
    // A UID is padded with NUL.
    DcmUniqueIdentifier uid(tagFor(EVR_UI), 0);
    uid.putString("1.2.3");
    // The 5 characters of the identifier become 6 with the pad. Reading the string back gives 5
    // again.
    EXPECT_EQ(6u, uid.getLength());
    EXPECT_EQ((std::vector<Uint8>{0x09, 0x00, 0x10, 0x10, 'U', 'I', 6, 0, '1', '.', '2', '.', '3', 0}),
              writeObject(uid, TS_LittleEndianExplicit));
    EXPECT_EQ("1.2.3", stringOf(uid));
}

TEST(DcmStringElement, PutStringStoresTheTrimmedForm)
{
    DcmCodeString e(tagFor(EVR_CS), 0);
    EXPECT_EQ(DC_Normal, e.putString("ABC"));
    EXPECT_EQ(4u, e.getLengthField()); // a NUL counted
    EXPECT_EQ(SF_Trimmed, e.getValueForm());
    // The real length counts the characters, 3, without the terminating NUL that the length field
    // includes.
    EXPECT_EQ(3u, e.getRealLength());
    // getLength is not a mere query: it brings the value into its padded form, as the next
    // expectation shows. The checks of the trimmed form therefore have to come before it.
    EXPECT_EQ(4u, e.getLength());
    EXPECT_EQ(SF_Padded, e.getValueForm());
    EXPECT_EQ("ABC", stringOf(e)); // automatic correction drops the pad again

    // Empty and null texts remove the value.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        // Puts a value in first, so that each round really has something to remove.
        e.putString("X");
        EXPECT_EQ(DC_Normal, e.putString(none));
        EXPECT_EQ(0u, e.getLength());
        EXPECT_FALSE(e.hasValue());
        EXPECT_EQ(0u, e.getVM());
        EXPECT_EQ("<null>", stringOf(e));
        // Column 18 is where the value text starts: 11 characters of tag, a blank, the 2 of the VR
        // and 4 blanks.
        EXPECT_EQ("(no value available)", printed(e).substr(18, 20));
    }
    FndString full("Doe^John");
    EXPECT_EQ(DC_Normal, e.putFullString(full));
    EXPECT_EQ("Doe^John", stringOf(e));
}

TEST(DcmStringElement, AutomaticCorrectionDecidesWhetherPaddingIsSeen)
{
    for (int correction : {1, 0}) {
        // The switch is global, so a guard sets it for one pass of the loop.
        SwitchGuard guard(dcmEnableAutoCorrection, correction);
        DcmShortString read(tagFor(EVR_SH), 4);
        ASSERT_EQ(DC_Normal, readValue(read, bytesOf("ABC "), TS_LittleEndianExplicit));
        EXPECT_EQ(correction ? "ABC" : "ABC ", stringOf(read)) << correction;

        // Several trailing blanks go one by one; leading ones stay.
        DcmShortString blanks(tagFor(EVR_SH), 6);
        // With correction the 6 characters shrink to " AB", which is 3, and getLength pads that to
        // 4. Without it all 6 stay, and being even they need no pad.
        ASSERT_EQ(DC_Normal, readValue(blanks, bytesOf(" AB   "), TS_LittleEndianExplicit));
        EXPECT_EQ(correction ? " AB" : " AB   ", stringOf(blanks));
        EXPECT_EQ(correction ? 4u : 6u, blanks.getLength());

        // A value put and then padded keeps its pad when correction is off.
        DcmShortString put(tagFor(EVR_SH), 0);
        put.putString("ABC");
        // This call comes first because it is what adds the pad; only then can the next line tell
        // whether the pad is taken off again.
        EXPECT_EQ(4u, put.getLength());
        EXPECT_EQ(correction ? "ABC" : "ABC ", stringOf(put));
    }
}

TEST(DcmStringElement, ValueOfBlanksOnlyWritesEmptyWithCorrection)
{
    DcmLongString e(tagFor(EVR_LO), 4);
    // Trimming takes away all four blanks, which leaves no value: VM 0, length 0, and on writing
    // just the 8 byte header. The element does not return to its 4 blanks.
    ASSERT_EQ(DC_Normal, readValue(e, bytesOf("    "), TS_LittleEndianExplicit));
    EXPECT_EQ("", stringOf(e));
    EXPECT_EQ(0u, e.getVM());
    EXPECT_EQ(0u, e.getLength());
    EXPECT_EQ((std::vector<Uint8>{0x09, 0x00, 0x10, 0x10, 'L', 'O', 0, 0}), writeObject(e, TS_LittleEndianExplicit));
}

TEST(DcmStringElement, MultiplicityAndComponents)
{
    DcmLongString e(tagFor(EVR_LO), 0);
    // The text is A\B\\C once the compiler has read the escapes. Three backslashes separate four
    // components, and the third of them is empty but still counts.
    e.putString("A\\B\\\\C");
    EXPECT_EQ(4u, e.getVM());
    FndString out("unchanged");
    struct Case { Uint32 pos; DcmCondition result; const char* text; };
    // The rows share one output string and depend on their order: a refused position leaves it
    // alone, so the last two still show the "C" of the fourth. The largest index is there because
    // adding 1 to it would wrap round to 0.
    const Case cases[] = {
        {0, DC_Normal, "A"}, {1, DC_Normal, "B"}, {2, DC_Normal, ""}, {3, DC_Normal, "C"},
        {4, DC_IllegalCall, "C"}, {0xFFFFFFFFu, DC_IllegalCall, "C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, e.getStringComponent(out, c.pos, true)) << c.pos;
        EXPECT_EQ(std::string(c.text), out.c_str()) << c.pos;
    }
    EXPECT_EQ(DC_IllegalCall, e.getCondition());

    // Text of one value is one component however many backslashes it holds.
    for (DcmStringElement* single : {static_cast<DcmStringElement*>(new DcmLongText(tagFor(EVR_LT), 0)),
                                     static_cast<DcmStringElement*>(new DcmShortText(tagFor(EVR_ST), 0))}) {
        std::unique_ptr<DcmStringElement> owner(single);
        // LT and ST hold exactly one value by definition, so VM is 1 even when nothing is stored,
        // and component 0 is then an empty text rather than an error. The LO element further down
        // answers 0 and refuses.
        EXPECT_EQ(1u, single->getVM()); // also without value
        EXPECT_EQ(DC_Normal, single->getStringComponent(out, 0, false));
        EXPECT_EQ(std::string(""), out.c_str());
        single->putString("a\\b");
        EXPECT_EQ(1u, single->getVM());
        // Although VM is 1, asking for component 0 stops at the first backslash and index 1 is
        // refused. The whole text comes only from getFullString.
        EXPECT_EQ(DC_Normal, single->getStringComponent(out, 0, false));
        EXPECT_EQ(std::string("a"), out.c_str());
        EXPECT_EQ(DC_IllegalCall, single->getStringComponent(out, 1, false));
        EXPECT_EQ(DC_Normal, single->getFullString(out, true));
        EXPECT_EQ(std::string("a\\b"), out.c_str());
    }

    // An element without value: VM 0, the full string is left alone.
    DcmLongString empty(tagFor(EVR_LO), 0);
    EXPECT_EQ(0u, empty.getVM());
    out = "kept";
    // Success does not mean that the output was written. A caller that reuses a string has to look
    // at the VM or the condition of the value first, or it will see the old text.
    EXPECT_EQ(DC_Normal, empty.getFullString(out, true));
    EXPECT_EQ(std::string("kept"), out.c_str());
    EXPECT_EQ(DC_IllegalCall, empty.getStringComponent(out, 0, true));
}

TEST(DcmStringElement, TrimmingByClass)
{
    // Each class's trim of component 0 and of the whole value of " A \ B ";
    // the trailing blank of the whole value goes already in trimmed form,
    // except for UI, whose padding is NUL.
    struct Case { const char* vr; const char* component; const char* full; const char* raw = " A \\ B"; };
    // Four patterns: AE, CS, DS, IS, LO and SH lose blanks at both ends of each component; DT and
    // PN lose only the trailing ones of each component; LT, ST, TM and UT lose trailing blanks of
    // the component asked for or of the whole text, but keep the blank before an inner backslash;
    // AS, DA and UI are not trimmed on request at all.
    const Case cases[] = {
        {"AE", "A", "A\\B"}, {"AS", " A ", " A \\ B"}, {"CS", "A", "A\\B"}, {"DA", " A ", " A \\ B"},
        {"DS", "A", "A\\B"}, {"DT", " A", " A\\ B"}, {"IS", "A", "A\\B"}, {"LO", "A", "A\\B"},
        {"LT", " A", " A \\ B"}, {"PN", " A", " A\\ B"}, {"SH", "A", "A\\B"}, {"ST", " A", " A \\ B"},
        {"TM", " A", " A \\ B"}, {"UI", " A ", " A \\ B ", " A \\ B "}, {"UT", " A", " A \\ B"},
    };
    // The rows are matched by index, so the sizes must agree before the loop and each name is
    // compared inside it. A class added in one place only fails here instead of being tested
    // against the wrong row.
    ASSERT_EQ(allClasses().size(), sizeof(cases) / sizeof(cases[0]));
    for (size_t i = 0; i < allClasses().size(); ++i) {
        const Case& c = cases[i];
        ASSERT_STREQ(c.vr, allClasses()[i].name);
        std::unique_ptr<DcmStringElement> e = make(allClasses()[i]);
        e->putString(" A \\ B ");
        FndString out;
        EXPECT_EQ(DC_Normal, e->getStringComponent(out, 0, true)) << c.vr;
        EXPECT_EQ(std::string(c.component), out.c_str()) << c.vr;
        // Without trimming the component is the same for every class, blanks included.
        EXPECT_EQ(DC_Normal, e->getStringComponent(out, 0, false)) << c.vr;
        EXPECT_EQ(std::string(" A "), out.c_str()) << c.vr;
        EXPECT_EQ(DC_Normal, e->getFullString(out, true)) << c.vr;
        EXPECT_EQ(std::string(c.full), out.c_str()) << c.vr;
        EXPECT_EQ(DC_Normal, e->getFullString(out, false)) << c.vr;
        EXPECT_EQ(std::string(c.raw), out.c_str()) << c.vr;
    }
}

TEST(DcmStringElement, TrimBlanksAndComponentRoutines)
{
    struct Case { const char* in; bool perComponent; bool leading; bool trailing; const char* out; };
    // Without perComponent the text is trimmed as one piece, and the blanks around an inner
    // backslash stay. With it each component is trimmed alone, but backslashes are never removed:
    // three components of nothing but blanks become two backslashes, still three components.
    const Case cases[] = {
        {"  a b  ", false, true, true, "a b"},
        {"  a b  ", false, true, false, "a b  "},
        {"  a b  ", false, false, true, "  a b"},
        {" a \\ b ", false, true, true, "a \\ b"},
        {" a \\ b ", true, true, true, "a\\b"},
        {" a \\ b ", true, false, true, " a\\ b"},
        {"   \\  \\ ", true, true, true, "\\\\"},
        {"", true, true, true, ""},
        {"\\", true, true, true, "\\"},
        {"\ta\t", true, true, true, "\ta\t"}, // only the space character is a blank
        {" x ", true, false, false, " x "},
    };
    for (const Case& c : cases) {
        FndString text(c.in);
        dcmTrimBlanks(text, c.perComponent, c.leading, c.trailing);
        EXPECT_EQ(std::string(c.out), text.c_str()) << "'" << c.in << "'";
    }

    // Null has no components, but an empty text has one, which is empty. Elements such as LO
    // answer VM 0 for no value, so they must treat that case before counting.
    EXPECT_EQ(0u, dcmCountComponents(nullptr));
    EXPECT_EQ(1u, dcmCountComponents(""));
    EXPECT_EQ(3u, dcmCountComponents("a\\\\c"));

    const char* cursor = "ab\\\\c";
    std::vector<std::string> parts;
    while (cursor != nullptr) {
        // Each call returns a new array that the caller must free with delete[], and moves the
        // cursor past the separator. After the last component the cursor becomes null, which ends
        // the loop.
        std::unique_ptr<char[]> part(dcmNextComponent(cursor));
        ASSERT_TRUE(part);
        parts.push_back(part.get());
    }
    EXPECT_EQ((std::vector<std::string>{"ab", "", "c"}), parts);
    EXPECT_EQ(nullptr, dcmNextComponent(cursor));
    // A trailing backslash opens one more component. After "end" the cursor is not null but points
    // at an empty rest, so the next call gives "" and only then is the cursor null.
    cursor = "end\\";
    std::unique_ptr<char[]> first(dcmNextComponent(cursor));
    ASSERT_NE(nullptr, cursor);
    std::unique_ptr<char[]> last(dcmNextComponent(cursor));
    EXPECT_STREQ("", last.get());
    EXPECT_EQ(nullptr, cursor);
}

TEST(DcmStringElement, IntegerAndDecimalValues)
{
    struct IntCase { const char* value; Uint32 pos; DcmCondition result; Sint32 number; };
    // Conversion skips blanks and stops at the first character that does not fit, so "4a" gives 4
    // while "a" and an empty component are corrupt data. Both ends of the 32 bit range are
    // accepted, and one more than the maximum is refused instead of wrapping. A position that does
    // not exist is an illegal call, not corrupt data.
    const IntCase ints[] = {
        {"  42 ", 0, DC_Normal, 42}, {"4a", 0, DC_Normal, 4}, {"a", 0, DC_CorruptedData, 0},
        {"-7\\+12", 1, DC_Normal, 12}, {"-7\\+12", 0, DC_Normal, -7}, {"-7\\+12", 2, DC_IllegalCall, 0},
        {"1\\\\3", 1, DC_CorruptedData, 0}, {"2147483647", 0, DC_Normal, 2147483647},
        {"-2147483648", 0, DC_Normal, -2147483647 - 1}, {"2147483648", 0, DC_CorruptedData, 0},
        {"99999999999999999999", 0, DC_CorruptedData, 0},
    };
    for (const IntCase& c : ints) {
        DcmIntegerString e(tagFor(EVR_IS), 0);
        e.putString(c.value);
        // A start value that no row expects shows that a failed call sets the number to 0.
        Sint32 number = 1234;
        EXPECT_EQ(c.result, e.getSint32(number, c.pos)) << c.value << " @" << c.pos;
        EXPECT_EQ(c.number, number) << c.value << " @" << c.pos;
    }

    struct FloatCase { const char* value; Uint32 pos; DcmCondition result; Float64 number; };
    // An empty text removes the value, so position 0 does not exist and the call is illegal. "x"
    // does exist but is no number, which makes it corrupt data.
    const FloatCase floats[] = {
        {"1.5", 0, DC_Normal, 1.5}, {" -2e3 ", 0, DC_Normal, -2000.0}, {"x", 0, DC_CorruptedData, 0},
        {"0.25\\7", 1, DC_Normal, 7.0}, {"0.25\\7", 2, DC_IllegalCall, 0}, {"", 0, DC_IllegalCall, 0},
    };
    for (const FloatCase& c : floats) {
        DcmDecimalString e(tagFor(EVR_DS), 0);
        e.putString(c.value);
        Float64 number = 99;
        EXPECT_EQ(c.result, e.getFloat64(number, c.pos)) << c.value;
        EXPECT_DOUBLE_EQ(c.number, number) << c.value;
    }

    // Other typed access stays refused.
    DcmIntegerString is(tagFor(EVR_IS), 0);
    is.putString("1");
    Float64 f = 0;
    Uint16 u = 0;
    // Each class converts only to its own number type. "1" would fit a float or an unsigned short,
    // but an IS element answers getSint32 alone among these.
    EXPECT_EQ(DC_IllegalCall, is.getFloat64(f, 0));
    EXPECT_EQ(DC_IllegalCall, is.getUint16(u, 0));
    EXPECT_EQ(DC_IllegalCall, is.putUint16(1, 0));
}

TEST(DcmStringElement, UniqueIdentifierByName)
{
    DcmUniqueIdentifier e(DcmTag(DCM_SOPClassUID), 0);
    // A leading "=" makes putString look the name up and store the identifier it stands for.
    EXPECT_EQ(DC_Normal, e.putString("=VerificationSOPClass"));
    EXPECT_EQ("1.2.840.10008.1.1", stringOf(e));
    EXPECT_NE(std::string::npos, printed(e).find(" =VerificationSOPClass "));
    // An unknown name also returns DC_Normal but leaves the element without a value, so the
    // condition alone does not reveal a misspelt name.
    EXPECT_EQ(DC_Normal, e.putString("=NoSuchName"));
    EXPECT_FALSE(e.hasValue());
    // Texts from outside are stored as they stand, names or not.
    for (const char* text : {"=VerificationSOPClass", "=NoSuchName", "=.2.9"}) {
        EXPECT_EQ(DC_Normal, e.putStringAsItStands(text));
        EXPECT_EQ(text, stringOf(e));
        // Stores another text in between, so that the check below cannot be met by what the first
        // call left behind.
        EXPECT_EQ(DC_Normal, dcmPutStringAsItStands(e, "1.2.3"));
        EXPECT_EQ(DC_Normal, dcmPutStringAsItStands(e, text));
        EXPECT_EQ(text, stringOf(e));
    }
    // An element of no string VR takes its own putString.
    DcmUnsignedShort rows(DcmTag(DCM_Rows), 0);
    EXPECT_EQ(rows.putString("7"), dcmPutStringAsItStands(rows, "7"));
    e.putString("1.2.3.4");
    EXPECT_NE(std::string::npos, printed(e).find(" [1.2.3.4] "));
    // Never cut, however long.
    const std::string longUid = "1.2." + std::string(60, '7');
    e.putString(longUid.c_str());
    EXPECT_NE(std::string::npos, printed(e).find("[" + longUid + "]"));
    // Read with its NUL pad.
    DcmUniqueIdentifier read(DcmTag(DCM_SOPClassUID), 18);
    // Adding the character '\0' to a std::string keeps it as the 18th byte; inside a plain literal
    // it would end the text. The identifier itself has 17 characters.
    ASSERT_EQ(DC_Normal, readValue(read, bytesOf(std::string("1.2.840.10008.1.1") + '\0'), TS_LittleEndianImplicit));
    EXPECT_EQ("1.2.840.10008.1.1", stringOf(read));
    EXPECT_EQ(1u, read.getVM());
}

TEST(DcmStringElement, PrintedValueText)
{
    struct Case { size_t characters; bool full; std::string expected; };
    const std::string v100(100, 'x');
    // The limit is 70 characters. 70 are shown whole, 71 are cut to 70 and end in dots without a
    // closing bracket, and the full flag lifts the limit.
    const Case cases[] = {
        {100, false, "[" + std::string(70, 'x') + "..."},
        {100, true, "[" + v100 + "]"},
        {71, false, "[" + std::string(70, 'x') + "..."},
        {70, false, "[" + std::string(70, 'x') + "]"},
        {66, false, "[" + std::string(66, 'x') + "]"},
        {3, false, "[xxx]"},
    };
    for (const Case& c : cases) {
        DcmLongText e(tagFor(EVR_LT), 0);
        e.putString(std::string(c.characters, 'x').c_str());
        const std::string line = printed(e, c.full);
        // The blanks on both sides are part of the match, so a text that goes on after the
        // expected one does not pass.
        EXPECT_NE(std::string::npos, line.find(" " + c.expected + " ")) << c.characters << line;
    }

    // The whole line: tag, VR, text, length, VM and the attribute name.
    DcmPersonName name(DcmTag(DCM_PatientsName), 0);
    name.putString("Doe^John");
    // The value column is filled up with blanks so that the "#" lines up: the 10 characters of the
    // bracketed name are followed by 28. Then come the length 8 and the VM 1. A higher level, 3
    // below, only puts blanks in front of the line.
    const std::string expected = std::string("(0010,0010) PN    [Doe^John]") + std::string(28, ' ') +
                                 " #     8,  1  " + DcmTag(DCM_PatientsName).getTagName() + "\n";
    EXPECT_EQ(expected, printed(name));
    EXPECT_EQ("        " + expected, printed(name, false, 3));
}

TEST(DcmStringElement, VerifyAgainstTheMaximumComponentLength)
{
    struct Case { const char* vr; std::string value; DcmCondition result; std::string corrected; };
    const std::string a16(16, 'a');
    const std::string st1000(1000, 's');
    // The limit applies to each component. In the third row the middle one has 18 characters and
    // is cut to 16, while its neighbours stay. Correction only cuts and does not look at the
    // meaning: "0018Y" becomes "0018", which has lost its unit.
    const Case cases[] = {
        {"AE", a16, DC_Normal, a16},
        {"AE", a16 + "b", DC_CorruptedData, a16},
        {"AE", "ab\\" + a16 + "cc\\d", DC_CorruptedData, "ab\\" + a16 + "\\d"},
        {"AS", "018Y", DC_Normal, "018Y"},
        {"AS", "0018Y", DC_CorruptedData, "0018"},
        // Text of one value counts as a whole: its backslashes separate nothing.
        {"ST", st1000 + "\\" + st1000, DC_CorruptedData, (st1000 + "\\" + st1000).substr(0, 1024)},
        {"ST", "a\\b", DC_Normal, "a\\b"},
        {"UT", std::string(20000, 'u'), DC_Normal, std::string(20000, 'u')},
    };
    for (const Case& c : cases) {
        for (bool autoCorrect : {false, true}) {
            const StringClass* cls = nullptr;
            for (const StringClass& k : allClasses())
                if (std::strcmp(k.name, c.vr) == 0)
                    cls = &k;
            ASSERT_NE(nullptr, cls);
            std::unique_ptr<DcmStringElement> e = make(*cls);
            e->putString(c.value.c_str());
            // The condition is the same with and without correction: a value that had to be cut
            // still reports corrupt data, and only the stored text differs.
            EXPECT_EQ(c.result, e->verify(autoCorrect)) << c.vr << " " << c.value.size();
            EXPECT_EQ(autoCorrect ? c.corrected : c.value, stringOf(*e)) << c.vr << " " << autoCorrect;
        }
    }
    DcmApplicationEntity empty(tagFor(EVR_AE), 0);
    EXPECT_EQ(DC_Normal, empty.verify(true));
}

TEST(DcmStringElement, ReadInPiecesAndShortValues)
{
    // A name arriving in pieces of every even size; odd lengths gain a NUL.
    const std::string name = "Doe^Jonathan";
    // The 12 characters arrive in pieces of 2 up to 12 bytes, so the element has to keep its
    // partial value and position between reads.
    for (size_t piece = 2; piece <= name.size(); piece += 2) {
        DcmPersonName e(DcmTag(DCM_PatientsName), static_cast<Uint32>(name.size()));
        ASSERT_EQ(DC_Normal, readValue(e, bytesOf(name), TS_LittleEndianExplicit, piece)) << piece;
        EXPECT_EQ(name, stringOf(e)) << piece;
    }
    DcmPersonName odd(DcmTag(DCM_PatientsName), 3);
    ASSERT_EQ(DC_Normal, readValue(odd, bytesOf("Doe"), TS_LittleEndianExplicit));
    // The odd length 3 is rounded up to 4 in the field, while the text stays at three characters.
    EXPECT_EQ(4u, odd.getLengthField());
    EXPECT_EQ("Doe", stringOf(odd));

    // A value cut short by the end of the data: a condition, no value.
    DcmPersonName cut(DcmTag(DCM_PatientsName), 10);
    // 10 bytes are announced and 4 arrive. The part that did come must not show up as a value, so
    // every way of asking afterwards treats the element as empty.
    EXPECT_EQ(DC_InvalidStream, readValue(cut, bytesOf("Doe^"), TS_LittleEndianExplicit));
    EXPECT_FALSE(cut.hasValue());
    EXPECT_EQ("<null>", stringOf(cut));
    EXPECT_EQ(0u, cut.getVM());
    FndString out;
    EXPECT_EQ(DC_IllegalCall, cut.getStringComponent(out, 0, true));

    // A NUL inside the value ends the text.
    DcmLongString nul(tagFor(EVR_LO), 6);
    ASSERT_EQ(DC_Normal, readValue(nul, {'A', 'B', 0, 'C', 'D', ' '}, TS_LittleEndianExplicit));
    // The bytes after the NUL are lost for the text and for the length as well: 2 is even, so the
    // element now counts 2 bytes instead of the 6 it was read with.
    EXPECT_EQ("AB", stringOf(nul));
    EXPECT_EQ(2u, nul.getLength());
}

TEST(DcmStringElement, LongValueIsLoadedFromItsFileOnFirstUse)
{
    TempDir dir;
    const std::string text = std::string(4999, 't') + "\\" + std::string(4000, 'u');
    // The value has 4999 + 1 + 4000 = 9000 characters, more than the read limit of 4096 used
    // below. The 4 bytes in front show that its offset in the file is remembered, and the 4 behind
    // it that loading stops in time.
    const std::string path = dir.write("lt.bin", "HEAD" + text + "TAIL");
    DcmUnlimitedText e(tagFor(EVR_UT), static_cast<Uint32>(text.size()));
    {
        // The stream ends with this block, before the value is needed, so the element must be able
        // to open the file again by itself.
        DcmFileStream in(path.c_str(), DCM_ReadMode, true);
        char head[4];
        in.readBytes(head, 4);
        e.beginTransfer();
        ASSERT_EQ(DC_Normal, e.read(in, TS_LittleEndianExplicit, GL_NoChange, 4096));
        EXPECT_TRUE(e.valueInFile());
        // The value was passed over, not left unread: the position is behind it at 9004, ready for
        // the next element.
        EXPECT_EQ(4u + text.size(), in.tell());
    }
    EXPECT_NE(std::string::npos, printed(e).find(" (not loaded) "));
    EXPECT_TRUE(e.valueInFile()); // printing does not load it
    // The copy is taken while the value is still in the file. Loading it later through the first
    // element does not load it here.
    DcmUnlimitedText copy(e); // keeps its own way to the file
    EXPECT_EQ(2u, e.getVM());
    EXPECT_EQ(text, stringOf(e));
    EXPECT_FALSE(e.valueInFile());

    // The first element has its text in memory by now, but the copy still depends on the file and
    // must report its loss.
    std::remove(path.c_str());
    // A pointer that is not null to begin with shows that getString resets it on failure. The
    // FndString calls below behave differently and leave their output as it was.
    char* s = reinterpret_cast<char*>(1);
    EXPECT_EQ(DC_InvalidStream, copy.getString(s));
    EXPECT_EQ(nullptr, s);
    FndString out("kept");
    EXPECT_EQ(DC_InvalidStream, copy.getStringComponent(out, 0, true));
    EXPECT_EQ(DC_InvalidStream, copy.getFullString(out, true));
    EXPECT_EQ(std::string("kept"), out.c_str());
    // A failed load leaves the element in its state of not being loaded, instead of turning it
    // into an empty value.
    EXPECT_TRUE(copy.valueInFile());
}

TEST(DcmStringElement, CopiesAreIndependentAndTerminated)
{
    DcmLongString original(DcmTag(DCM_InstitutionName), 0);
    original.putString("General Hospital");
    DcmLongString copy(original);
    // Changing the copy must not reach the first element, so the two cannot share one buffer.
    copy.putString("Other");
    EXPECT_EQ("General Hospital", stringOf(original));
    EXPECT_EQ("Other", stringOf(copy));

    DcmLongString assigned(DcmTag(DCM_InstitutionName), 0);
    assigned = original;
    EXPECT_EQ("General Hospital", stringOf(assigned));
    EXPECT_EQ(original.getRealLength(), assigned.getRealLength());

    // A string class under a tag the dictionary does not know (its VR is not
    // a string VR): the copy still ends in NUL.
    DcmLongString unknown(DcmTag(DcmTagId(0x0011, 0x1011)), 0);
    ASSERT_EQ(EVR_UNKNOWN, unknown.getTag().getEVR());
    unknown.putString("ABCD");
    DcmLongString unknownCopy(unknown);
    char* s = nullptr;
    ASSERT_EQ(DC_Normal, unknownCopy.getString(s));
    ASSERT_NE(nullptr, s);
    // strlen runs on the raw pointer and needs a terminator. "ABCD" is even, so there is no pad
    // byte that could happen to serve as one.
    EXPECT_EQ(4u, std::strlen(s));
    DcmLongString unknownAssigned(DcmTag(DcmTagId(0x0011, 0x1011)), 0);
    unknownAssigned = unknown;
    EXPECT_EQ("ABCD", stringOf(unknownAssigned));
}

TEST(DcmStringElement, WriteNeedsATransferAndClearForgetsTheValue)
{
    DcmCodeString e(tagFor(EVR_CS), 0);
    e.putString("X");
    // Ending the transfer takes away the state in which an element may be written, so the write
    // below is refused although there is a value and room for it.
    e.endTransfer();
    Uint8 buffer[32];
    DcmMemoryStream out(buffer, sizeof(buffer), DCM_WriteMode);
    EXPECT_EQ(DC_IllegalCall, e.write(out, TS_LittleEndianExplicit, LEN_Explicit));
    EXPECT_EQ(DC_Normal, e.clear());
    // clear() resets the form along with the text, so that a later value does not start out as
    // already trimmed or padded.
    EXPECT_EQ(SF_NotNormalised, e.getValueForm());
    EXPECT_EQ(0u, e.getLength());
    EXPECT_EQ(0u, e.getVM());

    // A value too long for a 2-byte length field is refused, not cut.
    DcmLongText lt(tagFor(EVR_LT), 0);
    // 70000 exceeds 65535, the most that the 2 byte length of an explicit LT can hold. The refusal
    // comes before the first byte, so not even a header is written. Implicit VR has a 4 byte
    // length, and the same value takes 8 + 70000 bytes.
    lt.putString(std::string(70000, 'z').c_str());
    DcmCondition result = DC_Normal;
    const std::vector<Uint8> written = writeObject(lt, TS_LittleEndianExplicit, &result);
    EXPECT_EQ(DC_IllegalCall, result);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(70008u, writeObject(lt, TS_LittleEndianImplicit, &result).size());
    EXPECT_EQ(DC_Normal, result);
}

namespace {

// Writes the same data set in the syntax asked for, once in implicit little endian and once in
// explicit big endian. It is a raw literal, so both backslashes in the comments text reach Python,
// which turns them into one. Several values have odd lengths on purpose, to have the other tool
// add the pads.
const char* const MakeStringFile = R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRBigEndian, ImplicitVRLittleEndian

def make(path, syntax, little, implicit):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = "1.2.3"
    ds.file_meta.TransferSyntaxUID = syntax
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = "1.2.3"
    ds.Modality = "MR"
    ds.StudyDescription = " lead blank"
    ds.PatientName = "Doe^Jon"
    ds.PatientAge = "042Y"
    ds.PatientComments = "one\\two"
    ds.SliceThickness = "2.5"
    ds.InstanceNumber = "-17"
    ds.TextValue = "u" * 5001
    ds.is_little_endian = little
    ds.is_implicit_VR = implicit
    ds.save_as(path, write_like_original=False)

make(sys.argv[1], ImplicitVRLittleEndian, True, True)
make(sys.argv[2], ExplicitVRBigEndian, False, False)
)PY";

// Prints tag, VR and value in a form that does not depend on the encoding. Group lengths are left
// out because they change with the syntax, and the long text is shown by its size and first
// characters only.
const char* const PrintStringValues = R"PY(
import sys
import pydicom
ds = pydicom.dcmread(sys.argv[1])
for e in ds:
    if e.tag.element == 0:
        continue
    v = e.value
    if isinstance(v, pydicom.multival.MultiValue):
        v = list(v)
    print("%s %s %r" % (e.tag, e.VR, v if e.tag != 0x0040A160 else (len(v), v[:3])))
)PY";

} // namespace

TEST(DcmStringElement, ValuesAgreeWithAnIndependentTool)
{
    SKIP_WITHOUT_PYDICOM();
    TempDir dir;
    const std::string implicit = dir.path("implicit.dcm");
    const std::string big = dir.path("big.dcm");
    // The script prints nothing when it succeeds, so any output counts as failure.
    ASSERT_EQ("", runPydicom(dir, MakeStringFile, {implicit, big}));

    struct Case { std::string source; DcmTransferSyntaxId syntax; std::string written; };
    // Together the rows cover a change from implicit to explicit VR, a change of byte order along
    // with the loss of the VR, and writing in big endian.
    const Case cases[] = {
        {implicit, TS_LittleEndianExplicit, dir.path("implicit-to-explicit.dcm")},
        {big, TS_LittleEndianImplicit, dir.path("big-to-implicit.dcm")},
        {big, TS_BigEndianExplicit, dir.path("big-to-big.dcm")},
    };
    for (const Case& c : cases) {
        DcmFileFormat file;
        ASSERT_EQ(DC_Normal, loadFile(file, c.source)) << c.source;
        DcmDataset* ds = file.getDataset();
        ASSERT_NE(nullptr, ds);
        struct Value { DcmTagId tag; DcmVRCode vr; const char* text; Uint32 vm; };
        const Value values[] = {
            {DCM_ImageType, EVR_CS, "ORIGINAL\\PRIMARY\\AXIAL", 3},
            {DCM_SOPInstanceUID, EVR_UI, "1.2.3", 1}, // padded with NUL in the file
            {DCM_Modality, EVR_CS, "MR", 1},
            {DCM_StudyDescription, EVR_LO, " lead blank", 1},
            {DCM_PatientsName, EVR_PN, "Doe^Jon", 1}, // padded with a blank
            {DCM_PatientsAge, EVR_AS, "042Y", 1},
            {DCM_PatientComments, EVR_LT, "one\\two", 1},
            {DCM_SliceThickness, EVR_DS, "2.5", 1},
            {DCM_InstanceNumber, EVR_IS, "-17", 1},
        };
        for (const Value& v : values) {
            DcmElement* e = findElement(ds, v.tag);
            ASSERT_NE(nullptr, e) << v.tag;
            EXPECT_EQ(v.vr, e->ident()) << v.tag;
            EXPECT_EQ(std::string(v.text), stringOf(*e)) << v.tag;
            EXPECT_EQ(v.vm, e->getVM()) << v.tag;
        }
        FndString component;
        EXPECT_EQ(DC_Normal, findElement(ds, DCM_ImageType)->getStringComponent(component, 2, true));
        EXPECT_EQ(std::string("AXIAL"), component.c_str());
        Float64 thickness = 0;
        EXPECT_EQ(DC_Normal, findElement(ds, DCM_SliceThickness)->getFloat64(thickness, 0));
        EXPECT_EQ(2.5, thickness);
        Sint32 number = 0;
        EXPECT_EQ(DC_Normal, findElement(ds, DCM_InstanceNumber)->getSint32(number, 0));
        EXPECT_EQ(-17, number);
        DcmElement* text = findElement(ds, DcmTagId(0x0040, 0xA160));
        ASSERT_NE(nullptr, text);
        EXPECT_TRUE(text->valueInFile()); // longer than the read limit
        EXPECT_EQ(std::string(5001, 'u'), stringOf(*text));

        ASSERT_EQ(DC_Normal, saveFile(file, c.written, c.syntax)) << c.written;
        // Both files are read by pydicom, not by this library, so an error made alike in reading
        // and writing cannot cancel itself out.
        EXPECT_EQ(runPydicom(dir, PrintStringValues, {c.source}), runPydicom(dir, PrintStringValues, {c.written}))
            << c.written;
    }
    // Two empty outputs would also be equal, so this makes sure that the script really printed
    // values.
    EXPECT_NE(std::string::npos, runPydicom(dir, PrintStringValues, {implicit}).find("(0010, 0010) PN 'Doe^Jon'"));
}

/*
 * Checks the numeric element classes through text parsing and printing, typed access by position
 * or as arrays, and the bytes written and read in either byte order. In the table-driven tests a
 * row names a VR, makeNumeric builds a new element for it, a put or a read fills that element, and
 * valueText or a typed getter shows the outcome, so no row sees the state of another. Further
 * tests cover bad lengths, record pointers, copying, and values cut short or left in the file. The
 * last test has pydicom create files, converts them here, and compares what pydicom prints for
 * both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"
#include "DcmValueTestSupport.h"

namespace {

// The group 0009 is odd and therefore private. One tag serves for every VR, so the VR is the only
// part of the header that differs between the elements.
DcmTag tagFor(DcmVRCode vr)
{
    return DcmTag(DcmTagId(0x0009, 0x1020), DcmValueRepresentation(vr));
}

// The class for vr, with the value length that a header gave.
std::unique_ptr<DcmElement> makeNumeric(DcmVRCode vr, Uint32 length = 0)
{
    // A length of 0 suits tests that fill the element with a put; those that call readValue must
    // pass the byte count first. A VR without a case gives nullptr, which the callers dereference
    // unchecked, so a new VR in a table needs a case here too.
    const DcmTag tag = tagFor(vr);
    switch (vr) {
    case EVR_US: return std::unique_ptr<DcmElement>(new DcmUnsignedShort(tag, length));
    case EVR_SS: return std::unique_ptr<DcmElement>(new DcmSignedShort(tag, length));
    case EVR_UL: return std::unique_ptr<DcmElement>(new DcmUnsignedLong(tag, length));
    case EVR_up: return std::unique_ptr<DcmElement>(new DcmUnsignedLongOffset(tag, length));
    case EVR_SL: return std::unique_ptr<DcmElement>(new DcmSignedLong(tag, length));
    case EVR_FL: return std::unique_ptr<DcmElement>(new DcmFloatingPointSingle(tag, length));
    case EVR_FD: return std::unique_ptr<DcmElement>(new DcmFloatingPointDouble(tag, length));
    case EVR_AT: return std::unique_ptr<DcmElement>(new DcmAttributeTag(tag, length));
    default: return nullptr;
    }
}

// The text a print shows between the VR and the length.
std::string valueText(DcmElement& e, bool full = false)
{
    // The value is cut out by column, so this depends on the exact layout of a printed line: 11
    // characters of tag, a blank, 2 of VR and 4 blanks make 18. The first " #" after the value
    // ends it, and the padding before that is stripped, which lets the tests compare the bare
    // value.
    const std::string line = printed(e, full);
    const size_t start = 18; // "(gggg,eeee) VR    "
    const size_t end = line.find(" #");
    std::string text = line.substr(start, end - start);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A non-null record pointer for the offset tests; never dereferenced.
DcmDirectoryRecord* someRecord()
{
    // Being static, the variable has one address for the whole run, so pointers from separate
    // calls compare equal.
    static int anything;
    return reinterpret_cast<DcmDirectoryRecord*>(&anything);
}

} // namespace

// Parsing is all or nothing: each component must be valid and in range for the VR, or the put
// fails and stores none of them. The rows sit on the edges of the ranges, such as 65535 and 65536
// for US.
TEST(DcmNumericElement, PutStringParsesEveryComponentOrNothing)
{
    // The field shown is compared only where the put succeeds. On failure vm is 0, because the
    // element was new and had no earlier values to keep.
    struct Case { DcmVRCode vr; const char* text; DcmCondition result; Uint32 vm; const char* shown; };
    // Each doubled backslash in the source is one separator in the text, so the row with four of
    // them has an empty middle component, which is refused. Leading blanks and trailing letters
    // are tolerated, as " 7abc" gives 7. AT needs the parentheses and both halves, and 10000 does
    // not fit in 16 bits. The offset class prints its number behind a "$".
    const Case cases[] = {
        {EVR_US, "1\\2\\3", DC_Normal, 3, "1\\2\\3"},
        {EVR_US, "65535", DC_Normal, 1, "65535"},
        {EVR_US, "65536", DC_CorruptedData, 0, ""},
        {EVR_US, "-1", DC_CorruptedData, 0, ""}, // not wrapped into 65535
        {EVR_US, " 7abc", DC_Normal, 1, "7"},
        {EVR_US, "1\\\\3", DC_CorruptedData, 0, ""},
        {EVR_SS, "-32768\\32767", DC_Normal, 2, "-32768\\32767"},
        {EVR_SS, "32768", DC_CorruptedData, 0, ""},
        {EVR_UL, "4294967295\\0", DC_Normal, 2, "4294967295\\0"},
        {EVR_UL, "4294967296", DC_CorruptedData, 0, ""},
        {EVR_up, "12", DC_Normal, 1, "$12"},
        {EVR_SL, "-2147483648\\5", DC_Normal, 2, "-2147483648\\5"},
        {EVR_SL, "2147483648", DC_CorruptedData, 0, ""},
        {EVR_FL, "1.5\\-0.25", DC_Normal, 2, "1.5\\-0.25"},
        {EVR_FL, "x", DC_CorruptedData, 0, ""},
        {EVR_FD, "2.5e10", DC_Normal, 1, "2.5e+10"},
        {EVR_AT, "(0010,0020)\\(7fe0,0010)", DC_Normal, 2, "(0010,0020)\\(7fe0,0010)"},
        {EVR_AT, "(0010)", DC_CorruptedData, 0, ""},
        {EVR_AT, "0010,0020", DC_CorruptedData, 0, ""},
        {EVR_AT, "(10000,0020)", DC_CorruptedData, 0, ""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DcmElement> e = makeNumeric(c.vr);
        EXPECT_EQ(c.result, e->putString(c.text)) << c.text;
        EXPECT_EQ(c.vm, e->getVM()) << c.text;
        if (c.result == DC_Normal) {
            EXPECT_EQ(std::string(c.shown), valueText(*e)) << c.text;
        }
    }

    // A text that does not parse keeps the old values.
    DcmUnsignedLong ul(tagFor(EVR_UL), 0);
    // The 3 is valid by itself, yet it must not reach the buffer before x has failed. Both the
    // count and the value at position 1 are checked, since a partial store would change one or the
    // other. An empty text is no error: it succeeds and leaves a length of 0.
    ASSERT_EQ(DC_Normal, ul.putString("1\\2"));
    EXPECT_EQ(DC_CorruptedData, ul.putString("3\\x\\4"));
    EXPECT_EQ(2u, ul.getVM());
    Uint32 v = 0;
    EXPECT_EQ(DC_Normal, ul.getUint32(v, 1));
    EXPECT_EQ(2u, v);
    EXPECT_EQ(DC_Normal, ul.putString(""));
    EXPECT_EQ(0u, ul.getLength());

    DcmAttributeTag at(tagFor(EVR_AT), 0);
    ASSERT_EQ(DC_Normal, at.putString("(0010,0020)"));
    DcmTagId id;
    EXPECT_EQ(DC_Normal, at.getTagId(id, 0));
    EXPECT_EQ(DcmTagId(0x0010, 0x0020), id);
}

TEST(DcmNumericElement, PrintShowsALimitedNumberOfValues)
{
    struct Case { DcmVRCode vr; const char* text; const char* shown; const char* full; };
    // The short form stops after a number of values that depends on the VR: 8 for US, 5 for UL and
    // AT, 2 for FL and FD. The dots appear only if something was left out, so exactly eight US
    // values print without them. AT halves are padded to four hex digits, so (9,a) comes out as
    // (0009,000a).
    const Case cases[] = {
        {EVR_US, "1\\2\\3\\4\\5\\6\\7\\8\\9", "1\\2\\3\\4\\5\\6\\7\\8...", "1\\2\\3\\4\\5\\6\\7\\8\\9"},
        {EVR_US, "1\\2\\3\\4\\5\\6\\7\\8", "1\\2\\3\\4\\5\\6\\7\\8", "1\\2\\3\\4\\5\\6\\7\\8"},
        {EVR_UL, "1\\2\\3\\4\\5\\6", "1\\2\\3\\4\\5...", "1\\2\\3\\4\\5\\6"},
        {EVR_FD, "1\\2\\3", "1\\2...", "1\\2\\3"},
        {EVR_FL, "0.5\\1\\2", "0.5\\1...", "0.5\\1\\2"},
        {EVR_AT, "(1,2)\\(3,4)\\(5,6)\\(7,8)\\(9,a)\\(b,c)", "(0001,0002)\\(0003,0004)\\(0005,0006)\\(0007,0008)\\(0009,000a)...",
         "(0001,0002)\\(0003,0004)\\(0005,0006)\\(0007,0008)\\(0009,000a)\\(000b,000c)"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DcmElement> e = makeNumeric(c.vr);
        ASSERT_EQ(DC_Normal, e->putString(c.text)) << c.text;
        EXPECT_EQ(std::string(c.shown), valueText(*e, false)) << c.text;
        EXPECT_EQ(std::string(c.full), valueText(*e, true)) << c.text;
    }
    // An element without values prints a fixed text in their place, not an empty column.
    DcmUnsignedShort empty(tagFor(EVR_US), 0);
    EXPECT_EQ("(no value available)", valueText(empty));
}

TEST(DcmNumericElement, ScalarAccessByPosition)
{
    DcmUnsignedShort us(tagFor(EVR_US), 0);
    ASSERT_EQ(DC_Normal, us.putString("10\\20\\30"));
    // The value comes first and the position second. A position equal to the current count extends
    // the value by one; a smaller one replaces. With four values, position 5 would leave a gap at
    // 4 and is refused, just as position 1 is in an empty element.
    EXPECT_EQ(DC_Normal, us.putUint16(40, 3)); // appends
    EXPECT_EQ(4u, us.getVM());
    EXPECT_EQ(DC_Normal, us.putUint16(21, 1)); // overwrites
    EXPECT_EQ(DC_IllegalCall, us.putUint16(99, 5));
    EXPECT_EQ("10\\21\\30\\40", valueText(us));
    DcmUnsignedShort fresh(tagFor(EVR_US), 0);
    EXPECT_EQ(DC_IllegalCall, fresh.putUint16(1, 1));
    EXPECT_EQ(DC_Normal, fresh.putUint16(1, 0));
    EXPECT_EQ(1u, fresh.getVM());

    // Reading beyond the values: 0, and DC_IllegalCall, except FD and AT.
    struct Case { DcmVRCode vr; const char* text; Uint32 pos; DcmCondition result; };
    // FD and AT tell two cases apart: a position past existing values gives DC_CorruptedData,
    // while an element with no values gives DC_IllegalCall as in the other classes. The last two
    // rows are valid reads, which show that position 1 of two doubles is still in range.
    const Case cases[] = {
        {EVR_US, "1\\2", 2, DC_IllegalCall}, {EVR_SS, "1\\2", 2, DC_IllegalCall},
        {EVR_UL, "1\\2", 3, DC_IllegalCall}, {EVR_SL, "1\\2", 2, DC_IllegalCall},
        {EVR_FL, "1\\2", 3, DC_IllegalCall}, {EVR_FD, "1\\2", 3, DC_CorruptedData},
        {EVR_AT, "(1,2)", 1, DC_CorruptedData},
        {EVR_US, "", 0, DC_IllegalCall}, {EVR_FD, "", 0, DC_IllegalCall}, {EVR_AT, "", 0, DC_IllegalCall},
        {EVR_FD, "1\\2", 1, DC_Normal}, {EVR_AT, "(1,2)", 0, DC_Normal},
    };
    for (const Case& c : cases) {
        std::unique_ptr<DcmElement> e = makeNumeric(c.vr);
        // The result is not looked at here, because the empty text is a deliberate way to get an
        // element without values.
        e->putString(c.text);
        DcmCondition result = DC_Normal;
        bool zero = false;
        switch (c.vr) {
        // Each variable starts at 7, so a zero afterwards proves that the getter itself wrote it
        // and did not just return early.
        case EVR_US: { Uint16 v = 7; result = e->getUint16(v, c.pos); zero = v == 0; break; }
        case EVR_SS: { Sint16 v = 7; result = e->getSint16(v, c.pos); zero = v == 0; break; }
        case EVR_UL: { Uint32 v = 7; result = e->getUint32(v, c.pos); zero = v == 0; break; }
        case EVR_SL: { Sint32 v = 7; result = e->getSint32(v, c.pos); zero = v == 0; break; }
        case EVR_FL: { Float32 v = 7; result = e->getFloat32(v, c.pos); zero = v == 0; break; }
        case EVR_FD: { Float64 v = 7; result = e->getFloat64(v, c.pos); zero = v == 0; break; }
        case EVR_AT: {
            DcmTagId v(7, 7);
            result = e->getTagId(v, c.pos);
            // For AT the value on failure depends on the condition: (FFFF,FFFF) when the position
            // is past the tags, (0000,0000) when there are none.
            zero = (result == DC_CorruptedData) ? v == DcmTagId(0xFFFF, 0xFFFF) : v == DcmTagId(0, 0);
            break;
        }
        default: break;
        }
        EXPECT_EQ(c.result, result) << dcmVRTable[c.vr].name << " " << c.text << " @" << c.pos;
        // The outcome of the access also stays in the element, where a caller that ignored the
        // return value can still find it.
        EXPECT_EQ(c.result, e->getCondition());
        if (c.result != DC_Normal) {
            EXPECT_TRUE(zero) << dcmVRTable[c.vr].name << " " << c.text << " @" << c.pos;
        }
    }
}

// Getters and putters do not convert between types. The stored 5 would fit in each of the numeric
// types asked for, but a US element answers only the Uint16 calls, and the others return
// DC_IllegalCall.
TEST(DcmNumericElement, OnlyTheClassesOwnTypeIsServed)
{
    DcmUnsignedShort us(tagFor(EVR_US), 0);
    us.putUint16(5, 0);
    Uint32 u32 = 0;
    Sint16 s16 = 0;
    Float64 f64 = 0;
    char* text = nullptr;
    Uint8* bytes = nullptr;
    EXPECT_EQ(DC_IllegalCall, us.getUint32(u32, 0));
    EXPECT_EQ(DC_IllegalCall, us.getSint16(s16, 0));
    EXPECT_EQ(DC_IllegalCall, us.getFloat64(f64, 0));
    EXPECT_EQ(DC_IllegalCall, us.getString(text));
    EXPECT_EQ(DC_IllegalCall, us.getUint8Array(bytes));
    EXPECT_EQ(DC_IllegalCall, us.putUint32(1, 0));
    DcmSignedLong sl(tagFor(EVR_SL), 0);
    Sint32 s32 = 0;
    // Equal width is not enough either: SL refuses the unsigned 32-bit getter although its values
    // are also 4 bytes wide.
    EXPECT_EQ(DC_IllegalCall, sl.getUint32(u32, 0));
    EXPECT_EQ(DC_IllegalCall, sl.putSint16(1, 0));
    EXPECT_EQ(DC_Normal, sl.putSint32(-5, 0));
    EXPECT_EQ(DC_Normal, sl.getSint32(s32, 0));
    EXPECT_EQ(-5, s32);
}

TEST(DcmNumericElement, ArrayAccess)
{
    const Uint16 words[3] = {1, 2, 3};
    DcmUnsignedShort us(tagFor(EVR_US), 0);
    // The count is in values and the length in bytes, so three words give 6.
    EXPECT_EQ(DC_Normal, us.putUint16Array(words, 3));
    EXPECT_EQ(6u, us.getLength());
    Uint16* out = nullptr;
    EXPECT_EQ(DC_Normal, us.getUint16Array(out));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0, std::memcmp(words, out, 6));
    // A null pointer is an error only together with a count above 0, and then the three old values
    // stay. With a count of 0 it empties the element. Reading the array of an empty element
    // succeeds and sets the pointer to null, so callers must test the pointer as well as the
    // condition.
    EXPECT_EQ(DC_CorruptedData, us.putUint16Array(nullptr, 2));
    EXPECT_EQ(3u, us.getVM());
    EXPECT_EQ(DC_Normal, us.putUint16Array(nullptr, 0));
    EXPECT_EQ(0u, us.getLength());
    EXPECT_EQ(DC_Normal, us.getUint16Array(out));
    EXPECT_EQ(nullptr, out);

    // AT counts tags, 4 bytes each.
    const Uint16 pairs[4] = {0x0010, 0x0020, 0x0008, 0x0016};
    DcmAttributeTag at(tagFor(EVR_AT), 0);
    // The 2 stands for two tags and makes the call read four words, group before element. Passing
    // the number of words here would read past the end of pairs.
    EXPECT_EQ(DC_Normal, at.putUint16Array(pairs, 2));
    EXPECT_EQ(8u, at.getLength());
    EXPECT_EQ(2u, at.getVM());
    DcmTagId id;
    at.getTagId(id, 1);
    EXPECT_EQ(DcmTagId(0x0008, 0x0016), id);
    // The third tag is appended at position 2 and so takes up words 4 and 5 of the array, since
    // tag n starts at word 2n.
    EXPECT_EQ(DC_Normal, at.putTagId(DcmTagId(0x7fe0, 0x0010), 2));
    EXPECT_EQ(3u, at.getVM());
    Uint16* atWords = nullptr;
    EXPECT_EQ(DC_Normal, at.getUint16Array(atWords));
    ASSERT_NE(nullptr, atWords);
    EXPECT_EQ(0x7fe0, atWords[4]);
    EXPECT_EQ(0x0010, atWords[5]);

    const Float64 doubles[2] = {1.25, -3.5};
    DcmFloatingPointDouble fd(tagFor(EVR_FD), 0);
    EXPECT_EQ(DC_Normal, fd.putFloat64Array(doubles, 2));
    Float64* fdOut = nullptr;
    EXPECT_EQ(DC_Normal, fd.getFloat64Array(fdOut));
    ASSERT_NE(nullptr, fdOut);
    EXPECT_EQ(-3.5, fdOut[1]);
    // A single put at the count of values extends an element that was filled as an array, just as
    // it does for US.
    EXPECT_EQ(DC_Normal, fd.putFloat64(9.0, 2));
    EXPECT_EQ(3u, fd.getVM());
}

TEST(DcmNumericElement, ByteOrderOnWriteAndRead)
{
    // One value per class, its bytes in each byte order, and the same value
    // read back from those bytes.
    struct Case { DcmVRCode vr; const char* text; std::vector<Uint8> little; std::vector<Uint8> big; };
    // The numbers are chosen so that a missed or doubled swap shows: 258 is 0x0102 and 16909060 is
    // 0x01020304, whose bytes all differ. For -2 only the low byte is FE, which gives away its
    // position.
    const Case cases[] = {
        {EVR_US, "258", {0x02, 0x01}, {0x01, 0x02}},
        {EVR_SS, "-2", {0xFE, 0xFF}, {0xFF, 0xFE}},
        {EVR_UL, "16909060", {0x04, 0x03, 0x02, 0x01}, {0x01, 0x02, 0x03, 0x04}},
        {EVR_up, "16909060", {0x04, 0x03, 0x02, 0x01}, {0x01, 0x02, 0x03, 0x04}},
        {EVR_SL, "-2", {0xFE, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE}},
        {EVR_FL, "1", {0x00, 0x00, 0x80, 0x3F}, {0x3F, 0x80, 0x00, 0x00}},
        {EVR_FD, "1", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        // Group and element are converted each on its own and keep their order.
        {EVR_AT, "(0010,0020)", {0x10, 0x00, 0x20, 0x00}, {0x00, 0x10, 0x00, 0x20}},
    };
    for (const Case& c : cases) {
        // The element is built anew for each syntax, because writing leaves its buffer in the
        // order of that syntax.
        for (DcmTransferSyntaxId syntax : {TS_LittleEndianImplicit, TS_BigEndianExplicit, TS_LittleEndianExplicit}) {
            const bool big = (syntax == TS_BigEndianExplicit);
            const std::vector<Uint8>& expected = big ? c.big : c.little;
            std::unique_ptr<DcmElement> e = makeNumeric(c.vr);
            ASSERT_EQ(DC_Normal, e->putString(c.text));
            const std::vector<Uint8> written = writeObject(*e, syntax);
            // The value starts at byte 8 in each syntax. Implicit VR has 4 bytes of tag and 4 of
            // length; explicit VR has 4 of tag, 2 of VR and 2 of length for these VRs.
            ASSERT_EQ(8 + expected.size(), written.size()) << c.text;
            EXPECT_EQ(expected, std::vector<Uint8>(written.begin() + 8, written.end()))
                << dcmVRTable[c.vr].name << " " << syntax;
            // Only the explicit syntaxes carry a VR, at bytes 4 and 5. EVR_up exists just inside
            // the program, so the file must show it as UL.
            if (syntax != TS_LittleEndianImplicit) {
                const char* vrName = (c.vr == EVR_up) ? "UL" : dcmVRTable[c.vr].name;
                EXPECT_EQ(std::string(vrName), std::string(written.begin() + 4, written.begin() + 6));
            }
            // The buffer now holds the written order; access converts back.
            EXPECT_EQ(std::string(c.vr == EVR_up ? "$16909060" : c.text), valueText(*e)) << c.text;

            // The other direction: the same bytes go into an element that was told their number
            // beforehand, and the text must match the one that was put.
            std::unique_ptr<DcmElement> sized = makeNumeric(c.vr, static_cast<Uint32>(expected.size()));
            ASSERT_EQ(DC_Normal, readValue(*sized, expected, syntax));
            EXPECT_EQ(std::string(c.vr == EVR_up ? "$16909060" : c.text), valueText(*sized))
                << dcmVRTable[c.vr].name << " " << syntax;
        }
    }
}

TEST(DcmNumericElement, VerifyTheLength)
{
    // The corrected length is the largest multiple of the value width that fits: 12 bytes of FD
    // become 8, 6 bytes of AT become 4, and 2 bytes of UL become 0.
    struct Case { DcmVRCode vr; Uint32 length; DcmCondition result; Uint32 corrected; };
    const Case cases[] = {
        {EVR_SL, 6, DC_CorruptedData, 4}, {EVR_SL, 8, DC_Normal, 8}, {EVR_UL, 2, DC_CorruptedData, 0},
        {EVR_FD, 12, DC_CorruptedData, 8}, {EVR_FL, 4, DC_Normal, 4}, {EVR_AT, 6, DC_CorruptedData, 4},
        {EVR_US, 4, DC_Normal, 4}, {EVR_SS, 0, DC_Normal, 0},
    };
    for (const Case& c : cases) {
        for (bool autoCorrect : {false, true}) {
            // Values of such lengths arrive from files and peers.
            const std::vector<Uint8> bytes(c.length, 0x11);
            std::unique_ptr<DcmElement> read = makeNumeric(c.vr, c.length);
            ASSERT_EQ(DC_Normal, readValue(*read, bytes, TS_LittleEndianExplicit));
            // The condition is the same with and without correction, so a caller still learns that
            // the length was wrong after it has been cut. Without correction the length is left
            // alone.
            EXPECT_EQ(c.result, read->verify(autoCorrect)) << dcmVRTable[c.vr].name << c.length;
            EXPECT_EQ(autoCorrect ? c.corrected : c.length, read->getLength()) << dcmVRTable[c.vr].name;
        }
    }

    // A short value never reads past its buffer: 6 bytes of SL are one value.
    DcmSignedLong sl(tagFor(EVR_SL), 6);
    ASSERT_EQ(DC_Normal, readValue(sl, {1, 0, 0, 0, 2, 0}, TS_LittleEndianExplicit));
    EXPECT_EQ(1u, sl.getVM());
    Sint32 v = 0;
    EXPECT_EQ(DC_Normal, sl.getSint32(v, 0));
    EXPECT_EQ(1, v);
    // The two bytes left over are not a value, so position 1 is out of range even though some data
    // lies there.
    EXPECT_EQ(DC_IllegalCall, sl.getSint32(v, 1));
    EXPECT_EQ("1", valueText(sl));
    // Appending is refused while the length is no multiple of the width.
    EXPECT_EQ(DC_IllegalCall, sl.putSint32(3, 1));
    // Two bytes of FD hold no value at all.
    DcmFloatingPointDouble fd(tagFor(EVR_FD), 2);
    ASSERT_EQ(DC_Normal, readValue(fd, {1, 2}, TS_LittleEndianExplicit));
    Float64 f = 1;
    // With less than one full value FD counts as empty and gives DC_IllegalCall, not the
    // DC_CorruptedData it returns for a position past existing values.
    EXPECT_EQ(DC_IllegalCall, fd.getFloat64(f, 0));
    EXPECT_EQ("(no value available)", valueText(fd));
}

TEST(DcmNumericElement, OffsetDesignatesARecord)
{
    DcmUnsignedLongOffset offset(DcmTag(DCM_OffsetOfTheNextDirectoryRecord), 0);
    EXPECT_EQ(EVR_up, offset.ident());
    EXPECT_EQ(nullptr, offset.getRecord());
    EXPECT_EQ(DC_Normal, offset.verify()); // empty
    // An offset of 0 points to no record, so it verifies without one. Once the number is nonzero,
    // verify demands a record pointer: 1234 fails alone and passes after setRecord, with the
    // number itself unchanged.
    offset.putUint32(0, 0);
    EXPECT_EQ(DC_Normal, offset.verify());
    offset.putUint32(1234, 0);
    EXPECT_EQ(DC_CorruptedData, offset.verify());
    EXPECT_EQ(DC_Normal, offset.setRecord(someRecord()));
    EXPECT_EQ(DC_Normal, offset.verify());
    EXPECT_EQ(someRecord(), offset.getRecord());

    // The copy takes over the pointer, not a new record, and therefore refers to the same record
    // as its source.
    DcmUnsignedLongOffset copy(offset);
    EXPECT_EQ(someRecord(), copy.getRecord());
    EXPECT_EQ(DC_Normal, copy.getCondition());
    DcmUnsignedLong asUL(offset); // an offset is also a UL
    EXPECT_EQ(DC_Normal, asUL.getCondition());
    Uint32 v = 0;
    asUL.getUint32(v, 0);
    EXPECT_EQ(1234u, v);

    // Clearing drops the number and the pointer together; a pointer that outlived its offset would
    // still designate a record.
    EXPECT_EQ(DC_Normal, offset.clear());
    EXPECT_EQ(nullptr, offset.getRecord());
    EXPECT_EQ(0u, offset.getLength());
}

TEST(DcmNumericElement, CopiesCheckTheirSource)
{
    DcmUnsignedShort us(DcmTag(DCM_Rows), 0);
    us.putUint16(512, 0);
    {
        // The capture has to exist before the copy is made, since the constructor is what writes
        // the warning. A source of the right class must leave it empty.
        CerrCapture err;
        DcmUnsignedShort copy(us);
        EXPECT_EQ("", err.text());
        EXPECT_EQ(DC_Normal, copy.getCondition());
        // Changing the copy must not show in the source, which proves that the two have separate
        // buffers.
        copy.putUint16(256, 0);
        Uint16 v = 0;
        us.getUint16(v, 0);
        EXPECT_EQ(512, v);
    }

    // A source of another class: the warning, DC_IllegalCall, value copied.
    DcmLongString lo(DcmTag(DCM_InstitutionName), 0);
    lo.putString("ABCD");
    // Each function sees its source only as a DcmElement, so the compiler accepts the copy and the
    // constructor has to check the real class at run time.
    struct Case { std::function<DcmElement*(const DcmElement&)> copy; const char* warning; };
    const Case cases[] = {
        {[](const DcmElement& s) { return new DcmAttributeTag(s); }, "Warning: DcmAttributeTag: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmUnsignedShort(s); }, "Warning: DcmUnsignedShort: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmSignedShort(s); }, "Warning: DcmSignedShort: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmUnsignedLong(s); }, "Warning: DcmUnsignedLong: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmUnsignedLongOffset(s); }, "Warning: DcmUnsignedLongOffset: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmSignedLong(s); }, "Warning: DcmSignedLong: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmFloatingPointSingle(s); }, "Warning: DcmFloatingPointSingle: wrong use of Copy-Constructor\n"},
        {[](const DcmElement& s) { return new DcmFloatingPointDouble(s); }, "Warning: DcmFloatingPointDouble: wrong use of Copy-Constructor\n"},
    };
    for (const Case& c : cases) {
        CerrCapture err;
        std::unique_ptr<DcmElement> copy(c.copy(lo));
        EXPECT_EQ(std::string(c.warning), err.text());
        EXPECT_EQ(DC_IllegalCall, copy->getCondition());
        // The four bytes of "ABCD" arrive despite the condition, so the condition is the only sign
        // in the copy that its source had another class.
        EXPECT_EQ(4u, copy->getLength());
    }
    // An offset copied from a plain UL has no record and says so.
    DcmUnsignedLong plain(tagFor(EVR_UL), 0);
    CerrCapture err;
    // The cast selects the constructor that takes any element. The relation runs one way: an
    // offset passes as a source for UL, but a plain UL is no proper source for an offset.
    DcmUnsignedLongOffset fromPlain(static_cast<const DcmElement&>(plain));
    EXPECT_EQ("Warning: DcmUnsignedLongOffset: wrong use of Copy-Constructor\n", err.text());
    EXPECT_EQ(nullptr, fromPlain.getRecord());
}

TEST(DcmNumericElement, TruncatedAndDeferredValues)
{
    // A value cut short by the end of the file: a condition and no value.
    TempDir dir;
    // The file ends after 6 bytes while the element expects 8. The first four would make a
    // complete value of 1, but after the failed read even position 0 is refused.
    const std::string path = dir.write("ul.bin", std::vector<Uint8>{1, 0, 0, 0, 2, 0});
    DcmUnsignedLong cut(tagFor(EVR_UL), 8);
    {
        DcmFileStream in(path.c_str(), DCM_ReadMode, true);
        CerrCapture err;
        cut.beginTransfer();
        EXPECT_EQ(DC_InvalidStream, cut.read(in, TS_LittleEndianExplicit, GL_NoChange, 4096));
    }
    Uint32 v = 9;
    EXPECT_EQ(DC_IllegalCall, cut.getUint32(v, 0));
    EXPECT_EQ(0u, v);
    // The pointer starts as a non-null dummy that is never followed, so null afterwards can only
    // come from the getter.
    Uint32* values = reinterpret_cast<Uint32*>(1);
    cut.getUint32Array(values);
    EXPECT_EQ(nullptr, values);

    // A long value stays in the file until first used.
    std::vector<Uint8> many;
    // 3000 words of 2 bytes make 6000 bytes, more than the 4096 passed to read, and so the value
    // is left in the file. Each word equals its position, which makes a wrong file position
    // visible.
    for (Uint32 i = 0; i < 3000; ++i)
        appendLE16(many, static_cast<Uint16>(i));
    const std::string longPath = dir.write("us.bin", many);
    DcmUnsignedShort deferred(tagFor(EVR_US), 6000);
    {
        // The stream ends with this block, so the later access must reach the file without it. The
        // directory is declared first and outlives the element.
        DcmFileStream in(longPath.c_str(), DCM_ReadMode, true);
        deferred.beginTransfer();
        ASSERT_EQ(DC_Normal, deferred.read(in, TS_LittleEndianExplicit, GL_NoChange, 4096));
    }
    EXPECT_TRUE(deferred.valueInFile());
    // Printing must not trigger the load, and neither must the count, which is the length divided
    // by the width: 6000 / 2. The check of valueInFile after both calls confirms it; only
    // getUint16 brings the value in.
    EXPECT_EQ("(not loaded)", valueText(deferred));
    EXPECT_EQ(3000u, deferred.getVM()); // known without loading
    EXPECT_TRUE(deferred.valueInFile());
    Uint16 w = 0;
    EXPECT_EQ(DC_Normal, deferred.getUint16(w, 2999));
    EXPECT_EQ(2999, w);
}

namespace {

// Writes the same private values to two files, big endian to the first argument and little endian
// to the second. Any value added here also needs the tag range in PrintNumericValues extended, or
// it will not be compared. The three OB bytes are odd in number on purpose, to bring the padding
// into play.
const char* const MakeNumericFiles = R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian

def make(path, syntax, little):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = "1.2.3.4"
    ds.file_meta.TransferSyntaxUID = syntax
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = "1.2.3.4"
    ds.add_new(0x00090010, "LO", "TEST")
    ds.add_new(0x00091010, "US", [1, 65535])
    ds.add_new(0x00091011, "SS", [-2, 300])
    ds.add_new(0x00091012, "UL", [4000000000, 5])
    ds.add_new(0x00091013, "SL", [-100000, 7])
    ds.add_new(0x00091014, "FL", [1.5, -0.25])
    ds.add_new(0x00091015, "FD", [3.141592653589793])
    ds.add_new(0x00091016, "AT", [0x00100020, 0x7FE00010])
    ds.add_new(0x00091017, "OW", b"\x01\x02\x03\x04")
    ds.add_new(0x00091018, "OB", b"\x01\x02\x03")
    ds.is_little_endian = little
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)

make(sys.argv[1], ExplicitVRBigEndian, False)
make(sys.argv[2], ExplicitVRLittleEndian, True)
)PY";

// The private values of each file as pydicom reads them.
const char* const PrintNumericValues = R"PY(
import struct
import sys
import pydicom
for path in sys.argv[1:]:
    ds = pydicom.dcmread(path)
    print(ds.file_meta.TransferSyntaxUID)
    for tag in range(0x00091010, 0x00091019):
        e = ds[tag]
        v = e.value
        if e.VR == "OW":
            # Words, in the byte order of the file they came from.
            v = list(struct.unpack(("<" if ds.is_little_endian else ">") + "H" * (len(v) // 2), v))
        elif isinstance(v, bytes):
            v = v.hex()
        elif not isinstance(v, (list, pydicom.multival.MultiValue)):
            v = [v]
        else:
            v = list(v)
        print("%08x %s %r" % (tag, e.VR, v))
)PY";

} // namespace

TEST(DcmNumericElement, ValuesAgreeWithAnIndependentToolInBothByteOrders)
{
    SKIP_WITHOUT_PYDICOM();
    TempDir dir;
    const std::string big = dir.path("big.dcm");
    const std::string little = dir.path("little.dcm");
    // The script prints nothing when it succeeds, so any text returned makes the test stop here.
    ASSERT_EQ("", runPydicom(dir, MakeNumericFiles, {big, little}));

    struct Written { std::string source; DcmTransferSyntaxId syntax; std::string path; };
    // Two conversions cross the byte order, one each way. The third keeps big endian, where a swap
    // on reading and another on writing have to cancel out.
    const Written outputs[] = {
        {big, TS_LittleEndianExplicit, dir.path("big-to-little.dcm")},
        {little, TS_BigEndianExplicit, dir.path("little-to-big.dcm")},
        {big, TS_BigEndianExplicit, dir.path("big-to-big.dcm")},
    };
    for (const Written& w : outputs) {
        DcmFileFormat file;
        ASSERT_EQ(DC_Normal, loadFile(file, w.source)) << w.source;
        DcmDataset* ds = file.getDataset();
        ASSERT_NE(nullptr, ds);
        Uint16 us = 0;
        Sint16 ss = 0;
        Uint32 ul = 0;
        Sint32 sl = 0;
        Float32 fl = 0;
        Float64 fd = 0;
        DcmTagId at;
        ASSERT_NE(nullptr, findElement(ds, DcmTagId(0x0009, 0x1010)));
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1010))->getUint16(us, 1));
        // The expected numbers need the exact type: 65535 and 4000000000 would turn negative if
        // read as signed, and -2 and -100000 would turn large if read as unsigned.
        EXPECT_EQ(65535, us);
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1011))->getSint16(ss, 0));
        EXPECT_EQ(-2, ss);
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1012))->getUint32(ul, 0));
        EXPECT_EQ(4000000000u, ul);
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1013))->getSint32(sl, 0));
        EXPECT_EQ(-100000, sl);
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1014))->getFloat32(fl, 1));
        EXPECT_EQ(-0.25f, fl);
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1015))->getFloat64(fd, 0));
        EXPECT_EQ(3.141592653589793, fd);
        EXPECT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1016))->getTagId(at, 1));
        EXPECT_EQ(DcmTagId(0x7fe0, 0x0010), at);
        // pydicom stores OW bytes as given, so the words depend on the file's
        // byte order.
        const bool fromBig = (w.source == big);
        Uint16* words = nullptr;
        ASSERT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1017))->getUint16Array(words));
        EXPECT_EQ(fromBig ? 0x0102 : 0x0201, words[0]);
        EXPECT_EQ(fromBig ? 0x0304 : 0x0403, words[1]);
        Uint8* bytes = nullptr;
        ASSERT_EQ(DC_Normal, findElement(ds, DcmTagId(0x0009, 0x1018))->getUint8Array(bytes));
        // A value must have an even length, so the three bytes are followed by one zero, which the
        // comparison includes.
        EXPECT_EQ(0, std::memcmp(bytes, "\x01\x02\x03\x00", 4));

        // Saving comes after the reads, so the writer gets values that are already in memory and
        // have been converted for access.
        ASSERT_EQ(DC_Normal, saveFile(file, w.path, w.syntax)) << w.path;
    }

    // pydicom reads from our files exactly what it reads from its own, in
    // the syntax we wrote.
    auto valuesOf = [&dir](const std::string& path, std::string& syntaxUid) {
        const std::string out = runPydicom(dir, PrintNumericValues, {path});
        const size_t eol = out.find('\n');
        syntaxUid = out.substr(0, eol);
        return eol == std::string::npos ? out : out.substr(eol + 1);
    };
    std::string uid;
    const std::string theirsBig = valuesOf(big, uid);
    EXPECT_EQ("1.2.840.10008.1.2.2", uid);
    EXPECT_NE(std::string::npos, theirsBig.find("00091016 AT [(0010, 0020), (7fe0, 0010)]")) << theirsBig;
    // The bytes 01 02 03 04 read as big endian words are 0x0102 and 0x0304, or 258 and 772. The
    // script unpacks words in the order of the file at hand, so a correct conversion prints the
    // same numbers although the bytes have been swapped.
    EXPECT_NE(std::string::npos, theirsBig.find("00091017 OW [258, 772]")) << theirsBig;
    EXPECT_EQ(theirsBig, valuesOf(outputs[0].path, uid));
    EXPECT_EQ("1.2.840.10008.1.2.1", uid);
    const std::string theirsLittle = valuesOf(little, uid);
    EXPECT_EQ(theirsLittle, valuesOf(outputs[1].path, uid));
    EXPECT_EQ("1.2.840.10008.1.2.2", uid);
    EXPECT_EQ(theirsBig, valuesOf(outputs[2].path, uid));
}

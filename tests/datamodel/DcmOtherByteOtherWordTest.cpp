/*
 * Exercises elements whose value is raw bytes or 16-bit words: putting, viewing, printing, writing
 * and reading them in both byte orders, with padding, deferred loading and export to a raw file.
 * The plain class offers just the view of its tag's VR, while DcmSwitchingOtherByteOtherWord
 * converts between both views and keeps track of the one the memory holds. The helpers turn a
 * value into a vector or trimmed text, so that a test can compare it whole. Transfers follow one
 * order: beginTransfer, read or write, endTransfer. Comparisons of memory images assume a little
 * endian machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"
#include "DcmValueTestSupport.h"

namespace {

DcmTag privateTag(DcmVRCode vr)
{
    return DcmTag(DcmTagId(0x0009, 0x1030), DcmValueRepresentation(vr));
}

DcmTag pixelTag(DcmVRCode vr)
{
    return DcmTag(DCM_PixelData, DcmValueRepresentation(vr));
}

// Takes the value out of a dump line: 18 characters of tag and VR come before it and " #" ends it.
// Blanks that pad the column are dropped, so a value that ends in blanks or contains " #" would
// come back shortened.
std::string valueText(DcmElement& e, bool full = false)
{
    const std::string line = printed(e, full);
    const size_t end = line.find(" #");
    std::string text = line.substr(18, end - 18);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// An error and an absent value both give an empty vector. On a switching element the call also
// turns the stored value into bytes.
std::vector<Uint8> bytesOfElement(DcmElement& e)
{
    Uint8* b = nullptr;
    if (e.getUint8Array(b) != DC_Normal || b == nullptr)
        return {};
    return std::vector<Uint8>(b, b + e.getLength());
}

std::vector<Uint16> wordsOfElement(DcmElement& e)
{
    Uint16* w = nullptr;
    if (e.getUint16Array(w) != DC_Normal || w == nullptr)
        return {};
    // The length counts bytes, so half of it is the number of words.
    return std::vector<Uint16>(w, w + e.getLength() / 2);
}

std::vector<Uint8> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<Uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// header is 12 for OB, OW and UN in explicit VR and 8 in implicit VR; written must be at least
// that long.
std::vector<Uint8> valueBytes(const std::vector<Uint8>& written, size_t header)
{
    return std::vector<Uint8>(written.begin() + static_cast<long>(header), written.end());
}

} // namespace

TEST(DcmOtherByteOtherWord, PutStringAsHexadecimal)
{
    // Backslashes separate hexadecimal numbers, one per byte or per word. An odd number of bytes
    // gets a zero byte added. OB keeps the low 8 bits of 1ff, but OW refuses 10000, which needs
    // more than 16 bits; text that is not hexadecimal and an empty field between two separators
    // are refused too.
    struct Case { DcmVRCode vr; const char* text; DcmCondition result; std::vector<Uint8> bytes; };
    const Case cases[] = {
        {EVR_OB, "1\\ff", DC_Normal, {0x01, 0xFF}},
        {EVR_OB, "1\\2\\3", DC_Normal, {0x01, 0x02, 0x03, 0x00}},
        {EVR_OB, "1ff", DC_Normal, {0xFF, 0x00}}, // the low 8 bits
        {EVR_OW, "1\\ff", DC_Normal, {0x01, 0x00, 0xFF, 0x00}},
        {EVR_OW, "abcd", DC_Normal, {0xCD, 0xAB}},
        {EVR_UN, "7f", DC_Normal, {0x7F, 0x00}},
        {EVR_OB, "zz", DC_CorruptedData, {0xAA, 0xBB}},
        {EVR_OW, "10000", DC_CorruptedData, {0xAA, 0xBB}},
        {EVR_OB, "1\\\\2", DC_CorruptedData, {0xAA, 0xBB}},
    };
    for (const Case& c : cases) {
        DcmOtherByteOtherWord e(privateTag(c.vr), 0);
        // A value is put first so that the refused texts can be shown to leave it as it was.
        const Uint8 old[2] = {0xAA, 0xBB};
        if (c.vr == EVR_OW) {
            Uint16 w;
            std::memcpy(&w, old, 2);
            e.putUint16Array(&w, 1);
        } else {
            e.putUint8Array(old, 2);
        }
        EXPECT_EQ(c.result, e.putString(c.text)) << c.text;
        std::vector<Uint8> stored;
        if (c.vr == EVR_OW) {
            const std::vector<Uint16> w = wordsOfElement(e);
            stored.resize(w.size() * 2);
            // Words are compared through their memory image, so abcd has to show as CD AB, the low
            // byte first.
            std::memcpy(stored.data(), w.data(), stored.size());
        } else {
            stored = bytesOfElement(e);
        }
        EXPECT_EQ(c.bytes, stored) << c.text;
    }
    DcmOtherByteOtherWord e(privateTag(EVR_OB), 0);
    e.putString("1\\2");
    EXPECT_EQ(DC_Normal, e.putString(nullptr));
    EXPECT_EQ(0u, e.getLength());
}

TEST(DcmOtherByteOtherWord, ViewsFollowTheTagsVR)
{
    const Uint8 three[3] = {1, 2, 3};
    DcmOtherByteOtherWord ob(privateTag(EVR_OB), 0);
    EXPECT_EQ(DC_Normal, ob.putUint8Array(three, 3));
    EXPECT_EQ(4u, ob.getLength());
    EXPECT_EQ((std::vector<Uint8>{1, 2, 3, 0}), bytesOfElement(ob));
    // Starts as a non-null value that is not dereferenced, so the check below proves that the
    // refused call cleared the pointer.
    Uint16* words = reinterpret_cast<Uint16*>(1);
    EXPECT_EQ(DC_IllegalCall, ob.getUint16Array(words));
    EXPECT_EQ(nullptr, words);
    const Uint16 w2[2] = {1, 2};
    EXPECT_EQ(DC_CorruptedData, ob.putUint16Array(w2, 2));
    // A null array with a count above zero is refused and the old four bytes stay; with count zero
    // the same call empties the element.
    EXPECT_EQ(DC_CorruptedData, ob.putUint8Array(nullptr, 3));
    EXPECT_EQ(4u, ob.getLength());
    EXPECT_EQ(DC_Normal, ob.putUint8Array(nullptr, 0));
    EXPECT_EQ(0u, ob.getLength());

    DcmOtherByteOtherWord ow(privateTag(EVR_OW), 0);
    EXPECT_EQ(DC_CorruptedData, ow.putUint8Array(three, 3));
    EXPECT_EQ(DC_Normal, ow.putUint16Array(w2, 2));
    EXPECT_EQ((std::vector<Uint16>{1, 2}), wordsOfElement(ow));
    Uint8* bytes = reinterpret_cast<Uint8*>(1);
    EXPECT_EQ(DC_IllegalCall, ow.getUint8Array(bytes));
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(DC_CorruptedData, ow.putUint16Array(nullptr, 1));

    // ident follows the VR code given in the tag, including codes such as EVR_ox that are not
    // written as such, and the multiplicity is 1 even without a value.
    for (DcmVRCode vr : {EVR_OB, EVR_OW, EVR_UN, EVR_ox, EVR_UNKNOWN, EVR_UNKNOWN_2BYTE}) {
        DcmOtherByteOtherWord e(privateTag(vr), 0);
        EXPECT_EQ(vr, e.ident());
        EXPECT_EQ(1u, e.getVM());
    }
    DcmOtherByteOtherWord changed(privateTag(EVR_OB), 0);
    EXPECT_EQ(DC_Normal, changed.setVR(EVR_OW));
    EXPECT_EQ(EVR_OW, changed.ident());
}

TEST(DcmOtherByteOtherWord, ValueFilledInPlaceIsThePutValue)
{
    // Filled in place, a value is written, in every syntax, as the same
    // value put from an array; an odd byte count gets its pad byte.
    const Uint8 bytes[3] = {0x11, 0x22, 0x33};
    const Uint16 words[3] = {0x0102, 0xFFFE, 0x8000};
    for (DcmTransferSyntaxId syntax : {TS_LittleEndianExplicit, TS_BigEndianExplicit, TS_LittleEndianImplicit}) {
        DcmOtherByteOtherWord put(privateTag(EVR_OB), 0);
        DcmOtherByteOtherWord filled(privateTag(EVR_OB), 0);
        ASSERT_EQ(DC_Normal, put.putUint8Array(bytes, 3));
        filled.putUint8Array(bytes, 2); // replaced
        Uint8* b = nullptr;
        // The element's length is 4 whatever the caller copies: 3 bytes are the caller's and one
        // is padding. The pad byte is not the caller's to fill, and the written forms agree only
        // if it has the same value in both elements.
        ASSERT_EQ(DC_Normal, filled.createUint8Array(3, b));
        ASSERT_NE(nullptr, b);
        std::memcpy(b, bytes, 3);
        EXPECT_EQ(4u, filled.getLength());
        EXPECT_EQ(writeObject(put, syntax), writeObject(filled, syntax)) << syntax;

        DcmOtherByteOtherWord putWords(privateTag(EVR_OW), 0);
        DcmOtherByteOtherWord filledWords(privateTag(EVR_OW), 0);
        ASSERT_EQ(DC_Normal, putWords.putUint16Array(words, 3));
        Uint16* w = nullptr;
        ASSERT_EQ(DC_Normal, filledWords.createUint16Array(3, w));
        ASSERT_NE(nullptr, w);
        std::memcpy(w, words, sizeof words);
        EXPECT_EQ(6u, filledWords.getLength());
        EXPECT_EQ(writeObject(putWords, syntax), writeObject(filledWords, syntax)) << syntax;
        EXPECT_EQ((std::vector<Uint16>{0x0102, 0xFFFE, 0x8000}), wordsOfElement(filledWords));
    }

    // The views of the tag's VR only; count 0 leaves no value; a switching
    // element (pixel data read from a file) offers none.
    DcmOtherByteOtherWord ob(privateTag(EVR_OB), 0);
    DcmOtherByteOtherWord ow(privateTag(EVR_OW), 0);
    Uint8* b = reinterpret_cast<Uint8*>(1);
    Uint16* w = reinterpret_cast<Uint16*>(1);
    EXPECT_EQ(DC_CorruptedData, ow.createUint8Array(2, b));
    EXPECT_EQ(nullptr, b);
    EXPECT_EQ(DC_CorruptedData, ob.createUint16Array(2, w));
    EXPECT_EQ(nullptr, w);
    // A word count whose size in bytes comes up against the undefined-length mark is refused.
    EXPECT_EQ(DC_CorruptedData, ow.createUint16Array(DCM_UndefinedLength / 2, w));
    ow.putUint16Array(words, 3);
    // Count 0 succeeds and drops the old three words, so the null pointer here is no sign of
    // failure.
    EXPECT_EQ(DC_Normal, ow.createUint16Array(0, w));
    EXPECT_EQ(nullptr, w);
    EXPECT_EQ(0u, ow.getLength());
    DcmSwitchingOtherByteOtherWord pixels(pixelTag(EVR_OW), 0);
    EXPECT_EQ(DC_IllegalCall, pixels.createUint16Array(2, w));
    EXPECT_EQ(DC_IllegalCall, pixels.createUint8Array(2, b));
    EXPECT_EQ(nullptr, w);
    EXPECT_EQ(nullptr, b);
}

TEST(DcmOtherByteOtherWord, PrintedValues)
{
    std::vector<Uint8> thirty(30);
    for (size_t i = 0; i < thirty.size(); ++i)
        thirty[i] = static_cast<Uint8>(i);
    DcmOtherByteOtherWord ob(privateTag(EVR_OB), 0);
    ob.putUint8Array(thirty.data(), 30);
    std::string shown;
    // The short form stops after 23 bytes: 23 pairs of digits and 22 separators make 68
    // characters, 71 with the dots. In full, 30 bytes take 30 * 3 - 1 = 89.
    for (int i = 0; i < 23; ++i) {
        char b[4];
        std::snprintf(b, sizeof(b), "%02x", i);
        shown += (i ? "\\" : "") + std::string(b);
    }
    EXPECT_EQ(shown + "...", valueText(ob));
    EXPECT_EQ(30 * 3 - 1, static_cast<int>(valueText(ob, true).size()));

    std::vector<Uint16> fifteen(15);
    for (size_t i = 0; i < fifteen.size(); ++i)
        fifteen[i] = static_cast<Uint16>(0x1000 + i);
    DcmOtherByteOtherWord ow(privateTag(EVR_OW), 0);
    ow.putUint16Array(fifteen.data(), 15);
    const std::string text = valueText(ow);
    EXPECT_EQ(0u, text.find("1000\\1001\\"));
    // A word takes five characters with its separator, so 14 words, 1000 to 100d, make 69 and the
    // dots bring it to 72; all 15 take 74.
    EXPECT_EQ("100d...", text.substr(text.size() - 7));
    EXPECT_EQ(15u * 5 - 1, valueText(ow, true).size());

    DcmOtherByteOtherWord small(privateTag(EVR_OW), 0);
    const Uint16 one = 0xA;
    small.putUint16Array(&one, 1);
    EXPECT_EQ("000a", valueText(small));
    DcmOtherByteOtherWord none(privateTag(EVR_OB), 0);
    EXPECT_EQ("(no value available)", valueText(none));
}

TEST(DcmOtherByteOtherWord, NativePixelDataIsNotWrittenEncapsulated)
{
    DcmOtherByteOtherWord pixel(pixelTag(EVR_OB), 0);
    DcmOtherByteOtherWord other(privateTag(EVR_OB), 0);
    // The first argument is the syntax to write in, the second the one the data came in. Native
    // pixel data is barred from encapsulated targets; an encapsulated source is no obstacle, and a
    // private element with the same VR passes.
    EXPECT_FALSE(pixel.canWriteInSyntax(TS_JPEGProcess1, TS_LittleEndianExplicit));
    EXPECT_FALSE(pixel.canWriteInSyntax(TS_RLELossless, TS_LittleEndianExplicit));
    EXPECT_TRUE(pixel.canWriteInSyntax(TS_LittleEndianExplicit, TS_JPEGProcess1));
    EXPECT_TRUE(pixel.canWriteInSyntax(TS_BigEndianExplicit, TS_LittleEndianImplicit));
    EXPECT_TRUE(other.canWriteInSyntax(TS_JPEGProcess1, TS_LittleEndianExplicit));
    EXPECT_FALSE(other.canWriteInSyntax(TS_Unknown, TS_LittleEndianExplicit));
}

TEST(DcmOtherByteOtherWord, OnlyWordsChangeTheirByteOrder)
{
    const Uint16 words[2] = {0x0102, 0x0304};
    DcmOtherByteOtherWord ow(privateTag(EVR_OW), 0);
    ow.putUint16Array(words, 2);
    const Uint8 bytes[4] = {1, 2, 3, 4};
    DcmOtherByteOtherWord ob(privateTag(EVR_OB), 0);
    ob.putUint8Array(bytes, 4);

    // Word 0x0102 goes out as 02 01 in little endian and as 01 02 in big endian, whereas OB bytes
    // keep their order in both.
    struct Case { DcmOtherByteOtherWord* e; DcmTransferSyntaxId syntax; size_t header; std::vector<Uint8> value; };
    const Case cases[] = {
        {&ow, TS_LittleEndianExplicit, 12, {0x02, 0x01, 0x04, 0x03}},
        {&ow, TS_BigEndianExplicit, 12, {0x01, 0x02, 0x03, 0x04}},
        {&ow, TS_LittleEndianImplicit, 8, {0x02, 0x01, 0x04, 0x03}},
        {&ob, TS_BigEndianExplicit, 12, {1, 2, 3, 4}},
        {&ob, TS_LittleEndianExplicit, 12, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const std::vector<Uint8> written = writeObject(*c.e, c.syntax);
        ASSERT_EQ(c.header + 4, written.size());
        EXPECT_EQ(c.value, valueBytes(written, c.header)) << c.e->getVR() << " " << c.syntax;
        // Read back into a new element of the same VR.
        DcmOtherByteOtherWord back(privateTag(c.e->getVR()), 4);
        // back starts with the announced length of 4 and no value; reading under the same syntax
        // must undo the swap of the write.
        ASSERT_EQ(DC_Normal, readValue(back, c.value, c.syntax));
        if (c.e->getVR() == EVR_OW) {
            EXPECT_EQ((std::vector<Uint16>{0x0102, 0x0304}), wordsOfElement(back)) << c.syntax;
        } else {
            EXPECT_EQ((std::vector<Uint8>{1, 2, 3, 4}), bytesOfElement(back)) << c.syntax;
        }
    }
    // Explicit VR headers: VR and the 4-byte length after 2 reserved bytes.
    const std::vector<Uint8> header = writeObject(ow, TS_BigEndianExplicit);
    EXPECT_EQ((std::vector<Uint8>{0x00, 0x09, 0x10, 0x30, 'O', 'W', 0, 0, 0, 0, 0, 4}),
              std::vector<Uint8>(header.begin(), header.begin() + 12));
    DcmOtherByteOtherWord un(privateTag(EVR_UNKNOWN), 0);
    un.putUint8Array(bytes, 4);
    const std::vector<Uint8> unWritten = writeObject(un, TS_LittleEndianExplicit);
    // Bytes 4 and 5 hold the VR. EVR_UNKNOWN becomes UN as long as dcmEnableUNGeneration is on.
    EXPECT_EQ(std::string("UN"), std::string(unWritten.begin() + 4, unWritten.begin() + 6));
}

TEST(DcmOtherByteOtherWord, ShortAndTruncatedValues)
{
    // Odd values read from a stream are even in memory, the header's bytes
    // only taken from the stream.
    DcmOtherByteOtherWord odd(privateTag(EVR_OB), 3);
    ASSERT_EQ(DC_Normal, readValue(odd, {7, 8, 9}, TS_LittleEndianExplicit));
    EXPECT_EQ((std::vector<Uint8>{7, 8, 9, 0}), bytesOfElement(odd));
    EXPECT_EQ(DC_Normal, odd.verify(true));
    // The padded length counts the zero byte; the unpadded one what was read.
    EXPECT_EQ(4u, odd.getLength());
    EXPECT_EQ(3u, odd.getUnpaddedLength());
    DcmOtherByteOtherWord oddWords(privateTag(EVR_OW), 7);
    // Seven bytes hold three and a half words, so the value grows to 8 in memory while the count
    // of bytes read stays 7.
    ASSERT_EQ(DC_Normal, readValue(oddWords, {1, 0, 2, 0, 3, 0, 4}, TS_LittleEndianExplicit));
    EXPECT_EQ(8u, oddWords.getLength());
    EXPECT_EQ(7u, oddWords.getUnpaddedLength());
    const Uint16 put[] = {1, 2};
    // A newly put value replaces the count kept from the reading: two words are 4 bytes with
    // nothing padded.
    oddWords.putUint16Array(put, 2);
    EXPECT_EQ(4u, oddWords.getUnpaddedLength());
    DcmOtherByteOtherWord even(privateTag(EVR_OB), 4);
    ASSERT_EQ(DC_Normal, readValue(even, {1, 2, 3, 4}, TS_LittleEndianExplicit));
    EXPECT_EQ(4u, even.getUnpaddedLength());

    TempDir dir;
    const std::string path = dir.write("ob.bin", std::vector<Uint8>(50, 0x5A));
    // The element announces 100 bytes but the file has 50. Since 100 is below the limit of 4096
    // given to read, the value is read at once and the shortage shows there, leaving the element
    // without a value.
    DcmOtherByteOtherWord cut(privateTag(EVR_OB), 100);
    {
        DcmFileStream in(path.c_str(), DCM_ReadMode, true);
        CerrCapture err;
        cut.beginTransfer();
        EXPECT_EQ(DC_InvalidStream, cut.read(in, TS_LittleEndianExplicit, GL_NoChange, 4096));
    }
    EXPECT_FALSE(cut.hasValue());
    EXPECT_EQ("(no value available)", valueText(cut));
    Uint8* b = reinterpret_cast<Uint8*>(1);
    EXPECT_EQ(DC_IllegalCall, cut.getUint8Array(b));
    EXPECT_EQ(nullptr, b);

    // From a memory stream that runs dry: a condition, never a value.
    DcmOtherByteOtherWord dry(privateTag(EVR_OW), 64);
    EXPECT_EQ(DC_InvalidStream, readValue(dry, std::vector<Uint8>(20, 1), TS_LittleEndianExplicit, 10));
    Uint16* w = nullptr;
    EXPECT_EQ(DC_IllegalCall, dry.getUint16Array(w));
    EXPECT_EQ(nullptr, w);
}

TEST(DcmOtherByteOtherWord, SwitchingViews)
{
    // Bytes put, words taken: on this machine the same memory image.
    DcmSwitchingOtherByteOtherWord e(pixelTag(EVR_ox), 0);
    EXPECT_EQ(EVR_OW, e.getVR());
    EXPECT_EQ(EVR_OW, e.getCurrentVR());
    const Uint8 four[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(DC_Normal, e.putUint8Array(four, 4));
    Uint16* words = nullptr;
    ASSERT_EQ(DC_Normal, e.getUint16Array(words));
    ASSERT_NE(nullptr, words);
    // Built by copying the bytes, so the expected words follow the byte order of the machine.
    Uint16 expected[2];
    std::memcpy(expected, four, 4);
    EXPECT_EQ(expected[0], words[0]);
    EXPECT_EQ(expected[1], words[1]);
    Uint8* bytes = nullptr;
    ASSERT_EQ(DC_Normal, e.getUint8Array(bytes)); // twice in a row
    // Asking again for the view already held must return the same bytes, not swap them once more.
    ASSERT_EQ(DC_Normal, e.getUint8Array(bytes));
    EXPECT_EQ(0, std::memcmp(four, bytes, 4));
    EXPECT_EQ(EVR_OW, e.getVR()); // the tag keeps its VR
    EXPECT_EQ(DC_CorruptedData, e.putUint8Array(nullptr, 2));
    EXPECT_EQ(DC_CorruptedData, e.putUint16Array(nullptr, 2));

    // Bytes put under OW are written as OW: little endian words are the bytes.
    const std::vector<Uint8> le = writeObject(e, TS_LittleEndianExplicit);
    EXPECT_EQ(std::string("OW"), std::string(le.begin() + 4, le.begin() + 6));
    EXPECT_EQ((std::vector<Uint8>{0x11, 0x22, 0x33, 0x44}), valueBytes(le, 12));
    const std::vector<Uint8> be = writeObject(e, TS_BigEndianExplicit);
    // The stored image is that of the words 0x2211 and 0x4433, so big endian output puts the high
    // byte first and swaps each pair.
    EXPECT_EQ((std::vector<Uint8>{0x22, 0x11, 0x44, 0x33}), valueBytes(be, 12));

    // Words put under OB are the byte stream of little endian words.
    DcmSwitchingOtherByteOtherWord ob(privateTag(EVR_OB), 0);
    // The tag says OB, so the words are held as bytes once put, and big endian output leaves 02 01
    // 04 03 alone.
    const Uint16 w2[2] = {0x0102, 0x0304};
    EXPECT_EQ(DC_Normal, ob.putUint16Array(w2, 2));
    EXPECT_EQ(EVR_OB, ob.getCurrentVR());
    const std::vector<Uint8> obWritten = writeObject(ob, TS_BigEndianExplicit);
    EXPECT_EQ((std::vector<Uint8>{0x02, 0x01, 0x04, 0x03}), valueBytes(obWritten, 12));
}

TEST(DcmOtherByteOtherWord, SwitchingKeepsValuesAcrossByteOrders)
{
    // OW words read from big endian, taken as bytes: the little endian byte
    // stream; written back in big endian they are the bytes that came.
    const std::vector<Uint8> bigWords = {0x01, 0x02, 0x03, 0x04};
    DcmSwitchingOtherByteOtherWord ow(pixelTag(EVR_OW), 4);
    ASSERT_EQ(DC_Normal, readValue(ow, bigWords, TS_BigEndianExplicit));
    EXPECT_EQ(EVR_OW, ow.getCurrentVR());
    Uint8* bytes = nullptr;
    ASSERT_EQ(DC_Normal, ow.getUint8Array(bytes));
    EXPECT_EQ((std::vector<Uint8>{0x02, 0x01, 0x04, 0x03}), std::vector<Uint8>(bytes, bytes + 4));
    // Taking the bytes converted the value itself: the memory now holds OB while the tag still
    // says OW. The next write has to allow for that to give 01 02 03 04 again in big endian.
    EXPECT_EQ(EVR_OB, ow.getCurrentVR());
    EXPECT_EQ(bigWords, valueBytes(writeObject(ow, TS_BigEndianExplicit), 12));
    EXPECT_EQ((std::vector<Uint16>{0x0102, 0x0304}), wordsOfElement(ow));

    // OB bytes read from big endian are written unchanged in implicit VR,
    // where the write treats them as words for the time of the write only.
    const std::vector<Uint8> obBytes = {0x0A, 0x0B, 0x0C, 0x0D};
    DcmSwitchingOtherByteOtherWord ob(pixelTag(EVR_OB), 4);
    ASSERT_EQ(DC_Normal, readValue(ob, obBytes, TS_BigEndianExplicit));
    // The byte order recorded from the reading is big endian although single bytes have none. If
    // the implicit write took them for big endian words, 0A 0B would come out as 0B 0A.
    EXPECT_EQ(BO_BigEndian, ob.getByteOrder());
    const std::vector<Uint8> implicit = writeObject(ob, TS_LittleEndianImplicit);
    EXPECT_EQ(obBytes, valueBytes(implicit, 8));
    EXPECT_EQ(EVR_OB, ob.getVR());
    EXPECT_FALSE(ob.isVRSwitchedForWrite());
    EXPECT_EQ(obBytes, valueBytes(writeObject(ob, TS_LittleEndianExplicit), 12));

    // A write that does not finish still gives the VR back at its end.
    DcmSwitchingOtherByteOtherWord big(pixelTag(EVR_OB), 20);
    ASSERT_EQ(DC_Normal, readValue(big, std::vector<Uint8>(20, 3), TS_BigEndianExplicit));
    Uint8 tiny[16];
    // Header and value need 8 + 20 = 28 bytes and the stream has 16, so the write stops partway.
    // The element reads as OW until endTransfer, which therefore must follow an interrupted write
    // as well.
    DcmMemoryStream out(tiny, sizeof(tiny), DCM_WriteMode);
    big.beginTransfer();
    EXPECT_EQ(DC_StreamMustBeProcessedByClient, big.write(out, TS_LittleEndianImplicit, LEN_Explicit));
    EXPECT_TRUE(big.isVRSwitchedForWrite());
    EXPECT_EQ(EVR_OW, big.getVR());
    big.endTransfer();
    EXPECT_EQ(EVR_OB, big.getVR());
    EXPECT_FALSE(big.isVRSwitchedForWrite());
    // After endTransfer a write needs a new beginTransfer.
    EXPECT_EQ(DC_IllegalCall, big.write(out, TS_LittleEndianImplicit, LEN_Explicit));
}

TEST(DcmOtherByteOtherWord, RawPixelFileIsCreatedExclusively)
{
    TempDir dir;
    // The file name is made of the base, the counter and .raw, and each print with a counter moves
    // it up by one. Without a counter its place stays empty, which gives the two dots in
    // pixel..raw.
    const std::string base = dir.path("pixel");
    const std::string first = dir.path("pixel.0.raw");
    const std::string second = dir.path("pixel.1.raw");
    const std::string noCounter = dir.path("pixel..raw");

    DcmOtherByteOtherWord ow(pixelTag(EVR_OW), 0);
    const Uint16 words[2] = {0x0102, 0x0304};
    ow.putUint16Array(words, 2);
    Uint32 counter = 0;
    std::ostringstream line;
    {
        CerrCapture err;
        ow.print(line, false, 0, base.c_str(), &counter);
        EXPECT_EQ("", err.text());
    }
    EXPECT_EQ(1u, counter);
    EXPECT_NE(std::string::npos, line.str().find(" =" + first + " "));
    EXPECT_EQ((std::vector<Uint8>{0x02, 0x01, 0x04, 0x03}), fileBytes(first)); // little endian words
    // Exporting leaves the words in memory as they were, although the file gets them in little
    // endian.
    EXPECT_EQ((std::vector<Uint16>{0x0102, 0x0304}), wordsOfElement(ow));

    // The same name again: a warning, the file left as it was.
    counter = 0;
    DcmOtherByteOtherWord other(pixelTag(EVR_OB), 0);
    const Uint8 bytes[2] = {9, 9};
    other.putUint8Array(bytes, 2);
    {
        CerrCapture err;
        std::ostringstream again;
        other.print(again, false, 0, base.c_str(), &counter);
        EXPECT_EQ("Warning: output file for pixel data already exists: " + first + "\n", err.text());
        EXPECT_NE(std::string::npos, again.str().find("=" + first));
    }
    EXPECT_EQ(1u, counter);
    EXPECT_EQ((std::vector<Uint8>{0x02, 0x01, 0x04, 0x03}), fileBytes(first));

    // A link planted under the next name is not followed.
    const std::string target = dir.path("target");
    { std::ofstream t(target); t << "keep"; }
    // An exclusive create fails on an existing link whatever it points to, so target must keep its
    // text.
    ASSERT_EQ(0, symlink(target.c_str(), second.c_str()));
    {
        CerrCapture err;
        std::ostringstream again;
        other.print(again, false, 0, base.c_str(), &counter);
        EXPECT_EQ("Warning: output file for pixel data already exists: " + second + "\n", err.text());
    }
    EXPECT_EQ((std::vector<Uint8>{'k', 'e', 'e', 'p'}), fileBytes(target));

    // Without a counter; and in a directory that does not exist.
    {
        CerrCapture err;
        std::ostringstream noCount;
        other.print(noCount, false, 0, base.c_str(), nullptr);
        EXPECT_EQ("", err.text());
        EXPECT_EQ((std::vector<Uint8>{9, 9}), fileBytes(noCounter));
    }
    {
        CerrCapture err;
        std::ostringstream missing;
        const std::string nowhere = base + "-missing/dir/p";
        other.print(missing, false, 0, nowhere.c_str(), nullptr);
        EXPECT_EQ("Warning: can't open output file for pixel data: " + nowhere + "..raw\n", err.text());
    }
}

TEST(DcmOtherByteOtherWord, CopiesAndOverlayData)
{
    DcmOverlayData overlay(DcmTag(DCM_OverlayData), 0);
    EXPECT_EQ(EVR_OverlayData, overlay.ident());
    EXPECT_EQ(EVR_OW, overlay.getVR());
    const Uint8 bits[4] = {0xF0, 0x0F, 0xAA, 0x55};
    overlay.putUint8Array(bits, 4);
    DcmOverlayData copy(overlay);
    EXPECT_EQ(EVR_OverlayData, copy.ident());
    EXPECT_EQ(overlay.getCurrentVR(), copy.getCurrentVR());
    Uint8* b = nullptr;
    copy.getUint8Array(b);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0, std::memcmp(bits, b, 4));
    // The copy has a value of its own: clearing its first byte leaves F0 in the source.
    b[0] = 0;
    overlay.getUint8Array(b);
    EXPECT_EQ(0xF0, b[0]);

    CerrCapture err;
    DcmOtherByteOtherWord fromOverlay(overlay);
    EXPECT_EQ("", err.text());
    DcmLongString lo(DcmTag(DCM_InstitutionName), 0);
    lo.putString("XY");
    // The cast picks the constructor that takes a general element. Given a text element it warns
    // and sets DC_IllegalCall, yet the length of 2 is taken over.
    DcmOtherByteOtherWord wrong(static_cast<const DcmElement&>(lo));
    EXPECT_EQ("Warning: DcmOtherByteOtherWord: wrong use of Copy-Constructor\n", err.text());
    EXPECT_EQ(DC_IllegalCall, wrong.getCondition());
    EXPECT_EQ(2u, wrong.getLength());
}

TEST(DcmOtherByteOtherWord, DeferredValueIsNotLoadedByPrint)
{
    TempDir dir;
    const std::string path = dir.write("big.bin", std::vector<Uint8>(5000, 0x42));
    // 5000 is above the limit of 4096 given to read, so the value stays in the file and is fetched
    // on first use. That use comes after the stream has gone out of scope, so the element must get
    // at the file without it.
    DcmOtherByteOtherWord e(privateTag(EVR_OB), 5000);
    {
        DcmFileStream in(path.c_str(), DCM_ReadMode, true);
        e.beginTransfer();
        ASSERT_EQ(DC_Normal, e.read(in, TS_LittleEndianExplicit, GL_NoChange, 4096));
    }
    EXPECT_EQ("(not loaded)", valueText(e));
    EXPECT_TRUE(e.valueInFile());
    std::vector<Uint8> all = bytesOfElement(e);
    EXPECT_EQ(std::vector<Uint8>(5000, 0x42), all);

    // Removed before first use: the pixel-file print writes no file.
    DcmOtherByteOtherWord gone(privateTag(EVR_OB), 5000);
    {
        DcmFileStream in(path.c_str(), DCM_ReadMode, true);
        gone.beginTransfer();
        ASSERT_EQ(DC_Normal, gone.read(in, TS_LittleEndianExplicit, GL_NoChange, 4096));
    }
    // From here on the value cannot be fetched; print still returns, and the dump says so in place
    // of the value.
    std::remove(path.c_str());
    const std::string base = dir.path("gone");
    dir.path("gone..raw");
    std::ostringstream line;
    gone.print(line, false, 0, base.c_str(), nullptr);
    EXPECT_NE(std::string::npos, line.str().find("(not loaded)"));
    struct stat st;
    // stat fails when nothing exists under the name.
    EXPECT_NE(0, stat((base + "..raw").c_str(), &st));
}

/*
 * Checks how an element of pixel data holds its value in two forms, native bytes and encapsulated
 * representations bound to a transfer syntax, and how it reads, writes, copies, prints and
 * converts them. Byte builders at the top make encapsulated streams, and most tests read those in,
 * then compare fragments, condition codes and rewritten bytes with literal expectations.
 * Conversions need a codec, so a copying codec is put into the global registry for the lifetime of
 * a guard object; outside that lifetime the tests count on an empty registry. The last test
 * exchanges files with pydicom, so that a mistake made alike in reading and writing would still
 * show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmPixelCodec.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmPixelSequence.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmTestSupport.h"
#include "DcmValueTestSupport.h"

namespace {

// Group comes before element and each is swapped on its own, so (FFFE,E000) becomes FE FF 00 E0
// rather than one reversed 32-bit number.
void appendTagLE(std::vector<Uint8>& out, Uint16 group, Uint16 element)
{
    appendLE16(out, group);
    appendLE16(out, element);
}

// Writes the 8-byte item header, a tag and a 32-bit length without a VR, and then the data. The
// length is the plain size and nothing is padded, so callers pass data of even length.
void appendItem(std::vector<Uint8>& out, const std::vector<Uint8>& data)
{
    appendTagLE(out, 0xFFFE, 0xE000);
    appendLE32(out, static_cast<Uint32>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// The delimiter has the same tag-and-length layout as an item, with a length of zero and no data
// after it.
void appendSequenceDelimiter(std::vector<Uint8>& out)
{
    appendTagLE(out, 0xFFFE, 0xE0DD);
    appendLE32(out, 0);
}

// The value of encapsulated pixel data: an empty offset table and two
// fragments, closed by the delimiter.
std::vector<Uint8> encapsulatedValue()
{
    // The parts take 8 + 12 + 14 + 8 = 42 bytes. The last 8 are the delimiter, which the length
    // checks further down subtract.
    std::vector<Uint8> v;
    appendItem(v, {});
    appendItem(v, {0xFF, 0xD8, 0xFF, 0xE0});
    appendItem(v, {1, 2, 3, 4, 5, 6});
    appendSequenceDelimiter(v);
    return v;
}

// The header of (7fe0,0010) OB with undefined length, explicit VR LE.
std::vector<Uint8> encapsulatedHeader()
{
    // OB uses the long explicit header: two zero bytes after the VR and then a 32-bit length, 12
    // bytes in all. An undefined length is written as all ones.
    return {0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
}

// Builds an element with undefined length, which makes the reader expect a sequence of fragments
// instead of a plain value. A failed read is only recorded as a test failure; the element is still
// returned, so a caller that goes on to use the representation may need its own null check.
std::unique_ptr<DcmPixelData> readEncapsulated(DcmTransferSyntaxId syntax = TS_JPEGProcess1, size_t piece = 0)
{
    std::unique_ptr<DcmPixelData> pixel(new DcmPixelData(DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OB)),
                                                         DCM_UndefinedLength));
    EXPECT_EQ(DC_Normal, readValue(*pixel, encapsulatedValue(), syntax, piece));
    return pixel;
}

// Copies the bytes of each item, including the offset table at index 0. A null sequence gives an
// empty list, while an item without a value gives an empty entry, so the positions still match the
// item indexes.
std::vector<std::vector<Uint8>> fragmentsOf(DcmPixelSequence* sequence)
{
    std::vector<std::vector<Uint8>> out;
    for (Uint32 i = 0; sequence != nullptr && i < sequence->getItemCount(); ++i) {
        DcmPixelItem* item = nullptr;
        sequence->getItem(item, i);
        Uint8* b = nullptr;
        item->getUint8Array(b);
        out.push_back(b == nullptr ? std::vector<Uint8>() : std::vector<Uint8>(b, b + item->getLength()));
    }
    return out;
}

// The unencapsulated syntaxes. A native value is expected to be writable in each of them, and an
// encapsulated one without a codec in none.
const DcmTransferSyntaxId NativeSyntaxes[] = {TS_LittleEndianImplicit, TS_LittleEndianExplicit,
                                              TS_BigEndianExplicit};

// A codec for the tests: it "encodes" by copying the native bytes into one
// fragment and "decodes" by joining the fragments.
class CopyParameter : public DcmCodecParameter
{
public:
    // The number has no effect on the copied bytes. It only makes two parameters distinguishable,
    // so that tests can see which one was used.
    explicit CopyParameter(int q) : quality(q) {}
    // Returns a new object on each call, which the caller has to delete.
    DcmCodecParameter* clone() const override { return new CopyParameter(quality); }
    // Compares by value, not by address, so a clone equals its source. The cast yields null for a
    // null pointer or another parameter type, and both then count as unequal.
    bool equals(const DcmCodecParameter* other) const override
    {
        const CopyParameter* p = dynamic_cast<const CopyParameter*>(other);
        return p != nullptr && p->quality == quality;
    }
    int quality;
};

class CopyCodec : public DcmPixelCodec
{
public:
    // Joins the items in order and hands the bytes out as words in an array allocated here and not
    // freed here. The offset table is joined in as well, which does no harm as long as it is
    // empty. The fragments of 4 and 6 bytes from encapsulatedValue() give 10 bytes, so wordCount
    // is 5.
    DcmCondition decode(const DcmCodecParameter*, DcmPixelSequence* from, Uint16*& data, Uint32& wordCount,
                        void*, DcmObjectStack&) override
    {
        ++decodes;
        std::vector<Uint8> all;
        for (const std::vector<Uint8>& f : fragmentsOf(from))
            all.insert(all.end(), f.begin(), f.end());
        // Words need an even number of bytes. Without the extra zero the division below would drop
        // the last byte while the copy still wrote it past the array.
        if (all.size() % 2 != 0)
            all.push_back(0);
        wordCount = static_cast<Uint32>(all.size() / 2);
        // At least one word is allocated, so an empty sequence still yields a real array together
        // with a count of 0.
        data = new Uint16[wordCount == 0 ? 1 : wordCount];
        std::memcpy(data, all.data(), all.size());
        return DC_Normal;
    }
    // Refuses every direct conversion between encapsulated syntaxes, which leaves the way through
    // the native form as the only one that can succeed with this codec.
    DcmCondition recode(DcmTransferSyntaxId, const DcmCodecParameter*, DcmPixelSequence*, const DcmCodecParameter*,
                        DcmPixelSequence*&, void*, DcmObjectStack&) override
    {
        ++recodes;
        return DC_CannotChangeRepresentation;
    }
    // Builds a two-item sequence: an empty offset table and one fragment with all the bytes. The
    // length is in bytes although the data pointer is to words. The new sequence is handed out
    // through the reference parameter.
    DcmCondition encode(const Uint16* data, Uint32 byteLength, const DcmCodecParameter* param,
                        DcmPixelSequence*& to, void*, DcmObjectStack&) override
    {
        ++encodes;
        // Keeps the address only, so the pointer is valid no longer than the caller's parameter.
        // It becomes null when the parameter is null or of another type.
        lastParameter = dynamic_cast<const CopyParameter*>(param);
        to = new DcmPixelSequence(DcmTag(DCM_PixelData), DCM_UndefinedLength);
        to->insert(new DcmPixelItem(DcmTag(DCM_Item), 0), 0);
        DcmPixelItem* fragment = new DcmPixelItem(DcmTag(DCM_Item), 0);
        fragment->putUint8Array(reinterpret_cast<const Uint8*>(data), byteLength);
        // insert() places an item after the given index and appends when the index is past the
        // end. With one item present, index 1 therefore puts the fragment behind the offset table.
        to->insert(fragment, 1);
        return DC_Normal;
    }
    // Accepts a pair unless both sides are encapsulated. Lossless JPEG to RLE is refused, while
    // native to RLE and RLE to native are accepted.
    bool canChangeCoding(DcmTransferSyntaxId from, DcmTransferSyntaxId to) override
    {
        return !DcmTransferSyntax(from).isEncapsulated() || !DcmTransferSyntax(to).isEncapsulated();
    }
    // The counters let a test tell a conversion that really ran from a representation that was
    // found ready made.
    int decodes = 0;
    int recodes = 0;
    int encodes = 0;
    const CopyParameter* lastParameter = nullptr;
};

// Registers the copy codec for JPEG lossless and RLE while it lives.
class CodecRegistryGuard
{
public:
    // Both registrations point at the same codec and default parameter, so the counters add up
    // over the two syntaxes. The registry stores addresses of members, so a guard must stay where
    // it was constructed and must not be copied.
    CodecRegistryGuard()
        : lossless{TS_JPEGProcess14, &codec, &defaults, nullptr}, rle{TS_RLELossless, &codec, &defaults, nullptr}
    {
        registry.push_back(&lossless);
        registry.push_back(&rle);
        dcmCodecRegistryHead = &registry;
    }
    // Sets the head to null instead of restoring an earlier value, so guards cannot be nested.
    // Tests that expect a conversion to fail for want of a codec depend on this reset.
    ~CodecRegistryGuard() { dcmCodecRegistryHead = nullptr; }

    // The codec and the defaults are declared before the registrations that take their addresses,
    // and members are constructed in the order of declaration.
    CopyCodec codec;
    CopyParameter defaults{75};
    DcmCodecRegistration lossless;
    DcmCodecRegistration rle;
    DcmCodecRegistry registry;
};

} // namespace

// Follows a plain OW value of 8 bytes through the queries, a change of syntax, writing and
// printing. No codec is registered, so the native syntaxes are the only ones that can be reached.
TEST(DcmPixelData, NativeDataFromExplicitLittleEndian)
{
    DcmPixelData pixel(DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OW)), 8);
    const std::vector<Uint8> value = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ASSERT_EQ(DC_Normal, readValue(pixel, value, TS_LittleEndianExplicit));
    EXPECT_EQ(EVR_PixelData, pixel.ident());
    EXPECT_TRUE(pixel.hasUnencapsulated());
    EXPECT_EQ(nullptr, pixel.getCurrentRepresentation());
    for (DcmTransferSyntaxId s : NativeSyntaxes)
        EXPECT_TRUE(pixel.canWriteInSyntax(s, TS_LittleEndianExplicit)) << s;
    // Walks the enumerators from the first JPEG process to RLE by number, so a syntax added
    // between them is tested too and has to refuse native data.
    for (int s = TS_JPEGProcess1; s <= TS_RLELossless; ++s)
        EXPECT_FALSE(pixel.canWriteInSyntax(static_cast<DcmTransferSyntaxId>(s), TS_LittleEndianExplicit)) << s;
    EXPECT_FALSE(pixel.canWriteInSyntax(TS_Unknown, TS_LittleEndianExplicit));

    DcmObjectStack stack;
    // A refused selection must leave no half-made representation behind, which the count of 0
    // confirms. Changing between native syntaxes needs no codec, as byte order is dealt with on
    // writing.
    EXPECT_EQ(DC_CannotChangeRepresentation, pixel.selectRepresentation(TS_JPEGProcess1, nullptr, stack));
    EXPECT_EQ(0u, pixel.getRepresentationCount());
    EXPECT_EQ(DC_Normal, pixel.selectRepresentation(TS_LittleEndianExplicit, nullptr, stack));
    EXPECT_EQ(DC_Normal, pixel.selectRepresentation(TS_BigEndianExplicit, nullptr, stack));

    // Written in big endian: words swapped; lengths match what is written.
    DcmCondition result;
    const std::vector<Uint8> big = writeObject(pixel, TS_BigEndianExplicit, &result);
    EXPECT_EQ(DC_Normal, result);
    // The explicit header takes 12 bytes and the value 8, so 20 bytes are expected. The implicit
    // form below has an 8-byte header and comes to 16.
    EXPECT_EQ((std::vector<Uint8>{0x7F, 0xE0, 0x00, 0x10, 'O', 'W', 0, 0, 0, 0, 0, 8,
                                  0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07}), big);
    EXPECT_EQ(big.size(), pixel.getEncodedLength(TS_BigEndianExplicit, LEN_Explicit));
    EXPECT_EQ(8u, pixel.getLength(TS_LittleEndianImplicit, LEN_Explicit));
    EXPECT_EQ(16u, pixel.getEncodedLength(TS_LittleEndianImplicit, LEN_Explicit));
    // A length of 0 alone could also mean an empty value. The call leaves its error in the
    // element's condition, so getCondition() has to be asked before another call replaces it.
    EXPECT_EQ(0u, pixel.getLength(TS_JPEGProcess1, LEN_Explicit));
    EXPECT_EQ(DC_RepresentationNotFound, pixel.getCondition());
    // OW prints as 16-bit words in hex, so the bytes 01 02, read as little endian, show up as
    // 0201.
    EXPECT_NE(std::string::npos, printed(pixel).find(" 0201\\0403\\0605\\0807 "));

    Uint8 buffer[64];
    DcmMemoryStream out(buffer, sizeof(buffer), DCM_WriteMode);
    // This write is driven by hand, so the transfer state has to be set up here before write() is
    // called. The error must come from write() itself and not just from the length query above.
    pixel.beginTransfer();
    EXPECT_EQ(DC_RepresentationNotFound, pixel.write(out, TS_JPEGProcess1, LEN_Explicit));
}

// Reads the two-fragment value and checks the representation it creates, then that without a codec
// this form can be rewritten in its own syntax and nowhere else.
TEST(DcmPixelData, EncapsulatedDataFromJpegBaseline)
{
    // The outcome must not depend on the piece argument: the representation, its syntax and the
    // fragments are the same for each value.
    for (size_t piece : {0, 2, 6, 10}) {
        std::unique_ptr<DcmPixelData> pixel = readEncapsulated(TS_JPEGProcess1, piece);
        EXPECT_EQ(1u, pixel->getRepresentationCount()) << piece;
        DcmPixelRepresentation* rep = pixel->getCurrentRepresentation();
        ASSERT_NE(nullptr, rep);
        EXPECT_EQ(TS_JPEGProcess1, rep->repType);
        EXPECT_EQ(nullptr, rep->repParam);
        EXPECT_EQ(EVR_OB, pixel->getVR());
        EXPECT_FALSE(pixel->hasUnencapsulated());
        EXPECT_EQ(TS_JPEGProcess1, rep->pixSeq->getEncodingSyntax());
        EXPECT_EQ((std::vector<std::vector<Uint8>>{{}, {0xFF, 0xD8, 0xFF, 0xE0}, {1, 2, 3, 4, 5, 6}}),
                  fragmentsOf(rep->pixSeq))
            << piece;
    }

    std::unique_ptr<DcmPixelData> pixel = readEncapsulated();
    // Written in the same syntax: the same items, undefined length, also
    // when an explicit length is asked for.
    std::vector<Uint8> expected = encapsulatedHeader();
    const std::vector<Uint8> value = encapsulatedValue();
    expected.insert(expected.end(), value.begin(), value.end());
    for (DcmLengthEncoding encoding : {LEN_Explicit, LEN_Undefined}) {
        DcmCondition result;
        EXPECT_EQ(expected, writeObject(*pixel, TS_JPEGProcess1, &result, 16, encoding));
        EXPECT_EQ(DC_Normal, result);
        EXPECT_EQ(expected.size(), pixel->getEncodedLength(TS_JPEGProcess1, encoding));
    }
    // The value length leaves out the closing delimiter, 42 - 8 = 34, while the encoded length
    // above counts everything written, 12 + 42 = 54.
    EXPECT_EQ(value.size() - 8, pixel->getLength(TS_JPEGProcess1, LEN_Explicit));
    EXPECT_TRUE(pixel->canWriteInSyntax(TS_JPEGProcess1, TS_JPEGProcess1));
    // Being encapsulated is not enough. The fragments belong to the one syntax they were read in,
    // so even another JPEG process is refused.
    EXPECT_FALSE(pixel->canWriteInSyntax(TS_JPEGProcess2_4, TS_JPEGProcess1));
    for (DcmTransferSyntaxId s : NativeSyntaxes) {
        EXPECT_FALSE(pixel->canWriteInSyntax(s, TS_JPEGProcess1));
        DcmCondition result;
        // A refused write must leave the output empty, without even a header, and the encoded
        // length has to agree with that by being 0.
        EXPECT_TRUE(writeObject(*pixel, s, &result).empty());
        EXPECT_EQ(DC_RepresentationNotFound, result);
        EXPECT_EQ(0u, pixel->getEncodedLength(s, LEN_Explicit));
    }

    DcmObjectStack stack;
    EXPECT_EQ(DC_CannotChangeRepresentation, pixel->selectRepresentation(TS_LittleEndianExplicit, nullptr, stack));
    EXPECT_EQ(DC_CannotChangeRepresentation, pixel->selectRepresentation(TS_RLELossless, nullptr, stack));
    EXPECT_EQ(DC_Normal, pixel->selectRepresentation(TS_JPEGProcess1, nullptr, stack));
    // The representation that was read in has a null parameter. Asking with null finds it, but
    // asking for a particular parameter does not match, and there is no codec to make one that
    // would.
    CopyParameter param(1);
    EXPECT_EQ(DC_CannotChangeRepresentation, pixel->selectRepresentation(TS_JPEGProcess1, &param, stack));
    EXPECT_EQ(1u, pixel->getRepresentationCount());
    // The native views hold nothing.
    Uint8* bytes = reinterpret_cast<Uint8*>(1);
    pixel->getUint8Array(bytes);
    EXPECT_EQ(nullptr, bytes);
}

// Putting a native value makes the encapsulated fragments out of date, so they have to go. If they
// stayed, the element could write the old image in JPEG and the new one natively.
TEST(DcmPixelData, NewNativeValueReplacesTheRepresentations)
{
    std::unique_ptr<DcmPixelData> pixel = readEncapsulated();
    // A failed put changes nothing.
    EXPECT_EQ(DC_CorruptedData, pixel->putUint16Array(nullptr, 4));
    EXPECT_EQ(1u, pixel->getRepresentationCount());
    EXPECT_EQ(EVR_OB, pixel->getVR());

    const Uint16 words[2] = {0x1234, 0x5678};
    EXPECT_EQ(DC_Normal, pixel->putUint16Array(words, 2));
    EXPECT_EQ(0u, pixel->getRepresentationCount());
    EXPECT_EQ(nullptr, pixel->getCurrentRepresentation());
    EXPECT_TRUE(pixel->hasUnencapsulated());
    EXPECT_EQ(EVR_OB, pixel->getVR()); // the VR the value came in with
    EXPECT_FALSE(pixel->canWriteInSyntax(TS_JPEGProcess1, TS_JPEGProcess1));
    for (DcmTransferSyntaxId s : NativeSyntaxes)
        EXPECT_TRUE(pixel->canWriteInSyntax(s, TS_JPEGProcess1));
    const std::vector<Uint8> le = writeObject(*pixel, TS_LittleEndianExplicit);
    // Skips the 12-byte OB header. The word 0x1234 is written low byte first, as 34 12.
    EXPECT_EQ((std::vector<Uint8>{0x34, 0x12, 0x78, 0x56}), std::vector<Uint8>(le.begin() + 12, le.end()));

    // Bytes put on a fresh element.
    DcmPixelData fresh(DcmTag(DCM_PixelData), 0);
    EXPECT_EQ(EVR_OW, fresh.getVR()); // "ox" in the dictionary
    // An odd number of bytes is filled up with a zero, so 3 bytes become a value of 4. The
    // comparison below starts at 8 because the implicit header has no VR.
    const Uint8 three[3] = {9, 8, 7};
    EXPECT_EQ(DC_Normal, fresh.putUint8Array(three, 3));
    EXPECT_EQ(4u, fresh.getLength(TS_LittleEndianExplicit, LEN_Explicit));
    const std::vector<Uint8> implicit = writeObject(fresh, TS_LittleEndianImplicit);
    EXPECT_EQ((std::vector<Uint8>{9, 8, 7, 0}), std::vector<Uint8>(implicit.begin() + 8, implicit.end()));
}

// An element without a value does not count as having native data, yet it can be written natively
// as a bare 12-byte header with length 0. An encapsulated syntax still refuses it.
TEST(DcmPixelData, EmptyElementIsWrittenEmpty)
{
    DcmPixelData pixel(DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OW)), 0);
    EXPECT_FALSE(pixel.hasUnencapsulated());
    EXPECT_TRUE(pixel.canWriteInSyntax(TS_LittleEndianExplicit, TS_LittleEndianExplicit));
    DcmCondition result;
    const std::vector<Uint8> written = writeObject(pixel, TS_LittleEndianExplicit, &result);
    EXPECT_EQ(DC_Normal, result);
    EXPECT_EQ((std::vector<Uint8>{0xE0, 0x7F, 0x10, 0x00, 'O', 'W', 0, 0, 0, 0, 0, 0}), written);
    EXPECT_EQ(written.size(), pixel.getEncodedLength(TS_LittleEndianExplicit, LEN_Explicit));
    EXPECT_FALSE(pixel.canWriteInSyntax(TS_JPEGProcess1, TS_LittleEndianExplicit));
}

// The length decides the form, not the transfer syntax. The four bytes look like an item tag, but
// because the length is 4 and not undefined they are kept as a plain value.
TEST(DcmPixelData, ExplicitLengthInAnEncapsulatedSyntaxIsNativeData)
{
    DcmPixelData pixel(DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OB)), 4);
    ASSERT_EQ(DC_Normal, readValue(pixel, {0xFE, 0xFF, 0x00, 0xE0}, TS_JPEGProcess1));
    EXPECT_EQ(0u, pixel.getRepresentationCount());
    EXPECT_TRUE(pixel.hasUnencapsulated());
    Uint8* bytes = nullptr;
    ASSERT_EQ(DC_Normal, pixel.getUint8Array(bytes));
    EXPECT_EQ(0xFE, bytes[0]);
}

// Each broken value has to end in its own condition. Data that stops too early gives
// DC_InvalidStream, while complete but impossible data gives DC_CorruptedData.
TEST(DcmPixelData, MalformedPixelSequences)
{
    struct Case { const char* name; std::vector<Uint8> value; DcmCondition result; const char* message; };
    // One good item is followed by (0008,0016) where only another item or the delimiter may stand.
    std::vector<Uint8> nonItem;
    appendItem(nonItem, {1, 2});
    appendTagLE(nonItem, 0x0008, 0x0016);
    appendLE32(nonItem, 2);
    nonItem.push_back(0);
    nonItem.push_back(0);
    std::vector<Uint8> noDelimiter;
    appendItem(noDelimiter, {1, 2});
    // The header promises 100 bytes and only 10 follow, so the stream ends inside the item's
    // value.
    std::vector<Uint8> itemTooLong;
    appendTagLE(itemTooLong, 0xFFFE, 0xE000);
    appendLE32(itemTooLong, 100);
    itemTooLong.insert(itemTooLong.end(), 10, 0x33);
    // A fragment must state its length. The delimiter after it is well formed, so the undefined
    // length is the one thing wrong here.
    std::vector<Uint8> undefinedItem;
    appendTagLE(undefinedItem, 0xFFFE, 0xE000);
    appendLE32(undefinedItem, 0xFFFFFFFF);
    appendSequenceDelimiter(undefinedItem);
    // Holds 6 of the 8 header bytes: the tag is complete and the length is cut in half.
    std::vector<Uint8> halfHeader = {0xFE, 0xFF, 0x00, 0xE0, 0x02, 0x00};
    const Case cases[] = {
        {"non-item", nonItem, DC_CorruptedData, "Error: DcmSequenceOfItems::readSubItem(): cannot create SubItem (0008,0016)"},
        {"no delimiter", noDelimiter, DC_InvalidStream, nullptr},
        {"item too long", itemTooLong, DC_InvalidStream, nullptr},
        {"undefined item", undefinedItem, DC_CorruptedData, nullptr},
        {"half header", halfHeader, DC_InvalidStream, nullptr},
    };
    for (const Case& c : cases) {
        for (size_t piece : {0, 4}) {
            // A new element for each pass, since a failed read leaves its state behind. The
            // capture is set up before the read so that it catches the message.
            DcmPixelData pixel(DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OB)), DCM_UndefinedLength);
            CerrCapture err;
            const DcmCondition result = readValue(pixel, c.value, TS_JPEGProcess1, piece);
            EXPECT_EQ(c.result, result) << c.name << " " << piece;
            if (c.message != nullptr) {
                EXPECT_NE(std::string::npos, err.text().find(c.message)) << err.text();
            }
            EXPECT_FALSE(pixel.canWriteInSyntax(TS_LittleEndianExplicit, TS_JPEGProcess1)) << c.name;
        }
    }
}

// Checks the printed layout, the dump of fragments into files, and the editing of a pixel sequence
// together with who owns an item after each step.
TEST(DcmPixelData, PixelSequencePrintAndItems)
{
    std::unique_ptr<DcmPixelData> pixel = readEncapsulated();
    const std::string text = printed(*pixel, false, 1);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One line for the element, three for the items and one for the delimiter. The empty offset
    // table gets a line of its own as well.
    ASSERT_EQ(5u, lines.size()) << text;
    EXPECT_EQ(0u, lines[0].find("(7fe0,0010) OB    (PixelSequence #=3)"));
    EXPECT_EQ(0u, lines[1].find("    (fffe,e000) pi    (no value available)"));
    EXPECT_EQ(0u, lines[2].find("    (fffe,e000) pi    ff\\d8\\ff\\e0"));
    EXPECT_NE(std::string::npos, lines[2].find("#     4,  1"));
    EXPECT_EQ(0u, lines[3].find("    (fffe,e000) pi    01\\02\\03\\04\\05\\06"));
    EXPECT_EQ(0u, lines[4].find("(fffe,e0dd) na    (SequenceDelimitationItem)"));

    // With a pixel file name each fragment goes into its own file.
    TempDir dir;
    const std::string base = dir.path("frag");
    dir.path("frag.0.raw");
    dir.path("frag.1.raw");
    dir.path("frag.2.raw");
    // The counter goes up for each item and supplies the number in the file name. The offset table
    // uses number 0, so frag.1.raw holds the first real fragment, and the counter ends at 3.
    Uint32 counter = 0;
    std::ostringstream out;
    pixel->print(out, false, 0, base.c_str(), &counter);
    EXPECT_EQ(3u, counter);
    std::ifstream second(base + ".1.raw", std::ios::binary);
    const std::string secondBytes((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string("\xFF\xD8\xFF\xE0", 4), secondBytes);

    // Item operations of the pixel sequence.
    DcmPixelSequence* sequence = pixel->getCurrentRepresentation()->pixSeq;
    // The sequence owns an inserted item, and remove() gives it back without deleting it. That is
    // why the same object can be inserted a second time below and is deleted by hand at the end.
    DcmPixelItem* extra = new DcmPixelItem(DcmTag(DCM_Item), 0);
    const Uint8 two[2] = {0xAB, 0xCD};
    extra->putUint8Array(two, 2);
    EXPECT_EQ(DC_Normal, sequence->insert(extra, 0)); // after the first
    DcmPixelItem* item = nullptr;
    EXPECT_EQ(DC_Normal, sequence->getItem(item, 1));
    EXPECT_EQ(extra, item);
    // There are four items now, so 3 is the last valid index. On failure the output pointer is set
    // to null instead of keeping the item found before.
    EXPECT_EQ(DC_IllegalCall, sequence->getItem(item, 4));
    EXPECT_EQ(nullptr, item);
    // The cast picks the overload for pixel items, since a bare null pointer would not say which
    // kind of item is meant.
    EXPECT_EQ(DC_IllegalCall, sequence->insert(static_cast<DcmPixelItem*>(nullptr), 0));
    EXPECT_EQ(DC_Normal, sequence->remove(extra));
    // The item has already left the sequence, so a second removal is refused and does not touch
    // it. The object is still alive and goes back in on the next line.
    EXPECT_EQ(DC_IllegalCall, sequence->remove(extra));
    EXPECT_EQ(DC_Normal, sequence->insert(extra, 99)); // appends
    EXPECT_EQ(DC_Normal, sequence->remove(item, 3));
    EXPECT_EQ(extra, item);
    delete item;
    EXPECT_EQ(3u, sequence->getItemCount());
    // The operations on plain items are refused.
    DcmItem plain;
    EXPECT_EQ(DC_IllegalCall, sequence->insert(&plain, 0, false));
    EXPECT_EQ(DC_IllegalCall, sequence->append(&plain));
    EXPECT_EQ(DC_IllegalCall, sequence->prepend(&plain));
    EXPECT_EQ(nullptr, sequence->getItem(0));
    // The cast selects removal by index. A plain 0 would be ambiguous, because it also converts to
    // a null item pointer.
    EXPECT_EQ(nullptr, sequence->remove(static_cast<Uint32>(0)));
    EXPECT_EQ(nullptr, sequence->remove(&plain));
    EXPECT_EQ(3u, sequence->getItemCount());
}

// An item header is the tag and a 32-bit length even in the explicit syntaxes, so each case comes
// to 8 + 2 = 10 bytes. Big endian swaps the tag and the length but leaves the data as it is,
// because it consists of single bytes.
TEST(DcmPixelData, PixelItemHeaderNeverCarriesAVR)
{
    struct Case { DcmTransferSyntaxId syntax; std::vector<Uint8> expected; };
    const Case cases[] = {
        {TS_LittleEndianExplicit, {0xFE, 0xFF, 0x00, 0xE0, 2, 0, 0, 0, 0xAB, 0xCD}},
        {TS_LittleEndianImplicit, {0xFE, 0xFF, 0x00, 0xE0, 2, 0, 0, 0, 0xAB, 0xCD}},
        {TS_BigEndianExplicit, {0xFF, 0xFE, 0xE0, 0x00, 0, 0, 0, 2, 0xAB, 0xCD}},
        {TS_JPEGProcess1, {0xFE, 0xFF, 0x00, 0xE0, 2, 0, 0, 0, 0xAB, 0xCD}},
    };
    for (const Case& c : cases) {
        DcmPixelItem item(DcmTag(DCM_Item), 0);
        EXPECT_EQ(EVR_pi, item.ident());
        EXPECT_EQ(EVR_pi, item.getVR());
        const Uint8 two[2] = {0xAB, 0xCD};
        item.putUint8Array(two, 2);
        EXPECT_EQ(c.expected, writeObject(item, c.syntax)) << c.syntax;
        EXPECT_EQ(c.expected.size(), item.getEncodedLength(c.syntax, LEN_Explicit));
    }
    DcmPixelItem item(DcmTag(DCM_Item), 0);
    Uint8 buffer[16];
    DcmMemoryStream out(buffer, sizeof(buffer), DCM_WriteMode);
    // Starts at 7 so that the 0 below shows the failing call resets the count.
    Uint32 written = 7;
    EXPECT_EQ(DC_IllegalCall, item.writeHeader(out, TS_Unknown, written));
    EXPECT_EQ(0u, written);
}

// A pixel sequence is bound to the syntax its fragments were read in. canWriteInSyntax() is true
// only when that syntax is asked for and is also given as the old one, and a write in another
// syntax fails with nothing put out.
TEST(DcmPixelData, PixelSequenceStaysInItsSyntax)
{
    std::unique_ptr<DcmPixelData> pixel = readEncapsulated(TS_JPEGProcess14);
    DcmPixelSequence* sequence = pixel->getCurrentRepresentation()->pixSeq;
    EXPECT_TRUE(sequence->canWriteInSyntax(TS_JPEGProcess14, TS_JPEGProcess14));
    EXPECT_FALSE(sequence->canWriteInSyntax(TS_JPEGProcess1, TS_JPEGProcess1));
    EXPECT_FALSE(sequence->canWriteInSyntax(TS_JPEGProcess14, TS_JPEGProcess1));
    EXPECT_FALSE(sequence->canWriteInSyntax(TS_LittleEndianExplicit, TS_LittleEndianExplicit));
    DcmCondition result;
    EXPECT_TRUE(writeObject(*sequence, TS_JPEGProcess1, &result).empty());
    EXPECT_EQ(DC_IllegalCall, result);
    EXPECT_FALSE(writeObject(*sequence, TS_JPEGProcess14, &result).empty());
    EXPECT_EQ(DC_Normal, result);
    EXPECT_EQ(EVR_pixelSQ, sequence->ident());
    EXPECT_EQ(EVR_OB, sequence->getVR());

    // A new sequence takes the syntax of its first write.
    DcmPixelSequence fresh(DcmTag(DCM_PixelData), 0);
    EXPECT_EQ(TS_Unknown, fresh.getEncodingSyntax());
    std::vector<Uint8> written = writeObject(fresh, TS_RLELossless, &result);
    EXPECT_EQ(DC_Normal, result);
    EXPECT_EQ((std::vector<Uint8>{0xE0, 0x7F, 0x10, 0x00, 'O', 'B', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0}), written);
    EXPECT_EQ(written.size(), fresh.getEncodedLength(TS_RLELossless, LEN_Explicit));
    EXPECT_EQ(TS_RLELossless, fresh.getEncodingSyntax());
}

// Copies must not share fragments with their source and must keep the same representation current,
// since the VR reported depends on it.
TEST(DcmPixelData, CopiesAreDeepAndKeepTheCurrentRepresentation)
{
    std::unique_ptr<DcmPixelData> pixel = readEncapsulated();
    std::unique_ptr<DcmPixelData> copy(new DcmPixelData(*pixel));
    EXPECT_EQ(1u, copy->getRepresentationCount());
    ASSERT_NE(nullptr, copy->getCurrentRepresentation());
    EXPECT_NE(pixel->getCurrentRepresentation()->pixSeq, copy->getCurrentRepresentation()->pixSeq);
    EXPECT_EQ(EVR_OB, copy->getVR());
    EXPECT_EQ(fragmentsOf(pixel->getCurrentRepresentation()->pixSeq),
              fragmentsOf(copy->getCurrentRepresentation()->pixSeq));
    // The bytes are saved first and the source is destroyed before the copy is written, so a copy
    // that still pointed into the source could not pass unnoticed.
    const std::vector<Uint8> original = writeObject(*pixel, TS_JPEGProcess1);
    pixel.reset();
    EXPECT_EQ(original, writeObject(*copy, TS_JPEGProcess1));

    DcmPixelData native(DcmTag(DCM_PixelData), 0);
    const Uint16 words[2] = {1, 2};
    native.putUint16Array(words, 2);
    DcmPixelData nativeCopy(native);
    EXPECT_TRUE(nativeCopy.hasUnencapsulated());
    EXPECT_EQ(EVR_OW, nativeCopy.getVR());
    // Compares whole big endian output, which covers the header, the length and the byte order in
    // one step.
    EXPECT_EQ(writeObject(native, TS_BigEndianExplicit), writeObject(nativeCopy, TS_BigEndianExplicit));

    // The capture surrounds the copying of an item, so an error message printed by the copy
    // constructor would fail the test even if the condition were normal.
    CerrCapture err;
    DcmPixelItem item(DcmTag(DCM_Item), 0);
    DcmPixelItem itemCopy(item);
    EXPECT_EQ("", err.text());
    EXPECT_EQ(DC_Normal, itemCopy.getCondition());
}

// Starts with no registry and then checks lookups while a guard lives. The first half also depends
// on guards in earlier tests having reset the head.
TEST(DcmPixelData, CodecRegistryIsEmpty)
{
    EXPECT_EQ(nullptr, dcmCodecRegistryHead);
    for (int s = TS_LittleEndianImplicit; s <= TS_RLELossless; ++s)
        EXPECT_EQ(nullptr, dcmFindCodecRegistration(static_cast<DcmTransferSyntaxId>(s)));
    CodecRegistryGuard guard;
    EXPECT_EQ(&guard.lossless, dcmFindCodecRegistration(TS_JPEGProcess14));
    EXPECT_EQ(&guard.rle, dcmFindCodecRegistration(TS_RLELossless));
    // Lookup goes by the exact syntax: registering process 14 does not provide for process 15 or
    // the lossy processes.
    EXPECT_EQ(nullptr, dcmFindCodecRegistration(TS_JPEGProcess2_4));
    EXPECT_EQ(nullptr, dcmFindCodecRegistration(TS_JPEGProcess15));
}

// Follows three routes through the copying codec: native to encapsulated, encapsulated to native,
// and one encapsulated syntax to another by way of the native form. The counters show which steps
// really ran.
TEST(DcmPixelData, ConversionsGoThroughTheRegisteredCodecs)
{
    CodecRegistryGuard guard;
    DcmObjectStack stack;

    // Native to encapsulated: encode with the default parameter.
    DcmPixelData native(DcmTag(DCM_PixelData), 0);
    // The codec copies the words as they lie in memory. On a little endian host 0x0201 and 0x0403
    // become the bytes 1, 2, 3, 4 expected in the fragment below.
    const Uint16 words[2] = {0x0201, 0x0403};
    native.putUint16Array(words, 2);
    EXPECT_EQ(DC_Normal, native.selectRepresentation(TS_JPEGProcess14, nullptr, stack));
    EXPECT_EQ(1, guard.codec.encodes);
    ASSERT_NE(nullptr, guard.codec.lastParameter);
    EXPECT_EQ(75, guard.codec.lastParameter->quality);
    ASSERT_NE(nullptr, native.getCurrentRepresentation());
    EXPECT_EQ(TS_JPEGProcess14, native.getCurrentRepresentation()->repType);
    EXPECT_TRUE(guard.defaults.equals(native.getCurrentRepresentation()->repParam));
    // The representation keeps a parameter of its own, so its life does not depend on the
    // registry's default object.
    EXPECT_NE(&guard.defaults, native.getCurrentRepresentation()->repParam); // a clone
    EXPECT_EQ(EVR_OB, native.getVR());
    EXPECT_EQ((std::vector<std::vector<Uint8>>{{}, {1, 2, 3, 4}}),
              fragmentsOf(native.getCurrentRepresentation()->pixSeq));
    EXPECT_TRUE(native.canWriteInSyntax(TS_JPEGProcess14, TS_LittleEndianExplicit));
    EXPECT_TRUE(native.canWriteInSyntax(TS_LittleEndianExplicit, TS_LittleEndianExplicit));
    // The same again is found, not made anew; the native one is still there.
    EXPECT_EQ(DC_Normal, native.selectRepresentation(TS_JPEGProcess14, &guard.defaults, stack));
    EXPECT_EQ(1, guard.codec.encodes);
    // Selecting the native form only changes which one is current. The JPEG representation stays,
    // as the count of 1 further down shows, and the VR goes back from OB to OW.
    EXPECT_EQ(DC_Normal, native.selectRepresentation(TS_LittleEndianExplicit, nullptr, stack));
    EXPECT_EQ(EVR_OW, native.getVR());
    EXPECT_EQ(nullptr, native.getCurrentRepresentation());
    // No codec for JPEG baseline: nothing changes.
    EXPECT_EQ(DC_CannotChangeRepresentation, native.selectRepresentation(TS_JPEGProcess1, nullptr, stack));
    EXPECT_EQ(1u, native.getRepresentationCount());
    EXPECT_EQ(nullptr, native.getCurrentRepresentation());

    // Encapsulated to native: decode.
    std::unique_ptr<DcmPixelData> lossless = readEncapsulated(TS_JPEGProcess14);
    EXPECT_EQ(DC_Normal, lossless->selectRepresentation(TS_LittleEndianExplicit, nullptr, stack));
    EXPECT_EQ(1, guard.codec.decodes);
    EXPECT_TRUE(lossless->hasUnencapsulated());
    Uint8* bytes = nullptr;
    ASSERT_EQ(DC_Normal, lossless->getUint8Array(bytes));
    // The fragments of 4 and 6 bytes follow each other without a gap. The empty offset table adds
    // nothing.
    EXPECT_EQ(0, std::memcmp(bytes, "\xFF\xD8\xFF\xE0\x01\x02\x03\x04\x05\x06", 10));
    EXPECT_TRUE(lossless->canWriteInSyntax(TS_BigEndianExplicit, TS_JPEGProcess14));

    // Encapsulated to another encapsulated syntax: the codec refuses the
    // direct way, so through the native form.
    std::unique_ptr<DcmPixelData> other = readEncapsulated(TS_JPEGProcess14);
    // The codec has already decoded once for the element above, so the check is made against the
    // count at this point.
    const int decodesBefore = guard.codec.decodes;
    EXPECT_EQ(DC_Normal, other->selectRepresentation(TS_RLELossless, nullptr, stack));
    EXPECT_EQ(decodesBefore + 1, guard.codec.decodes);
    // The RLE form is added to the JPEG one and does not replace it. The native form made on the
    // way is not counted as a representation.
    EXPECT_EQ(2u, other->getRepresentationCount());
    EXPECT_EQ(TS_RLELossless, other->getCurrentRepresentation()->repType);
    EXPECT_TRUE(other->canWriteInSyntax(TS_JPEGProcess14, TS_JPEGProcess14));
    EXPECT_TRUE(other->canWriteInSyntax(TS_RLELossless, TS_JPEGProcess14));
    // Written in each syntax: each representation's own fragments.
    const std::vector<Uint8> rle = writeObject(*other, TS_RLELossless);
    const std::vector<Uint8> jpeg = writeObject(*other, TS_JPEGProcess14);
    // The RLE form has one fragment of 10 bytes and comes to 46 bytes in all, while the JPEG form
    // keeps its two fragments and comes to 54.
    EXPECT_NE(rle, jpeg);
    // Writing makes the written representation the current one. JPEG was written last, so the
    // order of the two writes above decides this result.
    EXPECT_EQ(TS_JPEGProcess14, other->getCurrentRepresentation()->repType);
}

// Checks that the element factory chooses the pixel data class for this tag, and that a data set
// containing such an element is read and written back byte for byte.
TEST(DcmPixelData, FactoryAndDataSetRoundTrip)
{
    DcmElement* made = nullptr;
    ASSERT_EQ(DC_Normal, dcmCreateElement(made, DcmTag(DCM_PixelData, DcmValueRepresentation(EVR_OB)),
                                          DCM_UndefinedLength));
    // The factory hands over a raw pointer, which is owned here from this point on.
    std::unique_ptr<DcmElement> owner(made);
    EXPECT_NE(nullptr, dynamic_cast<DcmPixelData*>(made));
    EXPECT_EQ(EVR_PixelData, made->ident());

    // A data set in JPEG baseline with Rows and encapsulated pixel data.
    std::vector<Uint8> bytes = {0x28, 0x00, 0x10, 0x00, 'U', 'S', 2, 0, 0x00, 0x02};
    const std::vector<Uint8> header = encapsulatedHeader();
    const std::vector<Uint8> value = encapsulatedValue();
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
    // The first pass gives all 64 bytes at once, the second gives eight pieces of 8 that cut
    // through headers and fragments.
    for (size_t piece : {bytes.size(), static_cast<size_t>(8)}) {
        DcmDataset dataset;
        DcmMemoryStream in(DCM_ReadMode);
        dataset.beginTransfer();
        DcmCondition c = DC_Normal;
        for (size_t offset = 0; offset < bytes.size(); offset += piece) {
            const size_t n = std::min(piece, bytes.size() - offset);
            in.compactBuffers();
            in.attachBuffer(bytes.data() + offset, static_cast<Uint32>(n));
            // The end is marked only with the last piece. Until then a read that runs short asks
            // for more data, and that is the one condition on which the loop goes on.
            if (offset + n >= bytes.size())
                in.markEndOfData();
            c = dataset.read(in, TS_JPEGProcess1, GL_NoChange, 4096);
            if (c != DC_StreamMustBeProcessedByClient)
                break;
        }
        dataset.endTransfer();
        ASSERT_EQ(DC_Normal, c) << piece;
        ASSERT_EQ(2u, dataset.getElementCount());
        DcmPixelData* pixel = dynamic_cast<DcmPixelData*>(dataset.getElement(1));
        ASSERT_NE(nullptr, pixel);
        ASSERT_NE(nullptr, pixel->getCurrentRepresentation());
        EXPECT_EQ(3u, pixel->getCurrentRepresentation()->pixSeq->getItemCount());

        DcmCondition result;
        EXPECT_EQ(bytes, writeObject(dataset, TS_JPEGProcess1, &result, 16)) << piece;
        EXPECT_EQ(DC_Normal, result);
        EXPECT_FALSE(dataset.canWriteInSyntax(TS_LittleEndianExplicit, TS_JPEGProcess1));
    }
}

namespace {

// Makes two files of 2 x 2 pixels. The first has two JPEG frames of 6 and 5 bytes with a filled
// offset table; they are not real images, since only their bytes are compared. The second has four
// 16-bit words packed high byte first to suit its big endian syntax.
const char* const MakePixelFiles = R"PY(
import struct
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.uid import ExplicitVRBigEndian, JPEGBaseline8Bit

def make(path, syntax, little, pixels, vr, bits, frames):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = "1.2.3.4"
    ds.file_meta.TransferSyntaxUID = syntax
    ds.SOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.SOPInstanceUID = "1.2.3.4"
    ds.Rows = 2
    ds.Columns = 2
    ds.SamplesPerPixel = 1
    ds.BitsAllocated = bits
    ds.NumberOfFrames = frames
    ds.add_new(0x7FE00010, vr, pixels)
    ds.is_little_endian = little
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)

make(sys.argv[1], JPEGBaseline8Bit, True,
     encapsulate([b"\xff\xd8\x01\x02\xff\xd9", b"\xff\xd8\x03\xff\xd9"], has_bot=True), "OB", 8, 2)
make(sys.argv[2], ExplicitVRBigEndian, False, struct.pack(">4H", 1, 0x0203, 0xFFFF, 0x8000), "OW", 16, 1)
)PY";

// Frames of encapsulated data, or the native words in the file's order.
const char* const PrintPixels = R"PY(
import struct
import sys
import pydicom
from pydicom.encaps import generate_pixel_data_frame
ds = pydicom.dcmread(sys.argv[1])
print(ds.file_meta.TransferSyntaxUID)
px = ds[0x7FE00010]
if ds.file_meta.TransferSyntaxUID.is_compressed:
    print([f.hex() for f in generate_pixel_data_frame(px.value, int(ds.NumberOfFrames))])
else:
    order = "<" if ds.is_little_endian else ">"
    print(px.VR, list(struct.unpack(order + "%dH" % (len(px.value) // 2), px.value)))
)PY";

} // namespace

// Reads files made by pydicom and lets pydicom read the files written here, so both directions are
// judged by an implementation that shares no code with this one.
TEST(DcmPixelData, PixelDataAgreesWithAnIndependentTool)
{
    SKIP_WITHOUT_PYDICOM();
    TempDir dir;
    const std::string jpeg = dir.path("jpeg.dcm");
    const std::string big = dir.path("big.dcm");
    // The script prints nothing when it succeeds, so an empty result is required and an error text
    // would appear in the failure message.
    ASSERT_EQ("", runPydicom(dir, MakePixelFiles, {jpeg, big}));

    // Encapsulated: the offset table and the fragments (the odd one padded).
    {
        DcmFileFormat file;
        ASSERT_EQ(DC_Normal, loadFile(file, jpeg));
        DcmPixelData* pixel = dynamic_cast<DcmPixelData*>(findElement(file.getDataset(), DCM_PixelData));
        ASSERT_NE(nullptr, pixel);
        ASSERT_NE(nullptr, pixel->getCurrentRepresentation());
        EXPECT_EQ(TS_JPEGProcess1, pixel->getCurrentRepresentation()->repType);
        // The offset table holds two 32-bit numbers, 0 and 14. The second frame starts after the
        // first item's 8-byte header and 6 bytes of data.
        EXPECT_EQ((std::vector<std::vector<Uint8>>{{0, 0, 0, 0, 14, 0, 0, 0},
                                                   {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9},
                                                   {0xFF, 0xD8, 0x03, 0xFF, 0xD9, 0x00}}),
                  fragmentsOf(pixel->getCurrentRepresentation()->pixSeq));
        DcmObjectStack stack;
        EXPECT_EQ(DC_CannotChangeRepresentation, pixel->selectRepresentation(TS_LittleEndianExplicit, nullptr, stack));
        const std::string out = dir.path("jpeg-out.dcm");
        ASSERT_EQ(DC_Normal, saveFile(file, out, TS_Unknown));
        // The script prints the transfer syntax before the frames, so equal output also shows that
        // saving with TS_Unknown kept the file in JPEG baseline.
        EXPECT_EQ(runPydicom(dir, PrintPixels, {jpeg}), runPydicom(dir, PrintPixels, {out}));
        EXPECT_NE(std::string::npos, runPydicom(dir, PrintPixels, {out}).find("['ffd80102ffd9', 'ffd803ffd900']"));
        // Nothing can turn it into native data, so it is not written natively.
        EXPECT_FALSE(file.canWriteInSyntax(TS_LittleEndianExplicit, TS_JPEGProcess1));
    }

    // Native words from big endian, written in every native syntax.
    DcmFileFormat file;
    ASSERT_EQ(DC_Normal, loadFile(file, big));
    DcmPixelData* pixel = dynamic_cast<DcmPixelData*>(findElement(file.getDataset(), DCM_PixelData));
    ASSERT_NE(nullptr, pixel);
    Uint16* words = nullptr;
    ASSERT_EQ(DC_Normal, pixel->getUint16Array(words));
    // The words are compared as numbers, so the big endian file has to have been swapped to the
    // host's order on the way in.
    EXPECT_EQ((std::vector<Uint16>{1, 0x0203, 0xFFFF, 0x8000}), std::vector<Uint16>(words, words + 4));
    // The script unpacks in the file's own byte order, so the same numbers are expected from each
    // syntax: 0x0203 is 515 and 0x8000 is 32768. The implicit file has no VR in it, and pydicom
    // has to arrive at OW by itself.
    const std::string expectedWords = "OW [1, 515, 65535, 32768]";
    EXPECT_NE(std::string::npos, runPydicom(dir, PrintPixels, {big}).find(expectedWords));
    struct Case { DcmTransferSyntaxId syntax; const char* uid; };
    // The implicit UID is the beginning of the other two, so the newline is needed to keep it from
    // matching them as well.
    const Case cases[] = {{TS_LittleEndianExplicit, "1.2.840.10008.1.2.1"},
                          {TS_BigEndianExplicit, "1.2.840.10008.1.2.2"},
                          {TS_LittleEndianImplicit, "1.2.840.10008.1.2\n"}};
    // The same object is saved three times in a row, so a write that left the words swapped in
    // memory would spoil the files after it.
    for (const Case& c : cases) {
        const std::string out = dir.path(std::string("native-") + std::to_string(c.syntax) + ".dcm");
        ASSERT_EQ(DC_Normal, saveFile(file, out, c.syntax));
        const std::string printedByPeer = runPydicom(dir, PrintPixels, {out});
        EXPECT_EQ(0u, printedByPeer.find(c.uid)) << printedByPeer;
        EXPECT_NE(std::string::npos, printedByPeer.find(expectedWords)) << printedByPeer;
    }
}

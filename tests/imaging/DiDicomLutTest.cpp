/*
 * Checks how DiDicomLut turns a descriptor (count, first input value, bits) and a data element
 * into a table of 16-bit entries, and which repairs and messages wrong input leads to. usLut puts
 * the elements into a LutFixture, whose make() builds the table from them. Tables from make() are
 * reference counted and are given back with DiRefCounted::release while their fixture still
 * exists. Messages are compared as exact text, so the level and the capture are set up before a
 * table is built. The last test covers the bit depth and ambient light of DiDisplayLutBase.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDisplayLutBase.h"
#include "imaging/DiDocumentWrapper.h"

namespace {

// A table from a descriptor and data made here; the elements live as long
// as the fixture (the table may point into the data).
struct LutFixture
{
    std::unique_ptr<DcmElement> descriptor;
    std::unique_ptr<DcmElement> data;
    // Stays null in the fixtures made by usLut, so make() also shows that a table needs no
    // explanation.
    std::unique_ptr<DcmElement> explanation;

    // The caller must release the table. A forced value of -1 keeps the first input value of the
    // descriptor, and another value replaces it. Without a status faults are reported as warnings,
    // with one as errors.
    DiDicomLut* make(Sint32 forced = -1, DiImageStatus* status = nullptr)
    {
        return new DiDicomLut(data.get(), descriptor.get(), explanation.get(), forced, status);
    }
};

// Returning the fixture by value is fine for the elements: the unique_ptrs hand them on, and their
// addresses stay the same.
LutFixture usLut(const std::vector<Uint16>& descriptor, const std::vector<Uint16>& data)
{
    LutFixture f;
    f.descriptor.reset(newElement(DCM_LUTDescriptor, EVR_US));
    f.descriptor->putUint16Array(descriptor.data(), static_cast<Uint32>(descriptor.size()));
    f.data.reset(newElement(DCM_LUTData, EVR_US));
    f.data->putUint16Array(data.data(), static_cast<Uint32>(data.size()));
    return f;
}

// Values wrap at 16 bits. With step 1 and 65536 entries the last one is 65535, so each 16-bit
// value occurs once.
std::vector<Uint16> ramp(Uint32 n, Uint16 step = 1)
{
    std::vector<Uint16> v(n);
    for (Uint32 i = 0; i < n; ++i)
        v[i] = static_cast<Uint16>(i * step);
    return v;
}

TEST(DiDicomLutTest, DescriptorAndDataRepairs)
{
    struct Case
    {
        const char* name;
        std::vector<Uint16> descriptor;
        std::vector<Uint16> data;
        // From here on the fields hold what the table must report after the repairs, not what the
        // descriptor says.
        Uint32 count;
        Uint16 bits;
        Uint16 minValue;
        Uint16 maxValue;
        // 8 where two entries share a word of the data, 16 where each word holds one entry.
        Sint32 dataBitsAllocated;
        std::vector<std::pair<Uint32, Uint16>> entries; // (index, value) samples
        std::string messages;
    };
    // Word i holds entry 2i in its low byte and entry 2i + 1 in its high byte: word 0 is 0x0100
    // and word 1 is 0x0302. The values start again at 0 after 256 entries, so entry 256 is 0 and
    // entry 4095 is 255.
    std::vector<Uint16> packed(2048);
    for (Uint32 i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<Uint16>(((2 * i + 1) & 0xFF) << 8 | ((2 * i) & 0xFF));
    // Two words for two entries, so this is not packed data; 0x1234 does not fit in 8 bits, and
    // the depth has to grow to 16.
    std::vector<Uint16> wide8 = {0x1234, 0x0001};
    // The high byte repeats the low byte in each word, so 0x4242 stands for 0x42 once it is masked
    // to 8 bits.
    std::vector<Uint16> dup8 = {0x4242, 0x0101, 0x0000};
    // Half as many words as entries, rounded up, are read as packed bytes: 2048 words for 4096
    // entries, 2 words for 3. In that odd case the fourth byte is padding and must not count, or
    // the minimum would be 0 instead of 1. Other lengths correct the count to the number of words,
    // as with 3 words for 10 entries. Masking to 12 bits turns 0x1000 into 0, which makes 5 the
    // new maximum.
    const Case cases[] = {
        {"plain 16-bit", {4, 0, 16}, {0, 300, 65535, 7}, 4, 16, 0, 65535, 16, {{1, 300}, {3, 7}}, ""},
        {"packed 8-bit: 4096 entries in 2048 words", {4096, 0, 12}, packed, 4096, 12, 0, 255, 8,
         {{0, 0}, {1, 1}, {2, 2}, {255, 255}, {256, 0}, {4095, 255}},
         "INFO: lookup table uses 8 bits allocated ... converting to 16 bits.\n"},
        {"packed 8-bit with an odd count", {3, 0, 8}, {0x0201, 0x0003}, 3, 8, 1, 3, 8,
         {{0, 1}, {1, 2}, {2, 3}}, "INFO: lookup table uses 8 bits allocated ... converting to 16 bits.\n"},
        {"count 0 means 65536", {0, 0, 16}, ramp(65536), 65536, 16, 0, 65535, 16, {{65535, 65535}}, ""},
        {"16 bits for entries below 256", {256, 0, 16}, ramp(256), 256, 8, 0, 255, 16, {{200, 200}},
         "WARNING: unsuitable value for 'BitsPerTableEntry' (16) ... assuming 8 !\n"},
        {"8 bits with wide entries", {2, 0, 8}, wide8, 2, 16, 1, 0x1234, 16, {{0, 0x1234}},
         "WARNING: unsuitable value for 'BitsPerTableEntry' (8) ... assuming 16 !\n"},
        // Duplicated bytes are 8-bit entries; masking to 8 bits keeps one.
        {"16 bits with duplicated bytes", {3, 0, 16}, dup8, 3, 8, 0, 0x42, 16, {{0, 0x42}, {1, 1}},
         "WARNING: unsuitable value for 'BitsPerTableEntry' (16) ... assuming 8 !\n"},
        {"entries beyond the bits are masked", {3, 0, 12}, {0x1FFF, 0x0800, 0x0001}, 3, 12, 1, 0x0FFF, 16,
         {{0, 0x0FFF}, {1, 0x0800}}, ""},
        // Masking can change the order: minimum and maximum are taken again.
        {"masking reorders the extremes", {2, 0, 12}, {0x1000, 0x0005}, 2, 12, 0, 5, 16, {{0, 0}, {1, 5}}, ""},
        {"bits above 16", {2, 0, 20}, {0x1234, 1}, 2, 16, 1, 0x1234, 16, {},
         "WARNING: unsuitable value for 'BitsPerTableEntry' (20) ... should be between 8 and 16 inclusive !\n"},
        {"bits below 8", {2, 0, 4}, {0x12, 1}, 2, 8, 1, 0x12, 16, {},
         "WARNING: unsuitable value for 'BitsPerTableEntry' (4) ... should be between 8 and 16 inclusive !\n"},
        {"more data than entries", {3, 0, 16}, {1000, 2000, 3000, 4000, 5000}, 5, 16, 1000, 5000, 16, {{4, 5000}},
         "WARNING: invalid value for 'NumberOfTableEntries' (3) ... assuming 5 !\n"},
        {"less data than entries", {10, 0, 16}, {1000, 2000, 3000}, 3, 16, 1000, 3000, 16, {{2, 3000}},
         "WARNING: invalid value for 'NumberOfTableEntries' (10) ... assuming 3 !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LutFixture f = usLut(c.descriptor, c.data);
        // The level must be set before make(), as the constructor reads the elements and prints.
        // The information level is needed for the message about packed data.
        MessageLevel level(DiMsgWarnings | DiMsgInfo);
        CerrCapture capture;
        DiDicomLut* lut = f.make();
        EXPECT_EQ(c.messages, capture.text());
        ASSERT_TRUE(lut->isValid());
        EXPECT_EQ(c.count, lut->count);
        EXPECT_EQ(c.bits, lut->bits);
        EXPECT_EQ(c.minValue, lut->minValue);
        EXPECT_EQ(c.maxValue, lut->maxValue);
        EXPECT_EQ(c.dataBitsAllocated, lut->dataBitsAllocated);
        for (const auto& e : c.entries)
            EXPECT_EQ(e.second, lut->data[e.first]) << "entry " << e.first;
        // Rules that hold for each repaired table: no entry lies outside the minimum and maximum,
        // and none has a bit set above the stated depth. For 12 bits the largest entry is 0x0FFF,
        // which shifted right by 12 gives 0.
        for (Uint32 i = 0; i < lut->count; ++i) {
            ASSERT_GE(lut->data[i], lut->minValue);
            ASSERT_LE(lut->data[i], lut->maxValue);
            ASSERT_EQ(0, lut->data[i] >> lut->bits);
        }
        DiRefCounted::release(lut);
    }
}

TEST(DiDicomLutTest, DescriptorAndDataReadAsRaw16BitsWhenSigned)
{
    // A descriptor of VR SS: count 0 (65536 entries would need the data) and
    // a first input value of -100, which must not be refused.
    LutFixture f;
    // As 16 raw bits -100 is 65536 - 100 = 65436, or 0xFF9C. The two accessors for the first entry
    // read these same bits with and without a sign.
    const Sint16 descriptor[] = {3, -100, 16};
    f.descriptor.reset(newElement(DCM_LUTDescriptor, EVR_SS));
    f.descriptor->putSint16Array(descriptor, 3);
    // The entries are unsigned output values, so the sign bit is an ordinary bit: -1 becomes
    // 0xFFFF and -32768 becomes 0x8000.
    const Sint16 data[] = {-1, 1000, -32768};
    f.data.reset(newElement(DCM_LUTData, EVR_SS));
    f.data->putSint16Array(data, 3);
    DiDicomLut* lut = f.make();
    ASSERT_TRUE(lut->isValid());
    EXPECT_EQ(3u, lut->count);
    EXPECT_EQ(-100, lut->signedFirstEntry());
    EXPECT_EQ(0xFF9Cu, lut->unsignedFirstEntry());
    EXPECT_EQ(0xFFFF, lut->data[0]);
    EXPECT_EQ(1000, lut->data[1]);
    EXPECT_EQ(0x8000, lut->data[2]);
    EXPECT_EQ(16, lut->bits);
    DiRefCounted::release(lut);
}

TEST(DiDicomLutTest, FaultsAreWarningsOrWithAStatusErrors)
{
    struct Case
    {
        std::vector<Uint16> descriptor;
        std::vector<Uint16> data;
        bool withStatus;
        // Without a status handed over, the local variable keeps DiStatusOk although the table is
        // not valid.
        DiImageStatus status;
        std::string messages;
    };
    // Two faults, each with and without a status: a descriptor with two of its three values, and
    // data without values. The first sets DiStatusMissingAttribute, the second DiStatusBadValue.
    const Case cases[] = {
        {{4, 0}, {1, 2, 3, 4}, false, DiStatusOk,
         "WARNING: incomplete or missing  'LookupTableDescriptor' ... ignoring LUT !\n"},
        {{4, 0}, {1, 2, 3, 4}, true, DiStatusMissingAttribute,
         "ERROR: incomplete or missing 'LookupTableDescriptor' !\n"},
        {{4, 0, 16}, {}, false, DiStatusOk, "WARNING: empty 'LookupTableData' attribute ... ignoring LUT !\n"},
        {{4, 0, 16}, {}, true, DiStatusBadValue, "ERROR: empty 'LookupTableData' attribute !\n"},
    };
    for (const Case& c : cases) {
        LutFixture f = usLut(c.descriptor, c.data);
        MessageLevel level(DiMsgErrors | DiMsgWarnings);
        CerrCapture capture;
        DiImageStatus status = DiStatusOk;
        // The constructor still gives an object on a fault, so the caller has to ask isValid(),
        // and has to release the table as usual.
        DiDicomLut* lut = f.make(-1, c.withStatus ? &status : nullptr);
        EXPECT_FALSE(lut->isValid());
        EXPECT_EQ(nullptr, lut->data);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.messages, capture.text());
        DiRefCounted::release(lut);
    }
    // No elements at all.
    DiDicomLut none(nullptr, nullptr);
    // Missing elements count as a table that is not valid. This one lives on the stack and must
    // not be released.
    EXPECT_FALSE(none.isValid());
}

TEST(DiDicomLutTest, AForcedFirstInputValueReplacesADifferentOne)
{
    // The message shows the replaced value with its sign, so 0xFFFF appears as -1.
    LutFixture f = usLut({2, 0xFFFF, 8}, {5, 6});
    {
        MessageLevel level(DiMsgWarnings);
        CerrCapture capture;
        DiDicomLut* lut = f.make(0);
        EXPECT_EQ("WARNING: invalid value for 'First input value mapped' (-1) ... assuming 0 !\n", capture.text());
        EXPECT_EQ(0, lut->firstEntry);
        DiRefCounted::release(lut);
    }
    // The descriptor already says 0, so forcing 0 changes nothing and must stay silent.
    LutFixture same = usLut({2, 0, 8}, {5, 6});
    CerrCapture capture;
    MessageLevel level(DiMsgWarnings);
    DiDicomLut* lut = same.make(0);
    EXPECT_EQ("", capture.text());
    DiRefCounted::release(lut);
}

// The result names the first difference found: 0 for equal tables, 1 if either one is null or not
// valid, 2 for another first input value, 3 for another entry. equals() agrees with a result of 0.
TEST(DiDicomLutTest, CompareTellsWhatDiffers)
{
    LutFixture a = usLut({3, 10, 16}, {300, 400, 500});
    LutFixture b = usLut({3, 10, 16}, {300, 400, 500});
    LutFixture otherFirst = usLut({3, 11, 16}, {300, 400, 500});
    LutFixture otherEntry = usLut({3, 10, 16}, {300, 401, 500});
    // A descriptor of two values makes this table not valid.
    LutFixture invalid = usLut({3, 10}, {300, 400, 500});
    // No messages are wanted here; building the table that is not valid would otherwise print one.
    MessageLevel level(0);
    DiDicomLut* la = a.make();
    DiDicomLut* lb = b.make();
    DiDicomLut* lf = otherFirst.make();
    DiDicomLut* le = otherEntry.make();
    DiDicomLut* li = invalid.make();
    EXPECT_EQ(0, la->compare(lb));
    EXPECT_TRUE(la->equals(lb));
    // The cast passes the argument as a pointer to the base class, so comparing through that type
    // is covered too.
    EXPECT_TRUE(la->equals(static_cast<const DiLutBase*>(lb)));
    EXPECT_EQ(1, la->compare(li));
    EXPECT_EQ(1, li->compare(la));
    EXPECT_EQ(1, la->compare(nullptr));
    EXPECT_EQ(2, la->compare(lf));
    EXPECT_EQ(3, la->compare(le));
    EXPECT_FALSE(la->equals(le));
    for (DiDicomLut* l : {la, lb, lf, le, li})
        DiRefCounted::release(l);
}

TEST(DiDicomLutTest, FromASequenceItemWithItsOwnExplanation)
{
    DcmFileFormat* file = new DcmFileFormat();
    DcmDataset& ds = *file->getDataset();
    DcmItem* item0 = addItem(ds, DCM_ModalityLUTSequence);
    putUS(*item0, DCM_LUTDescriptor, {3, 100, 16});
    putUS(*item0, DCM_LUTData, {1000, 2000, 3000});
    DcmItem* item1 = addItem(ds, DCM_ModalityLUTSequence);
    putUS(*item1, DCM_LUTDescriptor, {2, 0, 16});
    putUS(*item1, DCM_LUTData, {7, 8});
    // The spaces around the text are there to show that the table's explanation comes out trimmed.
    putText(*item1, DCM_LUTExplanation, EVR_LO, " second ");
    DiDocumentWrapper doc(file, true);

    // Receives the number of items in the sequence, not the position read. It goes from 2 to 0
    // further down, which shows that a missing sequence also writes it.
    Uint32 items = 0;
    DiDicomLut first(&doc, DCM_ModalityLUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation, 0, &items);
    EXPECT_EQ(2u, items);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(100, first.firstEntry);
    EXPECT_EQ(3000, first.data[2]);
    // The second item's explanation is not the first item's.
    EXPECT_STREQ("", first.explanation.c_str());

    DiDicomLut second(&doc, DCM_ModalityLUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation, 1);
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(2u, second.count);
    EXPECT_STREQ("second", second.explanation.c_str());

    // Positions count from 0, so 2 is one past the last of the two items and gives a table that is
    // not valid.
    DiDicomLut beyond(&doc, DCM_ModalityLUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation, 2);
    EXPECT_FALSE(beyond.isValid());
    DiDicomLut absent(&doc, DCM_VOILUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation, 0, &items);
    EXPECT_FALSE(absent.isValid());
    EXPECT_EQ(0u, items);
}

// The depth is the smallest number of bits that holds the largest output value: 255 needs 8, 4095
// needs 12 and 0 needs none. It does not depend on the number of entries. A negative ambient light
// is stored as 0.
TEST(DiDisplayLutBaseTest, BitsFromTheLargestOutputValue)
{
    DiDisplayLutBase a(256, 255, 10.0);
    EXPECT_EQ(8, a.bits);
    EXPECT_EQ(256u, a.count);
    EXPECT_DOUBLE_EQ(10.0, a.getAmbientLight());
    DiDisplayLutBase b(4096, 4095, -1.0);
    EXPECT_EQ(12, b.bits);
    EXPECT_DOUBLE_EQ(0.0, b.ambientLight);
    DiDisplayLutBase c(1, 0);
    EXPECT_EQ(0, c.bits);
    // The object has a count but no data, and such a table is not valid.
    EXPECT_FALSE(c.isValid());
}

} // namespace

/*
 * Runs stored pixel values through the modality step, by rescale, by LUT or unchanged, and checks
 * the output type and values. A test first puts attributes into the fixture's dataset, then calls
 * build(), which unpacks the words, reads the attributes into a transformation and makes the
 * output from both. The values come back widened to 64 bits, so one expected list serves whatever
 * type was chosen. Captured info messages tell which routine ran, and whether results were
 * computed pixel by pixel or looked up in a table made beforehand; both ways must agree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiModalityInputTemplate.h"
#include "imaging/DiStoredPixelTemplate.h"

namespace {

// A document with the modality attributes a case sets, the stored values of
// one instance, the transformation and the inter-representation made the
// way the monochrome image makes them.
struct Modality
{
    // Goes to the document wrapper in build(). The destructor releases that wrapper and does not
    // delete the file itself.
    DcmFileFormat* file = new DcmFileFormat();
    // Refers into the file, so it has to be declared after it: members are initialized in the
    // order of declaration.
    DcmDataset& ds = *file->getDataset();
    std::unique_ptr<DcmElement> pixelData;
    DiDocumentWrapper* doc = nullptr;
    DiStoredPixelBase* input = nullptr;
    // Not released by the destructor, because createModalityInput() takes the reference over. Read
    // it only while the output lives.
    DiModalityTransformation* transformation = nullptr;
    DiMonoPixelBase* output = nullptr;
    // The address of the input's array before the modality step, which may take the array away
    // from the input. Tests compare it with the output's array to see whether the memory was
    // reused.
    const void* inputArray = nullptr;

    // Call this or lut() before build(), since the transformation is constructed there from what
    // the dataset holds by then.
    void rescale(const char* slope, const char* intercept)
    {
        putText(ds, DCM_RescaleSlope, EVR_DS, slope);
        putText(ds, DCM_RescaleIntercept, EVR_DS, intercept);
    }
    // The descriptor holds the number of entries, the first stored value mapped and the bits per
    // entry. With {3, 100, 16} the stored value 100 gets the first entry and 102 the last.
    void lut(std::vector<Uint16> descriptor, std::vector<Uint16> data)
    {
        DcmItem* item = addItem(ds, DCM_ModalityLUTSequence);
        putUS(*item, DCM_LUTDescriptor, descriptor);
        putUS(*item, DCM_LUTData, data);
    }
    // Words of 16 bits in a value of BitsAllocated a (8 or 16 packs, 32
    // takes two words per value).
    template <typename T>
    void build(const std::vector<Uint16>& words, Uint16 a, Uint16 s)
    {
        pixelData.reset(newElement(DCM_PixelData, EVR_OW));
        pixelData->putUint16Array(words.data(), static_cast<Uint32>(words.size()));
        // The high bit is s - 1, so the stored bits sit at the low end of the allocated ones: 12
        // stored bits end at bit 11.
        input = new DiStoredPixelTemplate<Uint16, T>(pixelData.get(), a, s, static_cast<Uint16>(s - 1));
        inputArray = input->dataArray();
        doc = new DiDocumentWrapper(file, true);
        transformation = new DiModalityTransformation(doc, input);
        output = createModalityInput(input, transformation);
    }
    // T must be the type named by the output's representationCode(). The cast from void is
    // unchecked, and a wrong T would read the array with the wrong width or sign.
    template <typename T>
    std::vector<std::int64_t> values() const
    {
        const T* v = static_cast<const T*>(output->dataArray());
        return std::vector<std::int64_t>(v, v + output->getCount());
    }
    // The pointers start as null and both delete and release() accept null, so a fixture can be
    // destroyed even if build() did not run.
    ~Modality()
    {
        delete output;
        delete input;
        DiRefCounted::release(doc);
    }
};

// Keeps the low 16 bits of each number, the two's complement pattern: -5 becomes 0xFFFB.
std::vector<Uint16> sint16Words(const std::vector<int>& values)
{
    std::vector<Uint16> words;
    for (int v : values)
        words.push_back(static_cast<Uint16>(v));
    return words;
}

TEST(DiModalityInputTemplateTest, RescaleTakesTheArrayOverForTheSameWidth)
{
    Modality m;
    m.rescale("1", "-1024");
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    // Only the low 12 bits of a word count: 0xF005 is read as 5 and gives 5 - 1024 = -1019. The
    // results span -1024..3071, which needs Sint16, as wide as the stored Uint16, so the array can
    // be reused.
    m.build<Uint16>({0, 4095, 1024, 0xF005}, 16, 12);
    ASSERT_EQ(DiRepSint16, m.output->representationCode());
    // The input's array, rewritten in place.
    EXPECT_EQ(m.inputArray, m.output->dataArray());
    // The input has given its array up. Were both to keep it, input and output would each free the
    // same memory.
    EXPECT_EQ(nullptr, m.input->dataArray());
    EXPECT_EQ(std::vector<std::int64_t>({-1024, 3071, 0, -1019}), m.values<Sint16>());
    EXPECT_NE(std::string::npos, capture.text().find("INFO: using modality routine 'rescale()'\n"));
    EXPECT_EQ(std::string::npos, capture.text().find("additional LUT"));
    double lowest = 0, highest = 0;
    static_cast<DiMonoPixelTemplate<Sint16>*>(m.output)->minMaxValues(lowest, highest);
    EXPECT_DOUBLE_EQ(-1024, lowest);
    EXPECT_DOUBLE_EQ(3071, highest);
}

TEST(DiModalityInputTemplateTest, RescaleTruncatesTowardZero)
{
    struct Case
    {
        const char* slope;
        const char* intercept;
        std::vector<Uint16> stored;
        std::vector<std::int64_t> expected;
    };
    // Fractions are cut, not rounded or floored: 5 * 0.5 = 2.5 gives 2, and 0 - 1.5 gives -1 where
    // flooring would give -2.
    const Case cases[] = {
        {"0.5", "0", {3, 4, 5}, {1, 2, 2}},
        {"1", "-0.5", {0, 1, 2}, {0, 0, 1}},
        {"-1", "0", {1, 0, 7}, {-1, 0, -7}},
        {"1", "-1.5", {0, 3}, {-1, 1}},
        {"-0.5", "10", {0, 3}, {10, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slope) + " " + c.intercept);
        Modality m;
        m.rescale(c.slope, c.intercept);
        m.build<Uint16>(c.stored, 16, 12);
        std::vector<std::int64_t> got;
        // The output type differs by case, as it follows the range of the results: 1.5..2.5 fits
        // Uint8, while -1.5..1.5 needs Sint8.
        switch (m.output->representationCode()) {
        case DiRepUint8: got = m.values<Uint8>(); break;
        case DiRepSint8: got = m.values<Sint8>(); break;
        case DiRepSint16: got = m.values<Sint16>(); break;
        default: FAIL() << "type " << m.output->representationCode();
        }
        EXPECT_EQ(c.expected, got);
    }
}

TEST(DiModalityInputTemplateTest, IdentityCostsNothing)
{
    Modality m;
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    // With 8 bits allocated a word packs two pixels, the low byte first: 0x0201 gives 1 and then
    // 2.
    m.build<Uint8>({0x0201, 0x0403}, 8, 8);
    ASSERT_EQ(DiRepUint8, m.output->representationCode());
    EXPECT_EQ(m.inputArray, m.output->dataArray());
    EXPECT_EQ(std::vector<std::int64_t>({1, 2, 3, 4}), m.values<Uint8>());
    EXPECT_EQ(std::string::npos, capture.text().find("rescale()"));
}

TEST(DiModalityInputTemplateTest, ModalityLutMapsAndClips)
{
    {
        Modality m;
        m.lut({3, 100, 16}, {1000, 2000, 3000});
        // Values below 100 take the first entry and values above 102 the last, so 50 and 0 give
        // 1000 and 5000 gives 3000.
        m.build<Uint16>({50, 100, 101, 102, 5000, 0}, 16, 16);
        ASSERT_EQ(DiRepUint16, m.output->representationCode());
        EXPECT_EQ(std::vector<std::int64_t>({1000, 1000, 2000, 3000, 3000, 1000}), m.values<Uint16>());
    }
    {
        // Signed input compares with the first value signed.
        Modality m;
        m.lut({3, 100, 16}, {1000, 2000, 3000});
        // Compared unsigned, -5 would be 65531 and end at the last entry; signed, it lies below
        // 100 and takes the first.
        m.build<Sint16>(sint16Words({-5, 101, 32767, -32768}), 16, 16);
        EXPECT_EQ(std::vector<std::int64_t>({1000, 2000, 3000, 1000}), m.values<Uint16>());
    }
    {
        // A negative first input value on signed input.
        Modality m;
        m.lut({3, static_cast<Uint16>(-2), 16}, {1000, 2000, 3000});
        // With 12 bits stored the sign is bit 11: 0xFFFD is cut to 0xFFD and still reads as -3.
        m.build<Sint16>(sint16Words({-3, -2, -1, 0, 1}), 16, 12);
        EXPECT_EQ(std::vector<std::int64_t>({1000, 1000, 2000, 3000, 3000}), m.values<Uint16>());
    }
    {
        // 8-bit output: the type chosen from the entries.
        Modality m;
        m.lut({3, 1, 16}, {10, 20, 30});
        MessageLevel level(DiMsgInfo);
        CerrCapture capture;
        // The bytes are 0, 1, 2, 3. The descriptor says 16 bits, but the largest entry is 30, so
        // Uint8 is enough.
        m.build<Uint8>({0x0100, 0x0302}, 8, 8);
        ASSERT_EQ(DiRepUint8, m.output->representationCode());
        EXPECT_EQ(std::vector<std::int64_t>({10, 10, 20, 30}), m.values<Uint8>());
        EXPECT_NE(std::string::npos, capture.text().find("INFO: using modality routine 'modlut()'\n"));
    }
}

TEST(DiModalityInputTemplateTest, ThirtyTwoBitInputIsMappedThroughItsLut)
{
    // The transformation picks Uint16 from the LUT's entries: stored values
    // copied into that type would be cut to their low bits.
    Modality m;
    m.lut({2, 0, 16}, {100, 60000});
    // Two words make a value, the low word first: 5, 65536 and 1. All three lie at or beyond the
    // last entry. Cut to 16 bits, 65536 would turn into 0 and wrongly give 100.
    m.build<Uint32>({5, 0, 0, 1, 1, 0}, 32, 32);
    ASSERT_EQ(DiRepUint16, m.transformation->representation);
    ASSERT_EQ(DiRepUint16, m.output->representationCode());
    EXPECT_EQ(std::vector<std::int64_t>({60000, 60000, 60000}), m.values<Uint16>());

    Modality s;
    s.lut({3, static_cast<Uint16>(-1), 16}, {7, 8, 9});
    // The values are -1, 0 and -2147483648. The last lies below the first mapped value -1 and
    // takes the first entry, 7.
    s.build<Sint32>({0xFFFF, 0xFFFF, 0, 0, 0, 0x8000}, 32, 32);
    EXPECT_EQ(std::vector<std::int64_t>({7, 8, 7}), s.values<Uint8>());
}

TEST(DiModalityInputTemplateTest, HugeSlopesAreClampedToTheOutputType)
{
    Modality m;
    m.rescale("1e30", "0");
    MessageLevel level(0);
    // No integer type here holds 1e30, so Uint32 is chosen and results stop at its maximum. The
    // limit has to be applied before the conversion, as converting an out-of-range double to an
    // integer is undefined in C++.
    m.build<Uint16>({0, 1, 4095}, 16, 12);
    ASSERT_EQ(DiRepUint32, m.output->representationCode());
    EXPECT_EQ(std::vector<std::int64_t>({0, 4294967295, 4294967295}), m.values<Uint32>());

    Modality n;
    n.rescale("-1e30", "0");
    n.build<Sint32>({0, 0, 1, 0}, 32, 32);
    ASSERT_EQ(DiRepSint32, n.output->representationCode());
    EXPECT_EQ(std::vector<std::int64_t>({0, -2147483648LL}), n.values<Sint32>());
}

// The values of a modality step over n pixels cycling through the whole
// stored range, with and without the additional LUT.
template <typename TIn>
std::vector<std::int64_t> stepValues(Uint32 n, unsigned int bits, bool lut, bool& usedTable)
{
    const Uint32 range = 1u << bits;
    std::vector<Uint16> words;
    // Two pixels share a word here, so n must be even; pixel i gets the value i modulo 256.
    if (bits == 8) {
        for (Uint32 i = 0; i < n; i += 2)
            words.push_back(static_cast<Uint16>(((i + 1) % range) << 8 | (i % range)));
    } else {
        // 7 shares no factor with the 65536 stored values, so the first 65536 pixels take each
        // value once.
        for (Uint32 i = 0; i < n; ++i)
            words.push_back(static_cast<Uint16>((i * 7) % range));
    }
    Modality m;
    // A descriptor count of 0 stands for 65536 entries, a number that does not fit into 16 bits.
    // The rescale values instead give fractions on both sides of zero, so truncation is compared
    // as well: 1 gives 1.75 and 3 gives -1.75.
    if (lut)
        m.lut({0, 0, 16}, [] {
            // The factor 31 is odd, so the 65536 entries all differ and an index that is off by
            // one shows up.
            std::vector<Uint16> e(65536);
            for (Uint32 i = 0; i < e.size(); ++i)
                e[i] = static_cast<Uint16>((i * 31) ^ 0x5A5A);
            return e;
        }());
    else
        m.rescale("-1.75", "3.5");
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    m.build<TIn>(words, static_cast<Uint16>(bits), static_cast<Uint16>(bits));
    usedTable = capture.text().find("INFO: using optimized routine with additional LUT") != std::string::npos;
    switch (m.output->representationCode()) {
    case DiRepUint8: return m.values<Uint8>();
    case DiRepSint8: return m.values<Sint8>();
    case DiRepUint16: return m.values<Uint16>();
    case DiRepSint16: return m.values<Sint16>();
    case DiRepUint32: return m.values<Uint32>();
    case DiRepSint32: return m.values<Sint32>();
    }
    return {};
}

template <typename TIn>
void tableAndDirectAgree(unsigned int bits)
{
    // Three times the number of stored values, 768 for 8 bits, is still computed directly; only a
    // larger count uses the table. The second run adds 2 pixels rather than 1 because 8-bit pixels
    // come in pairs.
    const Uint32 threshold = 3u << bits;
    for (bool lut : {false, true}) {
        SCOPED_TRACE(std::string(lut ? "modlut" : "rescale") + " bits " + std::to_string(bits));
        // Each flag starts as the opposite of what is expected, so the checks below pass only if
        // stepValues() sets it.
        bool direct = true, table = false;
        const std::vector<std::int64_t> a = stepValues<TIn>(threshold, bits, lut, direct);
        const std::vector<std::int64_t> b = stepValues<TIn>(threshold + 2, bits, lut, table);
        EXPECT_FALSE(direct);
        EXPECT_TRUE(table);
        ASSERT_GE(b.size(), a.size());
        // Pixel i depends only on i, so the shorter run equals the start of the longer one. Both
        // cover the whole stored range and thus get the same output type.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << "pixel " << i;
    }
}

TEST(DiModalityInputTemplateTest, TableAndDirectPathAgreeAtTheThreshold)
{
    tableAndDirectAgree<Uint8>(8);
    tableAndDirectAgree<Sint8>(8);
    tableAndDirectAgree<Uint16>(16);
    tableAndDirectAgree<Sint16>(16);
}

TEST(DiModalityInputTemplateTest, SignedEightBitInputIndexesTheTableFromItsMinimum)
{
    // 1000 pixels > 3 x 256: the table is used, indexed with value + 128.
    std::vector<Uint16> words(500, 0xFFFF);
    // The low byte 0x80 is -128 and the high byte 0x7F is 127, the two ends of the table; the
    // remaining pixels are -1.
    words[0] = 0x7F80;
    Modality m;
    m.rescale("1", "-1024");
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    m.build<Sint8>(words, 8, 8);
    EXPECT_NE(std::string::npos, capture.text().find("additional LUT"));
    ASSERT_EQ(DiRepSint16, m.output->representationCode());
    const std::vector<std::int64_t> v = m.values<Sint16>();
    EXPECT_EQ(-1024 - 128, v[0]);
    EXPECT_EQ(-1024 + 127, v[1]);
    EXPECT_EQ(-1025, v[2]);
}

TEST(DiModalityInputTemplateTest, EveryOutputTypeOfEveryInputType)
{
    // Stored 0..5 and an intercept that moves the range into each type.
    struct Case
    {
        const char* intercept;
        DiRepresentation expected;
        std::int64_t first;
    };
    // Each intercept just rules out the smaller types: 1000 exceeds Uint8, -1000 lies below Sint8,
    // 100000 exceeds Uint16 and -100000 lies below Sint16.
    const Case cases[] = {
        {"10", DiRepUint8, 10},      {"-10", DiRepSint8, -10},         {"1000", DiRepUint16, 1000},
        {"-1000", DiRepSint16, -1000}, {"100000", DiRepUint32, 100000}, {"-100000", DiRepSint32, -100000},
    };
    for (const Case& c : cases) {
        for (int input = 0; input < 6; ++input) {
            SCOPED_TRACE(std::string(c.intercept) + " input " + std::to_string(input));
            Modality m;
            m.rescale("1", c.intercept);
            const std::vector<Uint16> words = {0, 1, 2, 3, 4, 5, 0, 0};
            // The same start for 32-bit input, low word first: 0, 1, 2, 5. The two lists differ
            // further on, so only the first two results are compared below.
            const std::vector<Uint16> pairs = {0, 0, 1, 0, 2, 0, 5, 0};
            switch (input) {
            case 0: m.build<Uint8>(words, 16, 8); break;
            case 1: m.build<Sint8>(words, 16, 8); break;
            case 2: m.build<Uint16>(words, 16, 16); break;
            case 3: m.build<Sint16>(words, 16, 16); break;
            case 4: m.build<Uint32>(pairs, 32, 32); break;
            case 5: m.build<Sint32>(pairs, 32, 32); break;
            }
            ASSERT_NE(nullptr, m.output);
            ASSERT_EQ(c.expected, m.output->representationCode());
            std::vector<std::int64_t> v;
            switch (c.expected) {
            case DiRepUint8: v = m.values<Uint8>(); break;
            case DiRepSint8: v = m.values<Sint8>(); break;
            case DiRepUint16: v = m.values<Uint16>(); break;
            case DiRepSint16: v = m.values<Sint16>(); break;
            case DiRepUint32: v = m.values<Uint32>(); break;
            case DiRepSint32: v = m.values<Sint32>(); break;
            }
            ASSERT_GE(v.size(), 2u);
            EXPECT_EQ(c.first, v[0]);
            EXPECT_EQ(c.first + 1, v[1]);
        }
    }
}

TEST(DiModalityInputTemplateTest, WithoutInputNothingIsBuilt)
{
    // Its one reference is given to createModalityInput(), even though that returns null, so m
    // must not be used after the call.
    DiModalityTransformation* m = new DiModalityTransformation(nullptr, nullptr);
    EXPECT_EQ(nullptr, createModalityInput(nullptr, m)); // the reference is let go of
    DiModalityInputTemplate<Uint8, Uint8> none(nullptr, nullptr);
    EXPECT_EQ(nullptr, none.dataArray());
    EXPECT_EQ(0u, none.getCount());
}

} // namespace

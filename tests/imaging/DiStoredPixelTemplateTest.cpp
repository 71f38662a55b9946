/*
 * Checks how DiStoredPixelTemplate unpacks the words of a PixelData element into an array of typed
 * pixel values, and the value range it reports for them. One test runs a sweep of bit layouts
 * against a slow bit-by-bit unpacker, another compares fixed words with values worked out by hand.
 * Both read the conversion routine's name from the captured error stream, so the message level and
 * the capture have to be in place before the object is constructed. The other tests cover the
 * range, arrays longer than the element's value, and handing the array over to the caller.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiStoredPixelTemplate.h"

namespace {

// The layout as the image library reads it, the slow way: pixel i starts at
// bit i x A + H + 1 - S of the word stream (words in order, lowest bit of a
// word first) and takes S bits; signed values are sign-extended from bit
// S - 1.  A pixel whose bits run past the value is 0.
template <typename T>
std::vector<T> referenceUnpack(const std::vector<Uint16>& words, unsigned int wordBits, unsigned int a,
                               unsigned int s, unsigned int h, Uint32 count)
{
    std::vector<T> out(count, 0);
    const std::uint64_t totalBits = static_cast<std::uint64_t>(words.size()) * wordBits;
    for (Uint32 i = 0; i < count; ++i) {
        // With A=16, S=12, H=15, pixel 0 starts at bit 0 + 15 + 1 - 12 = 4, so the word 0x1230
        // gives 0x123. H + 1 is added before S is taken away, so the unsigned sum cannot wrap as
        // long as H + 1 >= S.
        const std::uint64_t start = static_cast<std::uint64_t>(i) * a + h + 1 - s;
        // An incomplete pixel is dropped whole, even when its first bits are present; its entry
        // keeps the zero the vector was filled with.
        if (start + s > totalBits)
            continue;
        std::int64_t v = 0;
        for (unsigned int b = 0; b < s; ++b) {
            const std::uint64_t bit = start + b;
            if ((words[bit / wordBits] >> (bit % wordBits)) & 1)
                v |= static_cast<std::int64_t>(1) << b;
        }
        // Subtracting 2^S extends the sign: for S=12 the bits 0x800 read as 2048, and 2048 - 4096
        // = -2048. The 64-bit accumulator leaves room for this at S=32.
        if (std::is_signed<T>::value && ((v >> (s - 1)) & 1))
            v -= static_cast<std::int64_t>(1) << s;
        // The low bits of T, two's complement.
        const unsigned int valueBits = 8 * sizeof(T);
        // Reduces v to the width of T without casting an out-of-range number to a signed type. For
        // an 8-bit T, -1 becomes 0xFF here, its top bit is set, and 255 - 256 gives -1 again. T
        // has to be narrower than 64 bits, or the shift would be undefined.
        std::uint64_t low = static_cast<std::uint64_t>(v) & ((1ull << valueBits) - 1);
        if (std::is_signed<T>::value && ((low >> (valueBits - 1)) & 1))
            out[i] = static_cast<T>(static_cast<std::int64_t>(low) - static_cast<std::int64_t>(1ull << valueBits));
        else
            out[i] = static_cast<T>(low);
    }
    return out;
}

// A PixelData element of VR OB (words of 8 bits) or OW holding the words.
std::unique_ptr<DcmElement> pixelElement(const std::vector<Uint16>& words, unsigned int wordBits)
{
    std::unique_ptr<DcmElement> e(newElement(DCM_PixelData, wordBits == 8 ? EVR_OB : EVR_OW));
    if (wordBits == 8) {
        // Each entry is narrowed to one byte, so with 8-bit words the caller must keep the values
        // within 0xFF.
        std::vector<Uint8> bytes(words.begin(), words.end());
        e->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    } else {
        e->putUint16Array(words.data(), static_cast<Uint32>(words.size()));
    }
    return e;
}

// Unpacks the words with the class under test and with the reference, then compares count, pixels
// and representation. The ASSERT macros only leave this function, so a caller that should stop on
// a failure has to check HasFatalFailure itself. The reported case line comes back through
// caseLine.
template <typename W, typename T>
void compareWithReference(const std::vector<Uint16>& words, unsigned int a, unsigned int s, unsigned int h,
                          std::string& caseLine)
{
    const unsigned int wordBits = 8 * sizeof(W);
    std::unique_ptr<DcmElement> e = pixelElement(words, wordBits);
    CerrCapture capture;
    DiStoredPixelTemplate<W, T> stored(e.get(), static_cast<Uint16>(a), static_cast<Uint16>(s),
                                       static_cast<Uint16>(h));
    caseLine = capture.text();
    // Rounds up, so a started last pixel counts. 37 words of 16 bits are 592 bits; with A=12 that
    // is (592 + 11) / 12 = 50 pixels, the last starting at bit 588 with 4 bits left. Those may
    // still be enough when S is small.
    const Uint32 expectedCount =
        static_cast<Uint32>((static_cast<std::uint64_t>(words.size()) * wordBits + a - 1) / a);
    ASSERT_EQ(expectedCount, stored.getCount());
    ASSERT_NE(nullptr, stored.getData());
    const std::vector<T> expected = referenceUnpack<T>(words, wordBits, a, s, h, expectedCount);
    for (Uint32 i = 0; i < expectedCount; ++i)
        ASSERT_EQ(expected[i], stored.getData()[i]) << "pixel " << i;
    EXPECT_EQ(DiRepresentationOf<T>::value, stored.representationCode());
    EXPECT_EQ(DiRepresentationOf<T>::value, static_cast<const DiRepresentationBase&>(stored).representationCode());
}

// Every layout the image base accepts (A >= S, H + 1 >= S, H < A, S <= 32),
// for the instance it would pick, on random words of an odd count.
TEST(DiStoredPixelTemplateTest, EveryLayoutMatchesTheReferenceUnpacker)
{
    // A fixed seed gives the same words on each run, so a failing layout can be reproduced.
    std::mt19937 random(1234);
    struct Width
    {
        unsigned int wordBits;
        std::vector<unsigned int> allocated;
    };
    const Width widths[] = {
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {16, {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 20, 24, 31, 32, 33, 40, 48}},
    };
    std::set<std::string> casesSeen;
    // Set for the whole sweep, since the case lines collected in casesSeen are messages written
    // during construction.
    MessageLevel level(DiMsgInfo);
    for (const Width& w : widths) {
        for (unsigned int a : w.allocated) {
            for (unsigned int s = 1; s <= a && s <= 32; ++s) {
                // H starts at S - 1, the lowest high bit with room for S bits below it, and runs
                // to the top bit of the allocated cell. S starts at 1, so the subtraction does not
                // wrap.
                for (unsigned int h = s - 1; h < a; ++h) {
                    for (int sign = 0; sign <= 1; ++sign) {
                        SCOPED_TRACE("W=" + std::to_string(w.wordBits) + " A=" + std::to_string(a) +
                                     " S=" + std::to_string(s) + " H=" + std::to_string(h) +
                                     (sign ? " signed" : " unsigned"));
                        // An odd count of words (OB values are even: bytes in pairs).
                        std::vector<Uint16> words(w.wordBits == 8 ? 38 : 37);
                        // The bits outside the stored ones are random too, so a routine that fails
                        // to mask them shows up as a wrong pixel.
                        for (Uint16& word : words)
                            word = static_cast<Uint16>(random() & (w.wordBits == 8 ? 0xFF : 0xFFFF));
                        std::string line;
                        // The pixel type is the narrowest one that holds S bits. Words of 8 bits
                        // come with A <= 8 only, so they need just the 8-bit types.
                        if (w.wordBits == 8) {
                            if (sign)
                                compareWithReference<Uint8, Sint8>(words, a, s, h, line);
                            else
                                compareWithReference<Uint8, Uint8>(words, a, s, h, line);
                        } else if (s <= 8) {
                            if (sign)
                                compareWithReference<Uint16, Sint8>(words, a, s, h, line);
                            else
                                compareWithReference<Uint16, Uint8>(words, a, s, h, line);
                        } else if (s <= 16) {
                            if (sign)
                                compareWithReference<Uint16, Sint16>(words, a, s, h, line);
                            else
                                compareWithReference<Uint16, Uint16>(words, a, s, h, line);
                        } else {
                            if (sign)
                                compareWithReference<Uint16, Sint32>(words, a, s, h, line);
                            else
                                compareWithReference<Uint16, Uint32>(words, a, s, h, line);
                        }
                        // Without this the loops would go on after a fatal failure in the helper
                        // and repeat it for the remaining layouts.
                        if (HasFatalFailure())
                            return;
                        // The prefix "convert pixelData: case " is 24 characters long, so the case
                        // name starts at index 24. Searching for the space from index 25 cuts
                        // after the name, whether it is one character ("3") or two ("1b").
                        casesSeen.insert(line.substr(0, line.find(' ', 25)));
                    }
                }
            }
        }
    }
    // Every conversion routine was reached (2b only exists for layouts no
    // instance selects).
    for (const char* c : {"1a", "1b", "1c", "2a", "2c", "3", "4"})
        EXPECT_TRUE(casesSeen.count(std::string("convert pixelData: case ") + c)) << c;
}

TEST(DiStoredPixelTemplateTest, KnownValuesOfEachCase)
{
    // One fixed input with its expected results. The values are 64 bits wide so that signed and
    // unsigned 32-bit pixels fit the same table.
    struct Case
    {
        // The message text after the common prefix, without the line end.
        const char* line;
        unsigned int wordBits, a, s, h;
        bool sign;
        std::vector<Uint16> words;
        std::vector<std::int64_t> values;
    };
    // In the 1b rows only the low 12 bits count: 0xF123 gives 0x123, and 0xF7FF gives 2047 because
    // the sign is bit 11, not bit 15. A signed 1-bit pixel has nothing but its sign bit, so a set
    // bit is -1. In the 32-bit rows the first word is the low half: 2 + 1 x 65536 = 65538, while
    // the lone third word cannot complete a pixel and leaves 0.
    const Case cases[] = {
        {"1b (mask & sign)", 16, 16, 12, 11, false, {0xF123}, {0x123}},
        {"1b (mask & sign)", 16, 16, 12, 11, true, {0x0800, 0xF7FF}, {-2048, 2047}},
        {"1c (shift & mask & sign)", 16, 16, 12, 15, false, {0x1230}, {0x123}},
        {"1a (single copy)", 16, 16, 16, 15, false, {0xFFFF}, {65535}},
        {"1a (single copy)", 16, 16, 16, 15, true, {0xFFFF}, {-1}},
        {"2a (simple mask)", 16, 8, 8, 7, false, {0x1234}, {0x34, 0x12}},
        {"2c (shift & mask & sign)", 8, 1, 1, 0, false, {0x05, 0x80}, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"2c (shift & mask & sign)", 8, 1, 1, 0, true, {0x05, 0x80},
         {-1, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1}},
        // Three words, four pixels: the second takes the top 4 bits of word 0
        // as its low bits and the low 8 bits of word 1 as its high bits.
        {"4 (general)", 16, 12, 12, 11, false, {0xB123, 0x56CD, 0x789A}, {0x123, 0xCDB, 0xA56, 0x789}},
        {"3 (multi copy)", 16, 32, 32, 31, false, {2, 1, 7}, {65538, 0}},
        {"3 (multi copy)", 16, 32, 32, 31, true, {0xFFFF, 0xFFFF}, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<DcmElement> e = pixelElement(c.words, c.wordBits);
        MessageLevel level(DiMsgInfo);
        CerrCapture capture;
        std::unique_ptr<DiStoredPixelBase> stored;
        const Uint16 a = static_cast<Uint16>(c.a), s = static_cast<Uint16>(c.s), h = static_cast<Uint16>(c.h);
        // The two arms of each conditional create different classes, so one is cast to the base
        // pointer to give the expression a type. The branch for S <= 8 on 16-bit words ignores the
        // sign; the only row that reaches it is unsigned.
        if (c.wordBits == 8)
            stored.reset(c.sign ? static_cast<DiStoredPixelBase*>(new DiStoredPixelTemplate<Uint8, Sint8>(e.get(), a, s, h))
                                : new DiStoredPixelTemplate<Uint8, Uint8>(e.get(), a, s, h));
        else if (c.s <= 8)
            stored.reset(new DiStoredPixelTemplate<Uint16, Uint8>(e.get(), a, s, h));
        else if (c.s <= 16)
            stored.reset(c.sign ? static_cast<DiStoredPixelBase*>(new DiStoredPixelTemplate<Uint16, Sint16>(e.get(), a, s, h))
                                : new DiStoredPixelTemplate<Uint16, Uint16>(e.get(), a, s, h));
        else
            stored.reset(c.sign ? static_cast<DiStoredPixelBase*>(new DiStoredPixelTemplate<Uint16, Sint32>(e.get(), a, s, h))
                                : new DiStoredPixelTemplate<Uint16, Uint32>(e.get(), a, s, h));
        // The whole captured text is compared, so a second message would fail the test as well.
        EXPECT_EQ(std::string("convert pixelData: case ") + c.line + "\n", capture.text());
        ASSERT_EQ(c.values.size(), stored->getCount());
        ASSERT_TRUE(stored->determineMinMax());
        // Starts from the first value rather than 0, which would falsify the range of rows such as
        // {-1}. It relies on each row having at least one value.
        std::int64_t lowest = c.values[0], highest = c.values[0];
        const std::vector<std::int64_t> got =
            pixelValues(stored->representationCode(), stored->dataArray(), stored->getCount());
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(c.values[i], got.at(i)) << "pixel " << i;
            lowest = std::min(lowest, c.values[i]);
            highest = std::max(highest, c.values[i]);
        }
        EXPECT_EQ(lowest, stored->minValue());
        EXPECT_EQ(highest, stored->maxValue());
    }
}

TEST(DiStoredPixelTemplateTest, AbsoluteRangeFromBitsStored)
{
    // No element is given: the absolute range follows from S and the signedness alone, 0..2^12 - 1
    // here and -2^11..2^11 - 1 for the signed type.
    DiStoredPixelTemplate<Uint16, Uint16> u12(nullptr, 16, 12, 11);
    EXPECT_DOUBLE_EQ(0, u12.getAbsMinimum());
    EXPECT_DOUBLE_EQ(4095, u12.getAbsMaximum());
    DiStoredPixelTemplate<Uint16, Sint16> s12(nullptr, 16, 12, 11);
    EXPECT_DOUBLE_EQ(-2048, s12.getAbsMinimum());
    EXPECT_DOUBLE_EQ(2047, s12.getAbsMaximum());
    DiStoredPixelTemplate<Uint16, Uint32> u32(nullptr, 32, 32, 31);
    EXPECT_DOUBLE_EQ(4294967295.0, u32.getAbsMaximum());
    DiStoredPixelTemplate<Uint16, Sint32> s32(nullptr, 32, 32, 31);
    EXPECT_DOUBLE_EQ(-2147483648.0, s32.getAbsMinimum());
    EXPECT_DOUBLE_EQ(2147483647.0, s32.getAbsMaximum());
    // Without an element there is no array, no range to determine and a count of 0.
    EXPECT_EQ(nullptr, s32.dataArray());
    EXPECT_FALSE(s32.determineMinMax());
    EXPECT_EQ(0u, s32.getCount());
}

TEST(DiStoredPixelTemplateTest, MinMaxByTableAndByScanAgree)
{
    // BitsStored 12 unsigned: the table is used above 3 x 4096 pixels.
    for (Uint32 n : {12288u, 12289u, 100u}) {
        // 12288 is exactly 3 x 4096 and so still scanned, 12289 is the first count to use the
        // table, and 100 is far below the limit.
        std::vector<Uint16> words(n);
        // The values run from 100 to at most 3099, which fits 12 bits. The 0xF000 lies above the
        // stored bits and must not reach the range.
        for (Uint32 i = 0; i < n; ++i)
            words[i] = static_cast<Uint16>(0xF000 | (100 + (i * 7919) % 3000));
        Uint16 lowest = 0xFFFF, highest = 0;
        for (Uint16 w : words) {
            lowest = std::min<Uint16>(lowest, w & 0x0FFF);
            highest = std::max<Uint16>(highest, w & 0x0FFF);
        }
        std::unique_ptr<DcmElement> e = pixelElement(words, 16);
        DiStoredPixelTemplate<Uint16, Uint16> stored(e.get(), 16, 12, 11);
        ASSERT_TRUE(stored.determineMinMax());
        EXPECT_DOUBLE_EQ(lowest, stored.minValue()) << n;
        EXPECT_DOUBLE_EQ(highest, stored.maxValue()) << n;
    }
    // Signed 8 bits, 1000 pixels: range 256, table used (1000 > 768).
    std::vector<Uint16> bytes(1000, 5);
    // 0x80 is -128 and 0x7F is 127 as signed bytes. Each extreme occurs once among the fives, so
    // missing a single pixel would change the result.
    bytes[10] = 0x80;
    bytes[500] = 0x7F;
    std::unique_ptr<DcmElement> e = pixelElement(bytes, 8);
    DiStoredPixelTemplate<Uint8, Sint8> stored(e.get(), 8, 8, 7);
    ASSERT_TRUE(stored.determineMinMax());
    EXPECT_DOUBLE_EQ(-128, stored.minValue());
    EXPECT_DOUBLE_EQ(127, stored.maxValue());
}

TEST(DiStoredPixelTemplateTest, AnArrayAskedLargerThanTheValueIsZeroBeyondIt)
{
    std::unique_ptr<DcmElement> e = pixelElement({0x0FFF, 0x0ABC, 0x0123}, 16);
    // The last argument asks for 10 pixels although the value holds only 3.
    DiStoredPixelTemplate<Uint16, Uint16> stored(e.get(), 16, 12, 11, 10);
    ASSERT_EQ(10u, stored.getCount());
    const std::vector<Uint16> expected = {0x0FFF, 0x0ABC, 0x0123, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, std::vector<Uint16>(stored.getData(), stored.getData() + 10));
    // The case 4 pixel the value does not complete is 0 as well.
    std::unique_ptr<DcmElement> packed = pixelElement({0xB123, 0x56CD}, 16);
    // 32 bits at A=12 round up to 3 pixels; the third would need bits 24 to 35, but the value ends
    // after bit 31.
    DiStoredPixelTemplate<Uint16, Uint16> partial(packed.get(), 12, 12, 11);
    ASSERT_EQ(3u, partial.getCount());
    EXPECT_EQ(0x123, partial.getData()[0]);
    EXPECT_EQ(0xCDB, partial.getData()[1]);
    EXPECT_EQ(0, partial.getData()[2]);
}

TEST(DiStoredPixelTemplateTest, TheRangeCountsTheZerosBeyondTheValue)
{
    // The word-per-value cases find the range while converting; the
    // positions a short value leaves hold 0 and belong to it.
    std::unique_ptr<DcmElement> u12 = pixelElement({0x0FFF, 0x0ABC, 0x0123}, 16);
    DiStoredPixelTemplate<Uint16, Uint16> unsignedShort(u12.get(), 16, 12, 11, 10);
    ASSERT_TRUE(unsignedShort.determineMinMax());
    EXPECT_DOUBLE_EQ(0, unsignedShort.minValue());
    EXPECT_DOUBLE_EQ(0x0FFF, unsignedShort.maxValue());
    // The same element without a requested count has no filled positions, so the minimum is the
    // smallest real pixel, not 0.
    DiStoredPixelTemplate<Uint16, Uint16> unsignedFull(u12.get(), 16, 12, 11);
    ASSERT_TRUE(unsignedFull.determineMinMax());
    EXPECT_DOUBLE_EQ(0x0123, unsignedFull.minValue());
    EXPECT_DOUBLE_EQ(0x0FFF, unsignedFull.maxValue());

    // As signed 12-bit values these are -2048 and 0xF00 - 0x1000 = -256. Asking for 4 pixels adds
    // two zeros, which become the maximum; without them it must stay at -256.
    std::unique_ptr<DcmElement> s12 = pixelElement({0x0800, 0x0F00}, 16);
    DiStoredPixelTemplate<Uint16, Sint16> signedShort(s12.get(), 16, 12, 11, 4);
    ASSERT_TRUE(signedShort.determineMinMax());
    EXPECT_DOUBLE_EQ(-2048, signedShort.minValue());
    EXPECT_DOUBLE_EQ(0, signedShort.maxValue());
    DiStoredPixelTemplate<Uint16, Sint16> signedFull(s12.get(), 16, 12, 11);
    ASSERT_TRUE(signedFull.determineMinMax());
    EXPECT_DOUBLE_EQ(-2048, signedFull.minValue());
    EXPECT_DOUBLE_EQ(-256, signedFull.maxValue());

    std::unique_ptr<DcmElement> u16 = pixelElement({5, 7}, 16);
    DiStoredPixelTemplate<Uint16, Uint16> copied(u16.get(), 16, 16, 15, 3);
    ASSERT_TRUE(copied.determineMinMax());
    EXPECT_DOUBLE_EQ(0, copied.minValue());
    EXPECT_DOUBLE_EQ(7, copied.maxValue());
    // Here the pixel type is wider than the 16 stored bits need, which takes the words through a
    // conversion to another type.
    DiStoredPixelTemplate<Uint16, Sint32> widened(u16.get(), 16, 16, 15);
    ASSERT_TRUE(widened.determineMinMax());
    EXPECT_DOUBLE_EQ(5, widened.minValue());
    EXPECT_DOUBLE_EQ(7, widened.maxValue());
}

TEST(DiStoredPixelTemplateTest, TheRangeOfUnsignedWordsHoldsAcrossTheSignBit)
{
    // Unsigned 16-bit values on both sides of 0x8000, and on one side only:
    // the range must not be that of the values read as signed ones.
    struct Case
    {
        std::vector<Uint16> words;
        unsigned int stored;
        unsigned int highBit;
        double minimum;
        double maximum;
    } cases[] = {
        {{0x8000, 0x7FFF, 0xFFFF, 0x0000}, 16, 15, 0x0000, 0xFFFF},
        {{0x8001, 0x8000, 0xFFFE}, 16, 15, 0x8000, 0xFFFE},
        {{0x7FFF, 0x0001}, 16, 15, 0x0001, 0x7FFF},
        {{0xF123, 0x0800, 0x07FF}, 12, 11, 0x0123, 0x0800},
        {{0xFFF0, 0x8010}, 12, 15, 0x0801, 0x0FFF},
    };
    // Read as signed, 0x8000 would be the lowest word of the first row and 0x7FFF the highest,
    // instead of 0 and 0xFFFF. The 12-bit rows test the same after masking (0xF123 gives 0x123)
    // and after shifting by 4 (0x8010 gives 0x801, 0xFFF0 gives 0xFFF).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        std::unique_ptr<DcmElement> e = pixelElement(c.words, 16);
        DiStoredPixelTemplate<Uint16, Uint16> stored(e.get(), 16, c.stored, c.highBit);
        ASSERT_TRUE(stored.determineMinMax());
        EXPECT_DOUBLE_EQ(c.minimum, stored.minValue());
        EXPECT_DOUBLE_EQ(c.maximum, stored.maxValue());
    }
}

TEST(DiStoredPixelTemplateTest, TheArrayCanBeTakenOver)
{
    std::unique_ptr<DcmElement> e = pixelElement({1, 2}, 16);
    DiStoredPixelTemplate<Uint16, Uint16> stored(e.get(), 16, 16, 15);
    // The pointer has to be fetched before the release, because the object returns null
    // afterwards.
    const Uint16* array = stored.getData();
    ASSERT_NE(nullptr, array);
    stored.releaseDataArray();
    EXPECT_EQ(nullptr, stored.dataArray());
    // After the release the array belongs to the caller, who frees it with delete[].
    delete[] array;
}

} // namespace

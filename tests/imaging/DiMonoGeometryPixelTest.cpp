// The scaled, flipped and rotated copies of an inter-representation.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiGeometryTestSupport.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoFlippedPixelTemplate.h"
#include "imaging/DiMonoRotatedPixelTemplate.h"
#include "imaging/DiMonoScaledPixelTemplate.h"

namespace {

TEST(DiMonoGeometryPixelTest, FillLevelOnTheScaleOfTheModalityBits)
{
    struct Case
    {
        int bits;
        Uint16 fill;
        Uint32 level;
    };
    // The fill is a share of 65535, put on a scale of 2^bits - 1 and cut: 32768 * 255 / 65535 =
    // 127.5 gives 127. With 16 bits it stays as it is, and with 32 bits a fill of 1 gives
    // 4294967295 / 65535 = 65537. Bits above 32 count as 32, and 0 or fewer give level 0.
    const Case cases[] = {
        {8, 65535, 255}, {8, 32768, 127}, {12, 65535, 4095}, {12, 32768, 2047}, {16, 12345, 12345},
        {16, 65535, 65535}, {32, 1, 65537}, {32, 65535, 4294967295u}, {40, 1, 65537}, {0, 65535, 0}, {-4, 65535, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, DiMonoScaledPixelTemplate<Uint32>::fillLevel(c.bits, c.fill)) << c.bits << " " << c.fill;
    // Stored as the pixel type without a range check.
    EXPECT_EQ(-1, DiMonoScaledPixelTemplate<Sint8>::fillLevel(8, 65535));
    EXPECT_EQ(4095, DiMonoScaledPixelTemplate<Sint16>::fillLevel(12, 65535));
    EXPECT_EQ(255, DiMonoScaledPixelTemplate<Uint8>::fillLevel(16, 255));
}

TEST(DiMonoGeometryPixelTest, ScaledCopyFillsOutsideTheImageAndFindsItsRange)
{
    // A 2 x 2 image clipped at -1, -1 with 3 x 3: the fill goes to the top
    // row and the left column.
    struct Case
    {
        int bits;
        Uint16 fill;
        Uint16 level;
    };
    const Case cases[] = {{12, 65535, 4095}, {12, 0, 0}, {0, 65535, 0}};
    for (const Case& c : cases) {
        PixelValues<Uint16> source({100, 200, 300, 400});
        // Source size, clipping origin, clipping size and target size follow each other here.
        // Clipping and target are both 3 x 3, so nothing is scaled, and the origin at -1, -1 moves
        // the image one pixel right and down.
        DiMonoScaledPixelTemplate<Uint16> copy(&source, 2, 2, -1, -1, 3, 3, 3, 3, 1, c.bits, 0, c.fill);
        const Uint16 l = c.level;
        EXPECT_EQ(std::vector<Uint16>({l, l, l, l, 100, 200, l, 300, 400}), valuesOf(copy)) << c.bits;
        double lowest = -1, highest = -1;
        EXPECT_TRUE(copy.minMaxValues(lowest, highest));
        // Fill pixels count towards the range: a level of 4095 becomes the maximum, and a level of
        // 0 the minimum, though the source holds only 100..400.
        EXPECT_DOUBLE_EQ(l < 100 ? l : 100, lowest);
        EXPECT_DOUBLE_EQ(l > 400 ? l : 400, highest);
    }
    // Scaled: 2 x 2 to 4 x 2.
    PixelValues<Sint8> source({-5, 6, 7, -8});
    // Only the width doubles, so each pixel appears twice in its row and no value arises that the
    // source lacks.
    DiMonoScaledPixelTemplate<Sint8> copy(&source, 2, 2, 0, 0, 2, 2, 4, 2, 1, 8, 0, 0);
    EXPECT_EQ(8u, copy.getCount());
    EXPECT_EQ(std::vector<Sint8>({-5, -5, 6, 6, 7, 7, -8, -8}), valuesOf(copy));
    EXPECT_EQ(-8, copy.getMinValue(0));
    EXPECT_EQ(7, copy.getMaxValue(0));
    EXPECT_EQ(DiRepSint8, copy.representationCode());
}

TEST(DiMonoGeometryPixelTest, FlippedAndRotatedCopiesLeaveTheirRangeAtZero)
{
    PixelValues<Uint8> source({1, 2, 3, 4, 5, 6});
    // One frame, flipped left to right but not top to bottom: each row of three is reversed.
    DiMonoFlippedPixelTemplate<Uint8> flipped(&source, 3, 2, 1, 1, 0);
    // A quarter turn clockwise swaps width and height, so the target is given as 2 x 3. The left
    // column, read upwards as 4, 1, becomes the top row.
    DiMonoRotatedPixelTemplate<Uint8> rotated(&source, 3, 2, 2, 3, 1, 90);
    // A braced list needs a single element type, so both addresses are cast to the base they
    // share.
    for (const DiMonoPixelBase* copy : {static_cast<const DiMonoPixelBase*>(&flipped),
                                        static_cast<const DiMonoPixelBase*>(&rotated)}) {
        // Starting at -1 shows that the zeros are written by the call. They are not the real range
        // 1..6, so a caller can't rely on them as pixel limits.
        double lowest = -1, highest = -1;
        EXPECT_TRUE(copy->minMaxValues(lowest, highest));
        EXPECT_DOUBLE_EQ(0, lowest);
        EXPECT_DOUBLE_EQ(0, highest);
        EXPECT_EQ(6u, copy->getCount());
        EXPECT_EQ(1, copy->planeCount());
    }
    EXPECT_EQ(std::vector<Uint8>({3, 2, 1, 6, 5, 4}), valuesOf(flipped));
    EXPECT_EQ(std::vector<Uint8>({4, 1, 5, 2, 6, 3}), valuesOf(rotated));
}

TEST(DiMonoGeometryPixelTest, NoDirectionAndOtherAnglesGivePlainCopies)
{
    // Two frames of 3 x 2.
    const std::vector<Sint32> values = {-1, 2, -3, 4, -5, 6, 7, 8, 9, 10, 11, 12};
    PixelValues<Sint32> source(values);
    DiMonoFlippedPixelTemplate<Sint32> unflipped(&source, 3, 2, 2, 0, 0);
    EXPECT_EQ(values, valuesOf(unflipped));
    // Angles are not brought into 0..359 first: -90 is not treated as 270. The target size
    // therefore stays 3 x 2 here, as nothing is turned.
    for (int degrees : {0, 45, 360, -90}) {
        DiMonoRotatedPixelTemplate<Sint32> unturned(&source, 3, 2, 3, 2, 2, degrees);
        EXPECT_EQ(values, valuesOf(unturned)) << degrees;
    }
}

TEST(DiMonoGeometryPixelTest, CopiesShareTheModalityTransformationAndFreeTheirOwnArray)
{
    DiModalityTransformation* modality = new DiModalityTransformation(nullptr, nullptr);
    // The source takes over the creator's reference, so the count stays at 1.
    PixelValues<Uint16> source({1, 2, 3, 4}, modality);
    EXPECT_EQ(1, modality->getReferenceCount());
    {
        // Deleted through either base, the whole copy goes.
        DiPixelBase* scaled = new DiMonoScaledPixelTemplate<Uint16>(&source, 2, 2, 0, 0, 2, 2, 4, 4, 1, 16, 0, 0);
        DiGeometryTemplate<Uint16>* flipped = new DiMonoFlippedPixelTemplate<Uint16>(&source, 2, 2, 1, 1, 1);
        std::unique_ptr<DiMonoPixelBase> rotated(new DiMonoRotatedPixelTemplate<Uint16>(&source, 2, 2, 2, 2, 1, 180));
        // The source and the three copies hold one reference each.
        EXPECT_EQ(4, modality->getReferenceCount());
        EXPECT_EQ(modality, static_cast<DiMonoPixelBase*>(scaled)->getModality());
        EXPECT_EQ(modality, rotated->getModality());
        delete scaled;
        delete flipped;
        // The rotated copy is still alive here; its unique_ptr lets go of it at the end of the
        // block, which brings the count back to 1.
        EXPECT_EQ(2, modality->getReferenceCount());
    }
    EXPECT_EQ(1, modality->getReferenceCount());
    // The copies worked on arrays of their own, so flipping and turning left the source as it was.
    EXPECT_EQ(std::vector<Uint16>({1, 2, 3, 4}), source.values());
}

TEST(DiMonoGeometryPixelTest, SourceWithoutValuesGivesCopyWithoutArray)
{
    PixelValues<Uint16> empty(std::vector<Uint16>{});
    DiMonoScaledPixelTemplate<Uint16> scaled(&empty, 2, 2, 0, 0, 2, 2, 4, 4, 1, 16, 0, 0);
    DiMonoFlippedPixelTemplate<Uint16> flipped(&empty, 2, 2, 1, 1, 0);
    DiMonoRotatedPixelTemplate<Uint16> rotated(nullptr, 2, 2, 2, 2, 1, 90);
    EXPECT_EQ(nullptr, scaled.getData());
    EXPECT_EQ(nullptr, flipped.getData());
    EXPECT_EQ(nullptr, rotated.getData());
    // The count comes from the target size, 4 x 4 x 1, even though there is no array. Code that
    // reads pixels has to check getData(), not the count.
    EXPECT_EQ(16u, scaled.getCount());
    EXPECT_EQ(0, scaled.getMinValue(0));
    EXPECT_EQ(0, scaled.getMaxValue(0));
    // A null source has no transformation to pass on.
    EXPECT_EQ(nullptr, rotated.getModality());
}

// Each refused request leaves the copy without an array (never one left
// unwritten) and says why.
TEST(DiMonoGeometryPixelTest, BrokenRequestsAreRefused)
{
    // Wraps each construction in one signature, so the table can hold different copy classes. The
    // caller owns the object returned.
    typedef std::function<DiMonoPixelTemplate<Uint16>*(const DiMonoPixelBase*)> Make;
    struct Case
    {
        const char* what;
        Make make;
        // The expected count of the refused copy: target width by height by frames, or 0 if the
        // target is empty or too large for one array.
        Uint32 count;
        const char* message;
    };
    // The source: two frames of 2 x 2.
    const Case cases[] = {
        {"target width 0",
         [](const DiMonoPixelBase* s) {
             return new DiMonoScaledPixelTemplate<Uint16>(s, 2, 2, 0, 0, 2, 2, 0, 4, 2, 16, 0, 0);
         },
         0, "ERROR: image size of 0 for scaling, flipping or rotating !"},
        {"clipping width 0",
         [](const DiMonoPixelBase* s) {
             // The target is valid, so the count is still 4 x 4 x 2 = 32; only the clipping area
             // is empty.
             return new DiMonoScaledPixelTemplate<Uint16>(s, 2, 2, 0, 0, 0, 2, 4, 4, 2, 16, 1, 0);
         },
         32, "ERROR: image size of 0 for scaling, flipping or rotating !"},
        {"clipping area outside the image while scaling",
         [](const DiMonoPixelBase* s) {
             // Columns 1 and 2 are asked for, but the image ends at column 1. An area outside the
             // image is filled only when nothing is scaled.
             return new DiMonoScaledPixelTemplate<Uint16>(s, 2, 2, 1, 0, 2, 2, 4, 4, 2, 16, 0, 0);
         },
         32, "ERROR: clipping area exceeds the image boundaries, image not scaled !"},
        {"scaled frame range beyond the image",
         [](const DiMonoPixelBase* s) {
             // Three frames of 2 x 2 need 12 source values, while the count describes the target:
             // 4 x 4 x 3 = 48.
             return new DiMonoScaledPixelTemplate<Uint16>(s, 2, 2, 0, 0, 2, 2, 4, 4, 3, 16, 0, 0);
         },
         48, "ERROR: inter-representation holds 8 values where the image's frames need 12 !"},
        {"clipped frame of a larger image than the source holds",
         [](const DiMonoPixelBase* s) {
             // The 2 x 2 area alone would fit into 8 values, but whole source frames have to be
             // there: 4 x 4 = 16.
             return new DiMonoScaledPixelTemplate<Uint16>(s, 4, 4, 0, 0, 2, 2, 2, 2, 1, 16, 0, 0);
         },
         4, "ERROR: inter-representation holds 8 values where the image's frames need 16 !"},
        {"flipped frame range beyond the image",
         [](const DiMonoPixelBase* s) { return new DiMonoFlippedPixelTemplate<Uint16>(s, 2, 2, 5, 1, 0); }, 20,
         "ERROR: inter-representation holds 8 values where the image's frames need 20 !"},
        {"rotated frame range beyond the image",
         [](const DiMonoPixelBase* s) { return new DiMonoRotatedPixelTemplate<Uint16>(s, 2, 3, 3, 2, 2, 90); }, 12,
         "ERROR: inter-representation holds 8 values where the image's frames need 12 !"},
        // 256 x 256 x 65537 wraps to 65536 in 32 bits.
        {"scaled size beyond one array",
         [](const DiMonoPixelBase* s) {
             return new DiMonoScaledPixelTemplate<Uint16>(s, 2, 2, 0, 0, 2, 2, 256, 256, 65537, 16, 0, 0);
         },
         0, "ERROR: geometry copy of 4295032832 values exceeds the largest pixel array !"},
        {"rotated size beyond one array",
         [](const DiMonoPixelBase* s) {
             // The source is far too small as well, but the message names the size of the copy,
             // 65535 x 65535 x 2, so that check comes first.
             return new DiMonoRotatedPixelTemplate<Uint16>(s, 65535, 65535, 65535, 65535, 2, 180);
         },
         0, "ERROR: geometry copy of 8589672450 values exceeds the largest pixel array !"},
        {"flipped copy of no frames",
         [](const DiMonoPixelBase* s) { return new DiMonoFlippedPixelTemplate<Uint16>(s, 2, 2, 0, 1, 1); }, 0,
         "ERROR: image size of 0 for scaling, flipping or rotating !"},
    };
    PixelValues<Uint16> source({1, 2, 3, 4, 5, 6, 7, 8});
    for (const Case& c : cases) {
        // Set anew for each case, so that the comparison below sees exactly one message and none
        // from the case before.
        MessageLevel errors(DiMsgErrors);
        CerrCapture err;
        std::unique_ptr<DiMonoPixelTemplate<Uint16>> copy(c.make(&source));
        EXPECT_EQ(nullptr, copy->getData()) << c.what;
        EXPECT_EQ(c.count, copy->getCount()) << c.what;
        EXPECT_EQ(std::string(c.message) + "\n", err.text()) << c.what;
    }
    // A copy is made in the source's own pixel type only.
    MessageLevel errors(DiMsgErrors);
    CerrCapture err;
    // Sint16 and Uint16 are equally wide, yet the copy is refused: the type has to match, not just
    // the size.
    PixelValues<Sint16> other({1, 2, 3, 4});
    DiMonoFlippedPixelTemplate<Uint16> wrongType(&other, 2, 2, 1, 1, 0);
    EXPECT_EQ(nullptr, wrongType.getData());
    EXPECT_EQ("ERROR: pixel type of the inter-representation does not match the geometry operation !\n", err.text());
}

} // namespace

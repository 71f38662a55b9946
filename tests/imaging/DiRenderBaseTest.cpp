/*
 * Checks how many pixels of a frame a renderer reports, and that the registered renderer factory
 * is the one handed back. Two minimal subclasses satisfy the abstract bases without any pixel or
 * output array, so the first test sees just what the base constructor works out from the pixel
 * count, frame size and frame number. The second test changes a setting shared by the whole
 * program and therefore puts the earlier one back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "imaging/DiPixelBase.h"
#include "imaging/DiRenderBase.h"
#include "imaging/DiRendererFactory.h"

namespace {

// Holds a count and no array, which allows a case of 0xFFFFFFFF pixels without the memory for
// them.
class CountedPixels : public DiPixelBase
{
public:
    explicit CountedPixels(Uint32 n) : DiPixelBase(n) {}
    DiRepresentation representationCode() const override { return DiRepUint16; }
    int planeCount() const override { return 1; }
    const void* dataArray() const override { return nullptr; }
    void** dataArrayAddress() override { return nullptr; }
};

class NoOutput : public DiRenderBase
{
public:
    NoOutput(const DiPixelBase* p, Uint32 size, Uint32 frame) : DiRenderBase(p, size, frame, 255) {}
    DiRepresentation representationCode() const override { return DiRepUint8; }
    const void* outputData() const override { return nullptr; }
    void releaseOutputData() override {}
    int itemSize() const override { return 1; }
    int printValues(std::FILE*) const override { return 0; }
    int streamValues(std::ostream&) const override { return 0; }
    void usedValueTable() override {}
};

TEST(DiRenderBase, CountIsThePixelsOfTheFrameThatExist)
{
    struct Case { Uint32 pixels, frameSize, frame, count; };
    const Case cases[] = {
        {40, 16, 0, 16},
        {40, 16, 2, 8},   // the last frame is covered only in part
        {40, 16, 3, 0},   // beyond the pixel data
        {48, 16, 2, 16},
        {0, 16, 0, 0},
        // frame x frameSize above 32 bits must not wrap onto frame 0
        {100, 65536, 65536, 0},
        {0xFFFFFFFFu, 0x10000u, 0xFFFFu, 0xFFFFu},
    };
    // The count is what remains after the earlier frames, at most one frame: 40 - 2 x 16 = 8. In
    // 32 bits, 65536 x 65536 would wrap to 0 and give 100 where 0 is right. In the last case
    // 0xFFFF0000 pixels precede the frame, leaving 0xFFFF.
    for (const Case& c : cases) {
        CountedPixels pixels(c.pixels);
        NoOutput out(&pixels, c.frameSize, c.frame);
        EXPECT_EQ(c.count, out.count) << c.pixels << " pixels, frame " << c.frame;
        EXPECT_EQ(c.frameSize, out.frameSize);
        EXPECT_EQ(nullptr, out.usedValues);
    }
    NoOutput none(nullptr, 16, 0);
    EXPECT_EQ(0u, none.count);
}

TEST(DiRendererFactory, RegisteredFactoryIsAnsweredUntilCleared)
{
    const DiRendererFactory before = diGetRendererFactory();
    // A lambda without captures converts to a plain function pointer, which can be compared for
    // identity. It is never called.
    const DiRendererFactory mine = [](const DiRenderRequest&) -> DiRenderBase* { return nullptr; };
    diSetRendererFactory(mine);
    EXPECT_EQ(mine, diGetRendererFactory());
    diSetRendererFactory(nullptr);
    EXPECT_EQ(nullptr, diGetRendererFactory());
    diSetRendererFactory(before);
}

} // namespace

/*
 * Flips, turns, clips and scales monochrome images and compares what they render with a model
 * computed from the source. A Mapping takes a source frame, rendered before the operation, and
 * builds the expected frame by asking for every result pixel where it comes from. Overlays are
 * rendered together with the pixels, so a plane that does not follow the geometry shows up as a
 * wrong value. The later tests cover single rows, sizes beyond sixteen bits, clipping areas that
 * leave the image, and images that failed to load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DiMonoTestSupport.h"
#include "DiOverlayTestSupport.h"
#include "DiTestRenderer.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiOverlaySet.h"

namespace {

// 4 columns x 3 rows, two frames, with two overlay planes: 2 x 3 at row 1,
// column 1 (first frame only) and 3 x 1 at the right edge (both frames).
MonoSpec geometrySpec()
{
    MonoSpec spec;
    spec.columns = 4;
    spec.rows = 3;
    spec.frames = "2";
    spec.words.clear();
    // 24 values are 4 x 3 pixels for two frames. No value repeats, as 613 and 4000 have no common
    // factor, so a misplaced pixel differs in the source data; all stay below 4096 and fit the 12
    // stored bits.
    for (int i = 0; i < 24; ++i)
        spec.words.push_back(static_cast<Uint16>((i * 613 + 11) % 4000));
    spec.extra = [](DcmDataset& ds) {
        OverlayGroup a;
        a.rows = {2};
        a.columns = {3};
        // Overlay origins count from 1, row first, so {2, 2} is row 1, column 1 in the zero-based
        // coordinates used by Frame.
        a.origin = {2, 2};
        // Overlay bits are read from the lowest upwards: 0x0035 is 110101 in binary, which gives 1
        // 0 1 and then 0 1 1.
        a.data = {0x0035}; // 1 0 1 / 0 1 1
        putOverlayGroup(ds, 0x6000, a);
        OverlayGroup b;
        b.rows = {3};
        b.columns = {1};
        b.origin = {1, 4};
        b.frames = "2";
        b.data = {0x0025}; // 1 0 1, then 0 0 1
        putOverlayGroup(ds, 0x6002, b);
        // Pixel spacing names the distance between rows first, so the pixel height is 0.5 and the
        // width 0.25.
        putText(ds, DCM_PixelSpacing, EVR_DS, "0.5\\0.25");
    };
    return spec;
}

// One rendered frame, its values row by row. It owns them, so a frame taken before an in-place
// operation can still be compared afterwards. at() does not check its arguments.
struct Frame
{
    Uint16 rows;
    Uint16 columns;
    std::vector<Uint32> values;
    Uint32 at(Uint32 r, Uint32 c) const { return values[r * columns + c]; }
};

// Rows and columns are read from the image at the time of the call, so after a quarter turn the
// frame has the swapped size.
Frame renderOf(DiImageBase& image, Uint32 frame)
{
    const void* out = image.renderFrame(frame, 8, 0);
    return Frame{image.getRows(), image.getColumns(),
                 renderedValues(out, static_cast<std::size_t>(image.getRows()) * image.getColumns(), 1)};
}

// Where each pixel of the result comes from in the source frame.
using Mapping = std::function<Frame(const Frame&)>;

// Calls from with the row and column of the result, not of the source, in the order in which
// values are stored. As every result pixel asks for its origin, enlarging leaves no gaps.
Frame mapped(const Frame&, Uint16 rows, Uint16 columns, const std::function<Uint32(Uint32, Uint32)>& from)
{
    Frame out{rows, columns, {}};
    for (Uint32 r = 0; r < rows; ++r)
        for (Uint32 c = 0; c < columns; ++c)
            out.values.push_back(from(r, c));
    return out;
}

// The outer lambda copies the two flags because the Mapping outlives this call. With 4 columns, a
// horizontal flip fills column 0 from column 3.
Mapping flip(bool horizontal, bool vertical)
{
    return [=](const Frame& s) {
        return mapped(s, s.rows, s.columns, [&](Uint32 r, Uint32 c) {
            return s.at(vertical ? s.rows - 1 - r : r, horizontal ? s.columns - 1 - c : c);
        });
    };
}

// Turns clockwise. At 90 degrees the result has as many rows as the source has columns, and its
// corner (0, 0) comes from the bottom left: (2, 0) for three rows. At 270 it comes from the top
// right. Other angles, such as 45, leave the frame as it is, which is what the image is expected
// to do as well.
Mapping turn(int degrees)
{
    return [=](const Frame& s) {
        if (degrees == 180)
            return flip(true, true)(s);
        if (degrees == 90)
            return mapped(s, s.columns, s.rows, [&](Uint32 r, Uint32 c) { return s.at(s.rows - 1 - c, r); });
        if (degrees == 270)
            return mapped(s, s.columns, s.rows, [&](Uint32 r, Uint32 c) { return s.at(c, s.columns - 1 - r); });
        return s;
    };
}

TEST(DiMonochromeImageGeometryTest, CopiesAndInPlaceOperationsRenderTheTransformedFrame)
{
    // Exactly one of make and inPlace is set in a case. The pixel sizes are those expected
    // afterwards: quarter turns swap them, and scaling keeps those of the image it starts from,
    // except in the square pixel case, which expects 1 by 1.
    struct Case
    {
        const char* name;
        std::function<DiImageBase*(DiMonochromeImage&)> make; // null: in place
        std::function<void(DiMonochromeImage&)> inPlace;
        Mapping expected;
        double pixelWidth;
        double pixelHeight;
    };
    // The first six arguments of copyScaled() are left, top, width and height of the clipping
    // area, then columns and rows of the result. The mappings give rows before columns, so a
    // result of 8, 6 appears there as 6, 8.
    const Case cases[] = {
        {"flipped copy, horizontal", [](DiMonochromeImage& i) { return i.copyFlipped(1, 0); }, nullptr,
         flip(true, false), 0.25, 0.5},
        {"flipped copy, vertical", [](DiMonochromeImage& i) { return i.copyFlipped(0, 1); }, nullptr,
         flip(false, true), 0.25, 0.5},
        {"flipped copy, both", [](DiMonochromeImage& i) { return i.copyFlipped(1, 1); }, nullptr, flip(true, true),
         0.25, 0.5},
        {"flipped copy, neither", [](DiMonochromeImage& i) { return i.copyFlipped(0, 0); }, nullptr,
         flip(false, false), 0.25, 0.5},
        {"rotated copy, 90", [](DiMonochromeImage& i) { return i.copyRotated(90); }, nullptr, turn(90), 0.5, 0.25},
        {"rotated copy, 180", [](DiMonochromeImage& i) { return i.copyRotated(180); }, nullptr, turn(180), 0.25, 0.5},
        {"rotated copy, 270", [](DiMonochromeImage& i) { return i.copyRotated(270); }, nullptr, turn(270), 0.5, 0.25},
        {"rotated copy, 45", [](DiMonochromeImage& i) { return i.copyRotated(45); }, nullptr, turn(45), 0.25, 0.5},
        {"scaled copy, twice the size", [](DiMonochromeImage& i) { return i.copyScaled(0, 0, 4, 3, 8, 6, 0, 0, 0); },
         nullptr,
         [](const Frame& s) { return mapped(s, 6, 8, [&](Uint32 r, Uint32 c) { return s.at(r / 2, c / 2); }); },
         0.25, 0.5},
        {"scaled copy, square pixels", [](DiMonochromeImage& i) { return i.copyScaled(0, 0, 4, 3, 4, 3, 0, 1, 0); },
         nullptr, flip(false, false), 1.0, 1.0},
        {"clipped copy", [](DiMonochromeImage& i) { return i.copyScaled(1, 1, 3, 2, 3, 2, 0, 0, 0); }, nullptr,
         [](const Frame& s) { return mapped(s, 2, 3, [&](Uint32 r, Uint32 c) { return s.at(r + 1, c + 1); }); },
         0.25, 0.5},
        // The overlays follow the clipping area as the pixels do, also when
        // the area is scaled.
        {"clipped and scaled copy", [](DiMonochromeImage& i) { return i.copyScaled(1, 1, 3, 2, 6, 4, 0, 0, 0); },
         nullptr,
         [](const Frame& s) {
             // Each pixel of the area becomes a 2 x 2 block: the last result pixel (3, 5) comes
             // from (1 + 1, 1 + 2) = (2, 3), the last pixel of the source.
             return mapped(s, 4, 6, [&](Uint32 r, Uint32 c) { return s.at(1 + r / 2, 1 + c / 2); });
         },
         0.25, 0.5},
        {"clipped and scaled copy, flipped in place",
         [](DiMonochromeImage& i) {
             DiImageBase* copy = i.copyScaled(1, 1, 3, 2, 6, 4, 0, 0, 0);
             if (copy != nullptr)
                 copy->flipInPlace(1, 0);
             return copy;
         },
         nullptr,
         [](const Frame& s) {
             // The column is mirrored within the six result columns before it is halved: column 0
             // becomes 5, and 1 + 5 / 2 is source column 3.
             return mapped(s, 4, 6, [&](Uint32 r, Uint32 c) { return s.at(1 + r / 2, 1 + (5 - c) / 2); });
         },
         0.25, 0.5},
        // A copy of a copy: the scaled planes of a flipped or turned copy.
        {"flipped copy, scaled",
         [](DiMonochromeImage& i) {
             // The intermediate image is deleted when the lambda returns, so the scaled copy must
             // render without it.
             std::unique_ptr<DiImageBase> flipped(i.copyFlipped(1, 1));
             return flipped != nullptr ? flipped->copyScaled(0, 0, 4, 3, 8, 6, 0, 0, 0) : nullptr;
         },
         nullptr,
         [](const Frame& s) {
             const Frame t = flip(true, true)(s);
             return mapped(t, 6, 8, [&](Uint32 r, Uint32 c) { return t.at(r / 2, c / 2); });
         },
         0.25, 0.5},
        {"turned copy, clipped and scaled",
         [](DiMonochromeImage& i) {
             // The turned image has 3 columns and 4 rows. The area takes its columns 1 and 2 and
             // rows 0 to 2, and doubles them to 4 columns and 6 rows.
             std::unique_ptr<DiImageBase> turned(i.copyRotated(90));
             return turned != nullptr ? turned->copyScaled(1, 0, 2, 3, 4, 6, 0, 0, 0) : nullptr;
         },
         nullptr,
         [](const Frame& s) {
             const Frame t = turn(90)(s);
             return mapped(t, 6, 4, [&](Uint32 r, Uint32 c) { return t.at(r / 2, 1 + c / 2); });
         },
         0.5, 0.25},
        // A copy of a clipped copy: its clipping area lies in the clipped
        // image.
        {"clipped copy, clipped again",
         [](DiMonochromeImage& i) {
             // The offsets add up: the second area starts at column 1, row 0 of an image that
             // itself starts at column 1, row 1, so the result starts at source column 2, row 1.
             std::unique_ptr<DiImageBase> clipped(i.copyScaled(1, 1, 3, 2, 3, 2, 0, 0, 0));
             return clipped != nullptr ? clipped->copyScaled(1, 0, 2, 2, 2, 2, 0, 0, 0) : nullptr;
         },
         nullptr, [](const Frame& s) { return mapped(s, 2, 2, [&](Uint32 r, Uint32 c) { return s.at(1 + r, 2 + c); }); },
         0.25, 0.5},
        {"clipped copy, scaled",
         [](DiMonochromeImage& i) {
             std::unique_ptr<DiImageBase> clipped(i.copyScaled(1, 1, 3, 2, 3, 2, 0, 0, 0));
             return clipped != nullptr ? clipped->copyScaled(0, 0, 3, 2, 6, 4, 0, 0, 0) : nullptr;
         },
         nullptr,
         [](const Frame& s) {
             return mapped(s, 4, 6, [&](Uint32 r, Uint32 c) { return s.at(1 + r / 2, 1 + c / 2); });
         },
         0.25, 0.5},
        {"flipped in place, horizontal", nullptr, [](DiMonochromeImage& i) { EXPECT_EQ(1, i.flipInPlace(1, 0)); },
         flip(true, false), 0.25, 0.5},
        {"flipped in place, both", nullptr, [](DiMonochromeImage& i) { EXPECT_EQ(1, i.flipInPlace(1, 1)); },
         flip(true, true), 0.25, 0.5},
        {"rotated in place, 90", nullptr, [](DiMonochromeImage& i) { EXPECT_EQ(1, i.rotateInPlace(90)); }, turn(90),
         0.5, 0.25},
        {"rotated in place, 180", nullptr, [](DiMonochromeImage& i) { EXPECT_EQ(1, i.rotateInPlace(180)); },
         turn(180), 0.25, 0.5},
        {"rotated in place, 270", nullptr, [](DiMonochromeImage& i) { EXPECT_EQ(1, i.rotateInPlace(270)); },
         turn(270), 0.5, 0.25},
        {"rotated in place, 45", nullptr, [](DiMonochromeImage& i) { EXPECT_EQ(1, i.rotateInPlace(45)); }, turn(45),
         0.25, 0.5},
    };
    DiTestRendererScope renderer;
    for (bool monochrome1 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (monochrome1 ? " (MONOCHROME1)" : ""));
            // Every case gets a fresh image, since the in-place operations change it for good.
            MonoImage image(geometrySpec(), monochrome1);
            ASSERT_EQ(DiStatusOk, image->getStatus());
            ASSERT_EQ(2u, image->overlays[0]->getCount());
            // Both frames must be rendered before the operation, as they are the input of the
            // expected mapping.
            const Frame source[2] = {renderOf(*image, 0), renderOf(*image, 1)};
            // The overlays show in the source: the first plane's corner.
            EXPECT_EQ(255u, source[0].at(1, 1));
            std::unique_ptr<DiImageBase> copy;
            DiImageBase* result = image.get();
            // Kept only to compare addresses later; an in-place operation may have deleted the set
            // by then, so it must not be dereferenced.
            DiOverlaySet* before = image->overlays[0];
            if (c.make) {
                copy.reset(c.make(*image));
                ASSERT_NE(nullptr, copy);
                result = copy.get();
                // A copy must keep the class of its source, because MONOCHROME1 shows low values
                // as bright and the other class shows them as dark.
                EXPECT_EQ(monochrome1, dynamic_cast<DiMonochrome1Image*>(result) != nullptr);
                // The source is as it was.
                EXPECT_EQ(source[0].values, renderOf(*image, 0).values);
            } else {
                c.inPlace(*image);
            }
            ASSERT_EQ(DiStatusOk, result->getStatus());
            DiMonochromeImage* mono = result->asMonochrome();
            // The overlay set was replaced by (or copied into) a set of its
            // own that holds both planes.
            ASSERT_NE(nullptr, mono->overlays[0]);
            EXPECT_NE(before, mono->overlays[0]);
            EXPECT_EQ(2u, mono->overlays[0]->getCount());
            EXPECT_EQ(2u, mono->numberOfFrames);
            EXPECT_DOUBLE_EQ(c.pixelWidth, mono->PixelWidth);
            EXPECT_DOUBLE_EQ(c.pixelHeight, mono->PixelHeight);
            // The second frame matters for the overlays: the first plane must be missing from it,
            // and the second plane must show its own bits for that frame.
            for (Uint32 f = 0; f < 2; ++f) {
                const Frame want = c.expected(source[f]);
                const Frame got = renderOf(*result, f);
                EXPECT_EQ(want.rows, got.rows);
                EXPECT_EQ(want.columns, got.columns);
                EXPECT_EQ(want.values, got.values) << "frame " << f;
            }
            // Two frames have the indices 0 and 1, so 2 is the first one refused.
            EXPECT_EQ(nullptr, result->renderFrame(2, 8, 0));
        }
    }
}

TEST(DiMonochromeImageGeometryTest, SingleRowsTurnAsEveryOtherImage)
{
    DiTestRendererScope renderer;
    MonoSpec spec;
    spec.rows = 1;
    spec.columns = 100;
    // The row of 100 pixels becomes a column of 100 rows at 90 and 270 degrees. The pixel order is
    // kept at 90 and reversed at 270, so mixing up the two directions is noticed.
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        MonoImage image(spec);
        // The copy is taken from a second image of the same content, so copying cannot influence
        // the image that is turned in place.
        MonoImage reference(spec);
        std::unique_ptr<DiImageBase> copy(reference->copyRotated(degrees));
        ASSERT_NE(nullptr, copy);
        const Frame source = renderOf(*image, 0);
        EXPECT_EQ(1, image->rotateInPlace(degrees));
        const Frame got = renderOf(*image, 0);
        const Frame want = turn(degrees)(source);
        EXPECT_EQ(want.rows, got.rows);
        EXPECT_EQ(want.values, got.values);
        // Half a turn of a single row reverses it, in place as in a copy.
        EXPECT_EQ(renderOf(*copy, 0).values, got.values);
    }
}

TEST(DiMonochromeImageGeometryTest, ScaledSizesAreCheckedBeforeTheyBecomeSixteenBits)
{
    DiTestRendererScope renderer;
    MonoImage image(geometrySpec());
    // The sizes are 32 bits wide so that values beyond sixteen bits reach copyScaled()
    // unshortened, and left and top are signed because an area may start outside the image.
    struct Case
    {
        signed long left;
        signed long top;
        Uint32 sourceColumns;
        Uint32 sourceRows;
        Uint32 columns;
        Uint32 rows;
        bool made;
    };
    // A size of zero is refused for the area as well as for the result. 65535 is the largest size
    // that sixteen bits hold and is still accepted.
    const Case cases[] = {
        {0, 0, 4, 3, 65536, 3, false}, // would become 0 columns
        {0, 0, 4, 3, 8, 65537, false}, // would become 1 row
        {0, 0, 4, 3, 0, 3, false},
        {0, 0, 0, 3, 8, 6, false},
        {0, 0, 65536, 3, 4, 3, false},
        {1L << 40, 0, 4, 3, 4, 3, false},
        {0, 0, 4, 3, 65535, 1, true},
        // A clipping area partly outside the image is filled.
        {-2, -1, 4, 3, 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        MessageLevel level(DiMsgErrors);
        // A new capture for each case, so a message from an earlier case cannot satisfy the check.
        CerrCapture capture;
        std::unique_ptr<DiImageBase> copy(
            image->copyScaled(c.left, c.top, c.sourceColumns, c.sourceRows, c.columns, c.rows, 0, 0, 0));
        EXPECT_EQ(c.made, copy != nullptr);
        if (!c.made) {
            EXPECT_NE(std::string::npos, capture.text().find("ERROR: invalid clipping area ("));
            continue;
        }
        EXPECT_EQ(DiStatusOk, copy->getStatus());
        // Compared with the requested 32-bit numbers, so a shortened size would not pass.
        EXPECT_EQ(c.columns, copy->getColumns());
        EXPECT_EQ(c.rows, copy->getRows());
        EXPECT_NE(nullptr, copy->renderFrame(1, 8, 0));
    }
    // A filled corner: the area starts two columns left of and one row
    // above the image, so its pixel (1, 2) is the image's (0, 0).
    std::unique_ptr<DiImageBase> shifted(image->copyScaled(-2, -1, 4, 3, 4, 3, 0, 0, 0));
    const Frame source = renderOf(*image, 0);
    const Frame got = renderOf(*shifted, 0);
    EXPECT_EQ(source.at(0, 0), got.at(1, 2));
    // Result (r, c) comes from (r - 1, c - 2), so (2, 3) is the source's (1, 1), an overlay pixel:
    // the plane has moved along with the pixels. Result (0, 0) lies outside the source and is
    // filled with 0.
    EXPECT_EQ(source.at(1, 1), got.at(2, 3));
    EXPECT_EQ(0u, got.at(0, 0));
}

TEST(DiMonochromeImageGeometryTest, UnusableImagesAreNeitherCopiedNorChanged)
{
    DiTestRendererScope renderer;
    MonoSpec spec;
    spec.rows = 0; // refused by the image base
    MessageLevel quiet(0);
    MonoImage image(spec);
    ASSERT_EQ(DiStatusBadValue, image->getStatus());
    // The copy is still an object, not null. It takes over the status of its source and has no
    // pixel data, so callers must check the status as well as the pointer.
    std::unique_ptr<DiImageBase> flipped(image->copyFlipped(1, 1));
    ASSERT_NE(nullptr, flipped);
    EXPECT_EQ(DiStatusBadValue, flipped->getStatus());
    EXPECT_EQ(nullptr, flipped->asMonochrome()->interData);
    std::unique_ptr<DiImageBase> turned(image->copyRotated(90));
    EXPECT_EQ(nullptr, turned->asMonochrome()->interData);
    // In-place operations report 1 even here but change nothing: a quarter turn that swapped the
    // sizes would have put the 3 columns into Rows, which has to stay 0.
    EXPECT_EQ(1, image->flipInPlace(1, 0));
    EXPECT_EQ(1, image->rotateInPlace(90));
    EXPECT_EQ(0, image->Rows);
    EXPECT_EQ(nullptr, image->renderFrame(0, 8, 0));
}

} // namespace

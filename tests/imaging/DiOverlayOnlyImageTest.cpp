/*
 * Tests images built from overlay planes alone, with no pixel data behind them. A helper object
 * writes overlay groups into a new dataset and wraps it in a document; the image made from that
 * takes its size and frame count from the planes, draws them over a blank background, or ends with
 * an error status and message. The tests follow this from construction to rendered pixels, then
 * check that a copy of some frames is an ordinary monochrome image that shares the plane table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiOverlayTestSupport.h"
#include "DiTestRenderer.h"
#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiOverlayOnlyImage.h"
#include "imaging/DiOverlaySet.h"

namespace {

// An overlay group of rows x columns at the 1-based origin, all bits set.
OverlayGroup plane(Uint16 rows, Uint16 columns, Sint16 row, Sint16 column, int frames = 1)
{
    return placedPlane(rows, columns, row, column, frames, [](std::size_t) { return Uint16(0xFFFF); });
}

// The dataset gets no image size and no pixel data, so the planes are the only source for both
// dimensions.
struct OverlayObject
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = nullptr;

    explicit OverlayObject(const std::vector<OverlayGroup>& groups)
    {
        file = new DcmFileFormat();
        putText(*file->getDataset(), DCM_SOPClassUID, EVR_UI, "1.2.840.10008.5.1.4.1.1.8");
        Uint16 group = 0x6000;
        for (const OverlayGroup& g : groups) {
            putOverlayGroup(*file->getDataset(), group, g);
            group += 2;
        }
        // Wrapped only when all groups are in place; the destructor then gives up doc and does not
        // touch file.
        doc = new DiDocumentWrapper(file, true);
    }
    ~OverlayObject() { DiRefCounted::release(doc); }
};

// Each side is the furthest edge any plane reaches, and the frame count is the largest of the
// planes. For the planes of 4 x 8 at row 3 and 2 x 2 at row 10, column 5, that is 9 + 2 = 11 rows,
// 8 columns and 3 frames. A plane at -9 ends before the image begins and adds nothing. In the last
// case both sides are 32766 + 32769 = 65535, which still fits, but two frames of 65535 * 65535
// pixels are more than 32 bits can count.
TEST(DiOverlayOnlyImageTest, ImageIsAsLargeAsItsPlanesReach)
{
    struct Case
    {
        const char* name;
        std::vector<OverlayGroup> groups;
        DiImageStatus status;
        Uint16 rows;
        Uint16 columns;
        Uint32 frames;
        std::string message;
    };
    const Case cases[] = {
        {"one plane", {plane(512, 512, 1, 1)}, DiStatusOk, 512, 512, 1, ""},
        {"second plane to the right", {plane(512, 512, 1, 1), plane(512, 512, 1, 101)}, DiStatusOk, 512, 612, 1,
         ""},
        {"plane below and frames", {plane(4, 8, 3, 1), plane(2, 2, 10, 5, 3)}, DiStatusOk, 11, 8, 3, ""},
        {"plane left of and above the image", {plane(4, 4, -9, -9)}, DiStatusBadValue, 0, 0, 0,
         "ERROR: invalid value for 'Rows' (0) and/or 'Columns' (0) !\n"},
        {"no planes", {}, DiStatusBadValue, 0, 0, 0,
         "ERROR: invalid value for 'Rows' (0) and/or 'Columns' (0) !\n"},
        // 65536 columns would become 0 in 16 bits.
        {"right edge beyond 65535", {plane(1, 65535, 1, 2)}, DiStatusBadValue, 0, 0, 0,
         "ERROR: invalid value for 'Rows' (1) and/or 'Columns' (65536) !\n"},
        {"blank image beyond one pixel array", {plane(32769, 1, 32767, 1, 2), plane(1, 32769, 1, 32767)},
         DiStatusBadValue, 0, 0, 0,
         "ERROR: invalid value for 'NumberOfFramesInOverlay' (2) ... 8589672450 pixels exceed one image !\n"},
    };
    DiTestRendererScope renderer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayObject object(c.groups);
        MessageLevel level(DiMsgErrors | DiMsgWarnings);
        // Must be in place before the image is made, because the constructor writes the errors.
        CerrCapture capture;
        DiOverlayOnlyImage image(object.doc, DiStatusOk);
        EXPECT_EQ(c.message, capture.text());
        EXPECT_EQ(c.status, image.getStatus());
        EXPECT_EQ(1, image.defaultBits);
        if (c.status != DiStatusOk) {
            // A refused image renders nothing, and the checks after this need its pixel data, so
            // the case ends here.
            EXPECT_EQ(nullptr, image.renderFrame(0, 8, 0));
            continue;
        }
        EXPECT_EQ(c.rows, image.Rows);
        EXPECT_EQ(c.columns, image.Columns);
        EXPECT_EQ(c.frames, image.numberOfFrames);
        ASSERT_NE(nullptr, image.interData);
        EXPECT_EQ(DiRepUint8, image.interData->representationCode());
        EXPECT_EQ(nullptr, image.interData->getModality());
        EXPECT_EQ(static_cast<Uint32>(c.rows) * c.columns * c.frames, image.interData->getCount());
        // Blank, with every plane visible and drawn over it.
        const Uint8* out = static_cast<const Uint8*>(image.renderFrame(c.frames - 1, 8, 0));
        ASSERT_NE(nullptr, out);
        const DiOverlayBitPlane* first = image.overlays[0]->planeTable->planes[0];
        EXPECT_TRUE(first->isVisible());
        // Index of the first plane's top left pixel, within the rendered frame: 2 * 8 + 0 = 16 for
        // the plane that starts at row 3.
        const std::size_t inside = static_cast<std::size_t>(first->top) * c.columns + first->left;
        const std::size_t outside = static_cast<std::size_t>(c.rows) * c.columns - 1;
        // The last frame is rendered. In the case of three frames the first plane has only one, so
        // its pixel stays blank there.
        EXPECT_EQ(c.frames == 1 ? 255 : 0, out[inside]);
        // The bottom right pixel belongs to a plane except in the image of 11 rows, where the
        // lower plane ends at column 5 and the last column is 7.
        EXPECT_EQ(c.rows == 11 ? 0 : 255, out[outside]);
        EXPECT_EQ(nullptr, image.renderFrame(c.frames, 8, 0));
    }
}

TEST(DiOverlayOnlyImageTest, CopiesAreMonochrome2ImagesWithTheSamePlanes)
{
    DiTestRendererScope renderer;
    // Two frames of 2 x 3: frame 0 clear, frame 1 all set.
    OverlayObject object({placedPlane(2, 3, 1, 1, 2, [](std::size_t) { return Uint16(0x0FC0); })});
    // The word 0x0FC0 has bits 0 to 5 clear and 6 to 11 set. At six bits a frame, taken from the
    // lowest bit up, that makes one clear and one full frame.
    DiOverlayOnlyImage image(object.doc, DiStatusOk);
    ASSERT_EQ(DiStatusOk, image.getStatus());
    std::unique_ptr<DiImageBase> copy(image.copyFrames(1, 1));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, dynamic_cast<DiOverlayOnlyImage*>(copy.get()));
    EXPECT_NE(nullptr, dynamic_cast<DiMonochrome2Image*>(copy.get()));
    ASSERT_NE(nullptr, copy->overlaySet(0));
    // The table is the same object, not a duplicate, so the shift by one frame cannot be stored in
    // it; the source image still has to show its own frame 0 as clear.
    EXPECT_EQ(image.overlays[0]->planeTable, copy->overlaySet(0)->planeTable);
    EXPECT_EQ(DiStatusOk, copy->getStatus());
    // Its frame 0 is the image's frame 1, overlay bits included.
    EXPECT_EQ(std::vector<Uint32>(6, 255), renderedValues(copy->renderFrame(0, 8, 0), 6, 1));
    EXPECT_EQ(std::vector<Uint32>(6, 0), renderedValues(image.renderFrame(0, 8, 0), 6, 1));

    // Without a document there is nothing to read.
    MessageLevel level(DiMsgErrors);
    CerrCapture capture;
    // The status passed in is good, so the error must come from the constructor's own check of the
    // document.
    DiOverlayOnlyImage none(nullptr, DiStatusOk);
    EXPECT_EQ(DiStatusBadDocument, none.getStatus());
    EXPECT_EQ("ERROR: this DICOM document is invalid !\n", capture.text());
}

} // namespace

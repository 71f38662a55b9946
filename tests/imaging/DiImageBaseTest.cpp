/*
 * Builds small DICOM datasets in memory, opens them through a document wrapper and checks what the
 * image base class makes of them: status, size, frame range, pixel spacing, stored pixel type and
 * the exact text it reports. The cases start from one valid 2 x 3 image and change what they are
 * about. Messages are printed while the image is being constructed, so a test that compares them
 * sets the message level and the capture before it makes the image. The document comes first and
 * outlives the image that reads it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DiTestImage.h"
#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiImageBase.h"
#include "imaging/DiStoredPixelBase.h"

namespace {

// A 2 x 3 image of 16-bit words, BitsStored 12, one frame; each case
// changes it before the image is read.
struct ImageCase
{
    const char* name;
    std::function<void(DcmDataset&)> change;
    DiImageStatus status;
    // The whole expected output, compared for equality, so an empty string also demands that no
    // warning or error is printed.
    std::string messages;
    std::function<void(const TestImage&)> check = nullptr;
    Uint32 frameStart = 0;
    Uint32 frameCount = 0;
    DiDocumentFlags flags = DiFlagNone;
};

void basicImage(DcmDataset& ds)
{
    // The arguments after the size are BitsAllocated, BitsStored, HighBit and PixelRepresentation.
    // The six words below are exactly one frame, so the unchanged image gives no warning.
    putPixelModule(ds, 2, 3, 16, 12, 11, 0);
    putOW(ds, DCM_PixelData, {1, 2, 3, 4, 5, 6});
}

// Builds a new file for the case, applies its change, and compares messages, status and input
// data. As nothing is shared between calls, a change can't leak into the next case.
void runCase(const ImageCase& c)
{
    SCOPED_TRACE(c.name);
    DcmFileFormat* file = new DcmFileFormat();
    basicImage(*file->getDataset());
    if (c.change)
        c.change(*file->getDataset());
    DiDocumentWrapper* doc = new DiDocumentWrapper(file, true, c.flags, c.frameStart, c.frameCount);
    MessageLevel level(DiMsgErrors | DiMsgWarnings);
    CerrCapture capture;
    {
        // The inner scope ends the image's life before the reference to the document is given up
        // below.
        TestImage image(doc, DiStatusOk);
        EXPECT_EQ(c.messages, capture.text());
        EXPECT_EQ(c.status, image.getStatus());
        if (c.status == DiStatusOk) {
            EXPECT_NE(nullptr, image.getInputData());
        } else {
            EXPECT_EQ(nullptr, image.getInputData());
        }
        if (c.check)
            c.check(image);
    }
    // The document is reference counted and was made with new, so it is given up through release
    // and not with delete.
    DiRefCounted::release(doc);
}

TEST(DiImageBaseTest, FramesSizesAndTheirRepairs)
{
    const ImageCase cases[] = {
        {"plain", nullptr, DiStatusOk, "",
         [](const TestImage& i) {
             EXPECT_EQ(2, i.Rows);
             EXPECT_EQ(3, i.Columns);
             EXPECT_EQ(1u, i.numberOfFrames);
             EXPECT_EQ(12, i.defaultBits);
             EXPECT_DOUBLE_EQ(1.0, i.PixelWidth);
             EXPECT_EQ(6u, i.getInputData()->getCount());
             EXPECT_EQ(DiRepUint16, i.getInputData()->representationCode());
         }},
        {"NumberOfFrames 0", [](DcmDataset& ds) { putText(ds, DCM_NumberOfFrames, EVR_IS, "0"); }, DiStatusOk,
         "WARNING: invalid value for 'NumberOfFrames' (0) ... assuming 1 !\n",
         [](const TestImage& i) { EXPECT_EQ(1u, i.numberOfFrames); }},
        {"frame start beyond the frames",
         [](DcmDataset& ds) {
             // Five frames of six pixels need 30 words; with fewer, the warning about short pixel
             // data would break the empty message.
             putText(ds, DCM_NumberOfFrames, EVR_IS, "5");
             putOW(ds, DCM_PixelData, std::vector<Uint16>(30, 7));
         },
         DiStatusOk, "",
         [](const TestImage& i) {
             // The requested start 7 is pulled back to the last frame, index 4, while the number
             // of frames stays 5.
             EXPECT_EQ(4u, i.firstFrame);
             EXPECT_EQ(5u, i.numberOfFrames);
         },
         7},
        {"frame count smaller than the frames",
         [](DcmDataset& ds) {
             putText(ds, DCM_NumberOfFrames, EVR_IS, "5");
             putOW(ds, DCM_PixelData, std::vector<Uint16>(30, 7));
         },
         DiStatusOk, "", [](const TestImage& i) { EXPECT_EQ(2u, i.numberOfFrames); }, 1, 2},
        {"representative frame 1 of the first",
         [](DcmDataset& ds) { putUS(ds, DCM_RepresentativeFrameNumber, {1}); }, DiStatusOk, "",
         [](const TestImage& i) { EXPECT_EQ(0u, i.representativeFrame); }},
        {"representative frame beyond the last",
         [](DcmDataset& ds) {
             putText(ds, DCM_NumberOfFrames, EVR_IS, "5");
             putOW(ds, DCM_PixelData, std::vector<Uint16>(30, 7));
             // The attribute counts from 1 and the member from 0: 9 is past frame 5, so the index
             // becomes 4.
             putUS(ds, DCM_RepresentativeFrameNumber, {9});
         },
         DiStatusOk,
         "WARNING: invalid value for 'RepresentativeFrameNumber' (9)\n         ... assuming last frame !\n",
         [](const TestImage& i) { EXPECT_EQ(4u, i.representativeFrame); }},
        {"representative frame not after the first",
         [](DcmDataset& ds) {
             putText(ds, DCM_NumberOfFrames, EVR_IS, "5");
             putOW(ds, DCM_PixelData, std::vector<Uint16>(30, 7));
             // Frame number 2 is index 1, which lies before the requested start 3, so the start
             // itself is used.
             putUS(ds, DCM_RepresentativeFrameNumber, {2});
         },
         DiStatusOk,
         "WARNING: invalid value for 'RepresentativeFrameNumber' (2)\n         ... assuming first frame !\n",
         [](const TestImage& i) { EXPECT_EQ(3u, i.representativeFrame); }, 3},
        {"pixel spacing with one value", [](DcmDataset& ds) { putText(ds, DCM_PixelSpacing, EVR_DS, "0.5"); },
         DiStatusOk, "WARNING: missing second value for 'PixelSpacing' ... assuming 'Width' = 1 !\n",
         [](const TestImage& i) {
             // The first value is the height and is kept; just the missing width falls back to 1,
             // and the spacing still counts as present.
             EXPECT_DOUBLE_EQ(0.5, i.PixelHeight);
             EXPECT_DOUBLE_EQ(1.0, i.PixelWidth);
             EXPECT_TRUE(i.hasPixelSpacing);
         }},
        {"negative pixel spacing", [](DcmDataset& ds) { putText(ds, DCM_PixelSpacing, EVR_DS, "-0.5\\-0.25"); },
         DiStatusOk,
         "WARNING: negative value for 'PixelHeight' (-0.5) ... assuming 0.5 !\n"
         "WARNING: negative value for 'PixelWidth' (-0.25) ... assuming 0.25 !\n",
         [](const TestImage& i) {
             EXPECT_DOUBLE_EQ(0.5, i.PixelHeight);
             EXPECT_DOUBLE_EQ(0.25, i.PixelWidth);
         }},
        {"imager pixel spacing with a zero", [](DcmDataset& ds) { putText(ds, DCM_ImagerPixelSpacing, EVR_DS, "0\\2"); },
         DiStatusOk, "WARNING: invalid value for 'PixelHeight' (0) ... assuming 1 !\n",
         [](const TestImage& i) {
             // A zero has no size left to keep, so 1 takes its place; the valid width 2 is left
             // alone.
             EXPECT_DOUBLE_EQ(1.0, i.PixelHeight);
             EXPECT_DOUBLE_EQ(2.0, i.PixelWidth);
             EXPECT_TRUE(i.hasImagerPixelSpacing);
         }},
        {"aspect ratio", [](DcmDataset& ds) { putText(ds, DCM_PixelAspectRatio, EVR_IS, "4\\3"); }, DiStatusOk, "",
         [](const TestImage& i) {
             EXPECT_DOUBLE_EQ(4.0, i.PixelHeight);
             EXPECT_DOUBLE_EQ(3.0, i.PixelWidth);
             EXPECT_TRUE(i.hasPixelAspectRatio);
         }},
        {"pixel module only ignores the spacing",
         [](DcmDataset& ds) { putText(ds, DCM_PixelSpacing, EVR_DS, "0.5\\0.5"); }, DiStatusOk, "",
         [](const TestImage& i) { EXPECT_DOUBLE_EQ(1.0, i.PixelHeight); }, 0, 0, DiFlagPixelModuleOnly},
        {"PixelRepresentation 2", [](DcmDataset& ds) { putUS(ds, DCM_PixelRepresentation, {2}); }, DiStatusOk,
         "WARNING: invalid value for 'PixelRepresentation' (2) ... assuming 'unsigned' (0) !\n",
         [](const TestImage& i) { EXPECT_FALSE(i.hasSignedData); }},
    };
    for (const ImageCase& c : cases)
        runCase(c);
}

TEST(DiImageBaseTest, ThePixelModuleIsChecked)
{
    const std::string missing = "ERROR: one or more mandatory attributes are missing in image pixel module !\n";
    const std::string badBits = "ERROR: invalid values for 'BitsAllocated' (16), 'BitsStored' (12) and/or 'HighBit' (";
    // With 12 bits stored in a 16-bit cell the highest stored bit has to lie in 11 to 15, since
    // the bits reach down to HighBit - 11. The cases take 10 and 16, the first values outside.
    const ImageCase cases[] = {
        {"Rows 0", [](DcmDataset& ds) { putUS(ds, DCM_Rows, {0}); }, DiStatusBadValue,
         "ERROR: invalid value for 'Rows' (0) and/or 'Columns' (3) !\n"},
        {"Rows absent", [](DcmDataset& ds) { delete ds.remove(DCM_Rows); }, DiStatusMissingAttribute, missing},
        {"PixelRepresentation absent", [](DcmDataset& ds) { delete ds.remove(DCM_PixelRepresentation); },
         DiStatusMissingAttribute, missing},
        {"PixelData absent", [](DcmDataset& ds) { delete ds.remove(DCM_PixelData); }, DiStatusMissingAttribute,
         missing},
        {"PixelData empty", [](DcmDataset& ds) { putOW(ds, DCM_PixelData, {}); }, DiStatusMissingAttribute, missing},
        {"HighBit below the stored bits", [](DcmDataset& ds) { putUS(ds, DCM_HighBit, {10}); }, DiStatusBadValue,
         badBits + "10) !\n"},
        // The stored bits would come from the next pixel's cell.
        {"HighBit outside the cell", [](DcmDataset& ds) { putUS(ds, DCM_HighBit, {16}); }, DiStatusBadValue,
         badBits + "16) !\n"},
        {"BitsStored above BitsAllocated", [](DcmDataset& ds) { putUS(ds, DCM_BitsStored, {17}); putUS(ds, DCM_HighBit, {15}); },
         DiStatusBadValue, "ERROR: invalid values for 'BitsAllocated' (16), 'BitsStored' (17) and/or 'HighBit' (15) !\n"},
        {"BitsAllocated 0", [](DcmDataset& ds) { putUS(ds, DCM_BitsAllocated, {0}); }, DiStatusBadValue,
         "ERROR: invalid values for 'BitsAllocated' (0), 'BitsStored' (12) and/or 'HighBit' (11) !\n"},
        {"BitsStored above 32",
         [](DcmDataset& ds) {
             // 33 bits with HighBit 32 fit a cell of 40, so the layout is consistent and it is the
             // limit of 32 stored bits that refuses the image.
             putUS(ds, DCM_BitsAllocated, {40});
             putUS(ds, DCM_BitsStored, {33});
             putUS(ds, DCM_HighBit, {32});
         },
         DiStatusUnsupported, "ERROR: invalid value for 'BitsStored' (33) ... exceeds 32 bit !\n"},
        {"OB with 16 bits allocated",
         [](DcmDataset& ds) { putOB(ds, DCM_PixelData, {1, 2, 3, 4}); }, DiStatusUnsupported,
         "ERROR: 'PixelData' has an other value representation than OB (with 'BitsAllocated' <= 8) or OW !\n"},
    };
    for (const ImageCase& c : cases)
        runCase(c);

    // runCase always builds a document, so the null document is tested by hand. The status passed
    // in is DiStatusOk, and the image must replace it.
    MessageLevel level(DiMsgErrors);
    CerrCapture capture;
    TestImage noDocument(nullptr, DiStatusOk);
    EXPECT_EQ(DiStatusBadDocument, noDocument.getStatus());
    EXPECT_EQ("ERROR: this DICOM document is invalid !\n", capture.text());
}

TEST(DiImageBaseTest, TheStoredPixelInstanceFollowsVrBitsAndSign)
{
    struct Case
    {
        DcmVRCode vr;
        Uint16 allocated, stored, highBit, representation;
        DiRepresentation expected;
    };
    // BitsStored picks the width of the type, not BitsAllocated: 8 signed bits in a 16-bit cell
    // give DiRepSint8, while 20 bits need DiRepSint32. PixelRepresentation 1 picks the signed
    // variant.
    const Case cases[] = {
        {EVR_OB, 8, 8, 7, 0, DiRepUint8},   {EVR_OB, 8, 8, 7, 1, DiRepSint8},   {EVR_OB, 1, 1, 0, 0, DiRepUint8},
        {EVR_OW, 8, 8, 7, 0, DiRepUint8},   {EVR_OW, 16, 8, 7, 1, DiRepSint8},  {EVR_OW, 16, 12, 11, 0, DiRepUint16},
        {EVR_OW, 16, 16, 15, 1, DiRepSint16}, {EVR_OW, 32, 32, 31, 0, DiRepUint32}, {EVR_OW, 32, 20, 19, 1, DiRepSint32},
    };
    for (const Case& c : cases) {
        DcmFileFormat* file = new DcmFileFormat();
        DcmDataset& ds = *file->getDataset();
        basicImage(ds);
        putPixelModule(ds, 2, 3, c.allocated, c.stored, c.highBit, c.representation);
        // Twelve items are enough for six pixels in each layout: at 32 bits allocated, twelve
        // words are 24 bytes, exactly six pixels.
        if (c.vr == EVR_OB)
            putOB(ds, DCM_PixelData, std::vector<Uint8>(12, 1));
        else
            putOW(ds, DCM_PixelData, std::vector<Uint16>(12, 1));
        DiDocumentWrapper doc(file, true);
        MessageLevel level(0);
        TestImage image(&doc, DiStatusOk);
        // Stops here on failure, because an image that isn't usable has no input data to ask
        // below.
        ASSERT_EQ(DiStatusOk, image.getStatus());
        EXPECT_EQ(c.expected, image.getInputData()->representationCode())
            << c.allocated << "/" << c.stored << "/" << c.representation;
    }
}

TEST(DiImageBaseTest, ShortPixelDataBoundsTheFramesAndIsPaddedWithZeros)
{
    struct Case
    {
        const char* frames;
        std::vector<Uint16> words;
        Uint32 numberOfFrames;
        Uint32 count;
        std::string message;
    };
    // The frame count is rounded up from what the data holds: 15 words at 6 pixels a frame give 3
    // frames and 18 values, the last 3 of them 0. In the huge case 2000000000 x 6 goes beyond 32
    // bits, so the needed count takes a wider type, and the size of the array must follow the data
    // and not the declared count.
    const Case cases[] = {
        // Two and a half frames of 2 x 3 where 4 are declared.
        {"4", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 3, 18,
         "WARNING: 'PixelData' holds only 15 of 24 pixel values ... assuming 3 frame(s), missing values are 0 !\n"},
        // Less than one frame.
        {"1", {9, 9}, 1, 6,
         "WARNING: 'PixelData' holds only 2 of 6 pixel values ... assuming 1 frame(s), missing values are 0 !\n"},
        // A huge declared frame count with a small value.
        {"2000000000", {1, 2, 3, 4, 5, 6, 7}, 2, 12,
         "WARNING: 'PixelData' holds only 7 of 12000000000 pixel values ... assuming 2 frame(s), missing values are 0 !\n"},
        // More than needed is kept as it is.
        {"1", {1, 2, 3, 4, 5, 6, 7, 8}, 1, 8, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        DcmFileFormat* file = new DcmFileFormat();
        DcmDataset& ds = *file->getDataset();
        basicImage(ds);
        putText(ds, DCM_NumberOfFrames, EVR_IS, c.frames);
        putOW(ds, DCM_PixelData, c.words);
        // Start 10 is legal for the 2000000000 declared frames but past the 2 that the data holds,
        // so the start must be bounded by the corrected count for the check on firstFrame to pass.
        DiDocumentWrapper doc(file, true, DiFlagNone, 10);
        MessageLevel level(DiMsgWarnings);
        CerrCapture capture;
        TestImage image(&doc, DiStatusOk);
        EXPECT_EQ(c.message, capture.text());
        ASSERT_EQ(DiStatusOk, image.getStatus());
        EXPECT_EQ(c.numberOfFrames, image.numberOfFrames);
        EXPECT_LT(image.firstFrame, image.numberOfFrames);
        // Must hold before the loop, which reads that many values from the raw array.
        ASSERT_EQ(c.count, image.getInputData()->getCount());
        const Uint16* values = static_cast<const Uint16*>(image.getInputData()->dataArray());
        for (Uint32 i = 0; i < c.count; ++i)
            EXPECT_EQ(i < c.words.size() ? c.words[i] : 0, values[i]) << i;
    }
}

TEST(DiImageBaseTest, BitsRotationAndCopies)
{
    DcmFileFormat* file = new DcmFileFormat();
    basicImage(*file->getDataset());
    putText(*file->getDataset(), DCM_PixelSpacing, EVR_DS, "0.5\\0.25");
    DiDocumentWrapper doc(file, true);
    TestImage image(&doc, DiStatusOk);
    // The depths 0 and 33 can't be used and give the image's own 12 bits; 8 is passed through.
    EXPECT_EQ(12, image.normaliseBits(0));
    EXPECT_EQ(12, image.normaliseBits(33));
    EXPECT_EQ(8, image.normaliseBits(8));
    EXPECT_EQ(nullptr, image.overlaySet(0));
    EXPECT_EQ(nullptr, image.asMonochrome());

    // A half turn keeps the size and returns 0; a quarter turn exchanges rows with columns and
    // pixel width with height, and returns 1. The image stays rotated, so the copies below start
    // from 3 rows and 2 columns.
    EXPECT_EQ(0, image.rotateInPlace(180));
    EXPECT_EQ(2, image.Rows);
    EXPECT_EQ(1, image.rotateInPlace(90));
    EXPECT_EQ(3, image.Rows);
    EXPECT_EQ(2, image.Columns);
    EXPECT_DOUBLE_EQ(0.5, image.PixelWidth);
    EXPECT_DOUBLE_EQ(0.25, image.PixelHeight);

    // The argument types choose the constructor: two unsigned integers take a range of frames, two
    // Uint16 values a new size. The copy of frames takes over the geometry but not the input data.
    TestImage frames(&image, 0u, 1u);
    EXPECT_EQ(nullptr, frames.getInputData());
    EXPECT_EQ(3, frames.Rows);
    TestImage scaled(&image, static_cast<Uint16>(10), static_cast<Uint16>(20), 1);
    EXPECT_EQ(10, scaled.Columns);
    EXPECT_EQ(20, scaled.Rows);
    EXPECT_DOUBLE_EQ(1.0, scaled.PixelWidth);
    TestImage rotated(&image, 270);
    EXPECT_EQ(3, rotated.Columns);
    EXPECT_EQ(2, rotated.Rows);
    EXPECT_DOUBLE_EQ(0.25, rotated.PixelWidth);

    // The tag type skips reading the pixel module: the status stays as passed in and the size
    // stays 0, although the document is valid.
    TestImage empty(&doc, DiStatusOk, DiNoPixelSetUp());
    EXPECT_EQ(DiStatusOk, empty.getStatus());
    EXPECT_EQ(0, empty.Rows);
    EXPECT_EQ(nullptr, empty.getInputData());
}

TEST(DiImageBaseTest, DetachingReleasesThePixelValue)
{
    DcmFileFormat* file = new DcmFileFormat();
    basicImage(*file->getDataset());
    DiDocumentWrapper doc(file, true, DiFlagDetachPixelData);
    TestImage image(&doc, DiStatusOk);
    MessageLevel level(DiMsgInfo);
    CerrCapture capture;
    // The document carries DiFlagDetachPixelData; detaching then takes the element out of the
    // dataset, so the search below finds nothing.
    image.detachPixelData();
    EXPECT_EQ("INFO: detach pixel data\n", capture.text());
    EXPECT_EQ(nullptr, doc.search(DCM_PixelData));
    // The input-representation has its own copy.
    EXPECT_EQ(6u, image.getInputData()->getCount());
    image.releaseInputRepresentation();
    EXPECT_EQ(nullptr, image.getInputData());
}

} // namespace

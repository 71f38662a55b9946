/*
 * Checks how the modality transformation is decided from a document and an input's ranges, and how
 * pixel objects share it. A fake input supplies ranges without pixels, and a small document
 * fixture supplies the attributes; the transformation does its work in its constructor, so both
 * must be filled before it is made. A LUT goes before rescale, and a flag on the document turns
 * both off. The final test follows the reference count from the creator through two pixel objects
 * to the last deletion.
 */
#include <gtest/gtest.h>

#include "DiTestSupport.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiStoredPixelBase.h"

namespace {

// An input-representation that only answers its range.
class FakeStored : public DiStoredPixelBase
{
public:
    // absMin and absMax give the range the stored bits allow, lowest and highest the range found
    // in this image. The base's own members are assigned in the body because a derived class can't
    // name them in its initializer list.
    FakeStored(int bitsStored, double absMin, double absMax, double lowest, double highest)
        : DiStoredPixelBase(bitsStored), lowest(lowest), highest(highest)
    {
        absMinimum = absMin;
        absMaximum = absMax;
        // The pixel count that a pixel object built on this input takes over, checked in the last
        // test.
        count = 10;
    }
    bool determineMinMax() override { return true; }
    DiRepresentation representationCode() const override { return DiRepUint16; }
    // There are no pixels to hand out; the transformation is decided from the ranges alone.
    const void* dataArray() const override { return nullptr; }
    void releaseDataArray() override {}
    double minValue() const override { return lowest; }
    double maxValue() const override { return highest; }

private:
    double lowest;
    double highest;
};

struct Document
{
    DcmFileFormat* file = new DcmFileFormat();
    DcmDataset& ds = *file->getDataset();
    DiDocumentWrapper* doc = nullptr;

    // Attributes have to be in the dataset before the transformation is made, so the tests call
    // this last. The wrapper is the only thing the destructor releases.
    DiDocumentWrapper* open(DiDocumentFlags flags = DiFlagNone)
    {
        doc = new DiDocumentWrapper(file, true, flags);
        return doc;
    }
    ~Document() { DiRefCounted::release(doc); }
};

TEST(DiModalityTransformationTest, RescaleMapsTheRangesAndChoosesFromThisImagesRange)
{
    struct Case
    {
        const char* slope;
        const char* intercept;
        double minValue, maxValue, absMinimum, absMaximum;
        int bits;
        DiRepresentation representation;
        bool hasRescale;
    };
    // Input 0..10 of a possible 0..4095. With slope -2 and intercept 100 it becomes 100..80, and
    // the ends are swapped to keep the minimum first; 4095 gives -8090. The bits follow the width
    // of the absolute range: 8190 needs 13, 2047.5 needs 11. Rescale needs both attributes, so
    // with one missing the stored ranges stay.
    const Case cases[] = {
        // The range of this image (80..100) picks the type, not -8090..100.
        {"-2", "100", 80, 100, -8090, 100, 13, DiRepUint8, true},
        {"1", "-1024", -1024, -1014, -1024, 3071, 12, DiRepSint16, true},
        {"0.5", "0", 0, 5, 0, 2047.5, 11, DiRepUint8, true},
        {"1", "0", 0, 10, 0, 4095, 12, DiRepUint8, true},
        {"1000000", "0", 0, 1e7, 0, 4.095e9, 32, DiRepUint32, true},
        // A slope of 0 is dropped and the stored values stay.
        {"0", "5", 0, 10, 0, 4095, 12, DiRepUint8, false},
        {nullptr, "5", 0, 10, 0, 4095, 12, DiRepUint8, false},
        {"2", nullptr, 0, 10, 0, 4095, 12, DiRepUint8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slope ? c.slope : "-") + " " + (c.intercept ? c.intercept : "-"));
        Document d;
        // A null in the table leaves the attribute out of the dataset, which is a different case
        // from a value of 0.
        if (c.slope)
            putText(d.ds, DCM_RescaleSlope, EVR_DS, c.slope);
        if (c.intercept)
            putText(d.ds, DCM_RescaleIntercept, EVR_DS, c.intercept);
        FakeStored input(12, 0, 4095, 0, 10);
        MessageLevel level(0);
        DiModalityTransformation m(d.open(), &input);
        EXPECT_DOUBLE_EQ(c.minValue, m.minValue);
        EXPECT_DOUBLE_EQ(c.maxValue, m.maxValue);
        EXPECT_DOUBLE_EQ(c.absMinimum, m.absMinimum);
        EXPECT_DOUBLE_EQ(c.absMaximum, m.absMaximum);
        EXPECT_EQ(c.bits, m.bits);
        EXPECT_EQ(c.representation, m.representation);
        EXPECT_EQ(c.hasRescale, m.usesRescale());
        EXPECT_FALSE(m.usesLut());
    }
}

TEST(DiModalityTransformationTest, MessagesOfTheRescaleCheck)
{
    Document d;
    putText(d.ds, DCM_RescaleSlope, EVR_DS, "0");
    putText(d.ds, DCM_RescaleIntercept, EVR_DS, "1");
    // A wrong sample count is only warned about and taken as 1. The check goes on to the slope,
    // whose 0 then drops the transformation, hence two messages in this order.
    putUS(d.ds, DCM_SamplesPerPixel, {3});
    FakeStored input(8, 0, 255, 3, 7);
    MessageLevel level(DiMsgWarnings);
    CerrCapture capture;
    DiModalityTransformation m(d.open(), &input);
    EXPECT_EQ("WARNING: invalid value for 'SamplesPerPixel' (3) ... assuming 1 !\n"
              "WARNING: invalid value for 'RescaleSlope' (0) ... ignoring modality transformation !\n",
              capture.text());
}

TEST(DiModalityTransformationTest, TheModalityLutWinsOverRescale)
{
    Document d;
    DcmItem* item = addItem(d.ds, DCM_ModalityLUTSequence);
    // Three entries, the first for stored value 100, with 12 bits each.
    putUS(*item, DCM_LUTDescriptor, {3, 100, 12});
    putUS(*item, DCM_LUTData, {10, 20, 3000});
    putText(d.ds, DCM_RescaleSlope, EVR_DS, "2");
    putText(d.ds, DCM_RescaleIntercept, EVR_DS, "1");
    FakeStored input(16, 0, 65535, 0, 60000);
    MessageLevel level(DiMsgWarnings);
    CerrCapture capture;
    DiModalityTransformation m(d.open(), &input);
    EXPECT_EQ("WARNING: redundant values for 'RescaleSlope/Intercept' ... using modality LUT transformation !\n",
              capture.text());
    EXPECT_TRUE(m.usesLut());
    EXPECT_FALSE(m.usesRescale());
    ASSERT_NE(nullptr, m.lut);
    // The value range comes from the entries, 10..3000, and not from slope and intercept. The
    // absolute range comes from the descriptor's 12 bits, 0..4095. The type follows the entries:
    // 3000 is too large for Uint8.
    EXPECT_DOUBLE_EQ(10, m.minValue);
    EXPECT_DOUBLE_EQ(3000, m.maxValue);
    EXPECT_EQ(12, m.bits);
    EXPECT_DOUBLE_EQ(0, m.absMinimum);
    EXPECT_DOUBLE_EQ(4095, m.absMaximum);
    EXPECT_EQ(DiRepUint16, m.representation);
}

TEST(DiModalityTransformationTest, PixelModuleOnlyIgnoresLutAndRescale)
{
    Document d;
    DcmItem* item = addItem(d.ds, DCM_ModalityLUTSequence);
    putUS(*item, DCM_LUTDescriptor, {2, 0, 16});
    putUS(*item, DCM_LUTData, {1000, 2000});
    putText(d.ds, DCM_RescaleSlope, EVR_DS, "2");
    putText(d.ds, DCM_RescaleIntercept, EVR_DS, "1");
    FakeStored input(12, -2048, 2047, -5, 5);
    DiModalityTransformation m(d.open(DiFlagPixelModuleOnly), &input);
    EXPECT_FALSE(m.usesLut());
    EXPECT_FALSE(m.usesRescale());
    EXPECT_EQ(nullptr, m.lut);
    EXPECT_DOUBLE_EQ(-2048, m.absMinimum);
    // Chosen from the stored -5..5. Had the LUT been used, its entries 1000 and 2000 would have
    // needed Uint16.
    EXPECT_EQ(DiRepSint8, m.representation);
}

TEST(DiModalityTransformationTest, WithoutDocumentOrInputNothingIsDecided)
{
    Document d;
    FakeStored input(8, 0, 255, 0, 1);
    DiModalityTransformation noDocument(nullptr, &input);
    DiModalityTransformation noInput(d.open(), nullptr);
    // Either one missing is enough to leave the defaults: Sint32, no bits and an empty range.
    for (const DiModalityTransformation* m : {&noDocument, &noInput}) {
        EXPECT_EQ(DiRepSint32, m->representation);
        EXPECT_EQ(0, m->bits);
        EXPECT_DOUBLE_EQ(0, m->absMaximum);
    }
}

// The smallest concrete inter-representation.
class TestPixel : public DiMonoPixelBase
{
public:
    using DiMonoPixelBase::DiMonoPixelBase;
    DiRepresentation representationCode() const override { return DiRepUint8; }
    const void* dataArray() const override { return nullptr; }
    void** dataArrayAddress() override { return nullptr; }
    bool minMaxValues(double&, double&) const override { return true; }
    bool minMaxWindow(int, double&, double&) override { return false; }
    bool getHistogramWindow(double, double&, double&) override { return false; }
};

TEST(DiMonoPixelBaseTest, PixelObjectsShareTheModalityTransformation)
{
    FakeStored input(8, 0, 255, 0, 1);
    DiModalityTransformation* m = new DiModalityTransformation(nullptr, &input);
    TestPixel* first = new TestPixel(&input, m); // takes the creator's reference over
    EXPECT_EQ(10u, first->getCount());
    EXPECT_EQ(1, first->planeCount());
    // Built from another pixel object, a copy adds a reference of its own, which brings the count
    // to 2.
    TestPixel* copy = new TestPixel(first, 4);
    EXPECT_EQ(m, copy->getModality());
    EXPECT_EQ(2, m->getReferenceCount());
    delete first;
    // The copy still holds the transformation, so m can be read here; after the next delete it
    // can't.
    EXPECT_EQ(1, m->getReferenceCount());
    delete copy; // the last holder deletes the transformation (sanitizers check)

    // With neither input nor transformation the object is still valid, but has no pixels and
    // nothing to share.
    TestPixel none(static_cast<const DiStoredPixelBase*>(nullptr), nullptr);
    EXPECT_EQ(0u, none.getCount());
    EXPECT_EQ(nullptr, none.getModality());
}

} // namespace

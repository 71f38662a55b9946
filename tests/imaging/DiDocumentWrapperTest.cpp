#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "DiTestSupport.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDocumentWrapper.h"

namespace {

const DcmTagId IconImageSequence(0x0088, 0x0200);

// A file-format object with a small image header, owned by the document.
DiDocumentWrapper* makeDocument(DcmFileFormat*& file)
{
    file = new DcmFileFormat();
    DcmDataset& ds = *file->getDataset();
    putText(ds, DCM_PhotometricInterpretation, EVR_CS, "MONOCHROME2");
    putUS(ds, DCM_Rows, {4});
    putUS(ds, DCM_Columns, {2});
    putText(ds, DCM_PixelSpacing, EVR_DS, "0.5\\0.25");
    putText(ds, DCM_NumberOfFrames, EVR_IS, "3");
    putSS(ds, DCM_SmallestImagePixelValue, {-7});
    putText(ds, DCM_PatientsName, EVR_PN, "");
    putOW(ds, DCM_PixelData, {1, 2, 3, 4, 5});
    return new DiDocumentWrapper(file, true);
}

TEST(DiDocumentWrapperTest, TypedGettersAnswerTheValueMultiplicity)
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = makeDocument(file);
    ASSERT_TRUE(doc->good());

    Uint16 rows = 0;
    EXPECT_EQ(1u, doc->getValue(DCM_Rows, rows));
    EXPECT_EQ(4, rows);

    // A position beyond the values: the count, the preset output kept.
    Uint16 second = 99;
    EXPECT_EQ(1u, doc->getValue(DCM_Rows, second, 1));
    EXPECT_EQ(99, second);

    Float64 spacing = 0;
    EXPECT_EQ(2u, doc->getValue(DCM_PixelSpacing, spacing, 1));
    EXPECT_DOUBLE_EQ(0.25, spacing);

    Sint32 frames = 0;
    EXPECT_EQ(1u, doc->getValue(DCM_NumberOfFrames, frames));
    EXPECT_EQ(3, frames);

    // SS through its own getter and, as raw bits, through the 16-bit one.
    Sint16 smallest = 0;
    EXPECT_EQ(1u, doc->getValue(DCM_SmallestImagePixelValue, smallest));
    EXPECT_EQ(-7, smallest);
    Uint16 raw = 0;
    EXPECT_EQ(1u, doc->getValue(DCM_SmallestImagePixelValue, raw));
    EXPECT_EQ(0xFFF9, raw);

    FndString text;
    EXPECT_EQ(1u, doc->getValue(DCM_PhotometricInterpretation, text, 0));
    EXPECT_STREQ("MONOCHROME2", text.c_str());
    const char* whole = nullptr;
    EXPECT_EQ(2u, doc->getValue(DCM_PixelSpacing, whole));
    ASSERT_NE(nullptr, whole);
    EXPECT_STREQ("0.5\\0.25", whole);

    // An OW value of 10 bytes gives its 5 words, not its VM of 1.
    const Uint16* words = nullptr;
    EXPECT_EQ(5u, doc->getValue(DCM_PixelData, words));
    ASSERT_NE(nullptr, words);
    EXPECT_EQ(5, words[4]);
    EXPECT_EQ(1u, doc->getVM(DCM_PixelData));

    // A text element refuses the word array: no count, no pointer.
    const Uint16* none = reinterpret_cast<const Uint16*>(&rows);
    EXPECT_EQ(0u, doc->getValue(DCM_PixelSpacing, none));
    EXPECT_EQ(nullptr, none);

    DiRefCounted::release(doc);
}

TEST(DiDocumentWrapperTest, AnEmptyValueCountsAsAbsent)
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = makeDocument(file);
    EXPECT_EQ(nullptr, doc->search(DCM_PatientsName));
    FndString name("kept");
    EXPECT_EQ(0u, doc->getValue(DCM_PatientsName, name, 0));
    EXPECT_STREQ("kept", name.c_str());
    EXPECT_EQ(0u, doc->getVM(DCM_PatientsName));
    DcmObjectStack stack;
    EXPECT_FALSE(doc->search(DCM_PatientsName, stack));
    Uint16 absent = 5;
    EXPECT_EQ(0u, doc->getValue(DCM_BitsStored, absent));
    EXPECT_EQ(5, absent);
    DiRefCounted::release(doc);
}

TEST(DiDocumentWrapperTest, TheDataSetsOwnElementWinsOverOneInASequence)
{
    DcmFileFormat* file = nullptr;
    DiDocumentWrapper* doc = makeDocument(file);
    // An icon image comes before PixelData in tag order: its Rows and
    // PixelData must not be taken for the image's.
    DcmItem* icon = addItem(*file->getDataset(), IconImageSequence);
    putUS(*icon, DCM_Rows, {64});
    putOW(*icon, DCM_PixelData, {9, 9});
    putUS(*icon, DCM_BitsStored, {8});

    Uint16 rows = 0;
    doc->getValue(DCM_Rows, rows);
    EXPECT_EQ(4, rows);
    DcmObjectStack stack;
    ASSERT_TRUE(doc->search(DCM_PixelData, stack));
    const Uint16* words = nullptr;
    EXPECT_EQ(5u, DiDocumentWrapper::getElemValue(dynamic_cast<DcmElement*>(stack.top()), words));

    // Found nowhere else, an attribute inside an item is still found.
    Uint16 bits = 0;
    EXPECT_EQ(1u, doc->getValue(DCM_BitsStored, bits));
    EXPECT_EQ(8, bits);
    // Within a given item only that item is searched.
    EXPECT_EQ(1u, doc->getValue(DCM_Rows, rows, 0, icon));
    EXPECT_EQ(64, rows);

    DcmSequenceOfItems* sequence = nullptr;
    EXPECT_EQ(1u, doc->getSequence(IconImageSequence, sequence));
    EXPECT_NE(nullptr, sequence);
    DcmSequenceOfItems* notSequence = nullptr;
    EXPECT_EQ(0u, doc->getSequence(DCM_Rows, notSequence));
    EXPECT_EQ(nullptr, notSequence);
    DiRefCounted::release(doc);
}

TEST(DiDocumentWrapperTest, AMissingFileGivesADocumentWithoutData)
{
    MessageLevel level(DiMsgErrors);
    CerrCapture capture;
    DiDocumentWrapper doc("/nonexistent/dir/image.dcm", DiFlagPixelModuleOnly, 2, 3);
    EXPECT_EQ("ERROR: can't open file '/nonexistent/dir/image.dcm' !\n", capture.text());
    EXPECT_FALSE(doc.good());
    EXPECT_EQ(TS_Unknown, doc.getTransferSyntax());
    EXPECT_EQ(2u, doc.getFrameStart());
    EXPECT_EQ(3u, doc.getFrameCount());
    EXPECT_TRUE(doc.hasFlag(DiFlagPixelModuleOnly));
    Uint16 value = 3;
    EXPECT_EQ(0u, doc.getValue(DCM_Rows, value));
    EXPECT_EQ(3, value);
    EXPECT_EQ(nullptr, doc.search(DCM_Rows));
    DcmObjectStack stack;
    EXPECT_FALSE(doc.search(DCM_Rows, stack));
}

TEST(DiDocumentWrapperTest, AFileThatIsNoDicomIsReportedAndLeftWithoutData)
{
    char name[] = "/tmp/di-doc-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // A preamble and "DICM", then a header whose length runs past the end.
    std::string bytes(128, '\0');
    bytes += "DICM";
    bytes += std::string("\x02\x00\x10\x00UI\xff\x7f", 8);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
    close(fd);
    MessageLevel level(DiMsgErrors);
    CerrCapture capture;
    DiDocumentWrapper doc(name);
    std::remove(name);
    EXPECT_FALSE(doc.good());
    EXPECT_NE(std::string::npos, capture.text().find("ERROR: can't read DICOM stream !\n"));
}

} // namespace

// Images written by an independent tool are read here: pydicom (Debian's
// python3-pydicom with numpy, for /usr/bin/python3) makes the fixture files
// at test time with fixtures/image_peer.py, together with what a reader
// must make of each one: the stored pixel values and the modality values
// (pydicom's apply_modality_lut where pydicom reads the table).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DiTestImage.h"
#include "DiTestSupport.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDicomLut.h"
#include "imaging/DiDocumentWrapper.h"
#include "imaging/DiModalityInputTemplate.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiStoredPixelBase.h"
#include "tests/platform/TestSupport.h"
#include "tests/support/PeerCommand.h"

namespace {

// PROJECT_SOURCE_DIR is a macro naming the source tree, so the script is found whatever directory
// the test is started in.
const std::string PeerScript = std::string(PROJECT_SOURCE_DIR) + "/tests/imaging/fixtures/image_peer.py";

// The suite makes its fixture files once and keeps them in static members; each test then reads
// one pair of files by name. Failures while making them are only recorded in SetUpTestSuite and
// judged in SetUp, so every test reports them itself.
class DiPydicomInteropTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        peerAvailable = peercmd::havePydicom(true);
        if (!peerAvailable)
            return;
        fixtures.reset(new testsupport::TempTree());
        // Without a temporary directory, directory stays empty, which SetUp reports as a failure
        // and not as a skip: the peer is there, the surroundings are broken.
        if (!fixtures->ok())
            return;
        directory = fixtures->path();
        std::string out;
        // The script's exit status and its output are both kept, so that a failing test can show
        // what the script printed.
        makeStatus = peercmd::runScript(PeerScript, "make '" + directory + "'", out);
        makeOutput = out;
    }
    static void TearDownTestSuite()
    {
        // Both are emptied so that a repeated run of the suite in one process cannot take the path
        // of a directory already removed for a usable one.
        fixtures.reset();
        directory.clear();
    }
    void SetUp() override
    {
        // The skip must come first: without the peer, directory is empty and makeStatus is still
        // -1, so the assertions below would turn a missing package into a failure.
        if (!peerAvailable)
            GTEST_SKIP() << "pydicom and numpy are not installed for /usr/bin/python3 (Debian packages "
                            "python3-pydicom, python3-numpy)";
        ASSERT_FALSE(directory.empty());
        ASSERT_EQ(0, makeStatus) << makeOutput;
    }

    // The "key: values" lines of NAME.txt.
    static std::map<std::string, std::vector<std::int64_t>> expected(const std::string& name)
    {
        // A file that cannot be opened ends the loop at once and gives an empty map; check()
        // notices that by the missing status line.
        std::map<std::string, std::vector<std::int64_t>> lines;
        std::ifstream in(directory + "/" + name + ".txt");
        std::string line;
        while (std::getline(in, line)) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::istringstream values(line.substr(colon + 1));
            // The entry is made before any number is read, so "modality:" with nothing after it
            // gives an empty list. "stored: -3 7" gives lines["stored"] = {-3, 7}. Reading stops
            // at the first word that is no number, and a repeated key appends to the same list.
            std::vector<std::int64_t>& v = lines[line.substr(0, colon)];
            long long x;
            while (values >> x)
                v.push_back(x);
        }
        return lines;
    }

    // Compares one fixture with its expectations in three stages: the image status, the stored
    // values, then the values after the modality transformation. The later stages run only for an
    // image that is expected to be, and is, in order.
    static void check(const std::string& name)
    {
        SCOPED_TRACE(name);
        // The map is a local, changeable copy because operator[] adds an empty list for an absent
        // key; the size check on the next line relies on that.
        auto expect = expected(name);
        ASSERT_EQ(1u, expect["status"].size()) << "no expectations for " << name;
        DiDocumentWrapper* doc = new DiDocumentWrapper((directory + "/" + name + ".dcm").c_str());
        ASSERT_TRUE(doc->good());
        MessageLevel level(0);
        {
            // The inner block ends the life of image and output before the test gives up its own
            // reference to doc.
            TestImage image(doc, DiStatusOk);
            ASSERT_EQ(expect["status"][0], image.getStatus());
            if (image.getStatus() == DiStatusOk) {
                // at(0) throws when the frames line is missing, where [0] would read past the end
                // of an empty list.
                ASSERT_EQ(expect["frames"].at(0), image.numberOfFrames);
                DiStoredPixelBase* input = image.getInputData();
                ASSERT_NE(nullptr, input);
                // pixelValues turns the array into 64-bit integers according to its representation
                // code, so signed and unsigned arrays of different widths compare with the text
                // file by value.
                EXPECT_EQ(expect["stored"], pixelValues(input->representationCode(), input->dataArray(), input->getCount()));

                // m is kept in a variable because the range it found is compared below with the
                // expected modality values.
                DiModalityTransformation* m = new DiModalityTransformation(doc, input);
                std::unique_ptr<DiMonoPixelBase> output(createModalityInput(input, m));
                ASSERT_NE(nullptr, output);
                EXPECT_EQ(expect["modality"],
                          pixelValues(output->representationCode(), output->dataArray(), output->getCount()));
                // Every value lies in the range the renderer maps.
                for (std::int64_t v : expect["modality"]) {
                    EXPECT_LE(m->absMinimum, v);
                    EXPECT_GE(m->absMaximum, v);
                }
            }
        }
        DiRefCounted::release(doc);
    }

    // These members are static because SetUpTestSuite and TearDownTestSuite are, and because the
    // tests of the suite share one set of files.
    static bool peerAvailable;
    // The fixture files' directory, removed with them.
    static std::unique_ptr<testsupport::TempTree> fixtures;
    // Empty means that there are no fixture files to read.
    static std::string directory;
    static int makeStatus;
    static std::string makeOutput;
};

bool DiPydicomInteropTest::peerAvailable = false;
std::unique_ptr<testsupport::TempTree> DiPydicomInteropTest::fixtures;
std::string DiPydicomInteropTest::directory;
// Starts as a failure, so that SetUp cannot accept a script that never ran.
int DiPydicomInteropTest::makeStatus = -1;
std::string DiPydicomInteropTest::makeOutput;

// Each name below is the base name of a .dcm file and of the .txt file with its expectations; a
// name without a .txt file fails in check().
TEST_F(DiPydicomInteropTest, Signed12In16WithJunkInTheHighBits) { check("signed12_junk"); }
TEST_F(DiPydicomInteropTest, HighBit15WithBitsStored12) { check("highbit15"); }
TEST_F(DiPydicomInteropTest, Packed12BitPixels) { check("packed12"); }
TEST_F(DiPydicomInteropTest, OneBitPixelsInOB) { check("onebit"); }
TEST_F(DiPydicomInteropTest, ModalityLutOfPacked8BitEntries) { check("lut_packed8"); }
TEST_F(DiPydicomInteropTest, ModalityLutOfVrSS) { check("lut_ss"); }
TEST_F(DiPydicomInteropTest, ModalityLutWithDescriptorCount0) { check("lut_count0"); }
TEST_F(DiPydicomInteropTest, ModalityLutClipsBelowAndAbove) { check("lut_clip"); }
TEST_F(DiPydicomInteropTest, BigEndianFile) { check("bigendian"); }
TEST_F(DiPydicomInteropTest, Signed8BitWithIntercept) { check("sint8"); }
TEST_F(DiPydicomInteropTest, ThirtyTwoBitValuesThroughAModalityLut) { check("u32_lut"); }
TEST_F(DiPydicomInteropTest, ShortPixelData) { check("short"); }
TEST_F(DiPydicomInteropTest, OddLengthOW) { check("odd_ow"); }
TEST_F(DiPydicomInteropTest, CompressedPixelDataIsUnsupported) { check("compressed"); }
TEST_F(DiPydicomInteropTest, ValuesLeftInTheFile) { check("large"); }

// A file cut short after it was opened: the long values left in it can no
// longer be loaded.  The LUT is then invalid and the image has no pixels and
// a bad status, never a count without an array.
TEST_F(DiPydicomInteropTest, ValuesThatCanNoLongerBeLoaded)
{
    // The cut is made on a copy, since large.dcm is shared with the ValuesLeftInTheFile test and
    // the tests may run in any order.
    const std::string copy = directory + "/cut.dcm";
    ASSERT_EQ(0, std::system(("cp '" + directory + "/large.dcm' '" + copy + "'").c_str()));
    DiDocumentWrapper* doc = new DiDocumentWrapper(copy.c_str());
    ASSERT_TRUE(doc->good());
    // The order matters: the document is opened whole and good, and the values still in the file
    // are lost afterwards. Cutting first would test the opening of a damaged file instead.
    ASSERT_EQ(0, ::truncate(copy.c_str(), 1000));
    {
        MessageLevel level(DiMsgErrors | DiMsgWarnings);
        // The capture must be in place before the image is built, because the message is written
        // when the image asks for its pixel data.
        CerrCapture capture;
        TestImage image(doc, DiStatusOk);
        EXPECT_EQ(DiStatusBadValue, image.getStatus());
        // The text is searched, not compared as a whole, so further messages do not fail the test.
        EXPECT_NE(std::string::npos, capture.text().find("ERROR: can't read value of 'PixelData' !\n"));
        ASSERT_NE(nullptr, image.getInputData());
        EXPECT_EQ(nullptr, image.getInputData()->dataArray());
        EXPECT_EQ(0u, image.getInputData()->getCount());

        DiDicomLut lut(doc, DCM_ModalityLUTSequence, DCM_LUTDescriptor, DCM_LUTData, DCM_LUTExplanation);
        EXPECT_FALSE(lut.isValid());
        EXPECT_EQ(nullptr, lut.data);
        // words starts as an arbitrary non-null pointer, so the null check after getValue proves
        // that the failed call cleared it. It is never read through.
        const Uint16* words = reinterpret_cast<const Uint16*>(&lut);
        DcmSequenceOfItems* sequence = nullptr;
        // The sequence and its one item are still there; it is the long LUTData value inside the
        // item that can no longer be read.
        ASSERT_EQ(1u, doc->getSequence(DCM_ModalityLUTSequence, sequence));
        EXPECT_EQ(0u, doc->getValue(DCM_LUTData, words, sequence->getItem(0)));
        EXPECT_EQ(nullptr, words);

        // Nothing to transform: no array, no values.
        DiModalityTransformation* m = new DiModalityTransformation(doc, image.getInputData());
        // The data set does have a modality LUT, but one that cannot be loaded must not be
        // reported as in use.
        EXPECT_FALSE(m->usesLut());
        std::unique_ptr<DiMonoPixelBase> output(createModalityInput(image.getInputData(), m));
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(0u, output->getCount());
        EXPECT_EQ(nullptr, output->dataArray());
    }
    DiRefCounted::release(doc);
}

} // namespace

// The image handle on files written by an independent tool: pydicom
// (Debian's python3-pydicom with numpy, for /usr/bin/python3) makes them at
// test time with fixtures/mono_peer.py, each with what opening it must give:
// the status, the photometric code and image class, the size and, for the
// usable ones, every frame's stored values as pydicom reads them.  Each
// usable frame is rendered through the test renderer and compared value by
// value.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DiMonoTestSupport.h"
#include "DiTestRenderer.h"
#include "DiTestSupport.h"
#include "imaging/DiImageHandle.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelBase.h"
#include "imaging/DiMonochrome1Image.h"
#include "imaging/DiMonochrome2Image.h"
#include "imaging/DiOverlayOnlyImage.h"
#include "tests/platform/TestSupport.h"
#include "tests/support/PeerCommand.h"

namespace {

const std::string PeerScript = std::string(PROJECT_SOURCE_DIR) + "/tests/imaging/fixtures/mono_peer.py";

// Reads "key: value" lines into a map. Lines without the separator are skipped, a repeated key
// keeps its last value, and a file that can't be opened gives an empty map.
std::map<std::string, std::string> readExpectation(const std::string& name)
{
    std::map<std::string, std::string> lines;
    std::ifstream in(name);
    std::string line;
    while (std::getline(in, line)) {
        // The first separator alone splits the line, so "message: ERROR: text" gives the key
        // "message" and the value "ERROR: text".
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            lines[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return lines;
}

// Splits on white space and stops at the first item that isn't an integer, so a damaged list comes
// out short; the size check in the frame test notices that.
std::vector<std::int64_t> numbers(const std::string& text)
{
    std::vector<std::int64_t> out;
    std::istringstream in(text);
    std::int64_t v;
    while (in >> v)
        out.push_back(v);
    return out;
}

std::string imageClass(const DiImageHandle& handle)
{
    DiImageBase* image = handle.getImage();
    if (image == nullptr)
        return "none";
    if (dynamic_cast<DiOverlayOnlyImage*>(image) != nullptr)
        return "overlay";
    if (dynamic_cast<DiMonochrome1Image*>(image) != nullptr)
        return "mono1";
    if (dynamic_cast<DiMonochrome2Image*>(image) != nullptr)
        return "mono2";
    return "other";
}

// Runs the peer script once for the whole suite and shares the resulting files, which the tests
// only read. When the peer is not available, made stays false and SetUp skips each test, so the
// test bodies can rely on tree being set.
class DiImageHandleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!peercmd::havePydicom(true))
            return;
        tree = new testsupport::TempTree();
        std::string out;
        made = tree->ok() && peercmd::runScript(PeerScript, "make '" + tree->path() + "'", out) == 0;
    }
    static void TearDownTestSuite()
    {
        delete tree;
        tree = nullptr;
    }
    void SetUp() override
    {
        if (!made)
            GTEST_SKIP() << "pydicom with numpy is not available for " << peercmd::python();
    }

    static std::vector<std::string> fixtures()
    {
        std::vector<std::string> names;
        DIR* dir = ::opendir(tree->path().c_str());
        // A folder that can't be opened gives an empty list, and the minimum counts in the tests
        // then fail instead of passing with nothing checked.
        while (dir != nullptr) {
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr)
                break;
            const std::string name = entry->d_name;
            // The expectation files name the fixtures: "a.txt" gives "a", to which the tests add
            // .txt or .dcm again. A bare ".txt" is left out.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
                names.push_back(name.substr(0, name.size() - 4));
        }
        if (dir != nullptr)
            ::closedir(dir);
        return names;
    }

    static testsupport::TempTree* tree;
    static bool made;
};

testsupport::TempTree* DiImageHandleTest::tree = nullptr;
bool DiImageHandleTest::made = false;

TEST_F(DiImageHandleTest, StatusClassAndRenderedFramesOfEveryFixture)
{
    const std::vector<std::string> names = fixtures();
    ASSERT_GE(names.size(), 18u);
    DiTestRendererScope renderer;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::map<std::string, std::string> want = readExpectation(tree->path(name + ".txt"));
        // A key that is missing reads as an empty string, and atoi makes that 0.
        const DiDocumentFlags flags = static_cast<DiDocumentFlags>(std::atoi(want["flags"].c_str()));
        MessageLevel level(DiMsgErrors);
        CerrCapture capture;
        DiImageHandle handle(tree->path(name + ".dcm").c_str(), flags);
        // Taken before any rendering, so that the lines come from opening the file alone.
        const std::vector<std::string> lines = capture.lines();

        EXPECT_EQ(std::atoi(want["status"].c_str()), handle.status());
        EXPECT_EQ(std::atoi(want["photometric"].c_str()), handle.photometricCode());
        EXPECT_EQ(want["class"], imageClass(handle));
        EXPECT_EQ(std::atoi(want["rows"].c_str()), handle.rows());
        EXPECT_EQ(std::atoi(want["columns"].c_str()), handle.columns());
        // Both pointers are null or both are set: the handle is expected to hold no image that
        // isn't monochrome.
        EXPECT_EQ(handle.getImage() != nullptr, handle.monochromeImage() != nullptr);
        // count looks without inserting, where want["message"] would add an empty entry.
        if (want.count("message")) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(want["message"], lines[0]);
            // Colour images name the library that would be needed.
            if (handle.status() == DiStatusUnsupported && handle.photometricCode() > DiPhotoMonochrome2) {
                ASSERT_EQ(2u, lines.size());
                EXPECT_EQ("       library 'chromlib' required to handle color images !", lines[1]);
            } else {
                EXPECT_EQ(1u, lines.size());
            }
        } else if (handle.status() == DiStatusOk) {
            EXPECT_EQ("", capture.text());
        }
        if (handle.status() != DiStatusOk) {
            EXPECT_EQ(nullptr, handle.renderFrame(0, 8));
            continue;
        }

        // Every frame at two depths, against pydicom's values.
        const std::vector<std::int64_t> values = numbers(want["values"]);
        const Uint32 frames = static_cast<Uint32>(std::atoi(want["frames"].c_str()));
        const std::size_t frameSize = static_cast<std::size_t>(handle.rows()) * handle.columns();
        // Guards the indexing below. The frames follow one another in values, so with 6 pixels a
        // frame, pixel 2 of frame 1 is values[8].
        ASSERT_EQ(frames * frameSize, values.size());
        DiMonochromeImage* image = handle.monochromeImage();
        // The grey range comes from the image's own modality transformation, absMinimum to
        // absMaximum; the expected values need the same limits as the rendering.
        const DiModalityTransformation* m = image->interData->getModality();
        const bool overlay = want["class"] == "overlay";
        const bool inverted = want["class"] == "mono1";
        // One depth for each size of output value: up to 8 bits it takes one byte, at 12 bits two.
        for (int bits : {8, 12}) {
            const Uint32 max = (1u << bits) - 1;
            for (Uint32 f = 0; f < frames; ++f) {
                const void* out = handle.renderFrame(f, bits);
                ASSERT_NE(nullptr, out) << "frame " << f;
                EXPECT_EQ(bits, diTestRenderRecord().request.bits);
                const std::vector<Uint32> got = renderedValues(out, frameSize, bits <= 8 ? 1 : 2);
                std::vector<Uint32> expected;
                for (std::size_t i = 0; i < frameSize; ++i) {
                    const double v = static_cast<double>(values[f * frameSize + i]);
                    // Overlay pixels are on or off: at 8 bits any non-zero value becomes 255. For
                    // the other classes the limits are mapped to the two output ends, which change
                    // places for mono1, so its minimum goes to 255 and its maximum to 0.
                    if (overlay)
                        expected.push_back(v != 0 ? max : 0);
                    else
                        expected.push_back(diTestRenderValue(v, m->absMinimum, m->absMaximum, inverted ? max : 0,
                                                             inverted ? 0 : max));
                }
                EXPECT_EQ(expected, got) << "frame " << f << " at " << bits << " bits";
            }
            // Frames count from 0, so the number of frames is the first index that must be
            // refused.
            EXPECT_EQ(nullptr, handle.renderFrame(frames, bits));
        }
        // No bits asked for: the image's default depth.
        ASSERT_NE(nullptr, handle.renderFrame(0, 0));
        EXPECT_EQ(image->defaultBits, diTestRenderRecord().request.bits);
        EXPECT_EQ(DiStatusOk, handle.status());
    }
}

TEST_F(DiImageHandleTest, FrameRenderedIntoACallersBufferIsTheRenderedFrame)
{
    DiTestRendererScope renderer;
    int rendered = 0;
    for (const std::string& name : fixtures()) {
        SCOPED_TRACE(name);
        std::map<std::string, std::string> want = readExpectation(tree->path(name + ".txt"));
        const DiDocumentFlags flags = static_cast<DiDocumentFlags>(std::atoi(want["flags"].c_str()));
        MessageLevel level(0);
        DiImageHandle handle(tree->path(name + ".dcm").c_str(), flags);
        // Eight bytes do for the unusable files, where the call must fail; for the others the
        // buffer is sized below.
        std::vector<Uint8> buffer(8);
        if (handle.status() != DiStatusOk) {
            EXPECT_FALSE(handle.renderFrameInto(buffer.data(), 8, 0, 8));
            continue;
        }
        const Uint32 frames = static_cast<Uint32>(std::atoi(want["frames"].c_str()));
        const Uint32 frameSize = static_cast<Uint32>(handle.rows()) * handle.columns();
        for (int bits : {8, 12}) {
            const Uint32 item = bits <= 8 ? 1 : 2;
            const Uint32 size = frameSize * item;
            // The last frame lies furthest into the pixel values, so a wrong frame offset shows
            // here.
            const Uint32 frame = frames - 1;
            const void* own = handle.renderFrame(frame, bits);
            ASSERT_NE(nullptr, own);
            // Copied before the next call, which renders again and may replace the array behind
            // own.
            const std::vector<Uint32> expected = renderedValues(own, frameSize, static_cast<int>(item));
            // One byte more than the frame needs; it must still hold 0xA5 after rendering.
            buffer.assign(size + 1, 0xA5);
            ASSERT_TRUE(handle.renderFrameInto(buffer.data(), size, frame, bits));
            EXPECT_EQ(expected, renderedValues(buffer.data(), frameSize, static_cast<int>(item))) << bits;
            EXPECT_EQ(0xA5, buffer[size]) << "written past the frame at " << bits << " bits";
            // The image now points to memory it does not own: it must not free it, and the pointer
            // is good only as long as the caller keeps the buffer.
            EXPECT_EQ(static_cast<const void*>(buffer.data()), handle.getImage()->currentOutput());
            // A buffer one byte short, none, or a frame the image lacks.
            EXPECT_FALSE(handle.renderFrameInto(buffer.data(), size - 1, frame, bits));
            EXPECT_FALSE(handle.renderFrameInto(nullptr, size, frame, bits));
            EXPECT_FALSE(handle.renderFrameInto(buffer.data(), size, frames, bits));
            // Counts passes, two for each usable file, so more than 10 needs at least six usable
            // fixtures.
            ++rendered;
        }
    }
    EXPECT_GT(rendered, 10);
}

// Needs no fixtures, so it also runs where pydicom is absent. A failed opening leaves a handle
// that can still be asked for sizes and frames and answers with 0 and null.
TEST(DiImageHandleNoPeer, FileThatCannotBeOpened)
{
    MessageLevel level(DiMsgErrors);
    CerrCapture capture;
    DiImageHandle handle("/nonexistent/folder/image.dcm");
    EXPECT_EQ(DiStatusBadDocument, handle.status());
    EXPECT_EQ(0, handle.columns());
    EXPECT_EQ(0, handle.rows());
    EXPECT_EQ(nullptr, handle.monochromeImage());
    EXPECT_EQ(nullptr, handle.renderFrame(0, 8));
    EXPECT_EQ("ERROR: can't open file '/nonexistent/folder/image.dcm' !\n", capture.text());
}

TEST(DiImageHandleNoPeer, PhotometricTermsAreNormalisedBeforeTheLookUp)
{
    struct Case
    {
        const char* text;
        DiPhotometricCode code;
    };
    // Letter case, blanks and underscores do not matter, so the spellings of YBR_FULL_422 agree.
    // The term must match as a whole: MONOCHROME is too short and MONOCHROME22 too long.
    const Case cases[] = {
        {"MONOCHROME1", DiPhotoMonochrome1},    {"MONOCHROME2 ", DiPhotoMonochrome2},
        {"monochrome2", DiPhotoMonochrome2},    {"PALETTE COLOR", DiPhotoPaletteColor},
        {"RGB", DiPhotoRgb},                    {"HSV", DiPhotoHsv},
        {"ARGB", DiPhotoArgb},                  {"CMYK", DiPhotoCmyk},
        {"YBR_FULL", DiPhotoYbrFull},           {"YBR_FULL_422", DiPhotoYbrFull422},
        {"ybr full 422", DiPhotoYbrFull422},    {"YBRFULL422", DiPhotoYbrFull422},
        {"YBR_PARTIAL_422", DiPhotoYbrPartial422}, {"GRAY", DiPhotoUnknown},
        {"MONOCHROME", DiPhotoUnknown},         {"MONOCHROME22", DiPhotoUnknown},
        {"", DiPhotoUnknown},                   {"YBR_ICT", DiPhotoUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, DiImageHandle::photometricCodeOf(c.text)) << "'" << c.text << "'";
    EXPECT_EQ(DiPhotoUnknown, DiImageHandle::photometricCodeOf(nullptr));
}

} // namespace

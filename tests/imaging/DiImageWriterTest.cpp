// The monochrome image's writers, read back by an independent reader:
// portable graymaps and pixmaps and the 24-bit bitmap (given a file header
// here) are read by PIL (Debian's python3-pil, through
// fixtures/mono_peer.py) and compared value by value with the frame the
// image renders.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DiMonoTestSupport.h"
#include "DiTestRenderer.h"
#include "DiTestSupport.h"
#include "imaging/DiRenderBase.h"
#include "tests/platform/TestSupport.h"
#include "tests/support/PeerCommand.h"

namespace {

const std::string PeerScript = std::string(PROJECT_SOURCE_DIR) + "/tests/imaging/fixtures/mono_peer.py";

// A 5 x 2 image whose values spread over the 12 stored bits; 2056 renders
// as 128 at 8 bits.
MonoSpec writerSpec(Uint16 columns = 5)
{
    MonoSpec spec;
    spec.columns = columns;
    spec.words.clear();
    // Gives 5, 2056, 1959 and so on. The remainder by 4096 keeps the values inside 12 bits, as
    // index 5 shows: 5 x 977 + 5 = 4890, less 4096 is 794. The last word is then set to 4095, the
    // top of the range.
    for (int i = 0; i < 2 * columns; ++i)
        spec.words.push_back(static_cast<Uint16>(i == 1 ? 2056 : (i * 977 + 5) % 4096));
    spec.words.back() = 4095;
    return spec;
}

// The frame as the image renders it now.
std::vector<Uint32> reference(DiMonochromeImage& image, int bits)
{
    const void* out = image.renderFrame(0, bits, 0);
    // The item size and the values are read before discardOutput, which drops the rendering that
    // holds them. One byte is assumed when there is no representation.
    const int item = image.outputRepresentation != nullptr ? image.outputRepresentation->itemSize() : 1;
    std::vector<Uint32> values = renderedValues(out, static_cast<std::size_t>(image.Rows) * image.Columns, item);
    image.discardOutput();
    return values;
}

struct ReadBack
{
    std::string mode;
    // A failed read returns zero sizes and no samples, so the comparisons in the calling test fail
    // too.
    int width = 0;
    int height = 0;
    std::vector<Uint32> samples;
};

ReadBack readBack(const std::string& file, Uint32 maxval)
{
    ReadBack r;
    std::string out;
    // The script prints the mode, the width, the height and then the samples. ADD_FAILURE reports
    // an error here because the ASSERT macros need a function that returns void.
    if (peercmd::runScript(PeerScript, "read '" + file + "' " + std::to_string(maxval), out) != 0) {
        ADD_FAILURE() << out;
        return r;
    }
    std::istringstream in(out);
    in >> r.mode >> r.width >> r.height;
    Uint32 v;
    while (in >> v)
        r.samples.push_back(v);
    return r;
}

class DiImageWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!peercmd::canImport("PIL"))
            GTEST_SKIP() << "python3-pil is not available for " << peercmd::python();
        ASSERT_TRUE(tree.ok());
    }
    std::string file(const std::string& name) const { return tree.path(name); }

    // googletest makes a new fixture object for each test, so each one has its own folder and its
    // own renderer scope.
    testsupport::TempTree tree;
    DiTestRendererScope renderer;
};

// The values index the array of names in the test below, so both need the same order.
enum Writer { PlainFile, PlainStream, RawFile };

TEST_F(DiImageWriterTest, GraymapsReadBackAsRendered)
{
    MonoImage image(writerSpec());
    ASSERT_EQ(DiStatusOk, image->getStatus());
    const char* names[] = {"plain-file", "plain-stream", "raw-file"};
    for (Writer writer : {PlainFile, PlainStream, RawFile}) {
        for (int bits : {1, 4, 8, 12, 16}) {
            SCOPED_TRACE(std::string(names[writer]) + " " + std::to_string(bits) + " bits");
            // reference leaves the image without output, so the check for null after writing
            // concerns the writer's own rendering.
            const std::vector<Uint32> want = reference(*image, bits);
            const std::string name = file(std::string(names[writer]) + std::to_string(bits) + ".pgm");
            int result = 0;
            if (writer == PlainStream) {
                // The end of this block closes the stream, so the file is complete before it is
                // read back.
                std::ofstream out(name, std::ios::binary);
                result = image->writePnmStream(out, 0, bits);
            } else {
                std::FILE* out = std::fopen(name.c_str(), "wb");
                ASSERT_NE(nullptr, out);
                result = writer == RawFile ? image->writeRawPnmFile(out, 0, bits) : image->writePnmFile(out, 0, bits);
                std::fclose(out);
            }
            EXPECT_EQ(1, result);
            EXPECT_EQ(nullptr, image->outputRepresentation);
            const Uint32 maxval = (1u << bits) - 1;
            // At 8 bits the raw header is "P5", "5 2" and "255", 11 bytes with the line ends, and
            // ten samples of one byte make 21. At 12 bits the header has 12 bytes and the samples
            // 20, so the file has 32.
            const std::string header = std::string(writer == RawFile ? "P5" : "P2") + "\n5 2\n" +
                                       std::to_string(maxval) + "\n";
            EXPECT_EQ(header, testsupport::readFile(name).substr(0, header.size()));
            // Two bytes a sample above 8 bits, nothing more.
            if (writer == RawFile) {
                EXPECT_EQ(header.size() + 10 * (bits > 8 ? 2 : 1), testsupport::readFile(name).size());
            }
            const ReadBack r = readBack(name, maxval);
            EXPECT_EQ(bits > 8 ? "I" : "L", r.mode);
            EXPECT_EQ(5, r.width);
            EXPECT_EQ(2, r.height);
            EXPECT_EQ(want, r.samples);
        }
    }
}

TEST_F(DiImageWriterTest, DepthsAGraymapCannotHoldAreRefused)
{
    MonoImage image(writerSpec());
    struct Case
    {
        int bits;
        std::string message;
    };
    // 17 and 32 bits are too deep for a graymap and get a message; 0 and 33 are refused silently.
    const Case cases[] = {
        {17, "ERROR: can't write portable graymap with more than 16 bits per sample (17) !\n"},
        {32, "ERROR: can't write portable graymap with more than 16 bits per sample (32) !\n"},
        {0, ""},
        {33, ""},
        // Three samples of 8 bits: the renderer draws no colour, so nothing
        // is written.
        {-1, "WARNING: pastel color output not supported !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string name = file("refused" + std::to_string(c.bits));
        MessageLevel level(DiMsgErrors);
        CerrCapture capture;
        std::FILE* out = std::fopen(name.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(0, image->writePnmFile(out, 0, c.bits));
        EXPECT_EQ(0, image->writeRawPnmFile(out, 0, c.bits));
        std::fclose(out);
        std::ostringstream stream;
        EXPECT_EQ(0, image->writePnmStream(stream, 0, c.bits));
        EXPECT_EQ("", stream.str());
        EXPECT_EQ("", testsupport::readFile(name));
        // The same message is expected three times, once from each writer.
        std::string expected;
        for (int i = 0; i < 3; ++i)
            expected += c.message;
        EXPECT_EQ(expected, capture.text());
        // A refused depth concerns the single call and leaves the image usable.
        EXPECT_EQ(DiStatusOk, image->getStatus());
    }
    EXPECT_EQ(0, image->writePnmFile(nullptr, 0, 8));
    EXPECT_EQ(0, image->writeRawPnmFile(nullptr, 0, 8));
    // A frame the image does not have.
    std::ostringstream stream;
    EXPECT_EQ(0, image->writePnmStream(stream, 1, 8));
    EXPECT_EQ("", stream.str());
}

// A bitmap file around the rows that makeDib24 made: top-down (negative
// height), 24 bits per pixel.
std::string bitmapFile(const Uint8* rows, int columns, int height)
{
    // Each row has to be a multiple of 4 bytes long. Padding by columns % 4 achieves that because
    // 3 x columns + columns is 4 x columns: 5 columns give 15 + 1 = 16 bytes, 6 give 18 + 2 = 20.
    const std::size_t stride = 3 * columns + columns % 4;
    const std::size_t image = stride * height;
    std::string f;
    auto u16 = [&f](unsigned v) { f += static_cast<char>(v & 0xFF); f += static_cast<char>((v >> 8) & 0xFF); };
    auto u32 = [&f](std::uint32_t v) { for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xFF); };
    f += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
    // rows given below. The fields are little-endian and written byte by byte, so the host's byte
    // order doesn't matter.
    u32(static_cast<std::uint32_t>(54 + image));
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(columns));
    u32(static_cast<std::uint32_t>(-height));
    u16(1);
    u16(24);
    u32(0);
    u32(static_cast<std::uint32_t>(image));
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    f.append(reinterpret_cast<const char*>(rows), image);
    return f;
}

TEST_F(DiImageWriterTest, DeviceIndependentBitmapRowsArePaddedWithZeros)
{
    // These four widths cover each padding from 0 to 3 bytes.
    for (Uint16 columns : {4, 5, 6, 7}) {
        SCOPED_TRACE(columns);
        MonoImage image(writerSpec(columns));
        const std::vector<Uint32> want = reference(*image, 8);
        // The caller owns the array, which is freed with delete[] here.
        std::unique_ptr<Uint8[]> dib(static_cast<Uint8*>(image->makeDib24(0)));
        ASSERT_NE(nullptr, dib);
        EXPECT_EQ(nullptr, image->outputRepresentation);
        const std::size_t pad = columns % 4;
        const std::size_t stride = 3 * columns + pad;
        EXPECT_EQ(0u, stride % 4);
        // Rows x (Columns + pad) x 3 bytes in all: every byte past the
        // values is 0 (under the sanitizers, reading them all also shows the
        // array is that large).
        const std::size_t size = 2 * (columns + pad) * 3;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t row = i / stride;
            const std::size_t column = (i % stride) / 3;
            // Three neighbouring bytes share one grey value. With 5 columns, byte 17 is in row 1,
            // column 0, and byte 15 is the padding of row 0.
            if (row < 2 && i % stride < 3u * columns)
                EXPECT_EQ(want[row * columns + column], dib[i]) << "byte " << i;
            else
                EXPECT_EQ(0, dib[i]) << "byte " << i;
        }
        const std::string name = file("frame" + std::to_string(columns) + ".bmp");
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before it is read.
        std::ofstream(name, std::ios::binary) << bitmapFile(dib.get(), columns, 2);
        const ReadBack r = readBack(name, 255);
        EXPECT_EQ("RGB", r.mode);
        EXPECT_EQ(columns, r.width);
        EXPECT_EQ(2, r.height);
        std::vector<Uint32> rgb;
        for (Uint32 v : want)
            rgb.insert(rgb.end(), {v, v, v});
        EXPECT_EQ(rgb, r.samples);
    }
}

TEST_F(DiImageWriterTest, PackedBitmapsOfEightAndThirtyTwoBits)
{
    MonoImage image(writerSpec());
    const std::vector<Uint32> want = reference(*image, 8);
    ASSERT_EQ(128u, want[1]);

    std::unique_ptr<Uint8[]> bytes(static_cast<Uint8*>(image->makePackedBitmap(0, 8)));
    ASSERT_NE(nullptr, bytes);
    // The rendering gave its array away: the image holds none.
    EXPECT_EQ(nullptr, image->outputRepresentation);
    EXPECT_EQ(nullptr, image->currentOutput());
    EXPECT_EQ(want, renderedValues(bytes.get(), 10, 1));

    std::unique_ptr<Uint32[]> words(static_cast<Uint32*>(image->makePackedBitmap(0, 32)));
    ASSERT_NE(nullptr, words);
    // The value fills the three upper bytes and the lowest stays 0: 0x80 x 0x01010100 =
    // 0x80808000.
    EXPECT_EQ(0x80808000u, words[1]);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(want[i] * 0x01010100u, words[i]);
    EXPECT_EQ(nullptr, image->outputRepresentation);

    // Other depths are refused before anything is rendered.
    const int calls = diTestRenderRecord().calls;
    EXPECT_EQ(nullptr, image->makePackedBitmap(0, 16));
    EXPECT_EQ(nullptr, image->makePackedBitmap(0, 24));
    EXPECT_EQ(calls, diTestRenderRecord().calls);
    EXPECT_EQ(nullptr, image->makePackedBitmap(1, 8));
    EXPECT_EQ(nullptr, image->makeDib24(1));
}

} // namespace

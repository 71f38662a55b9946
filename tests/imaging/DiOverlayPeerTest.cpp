// Overlay planes of files written by an independent tool: pydicom (Debian's
// python3-pydicom, for /usr/bin/python3) makes the files and reads their
// planes back (fixtures/overlay_peer.py), and every plane read here must
// have pydicom's place, size and bits, frame by frame.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DiOverlayTestSupport.h"
#include "tests/platform/TestSupport.h"
#include "tests/support/PeerCommand.h"
#include "imaging/DiOverlayBitPlane.h"
#include "imaging/DiOverlayPlaneTable.h"
#include "imaging/DiOverlaySet.h"

namespace {

const std::string PeerScript = std::string(PROJECT_SOURCE_DIR) + "/tests/imaging/fixtures/overlay_peer.py";

// One line of expected.txt: a plane as pydicom reads it.
struct PeerPlane
{
    std::string file;
    Uint16 group = 0;
    bool valid = false;
    Uint32 frames = 0;
    Uint16 rows = 0, columns = 0;
    int top = 0, left = 0, firstFrame = 0;
    Uint16 bitsAllocated = 0, bitPosition = 0;
    std::string bits;
};

// The fixture files, made once per test program run in a directory of
// their own.
class Fixtures
{
public:
    static const Fixtures& get()
    {
        static Fixtures instance;
        return instance;
    }
    bool ok() const { return made; }
    std::string path(const std::string& name) const { return directory.path(name); }
    const std::vector<PeerPlane>& planes() const { return expected; }
    const PeerPlane* plane(const std::string& file) const
    {
        for (const PeerPlane& p : expected)
            if (p.file == file)
                return &p;
        return nullptr;
    }

private:
    Fixtures()
    {
        if (!directory.ok())
            return;
        std::string out;
        made = peercmd::runScript(PeerScript, "make '" + directory.path() + "'", out) == 0;
        if (!made) {
            std::cerr << out;
            return;
        }
        std::ifstream in(path("expected.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            PeerPlane p;
            std::string group, status;
            fields >> p.file >> group >> status >> p.frames >> p.rows >> p.columns >> p.top >> p.left >>
                p.firstFrame >> p.bitsAllocated >> p.bitPosition >> p.bits;
            p.group = static_cast<Uint16>(std::strtoul(group.c_str(), nullptr, 16));
            p.valid = status == "valid";
            expected.push_back(p);
        }
    }

    testsupport::TempTree directory;
    bool made = false;
    std::vector<PeerPlane> expected;
};

#define REQUIRE_FIXTURES()                                                                         \
    if (!peercmd::havePydicom(true))                                                               \
        GTEST_SKIP() << "pydicom and numpy are not installed for /usr/bin/python3";               \
    ASSERT_TRUE(Fixtures::get().ok())

// The image's BitsAllocated, as the monochrome image hands it to its set.
Uint16 imageBitsAllocated(const DiDocumentWrapper& doc)
{
    Uint16 bits = 0;
    doc.getValue(DCM_BitsAllocated, bits);
    return bits;
}

DiOverlayBitPlane* findPlane(const DiOverlaySet& set, Uint16 group)
{
    for (Uint32 i = 0; i < set.getCount(); ++i)
        if (set.planeTable->planes[i]->group == group)
            return set.planeTable->planes[i];
    return nullptr;
}

// The bits of every frame of the plane, frame after frame.
std::string allBits(DiOverlayBitPlane& plane)
{
    std::string bits;
    for (Uint32 f = 0; f < plane.frames; ++f)
        bits += planeBits(plane, plane.firstFrame + f);
    return bits;
}

// Every plane of the fixtures, one case per point: bit 12 of the pixel
// data, own data above and left of the image (implicit VR), two overlay
// frames for the third and fourth of four image frames, and data shorter
// than the plane (refused by pydicom, refused here).
TEST(DiOverlayPeerTest, PlanesMatchWhatPydicomReads)
{
    REQUIRE_FIXTURES();
    const std::vector<PeerPlane>& planes = Fixtures::get().planes();
    ASSERT_EQ(4u, planes.size());
    for (const PeerPlane& p : planes) {
        SCOPED_TRACE(p.file);
        DiDocumentWrapper doc(Fixtures::get().path(p.file).c_str());
        ASSERT_TRUE(doc.good());
        DiOverlaySet set(&doc, imageBitsAllocated(doc));
        DiOverlayBitPlane* inSet = findPlane(set, p.group);
        DiOverlayBitPlane plane(&doc, p.group, imageBitsAllocated(doc));
        if (!p.valid) {
            EXPECT_EQ(nullptr, inSet);
            EXPECT_EQ(0u, set.getCount());
            EXPECT_FALSE(plane.isValid());
            // The data are there, only too short: their length stays.
            EXPECT_NE(nullptr, plane.data);
            EXPECT_GT(plane.dataLength, 0u);
            EXPECT_LT(plane.dataBits(), static_cast<std::uint64_t>(p.rows) * p.columns * p.frames);
            continue;
        }
        ASSERT_NE(nullptr, inSet);
        ASSERT_TRUE(plane.isValid());
        EXPECT_EQ(p.frames, plane.frames);
        EXPECT_EQ(p.rows, plane.rows);
        EXPECT_EQ(p.columns, plane.columns);
        EXPECT_EQ(p.top, plane.top);
        EXPECT_EQ(p.left, plane.left);
        EXPECT_EQ(p.firstFrame, plane.firstFrame);
        EXPECT_EQ(p.bitsAllocated, plane.bitsAllocated);
        EXPECT_EQ(p.bitPosition, plane.bitPosition);
        // A fixture of all zeros or all ones would show nothing.
        ASSERT_NE(std::string::npos, p.bits.find('0'));
        ASSERT_NE(std::string::npos, p.bits.find('1'));
        EXPECT_EQ(p.bits, allBits(plane));
        EXPECT_EQ(p.bits, allBits(*inSet));
    }
}

TEST(DiOverlayPeerTest, EmbeddedPlaneIsTheBitOfThePixelData)
{
    REQUIRE_FIXTURES();
    const PeerPlane* p = Fixtures::get().plane("embedded_bit12.dcm");
    ASSERT_NE(nullptr, p);
    DiDocumentWrapper doc(Fixtures::get().path(p->file).c_str());
    DiOverlaySet set(&doc, imageBitsAllocated(doc));
    ASSERT_EQ(1u, set.getCount());
    EXPECT_TRUE(set.hasEmbeddedPlane());
    const Uint16* pixels = nullptr;
    ASSERT_EQ(30u, doc.getValue(DCM_PixelData, pixels));
    EXPECT_EQ(pixels, set.planeTable->planes[0]->data);
    EXPECT_EQ(30u, set.planeTable->planes[0]->dataLength);
}

TEST(DiOverlayPeerTest, ImageFrameOriginSelectsTheImageFrames)
{
    REQUIRE_FIXTURES();
    const PeerPlane* p = Fixtures::get().plane("frame_origin.dcm");
    ASSERT_NE(nullptr, p);
    DiDocumentWrapper doc(Fixtures::get().path(p->file).c_str());
    DiOverlaySet set(&doc, imageBitsAllocated(doc));
    ASSERT_EQ(1u, set.getCount());
    DiOverlayBitPlane& plane = *set.planeTable->planes[0];
    EXPECT_EQ(2u, set.frames);
    const size_t frameBits = static_cast<size_t>(p->rows) * p->columns;
    const struct
    {
        Uint32 frame;
        std::string bits;
    } frames[] = {
        {0, ""}, {1, ""}, {2, p->bits.substr(0, frameBits)}, {3, p->bits.substr(frameBits)}, {4, ""},
    };
    for (const auto& f : frames) {
        EXPECT_EQ(!f.bits.empty(), plane.coversFrame(f.frame)) << f.frame;
        EXPECT_EQ(f.bits, planeBits(plane, f.frame)) << f.frame;
    }
}

} // namespace

// Renderings of files written by an independent tool, against references
// computed apart from this code: pydicom (Debian's python3-pydicom with
// numpy, for /usr/bin/python3) writes the images at test time with
// fixtures/render_peer.py, together with the output every modality value of
// each image must give: through the linear mapping of the modality range,
// windows, VOI LUTs and presentation LUTs, at 8, 12 and 16 bits, normal and
// inverted, over the whole input range.  The modality values are pydicom's
// apply_modality_lut, the VOI LUT entries its apply_voi; pydicom's
// apply_windowing is compared as well, allowing for its other order of
// operations where the exact result is a whole number.
//
// Each image whose frame is large enough comes twice: as NAME.dcm (mapped
// value by value) and as NAME_table.dcm (the same values repeated, mapped
// through the additional LUT); both must give the reference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "DiRenderTestSupport.h"

namespace {

// NAME.txt: integer lines and real lines by key.
struct Expected
{
    std::map<std::string, std::vector<std::int64_t>> integers;
    std::map<std::string, std::vector<double>> reals;
    std::unordered_map<std::int64_t, size_t> levelIndex;

    explicit Expected(const std::string& name)
    {
        std::ifstream in(PeerFixtures::get().path(name + ".txt"));
        std::string line;
        while (std::getline(in, line)) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string key = line.substr(0, colon);
            std::istringstream values(line.substr(colon + 1));
            const bool real = key == "range" || key == "windows" || key.compare(0, 8, "pywindow") == 0;
            std::string word;
            while (values >> word) {
                if (real)
                    reals[key].push_back(std::strtod(word.c_str(), nullptr));
                else
                    integers[key].push_back(std::strtoll(word.c_str(), nullptr, 10));
            }
        }
        const std::vector<std::int64_t>& levels = integers["levels"];
        for (size_t i = 0; i < levels.size(); ++i)
            levelIndex[levels[i]] = i;
    }
};

// The parts of an output key ROUTE/BITS[/inv][/plutN].
struct Route
{
    std::string route;
    int bits = 0;
    bool inverted = false;
    int plut = -1;
};

bool parseKey(const std::string& key, Route& r)
{
    std::istringstream parts(key);
    std::string part;
    if (!std::getline(parts, r.route, '/') || !std::getline(parts, part, '/'))
        return false;
    r.bits = std::atoi(part.c_str());
    while (std::getline(parts, part, '/')) {
        if (part == "inv")
            r.inverted = true;
        else if (part.compare(0, 4, "plut") == 0)
            r.plut = std::atoi(part.c_str() + 4);
    }
    return r.bits > 0;
}

// The options of a route of the fixture; false (with a failure) when the
// fixture lacks what the route names.
bool optionsFor(RenderImage& image, const Expected& expected, const Route& r, RenderOptions& o)
{
    o.bits = r.bits;
    o.inverted = r.inverted;
    if (r.plut >= 0) {
        o.presentationLut = image.presentationLut(static_cast<Uint32>(r.plut));
        EXPECT_NE(nullptr, o.presentationLut) << "presentation LUT " << r.plut;
        if (o.presentationLut == nullptr)
            return false;
    }
    if (r.route.compare(0, 6, "window") == 0 || r.route.compare(0, 8, "pywindow") == 0) {
        const int k = std::atoi(r.route.c_str() + (r.route[0] == 'p' ? 8 : 6));
        const std::vector<double>& windows = expected.reals.at("windows");
        EXPECT_LT(static_cast<size_t>(2 * k + 1), windows.size());
        if (static_cast<size_t>(2 * k + 1) >= windows.size())
            return false;
        o.windowCenter = windows[2 * k];
        o.windowWidth = windows[2 * k + 1];
    } else if (r.route.compare(0, 3, "voi") == 0) {
        o.voiLut = image.voiLut(static_cast<Uint32>(std::atoi(r.route.c_str() + 3)));
        EXPECT_NE(nullptr, o.voiLut) << r.route;
        if (o.voiLut == nullptr)
            return false;
    } else if (r.route != "linear") {
        ADD_FAILURE() << "unknown route " << r.route;
        return false;
    }
    return true;
}

// Checks every output route of the fixture NAME on NAME.dcm and, where
// there is one, NAME_table.dcm; every key of the routes the case must
// have is required.  Answers the number of values where the exact window
// is a whole number that pydicom's order of operations puts on the other
// side of (so truncation differs by one).
int checkFixture(const std::string& name, int routesExpected)
{
    Expected expected(name);
    const std::vector<std::int64_t>& levels = expected.integers["levels"];
    EXPECT_FALSE(levels.empty()) << name;
    int routes = 0;
    int roundingDifferences = 0;
    for (const std::string& file : {name + ".dcm", name + "_table.dcm"}) {
        if (!PeerFixtures::get().exists(file))
            continue;
        SCOPED_TRACE(file);
        RenderImage image(PeerFixtures::get().path(file));
        EXPECT_TRUE(image.ok());
        if (!image.ok())
            return 0;
        const std::vector<std::int64_t> values = image.values();
        // The modality values are pydicom's, and the range is the image
        // library's.
        if (file == name + ".dcm") {
            EXPECT_EQ(expected.integers["modality"], values);
        }
        std::vector<size_t> index;
        for (std::int64_t v : values) {
            auto found = expected.levelIndex.find(v);
            EXPECT_NE(expected.levelIndex.end(), found) << "value " << v;
            if (found == expected.levelIndex.end())
                return 0;
            index.push_back(found->second);
        }
        EXPECT_EQ(expected.reals["range"].at(0), image.modality()->absMinimum);
        EXPECT_EQ(expected.reals["range"].at(1), image.modality()->absMaximum);
        // The table is used exactly for the large frames of 8- and 16-bit
        // values.
        {
            MessageLevel level(DiMsgInfo);
            CerrCapture capture;
            render(image, RenderOptions());
            const bool tabulated = capture.text().find("INFO: using optimized routine with additional LUT") !=
                                   std::string::npos;
            EXPECT_EQ(file != name + ".dcm", tabulated);
        }

        for (const auto& line : expected.integers) {
            Route r;
            if (!parseKey(line.first, r))
                continue;
            SCOPED_TRACE(line.first);
            RenderOptions o;
            if (!optionsFor(image, expected, r, o))
                continue;
            ++routes;
            const Rendered out = render(image, o);
            EXPECT_EQ(values.size(), out.values.size());
            if (out.values.size() != values.size())
                continue;
            int wrong = 0;
            for (size_t k = 0; k < values.size() && wrong < 5; ++k) {
                const std::int64_t want = line.second.at(index[k]);
                if (out.values[k] != want) {
                    ++wrong;
                    ADD_FAILURE() << "value " << values[k] << " gives " << out.values[k] << ", not " << want;
                }
            }
        }
        for (const auto& line : expected.reals) {
            Route r;
            if (line.first.compare(0, 8, "pywindow") != 0 || !parseKey(line.first, r))
                continue;
            SCOPED_TRACE(line.first);
            RenderOptions o;
            if (!optionsFor(image, expected, r, o))
                continue;
            const Rendered out = render(image, o);
            EXPECT_EQ(values.size(), out.values.size());
            if (out.values.size() != values.size())
                continue;
            int wrong = 0;
            for (size_t k = 0; k < values.size() && wrong < 5; ++k) {
                const double y = line.second.at(index[k]);
                const double whole = std::round(y);
                const std::int64_t truncated = static_cast<std::int64_t>(std::trunc(y));
                if (out.values[k] == truncated)
                    continue;
                // A whole number that either side may reach from below.
                const bool nearWhole = std::fabs(y - whole) <= 1e-9 * std::fmax(1.0, std::fabs(y));
                if (nearWhole && (out.values[k] == static_cast<std::int64_t>(whole) ||
                                  out.values[k] == static_cast<std::int64_t>(whole) - 1)) {
                    ++roundingDifferences;
                    continue;
                }
                ++wrong;
                ADD_FAILURE() << "value " << values[k] << " gives " << out.values[k] << ", pydicom " << y;
            }
        }
    }
    EXPECT_EQ(routesExpected, routes) << name;
    return roundingDifferences;
}

class DiRenderPeerTest : public ::testing::Test
{
protected:
    void SetUp() override { registerMonoRenderer(); }
    void check(const std::string& name, int routesExpected)
    {
        const int differences = checkFixture(name, routesExpected);
        RecordProperty("pydicom_rounding_differences", differences);
    }
};

// The route counts: 6 depths and directions times the routes of the
// fixture (linear, windows, VOI LUTs, each also through every presentation
// LUT), for each of its files.
TEST_F(DiRenderPeerTest, Unsigned12Bits)
{
    REQUIRE_PEER_FIXTURE("u12");
    check("u12", 2 * 6 * (1 + 7 + 4) * 3);
}

TEST_F(DiRenderPeerTest, Signed12BitsRescaledAsCT)
{
    REQUIRE_PEER_FIXTURE("ct");
    check("ct", 2 * 6 * (1 + 5 + 3) * 3);
}

TEST_F(DiRenderPeerTest, RangeBoundsThatAreNotWholeNumbers)
{
    REQUIRE_PEER_FIXTURE("fraction");
    check("fraction", 2 * 6 * (1 + 1) * 2);
}

TEST_F(DiRenderPeerTest, ModalityLut)
{
    REQUIRE_PEER_FIXTURE("modality_lut");
    check("modality_lut", 2 * 6 * (1 + 1) * 2);
}

TEST_F(DiRenderPeerTest, Unsigned8Bits)
{
    REQUIRE_PEER_FIXTURE("u8");
    check("u8", 2 * 6 * (1 + 2 + 1) * 2);
}

TEST_F(DiRenderPeerTest, Signed8Bits)
{
    REQUIRE_PEER_FIXTURE("s8");
    check("s8", 2 * 6 * (1 + 1 + 1));
}

TEST_F(DiRenderPeerTest, Unsigned16Bits)
{
    REQUIRE_PEER_FIXTURE("u16");
    check("u16", 2 * 6 * (1 + 1));
}

TEST_F(DiRenderPeerTest, Unsigned32Bits)
{
    REQUIRE_PEER_FIXTURE("u32");
    check("u32", 6 * (1 + 2) * 2);
}

TEST_F(DiRenderPeerTest, Signed32Bits)
{
    REQUIRE_PEER_FIXTURE("s32");
    check("s32", 6 * (1 + 1));
}

} // namespace

/*
 * Checks the CIELAB tables and the text export of DiCielabDisplayFunction against targets computed
 * here. The tests write a DISPLAY file through DisplayFiles, construct the function from its name
 * and then read its tables. cielabTarget gives the luminance an entry should show, and readRows
 * takes the exported text apart again. Luminances from the function's getters exclude ambient
 * light, so the tests add it before they compare with a target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DiDisplayTestSupport.h"
#include "DiTestSupport.h"
#include "imaging/DiCielabDisplayFunction.h"

namespace {

// The CIE 1976 target luminance of entry i of n over a display from
// darkest to brightest (ambient light included).
double cielabTarget(std::size_t i, std::size_t n, double darkest, double brightest)
{
    // The brightest luminance is the reference white, so the last entry has L* 100 and gives back
    // the brightest value, while entry 0 gives back the darkest. For 0.5 and 300 the ratio is
    // 1/600 and the steps start at an L* of about 1.5. n must be at least 2, because n - 1 is the
    // divisor.
    const double lstarMin = reference::lightness(darkest / brightest);
    const double lstar = lstarMin + (100.0 - lstarMin) * static_cast<double>(i) / static_cast<double>(n - 1);
    return brightest * reference::relativeLuminance(lstar);
}

// Puts the first headerLines lines unsplit into header and splits the others at tabs. The header's
// own size is the counter, so the caller must pass it in empty. A file that can't be opened gives
// no rows and leaves the header as it was.
std::vector<std::vector<std::string>> readRows(const std::string& name, std::vector<std::string>& header,
                                               std::size_t headerLines)
{
    std::ifstream in(name);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(in, line)) {
        if (header.size() < headerLines) {
            header.push_back(line);
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// A gamma display, measured at every level or at a few, with and without
// ambient light: every entry is the level whose luminance comes nearest to
// the equal L* step of CIE 1976.
TEST(DiCielabDisplayFunctionTest, EntriesFollowCie1976Lightness)
{
    struct Case
    {
        const char* name;
        unsigned max;
        double ambient;
        // The table has 2^bits entries, whatever the number of display levels: 10 bits give 1024
        // entries on a display of 256 levels.
        int bits;
        unsigned every; // measured every that many levels
    };
    const Case cases[] = {
        {"8-bit display, 256 entries", 255, 0, 8, 1},
        {"8-bit display with ambient light, 1024 entries", 255, 1.5, 10, 1},
        {"10-bit display by spline, 256 entries", 1023, 0.2, 8, 31},
        {"12-bit display, 16 entries", 4095, 0, 4, 1},
    };
    DisplayFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gamma = [&](unsigned d) { return 0.8 + 250.0 * std::pow(d / static_cast<double>(c.max), 2.2); };
        // The highest level is kept even where it is no multiple of the step, so the measurements
        // reach both ends. With a step of 31 and a maximum of 1023 the levels are 0, 31, ...,
        // 1023, which makes 34 pairs; the levels between come from the spline.
        const std::string name =
            files.curve(c.max, c.ambient, gamma, [&](unsigned d) { return d % c.every == 0 || d == c.max; });
        DiCielabDisplayFunction f(name.c_str());
        ASSERT_TRUE(f.isValid());
        const DiDisplayLutBase* lut = f.getDisplayLut(c.bits);
        ASSERT_NE(nullptr, lut);
        ASSERT_TRUE(lut->isValid());
        const std::size_t n = std::size_t(1) << c.bits;
        ASSERT_EQ(n, lut->count);

        // What a viewer sees at each level: the display's own luminance plus the ambient light.
        std::vector<double> shown(f.getValueCount());
        for (std::size_t d = 0; d < shown.size(); ++d)
            shown[d] = f.getLuminanceValues()[d] + c.ambient;
        const double darkest = f.getMinLuminance() + c.ambient;
        const double brightest = f.getMaxLuminance() + c.ambient;
        for (std::size_t i = 0; i < n; ++i) {
            const double target = cielabTarget(i, n, darkest, brightest);
            const std::size_t best = reference::nearest(shown, target);
            const Uint16 chosen = lut->data[i];
            // Must come before the next check, which uses the chosen level as an index into shown.
            ASSERT_LE(chosen, c.max);
            // Compares distances, not level numbers: two levels may lie equally far from the
            // target, and either is then a correct choice. The small relative tolerance absorbs
            // rounding between the two computations.
            ASSERT_LE(std::fabs(shown[chosen] - target), std::fabs(shown[best] - target) + 1e-6 * target)
                << "entry " << i << " chose " << chosen << ", nearest is " << best;
        }
        EXPECT_EQ(0, lut->data[0]);
        EXPECT_EQ(c.max, lut->data[n - 1]);
        EXPECT_EQ(0, lut->minValue);
        EXPECT_EQ(c.max, lut->maxValue);
    }
}

// A display whose levels lie exactly on the equal L* steps maps every
// entry onto its own level.
TEST(DiCielabDisplayFunctionTest, DisplayOnTheLightnessStepsIsTheIdentity)
{
    DisplayFiles files;
    const double darkest = 0.5, brightest = 300;
    // The measured luminance of level d is the target of entry d of 256, so each entry finds a
    // level at distance zero, apart from rounding.
    const std::string name =
        files.curve(255, 0, [&](unsigned d) { return cielabTarget(d, 256, darkest, brightest); });
    DiCielabDisplayFunction f(name.c_str());
    ASSERT_TRUE(f.isValid());
    const DiDisplayLutBase* lut = f.getDisplayLut(8);
    ASSERT_NE(nullptr, lut);
    ASSERT_TRUE(lut->isValid());
    for (Uint32 i = 0; i < 256; ++i)
        ASSERT_EQ(i, lut->data[i]);
}

// A failure shows in two ways: a display without a luminance range gives a table object that is
// not valid and has no data, while a count above 65536 gives no object.
TEST(DiCielabDisplayFunctionTest, TablesThatCannotBeBuilt)
{
    DisplayFiles files;
    // A display that stays dark: the function is read, its tables are not.
    DiCielabDisplayFunction dark(files.write("max 255\n0 0\n255 -1\n").c_str());
    ASSERT_TRUE(dark.isValid());
    const DiDisplayLutBase* lut = dark.getDisplayLut(8);
    ASSERT_NE(nullptr, lut);
    EXPECT_FALSE(lut->isValid());
    EXPECT_EQ(nullptr, lut->data);

    DiCielabDisplayFunction f(files.write("max 255\n0 1\n255 100\n").c_str());
    EXPECT_EQ(nullptr, f.createDisplayLut(65537));
    // The caller owns what createDisplayLut returns, so it goes into a unique_ptr; tables from
    // getDisplayLut are not deleted here.
    std::unique_ptr<DiDisplayLutBase> largest(f.createDisplayLut(65536));
    ASSERT_NE(nullptr, largest);
    EXPECT_TRUE(largest->isValid());
}

TEST(DiCielabDisplayFunctionTest, CurveDataText)
{
    DisplayFiles files;
    const std::string name = files.curve(255, 2, [](unsigned d) { return 0.5 + d; });
    DiCielabDisplayFunction f(name.c_str());
    ASSERT_TRUE(f.isValid());
    for (bool extra : {true, false}) {
        SCOPED_TRACE(extra ? "with extra columns" : "without");
        const std::string out = files.path(extra ? "curve-extra.txt" : "curve.txt");
        ASSERT_TRUE(f.writeCurveData(out.c_str(), extra));
        std::vector<std::string> header;
        // The six header lines include the blank line and the line of column names.
        const auto rows = readRows(out, header, 6);
        const std::vector<std::string> expected = {
            "# Display function: CIELAB", "# Number of DDLs  : 256", "# Luminance range : 0.500000 - 255.500000",
            "# Ambient light   : 2.000000", "", extra ? "DDL\tCC\tCIELAB\tPSC" : "DDL\tCIELAB"};
        EXPECT_EQ(expected, header);
        ASSERT_EQ(256u, rows.size());
        const DiDisplayLutBase* lut = f.getDisplayLut(8);
        ASSERT_NE(nullptr, lut);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(extra ? 4u : 2u, rows[i].size()) << "row " << i;
            EXPECT_EQ(std::to_string(i), rows[i][0]);
            // The ambient light of 2 shifts the range of 0.5 to 255.5 to 2.5 to 257.5 for the
            // targets, although the header states the range without it.
            const double target = cielabTarget(i, 256, 2.5, 257.5);
            EXPECT_NEAR(target, std::stod(rows[i][extra ? 2 : 1]), 1e-5 + 1e-5 * target);
            if (extra) {
                // CC is the luminance of the row's own level with ambient light, so row 10 holds
                // 12.5. PSC is the luminance of the level which the table chose for that row.
                EXPECT_NEAR(0.5 + i + 2, std::stod(rows[i][1]), 1e-6);
                EXPECT_NEAR(0.5 + lut->data[i] + 2, std::stod(rows[i][3]), 1e-6);
            }
        }
    }

    MessageLevel level(DiMsgWarnings);
    // Stays open to the end of the test. The refused file names must print nothing, so that the
    // text compared further down is the warning for the dark display alone.
    CerrCapture err;
    EXPECT_FALSE(f.writeCurveData(""));
    EXPECT_FALSE(f.writeCurveData(nullptr));
    EXPECT_FALSE(f.writeCurveData(files.path("no-such-folder/curve.txt").c_str()));
    EXPECT_EQ("", err.text());
    // No valid table: the header only, and the warning.
    DiCielabDisplayFunction dark(files.write("max 255\n0 0\n255 0\n").c_str());
    const std::string out = files.path("dark.txt");
    EXPECT_FALSE(dark.writeCurveData(out.c_str(), false));
    EXPECT_EQ("WARNING: can't write curve data, wrong DISPLAY file or CIELAB LUT !\n", err.text());
    std::vector<std::string> header;
    EXPECT_TRUE(readRows(out, header, 6).empty());
    EXPECT_EQ(6u, header.size());
}

} // namespace

/*
 * Tests the GSDF display function against the reference formulas, from single luminances and JND
 * indices up to whole lookup tables and the curve text. The first test checks the reference
 * formulas themselves, because the later ones build their expected values from them. Most tests
 * write a small DISPLAY file, construct the function from it, and check isValid() before asking
 * for index ranges or tables. Ambient light runs through all of this: it is added to the luminance
 * of each level before a JND index is taken, so it can decide whether a function is usable at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DiDisplayTestSupport.h"
#include "DiTestSupport.h"
#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiGsdfDisplayFunction.h"

namespace {

// The reference formula itself first: its anchors, and the inverse that
// undoes it to a tenth of a JND.
TEST(DiGsdfDisplayFunctionTest, StandardLuminanceAndJndIndex)
{
    // At index 1 the logarithm is 0, which leaves 10 to the power of the first coefficient,
    // -1.3011877, or about 0.04998.
    EXPECT_NEAR(0.05, reference::gsdfLuminance(1), 1e-4);
    EXPECT_NEAR(3993.4, reference::gsdfLuminance(1023), 0.1);
    for (int j = 1; j <= 1023; ++j)
        ASSERT_NEAR(j, reference::gsdfIndex(reference::gsdfLuminance(j)), 0.1) << "j " << j;

    // The library's formulas against it.
    for (int j = 1; j <= 1023; j += 7) {
        // The tolerance is relative because the luminances run from about 0.05 to almost 4000; a
        // fixed one would be too loose at the dark end or too tight at the bright end.
        const double expected = reference::gsdfLuminance(j);
        ASSERT_NEAR(expected, DiGsdfDisplayFunction::luminanceOfJND(j), 1e-9 * expected) << "j " << j;
    }
    for (double l : {0.05, 0.3, 1.0, 17.0, 250.0, 1000.0, 3993.4})
        EXPECT_NEAR(reference::gsdfIndex(l), DiGsdfDisplayFunction::jndOfLuminance(l), 1e-9) << l << " cd/m2";
    // Luminances of zero and below have no logarithm and so no index. The answer -1 cannot be
    // mistaken for an index, as those start at about 1.
    EXPECT_EQ(-1, DiGsdfDisplayFunction::jndOfLuminance(0));
    EXPECT_EQ(-1, DiGsdfDisplayFunction::jndOfLuminance(-3));
}

TEST(DiGsdfDisplayFunctionTest, JndIndexRangeOfTheDisplay)
{
    DisplayFiles files;
    DiGsdfDisplayFunction whole(files.write("max 1023\n0 0.05\n1023 3993.4\n").c_str());
    ASSERT_TRUE(whole.isValid());
    EXPECT_NEAR(1, whole.getJNDIndexMin(), 0.1);
    EXPECT_NEAR(1023, whole.getJNDIndexMax(), 0.1);

    DiGsdfDisplayFunction lit(files.write("max 255\namb 2\n0 0.5\n255 400\n").c_str());
    ASSERT_TRUE(lit.isValid());
    // The ambient light of 2 is added at both ends, so the range runs from the index of 0.5 + 2 to
    // that of 400 + 2.
    EXPECT_NEAR(reference::gsdfIndex(2.5), lit.getJNDIndexMin(), 1e-9);
    EXPECT_NEAR(reference::gsdfIndex(402), lit.getJNDIndexMax(), 1e-9);
}

// A display whose level d shows the standard's luminance of JND index d + 1
// maps every entry of a 1023-entry table onto its own level.
TEST(DiGsdfDisplayFunctionTest, DisplayOnTheStandardIsTheIdentity)
{
    DisplayFiles files;
    // Levels count from 0 and JND indices from 1, hence the d + 1. With 1023 entries over the
    // indices 1 to 1023 each step is one index, so entry i asks for index i + 1, which is what
    // level i shows.
    const std::string name = files.curve(1022, 0, [](unsigned d) { return reference::gsdfLuminance(d + 1.0); });
    DiGsdfDisplayFunction f(name.c_str());
    ASSERT_TRUE(f.isValid());
    std::unique_ptr<DiDisplayLutBase> lut(f.createDisplayLut(1023));
    ASSERT_NE(nullptr, lut);
    ASSERT_TRUE(lut->isValid());
    for (Uint32 i = 0; i < 1023; ++i)
        ASSERT_EQ(i, lut->data[i]);
}

// Every entry is the level nearest to the standard's luminance of the equal
// JND step (the formula evaluated directly, not through the library's
// table).
TEST(DiGsdfDisplayFunctionTest, EntriesFollowEqualJndSteps)
{
    struct Case
    {
        const char* name;
        unsigned max;
        double ambient;
        int bits;
        // Only every so many levels are written to the file, and the function has to fill in the
        // rest. For a maximum of 4095 and a step of 64 that is 0, 64 up to 4032, and then 4095,
        // which is no multiple and is added on its own: 65 points.
        unsigned every;
    };
    const Case cases[] = {
        {"8-bit display, 256 entries", 255, 0, 8, 1},
        {"8-bit display with ambient light, 4096 entries", 255, 2, 12, 1},
        {"12-bit display by spline, 1024 entries", 4095, 0.5, 10, 64},
    };
    DisplayFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gamma = [&](unsigned d) { return 0.5 + 400.0 * std::pow(d / static_cast<double>(c.max), 2.4); };
        const std::string name =
            files.curve(c.max, c.ambient, gamma, [&](unsigned d) { return d % c.every == 0 || d == c.max; });
        DiGsdfDisplayFunction f(name.c_str());
        ASSERT_TRUE(f.isValid());
        const DiDisplayLutBase* lut = f.getDisplayLut(c.bits);
        ASSERT_NE(nullptr, lut);
        ASSERT_TRUE(lut->isValid());
        const std::size_t n = std::size_t(1) << c.bits;
        ASSERT_EQ(n, lut->count);

        std::vector<double> shown(f.getValueCount());
        // getLuminanceValues() leaves the ambient light out, while the targets below include it,
        // so it is added here to compare like with like.
        for (std::size_t d = 0; d < shown.size(); ++d)
            shown[d] = f.getLuminanceValues()[d] + c.ambient;
        const double jmin = reference::gsdfIndex(f.getMinLuminance() + c.ambient);
        const double jmax = reference::gsdfIndex(f.getMaxLuminance() + c.ambient);
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the first entry exactly on jmin and the last on jmax.
            const double target = reference::gsdfLuminance(jmin + (jmax - jmin) * i / (n - 1));
            const std::size_t best = reference::nearest(shown, target);
            const Uint16 chosen = lut->data[i];
            // Has to come first, because the chosen level is used as an index into shown right
            // after.
            ASSERT_LE(chosen, c.max);
            // Distances are compared, not level numbers: when a target lies almost midway between
            // two levels, rounding may pick either, and both are accepted.
            ASSERT_LE(std::fabs(shown[chosen] - target), std::fabs(shown[best] - target) + 1e-6 * target)
                << "entry " << i << " chose " << chosen << ", nearest is " << best;
        }
    }
}

// Without light at the darkest level there is no JND index: the GSDF is
// refused where CIELAB is not, and ambient light makes it usable.
TEST(DiGsdfDisplayFunctionTest, DarkestLevelWithoutLight)
{
    DisplayFiles files;
    const std::string name = files.write("max 255\n0 0\n255 300\n");
    MessageLevel level(DiMsgErrors);
    CerrCapture err;
    DiGsdfDisplayFunction gsdf(name.c_str());
    DiCielabDisplayFunction cielab(name.c_str());
    // Two functions read the same file but there is one message, so only the GSDF refused it.
    EXPECT_EQ("ERROR: invalid DISPLAY file ... ignoring !\n", err.text());
    EXPECT_FALSE(gsdf.isValid());
    EXPECT_EQ(-1, gsdf.getJNDIndexMin());
    EXPECT_EQ(nullptr, gsdf.getDisplayLut(8));
    EXPECT_TRUE(cielab.isValid());

    ASSERT_EQ(1, gsdf.setAmbientLight(0.1));
    EXPECT_TRUE(gsdf.isValid());
    EXPECT_NEAR(reference::gsdfIndex(0.1), gsdf.getJNDIndexMin(), 1e-9);
    const DiDisplayLutBase* lut = gsdf.getDisplayLut(8);
    ASSERT_NE(nullptr, lut);
    EXPECT_TRUE(lut->isValid());
    EXPECT_DOUBLE_EQ(0.1, lut->getAmbientLight());
    // Taking the light away makes the function invalid again, and the table made a moment ago must
    // no longer be handed out.
    ASSERT_EQ(1, gsdf.setAmbientLight(0));
    EXPECT_FALSE(gsdf.isValid());
    EXPECT_EQ(nullptr, gsdf.getDisplayLut(8));

    // A function whose file was not read stays invalid whatever the light.
    DiGsdfDisplayFunction none(files.write("max 255\n").c_str());
    // The return value of 1 says that the light was accepted, not that the function is usable.
    ASSERT_EQ(1, none.setAmbientLight(5));
    EXPECT_FALSE(none.isValid());
}

TEST(DiGsdfDisplayFunctionTest, CurveDataText)
{
    DisplayFiles files;
    const std::string name = files.curve(255, 1, [](unsigned d) { return 0.5 + 2.0 * d; });
    MessageLevel level(DiMsgInfo);
    DiGsdfDisplayFunction f(name.c_str());
    ASSERT_TRUE(f.isValid());
    const std::string out = files.path("gsdf.txt");
    CerrCapture err;
    ASSERT_TRUE(f.writeCurveData(out.c_str(), true));
    // The table is made while the curve is written, with one entry for each of the 256 levels.
    EXPECT_EQ("INFO: new GSDF LUT with 8 bits output and 256 entries created !\n", err.text());
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Seven heading lines come first, then one row per level.
    ASSERT_EQ(7u + 256u, lines.size());
    EXPECT_EQ("# Display function: GSDF (DICOM Part 14)", lines[0]);
    EXPECT_EQ("# Number of DDLs  : 256", lines[1]);
    // The heading gives the range without ambient light, 0.5 + 2 * 255 = 510.5 at the top, while
    // the CC column includes it and ends at 511.5.
    EXPECT_EQ("# Luminance range : 0.500000 - 510.500000", lines[2]);
    EXPECT_EQ("# Ambient light   : 1.000000", lines[3]);
    char range[80];
    std::snprintf(range, sizeof range, "# JND index range : %.6f - %.6f", f.getJNDIndexMin(), f.getJNDIndexMax());
    EXPECT_EQ(range, lines[4]);
    EXPECT_EQ("", lines[5]);
    EXPECT_EQ("DDL\tCC\tGSDF\tPSC", lines[6]);
    // The last row: the brightest level, its target the brightest luminance
    // (to the accuracy of the standard's inverse formula).
    double ddl = 0, cc = 0, target = 0, psc = 0;
    ASSERT_EQ(4, std::sscanf(lines.back().c_str(), "%lf\t%lf\t%lf\t%lf", &ddl, &cc, &target, &psc));
    EXPECT_EQ(255, ddl);
    EXPECT_DOUBLE_EQ(511.5, cc);
    // The target has gone from luminance to JND index and back through two separate
    // approximations, so it is held to a tenth of a percent only.
    EXPECT_NEAR(511.5, target, 511.5 * 1e-3);

    EXPECT_TRUE(f.writeCurveData(out.c_str(), false));
    std::ifstream again(out);
    lines.clear();
    for (std::string line; std::getline(again, line);)
        lines.push_back(line);
    ASSERT_EQ(7u + 256u, lines.size());
    EXPECT_EQ("DDL\tGSDF", lines[6]);
    EXPECT_EQ(std::string::npos, lines[100].find('\t', lines[100].find('\t') + 1));
}

} // namespace

/*
 * Checks the part that display functions share: reading a DISPLAY file, completing its pairs to
 * one luminance per level with a natural spline, and keeping the tables built from the result.
 * PlainDisplayFunction stands in where the base alone matters, the numeric steps are called
 * directly as static methods, and the CIELAB and GSDF kinds are used where a real table is needed.
 * Reading takes place in the constructor, so a test that compares messages sets the level and
 * opens the capture before it constructs the function. Later calls depend on isValid(): a function
 * that failed to read its file gives no tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DiDisplayTestSupport.h"
#include "DiTestSupport.h"
#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiDisplayFunctionFile.h"
#include "imaging/DiGsdfDisplayFunction.h"

namespace {

// The base alone: its tables are plain display LUTs that count how often
// they were built.
class PlainDisplayFunction : public DiDisplayFunctionBase
{
public:
    // Passes the name on, so the base class does the reading while this object is constructed.
    explicit PlainDisplayFunction(const char* fileName) : DiDisplayFunctionBase(fileName) {}
    bool writeCurveData(const char*, bool) override { return false; }
    DiDisplayLutBase* createDisplayLut(Uint32 count) override
    {
        // Counts each build, which lets a test tell a table from the cache from one built again.
        ++built;
        // This table has a count, a depth and an ambient light but no entries, which is enough to
        // test the cache.
        return new DiDisplayLutBase(count, maxDDLValue, ambientLight);
    }
    int built = 0;
};

// The level serves as the index, which works because a valid function holds the levels 0 to max in
// order. Don't call it for a function that is not valid.
double luminanceAt(const DiDisplayFunctionBase& f, Uint16 ddl)
{
    return f.getLuminanceValues()[ddl];
}

// Writes the levels 0 to count - 1 with luminances 1 to count. The levels may run past max on
// purpose: 300 pairs for a maximum of 255 make the 257th pair, level 256, the first one too many.
std::string pairs(unsigned count, unsigned max)
{
    std::ostringstream text;
    text << "max " << max << "\n";
    for (unsigned i = 0; i < count; ++i)
        text << i << " " << 1 + i << "\n";
    return text.str();
}

TEST(DiDisplayFunctionTest, DisplayFileReading)
{
    struct Case
    {
        const char* name;
        std::string text;
        // Where this is false the test checks just the messages and the validity; the numbers
        // after it are not compared.
        bool valid;
        Uint16 maxDDL;
        double ambient;
        double minLuminance;
        double maxLuminance;
        std::vector<std::pair<Uint16, double>> curve; // (DDL, luminance) after completion
        std::string messages;
    };
    // The message spans two lines but counts as one warning, for the one pair that was skipped.
    const std::string exceeds300 =
        "WARNING: DDL value (300) exceeds maximum value (255) in DISPLAY file ...\n         ... ignoring value !\n";
    // Two measured pairs give a straight line, which makes levels between them easy to predict:
    // with 0.5 at 0 and 250 at 255, level 128 has 0.5 + 249.5 * 128 / 255, about 125.74. The same
    // trick shows that a skipped pair left no trace. If 70000 wrapped to 70000 - 65536 = 4464,
    // that level would have luminance 5 and not about 7.74. Likewise level 128 stays at 129
    // although a comment line mentions 999 for it.
    const Case cases[] = {
        {"max, amb and two pairs: a straight line by spline", "max 255\namb 10\n0 0.5\n255 250\n", true, 255, 10,
         0.5, 250, {{0, 0.5}, {128, 0.5 + 249.5 * 128 / 255}, {255, 250}}, ""},
        {"a DDL given twice keeps the later luminance", "max 255\n0 1\n10 90\n10 2\n255 256\n", true, 255, 0, 1,
         256, {{10, 2}, {0, 1}}, ""},
        {"a DDL above the maximum is skipped", "max 255\n0 1\n300 7\n255 100\n", true, 255, 0, 1, 100,
         {{255, 100}}, exceeds300},
        // Parsed wider than 16 bits: 70000 does not wrap to 4464.
        {"a DDL wider than 16 bits is above any maximum", "max 65535\n0 1\n70000 5\n65535 100\n", true, 65535, 0, 1,
         100, {{4464, 1 + 99.0 * 4464 / 65535}, {65535, 100}},
         "WARNING: DDL value (70000) exceeds maximum value (65535) in DISPLAY file ...\n"
         "         ... ignoring value !\n"},
        {"the pair after max + 1 pairs is refused", pairs(300, 255), true, 255, 0, 1, 256, {{0, 1}, {255, 256}},
         "WARNING: too many values in DISPLAY file ... ignoring last line(s) !\n"},
        {"a negative ambient light is 0, a later amb is still read", "max 255\namb -5\n0 1\namb 3\n255 100\n", true,
         255, 3, 1, 100, {}, "WARNING: invalid value for ambient light in DISPLAY file ...ignoring !\n"},
        {"a comment between two pairs", "max 255\n0 1\n# 128 999 is not a pair\n255 256\n", true, 255, 0, 1, 256,
         {{128, 129}}, ""},
        {"CR LF line ends and tabs", "max 3\r\n#x\r\n0\t1\r\n3\t4\r\n", true, 3, 0, 1, 4, {{1, 2}, {2, 3}}, ""},
        {"a luminance not above 0 becomes 0", "max 3\n0 -2\n1 0\n2 1e0\n3 +2.5\n", true, 3, 0, 0, 2.5,
         {{0, 0}, {1, 0}, {3, 2.5}}, ""},
        {"luminance that does not ascend is kept with a warning", "max 3\n0 1\n1 3\n2 2\n3 4\n", true, 3, 0, 1, 4,
         {{1, 3}, {2, 2}}, "WARNING: luminance values (ordered by DDLs) don't ascend monotonously !\n"},
        {"a DDL without luminance ends the file", "max 255\n0 1\n255 100\n128\n", true, 255, 0, 1, 100, {},
         "WARNING: missing luminance value in DISPLAY file ... ignoring last entry !\n"},
        {"the largest maximum", "max 65535\n0 0.25\n65535 1000\n", true, 65535, 0, 0.25, 1000,
         {{65535, 1000}, {0, 0.25}}, ""},
        {"no max first", "0 1\n255 100\n", false, 0, 0, 0, 0, {},
         "ERROR: missing keyword 'max' for maximum DDL value in DISPLAY file !\n"},
        {"max 0", "max 0\n0 1\n", false, 0, 0, 0, 0, {},
         "ERROR: invalid or missing value for maximum DDL value in DISPLAY file !\n"},
        {"max without a value", "max\n", false, 0, 0, 0, 0, {},
         "ERROR: invalid or missing value for maximum DDL value in DISPLAY file !\n"},
        {"max above 65535", "max 70000\n0 1\n69999 100\n", false, 0, 0, 0, 0, {},
         "ERROR: invalid or missing value for maximum DDL value in DISPLAY file !\n"},
        {"max far beyond 64 bits", "max 99999999999999999999999999\n0 1\n", false, 0, 0, 0, 0, {},
         "ERROR: invalid or missing value for maximum DDL value in DISPLAY file !\n"},
        {"a misspelt amb", "max 255\namx 3\n0 1\n255 2\n", false, 255, 0, 0, 0, {},
         "ERROR: invalid DISPLAY file ... ignoring !\n"},
        {"amb without a value", "max 255\namb\n", false, 255, 0, 0, 0, {},
         "ERROR: invalid DISPLAY file ... ignoring !\n"},
        {"no pairs", "max 255\n# nothing measured\n", false, 255, 0, 0, 0, {},
         "WARNING: invalid DISPLAY file ... ignoring !\n"},
        {"an empty file", "", false, 0, 0, 0, 0, {}, "WARNING: invalid DISPLAY file ... ignoring !\n"},
        {"a negative DDL is no pair", "max 255\n-1 5\n", false, 255, 0, 0, 0, {},
         "WARNING: missing luminance value in DISPLAY file ... ignoring last entry !\n"
         "WARNING: invalid DISPLAY file ... ignoring !\n"},
        // Each leaves a single pair, which is no curve.
        {"nan is no luminance", "max 255\n0 1\n255 nan\n", false, 255, 0, 1, 1, {},
         "WARNING: missing luminance value in DISPLAY file ... ignoring last entry !\n"},
        {"a luminance beyond a double is none", "max 255\n0 1\n255 1e400\n", false, 255, 0, 1, 1, {},
         "WARNING: missing luminance value in DISPLAY file ... ignoring last entry !\n"},
        {"an exponent without digits is no number", "max 255\n0 1\n255 1e\n", false, 255, 0, 1, 1, {},
         "WARNING: missing luminance value in DISPLAY file ... ignoring last entry !\n"},
        // The spline needs an interval: one level cannot give a curve.
        {"a single pair", "max 255\n10 5\n", false, 255, 0, 5, 5, {}, ""},
        {"two pairs of one DDL", "max 255\n10 5\n10 6\n", false, 255, 0, 6, 6, {}, ""},
    };
    DisplayFiles files;
    ASSERT_TRUE(files.ok());
    MessageLevel level(DiMsgErrors | DiMsgWarnings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = files.write(c.text);
        // A new capture for each case, opened before the constructor runs, so that messages of one
        // case don't reach the next.
        CerrCapture err;
        PlainDisplayFunction f(name.c_str());
        EXPECT_EQ(c.messages, err.text());
        EXPECT_EQ(c.valid, f.isValid());
        // Without a usable curve there are no completed values to look at.
        if (!c.valid)
            continue;
        EXPECT_EQ(c.maxDDL, f.getMaxDDLValue());
        EXPECT_DOUBLE_EQ(c.ambient, f.getAmbientLight());
        EXPECT_DOUBLE_EQ(c.minLuminance, f.getMinLuminance());
        EXPECT_DOUBLE_EQ(c.maxLuminance, f.getMaxLuminance());
        // Prepared: every DDL 0..max, in order.
        ASSERT_EQ(static_cast<std::size_t>(c.maxDDL) + 1, f.getValueCount());
        // The measured pairs may have gaps, duplicates or another order; after completion the
        // value at index d must be level d.
        for (std::size_t d = 0; d < f.getValueCount(); ++d)
            ASSERT_EQ(d, f.getDDLValues()[d]);
        for (const auto& point : c.curve)
            EXPECT_NEAR(point.second, luminanceAt(f, point.first), 1e-9) << "DDL " << point.first;
    }
}

// No name at all is silent, while a name that can't be opened gives a warning. In either case the
// function exists but is not valid.
TEST(DiDisplayFunctionTest, FilesThatCannotBeOpened)
{
    MessageLevel level(DiMsgErrors | DiMsgWarnings);
    {
        // The inner block closes this capture before the next one is opened.
        CerrCapture err;
        PlainDisplayFunction none("");
        PlainDisplayFunction null(nullptr);
        EXPECT_FALSE(none.isValid());
        EXPECT_FALSE(null.isValid());
        EXPECT_EQ("", err.text());
    }
    DisplayFiles files;
    CerrCapture err;
    PlainDisplayFunction missing(files.path("no-such-file").c_str());
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ("WARNING: can't open DISPLAY file ... ignoring !\n", err.text());
    // Asking a function that is not valid for a table is allowed and gives null.
    EXPECT_EQ(nullptr, missing.getDisplayLut(8));
}

// Collinear measurements give a straight line at every DDL, between the
// measured levels and beyond them.
TEST(DiDisplayFunctionTest, SplineReproducesCollinearPoints)
{
    struct Case
    {
        const char* name;
        unsigned max;
        std::vector<unsigned> measured;
    };
    // The last two cases need values outside the measured range: with 10, 30 and 200 measured, the
    // levels 0 to 9 and 201 to 255 are extrapolated and must stay on the same line.
    const Case cases[] = {
        {"evenly spaced, both ends measured", 255, {0, 85, 170, 255}},
        {"unevenly spaced", 255, {0, 3, 40, 41, 100, 255}},
        {"ends extrapolated", 255, {10, 30, 200}},
        {"two levels of a 16-bit display", 65535, {1000, 64000}},
    };
    DisplayFiles files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream text;
        // With 17 significant digits a double comes back from text unchanged, so the file adds no
        // rounding error to the comparison.
        text.precision(17);
        text << "max " << c.max << "\n";
        for (unsigned d : c.measured)
            text << d << " " << 0.5 + 0.75 * d << "\n";
        PlainDisplayFunction f(files.write(text.str()).c_str());
        ASSERT_TRUE(f.isValid());
        ASSERT_EQ(c.max + 1u, f.getValueCount());
        // The tolerance grows with the level because the luminance does: at level 65535 the value
        // is 49151.75 and about 0.000066 is allowed.
        for (unsigned d = 0; d <= c.max; ++d)
            ASSERT_NEAR(0.5 + 0.75 * d, luminanceAt(f, static_cast<Uint16>(d)), 1e-9 * (1 + d)) << "DDL " << d;
    }
}

TEST(DiDisplayFunctionTest, NaturalSplineThroughCurvedPoints)
{
    // Through (0,0), (1,1), (2,0) the natural spline has y'' = -3 at x = 1,
    // 0 at the ends, and gives 0.6875 halfway in each interval.
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 0};
    // Filled with 9 so that the zeros at both ends prove that the method wrote them.
    double y2[3] = {9, 9, 9};
    ASSERT_TRUE(DiDisplayFunctionBase::calculateSpline(x, y, 3, y2));
    EXPECT_DOUBLE_EQ(0, y2[0]);
    EXPECT_DOUBLE_EQ(-3, y2[1]);
    EXPECT_DOUBLE_EQ(0, y2[2]);
    // The last place lies before the ones ahead of it, so the interpolation must find the interval
    // anew and can't rely on ascending places.
    const double places[] = {0, 0.5, 1, 1.5, 2, 0.25};
    double values[6] = {};
    ASSERT_TRUE(DiDisplayFunctionBase::interpolateSpline(x, y, y2, 3, places, values, 6));
    // At 0.25 the linear part between 0 and 1 gives 0.25. The curvature adds (0.015625 - 0.25) *
    // -3 / 6 = 0.1171875, so the value is 0.3671875.
    const double expected[] = {0, 0.6875, 1, 0.6875, 0, 0.25 + (0.25 * 0.25 * 0.25 - 0.25) * -3 / 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(expected[i], values[i]) << "at " << places[i];

    // No interval: one point, or two at the same place.
    const double same[] = {1, 1};
    EXPECT_FALSE(DiDisplayFunctionBase::calculateSpline(x, y, 1, y2));
    EXPECT_FALSE(DiDisplayFunctionBase::calculateSpline(same, y, 2, y2));
    // A count of 1 is passed along with the longer arrays; the count decides, not the array.
    EXPECT_FALSE(DiDisplayFunctionBase::interpolateSpline(x, y, y2, 1, places, values, 6));
    EXPECT_FALSE(DiDisplayFunctionBase::interpolateSpline(same, y, y2, 2, places, values, 1));
}

TEST(DiDisplayFunctionTest, NearestLevelSearch)
{
    // Level 3 lies 4 above level 2 while level 1 lies 1 above level 0, so the uneven gaps show
    // whether the distance is measured in luminance and not in levels.
    const Uint16 ddl[] = {0, 1, 2, 3};
    const double luminance[] = {1, 2, 4, 8};
    struct Case
    {
        const char* name;
        std::vector<double> targets;
        double ambient;
        std::vector<Uint16> entries;
    };
    // Between the levels 4 and 8 the middle is 6: a target of 5.9 takes level 2 and 6.1 takes
    // level 3. Targets outside the range take the end level. With an ambient light of 10 the
    // levels count as 11, 12, 14 and 18. Within each case the targets ascend.
    const Case cases[] = {
        {"exact levels", {1, 2, 4, 8}, 0, {0, 1, 2, 3}},
        {"nearest one below or above", {1.4, 1.6, 5.9, 6.1}, 0, {0, 1, 2, 3}},
        // On equal distance the later level stays.
        {"halfway keeps the later", {1.5, 3, 6}, 0, {1, 2, 3}},
        {"beyond both ends", {-5, 100}, 0, {0, 3}},
        {"ambient light added to every level", {11, 12, 14, 18}, 10, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 999 is none of the four levels, so an entry that was not written would be noticed.
        std::vector<Uint16> entries(c.targets.size(), 999);
        DiDisplayFunctionBase::matchTargets(c.targets.data(), c.targets.size(), ddl, luminance, 4, c.ambient,
                                            entries.data());
        EXPECT_EQ(c.entries, entries);
    }
}

TEST(DiDisplayFunctionTest, DisplayLutCache)
{
    DisplayFiles files;
    const std::string name = files.write("max 255\n0 0.5\n255 250\n");
    // With information messages alone switched on, each table built prints one line, and the
    // captured lines count the builds.
    MessageLevel level(DiMsgInfo);
    DiCielabDisplayFunction f(name.c_str());
    ASSERT_TRUE(f.isValid());
    CerrCapture err;
    // A count of 0 stands for 2^bits entries, here 256. This is why the calls without a count and
    // with 256 must return the very same object.
    const DiDisplayLutBase* lut = f.getDisplayLut(8, 0);
    ASSERT_NE(nullptr, lut);
    EXPECT_EQ(256u, lut->count);
    EXPECT_EQ(8, lut->bits);
    EXPECT_TRUE(lut->isValid());
    EXPECT_EQ(lut, f.getDisplayLut(8));
    EXPECT_EQ(lut, f.getDisplayLut(8, 256));
    EXPECT_EQ("INFO: new CIELAB LUT with 8 bits output and 256 entries created !\n", err.text());

    // Another ambient light or count rebuilds; each depth has its own.
    EXPECT_EQ(1, f.setAmbientLight(2.0));
    lut = f.getDisplayLut(8, 0);
    ASSERT_NE(nullptr, lut);
    EXPECT_DOUBLE_EQ(2.0, lut->getAmbientLight());
    // The 8-bit table is built again for the other count. The pointer from the request before is
    // not used after this.
    EXPECT_EQ(100u, f.getDisplayLut(8, 100)->count);
    EXPECT_EQ(4096u, f.getDisplayLut(12)->count);
    EXPECT_EQ(65536u, f.getDisplayLut(16)->count);
    EXPECT_EQ(4u, f.getDisplayLut(2)->count);
    // Six builds: 8 bits three times (the first, with the new ambient light, with 100 entries),
    // then 12, 16 and 2 bits once each.
    EXPECT_EQ(6u, err.lines().size());

    // A negative value is refused with 0 and leaves the earlier ambient light in place.
    EXPECT_EQ(0, f.setAmbientLight(-1));
    EXPECT_DOUBLE_EQ(2.0, f.getAmbientLight());
    // Depths from 2 to 16 bits are accepted; these lie just outside that range or further away.
    for (int bits : {-1, 0, 1, 17, 32})
        EXPECT_EQ(nullptr, f.getDisplayLut(bits)) << bits << " bits";
    // The depth is fine here, but a table holds at most 65536 entries.
    EXPECT_EQ(nullptr, f.getDisplayLut(16, 65537));
}

TEST(DiDisplayFunctionTest, CacheOfTheBaseHoldsOneTablePerDepth)
{
    DisplayFiles files;
    PlainDisplayFunction f(files.write("max 1023\n0 1\n1023 500\n").c_str());
    ASSERT_TRUE(f.isValid());
    for (int bits = 2; bits <= 16; ++bits)
        ASSERT_NE(nullptr, f.getDisplayLut(bits));
    // The second round must find each table again with its own size. If depths shared a place, the
    // count of builds would exceed 15, the number of depths from 2 to 16.
    for (int bits = 2; bits <= 16; ++bits)
        EXPECT_EQ(1u << bits, f.getDisplayLut(bits)->count);
    EXPECT_EQ(15, f.built);
    // The depth of a table describes its output: a maximum of 1023 needs 10 bits, although the
    // table was asked for with 4 bits and has 16 entries.
    EXPECT_EQ(10, f.getDisplayLut(4)->bits);
}

// What the issue asks of both kinds: the largest maximum, one above it, one
// pair, and a table of one entry.
TEST(DiDisplayFunctionTest, BothKindsOnTheFileLimits)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool valid;
        std::string messages;
    };
    // Both kinds add this line when their base is not valid. It follows the base's own message for
    // a wrong maximum, and stands alone for a single pair, about which the base says nothing.
    const std::string invalid = "ERROR: invalid DISPLAY file ... ignoring !\n";
    const Case cases[] = {
        {"max 65535", "max 65535\n0 0.5\n65535 400\n", true, ""},
        {"max 70000", "max 70000\n0 0.5\n65535 400\n", false,
         "ERROR: invalid or missing value for maximum DDL value in DISPLAY file !\n" + invalid},
        {"a single pair", "max 255\n128 20\n", false, invalid},
    };
    DisplayFiles files;
    MessageLevel level(DiMsgErrors | DiMsgWarnings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = files.write(c.text);
        std::vector<std::unique_ptr<DiDisplayFunctionBase>> functions;
        // Each kind gets its own capture, so the full text is compared per kind and a message
        // missing from one can't be hidden by the other.
        for (int kind = 0; kind < 2; ++kind) {
            CerrCapture err;
            if (kind == 0)
                functions.emplace_back(new DiCielabDisplayFunction(name.c_str()));
            else
                functions.emplace_back(new DiGsdfDisplayFunction(name.c_str()));
            EXPECT_EQ(c.messages, err.text()) << (kind == 0 ? "CIELAB" : "GSDF");
        }
        for (auto& f : functions) {
            EXPECT_EQ(c.valid, f->isValid());
            if (!c.valid) {
                // A wrong file must lead to null here, not to an object without data.
                EXPECT_EQ(nullptr, f->getDisplayLut(8));
                continue;
            }
            EXPECT_EQ(65535, f->getMaxDDLValue());
            EXPECT_EQ(65536u, f->getValueCount());
            // 16 bits give as many entries as this display has levels; the first must reach the
            // darkest level and the last the brightest.
            const DiDisplayLutBase* lut = f->getDisplayLut(16);
            ASSERT_NE(nullptr, lut);
            ASSERT_TRUE(lut->isValid());
            EXPECT_EQ(16, lut->bits);
            EXPECT_EQ(0, lut->data[0]);
            EXPECT_EQ(65535, lut->data[65535]);
            // One entry: no step to divide by; it holds the darkest level.
            std::unique_ptr<DiDisplayLutBase> one(f->createDisplayLut(1));
            ASSERT_NE(nullptr, one);
            ASSERT_TRUE(one->isValid());
            EXPECT_EQ(1u, one->count);
            EXPECT_EQ(0, one->data[0]);
            // A count of 0 gives an object that is not valid, whereas a count above 65536 gives
            // null. Callers have to check for both.
            std::unique_ptr<DiDisplayLutBase> none(f->createDisplayLut(0));
            ASSERT_NE(nullptr, none);
            EXPECT_FALSE(none->isValid());
            EXPECT_EQ(nullptr, f->createDisplayLut(65537));
        }
    }
}

} // namespace

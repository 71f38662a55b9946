// Every scaling method, flip and turn, in every pixel type, against numpy:
// tests/imaging/geometry_reference.py (run with Debian's /usr/bin/python3
// and python3-numpy) makes small random images and their expected results
// at test time; the scaler, the flipped and rotated copies and the in-place
// workers must give the same values.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DiGeometryTestSupport.h"
#include "imaging/DiFlipperTemplate.h"
#include "imaging/DiMonoFlippedPixelTemplate.h"
#include "imaging/DiMonoRotatedPixelTemplate.h"
#include "imaging/DiRotatorTemplate.h"
#include "imaging/DiScalerTemplate.h"
#include "tests/support/PeerCommand.h"

namespace {

// Built from the source directory, so the script is found whatever the working directory of the
// test run is.
const std::string Script = std::string(PROJECT_SOURCE_DIR) + "/tests/imaging/geometry_reference.py";

// One case of the generator's output. Values are kept as long long, which holds the full range of
// all six pixel types, signed and unsigned.
struct ReferenceCase
{
    std::string label;
    std::string operation;
    std::vector<std::string> words;  // the parameters as printed
    std::vector<long long> input;
    std::vector<long long> expected;

    // A missing word or one that is no number throws, which fails the test instead of reading past
    // the words.
    long long number(size_t i) const { return std::stoll(words.at(i)); }
};

// Reading stops at the first word that is no number, and an empty text gives an empty vector.
std::vector<long long> numbersOf(const std::string& text)
{
    std::vector<long long> values;
    std::istringstream in(text);
    long long v;
    while (in >> v)
        values.push_back(v);
    return values;
}

// Runs the generator; false (with the reason) when it cannot run.
bool loadCases(const char* type, const char* group, std::vector<ReferenceCase>& cases, std::string& why)
{
    std::string output;
    if (peercmd::runScript(Script, std::string(type) + " " + group, output) != 0) {
        // The text printed by a failed run is the more precise reason; the general one serves a
        // run that printed nothing.
        why = output.empty() ? "cannot run " + Script + " with " + peercmd::python() : output;
        return false;
    }
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "case ") == 0) {
            ReferenceCase c;
            // The bar ends the label, which may therefore hold spaces: "case odd size|flip 1 3 2 1
            // 0" gives the label "odd size", the operation "flip" and five words.
            const size_t bar = line.find('|');
            c.label = line.substr(5, bar - 5);
            std::istringstream words(line.substr(bar + 1));
            words >> c.operation;
            std::string word;
            while (words >> word)
                c.words.push_back(word);
            // The "in" and "out" lines that follow fill the case added last, so the "case" line
            // has to come first; number lines before it are passed over.
            cases.push_back(c);
        } else if (line.compare(0, 3, "in ") == 0 && !cases.empty()) {
            cases.back().input = numbersOf(line.substr(3));
        } else if (line.compare(0, 4, "out ") == 0 && !cases.empty()) {
            cases.back().expected = numbersOf(line.substr(4));
        }
    }
    // Output without a single case is a failure, since the tests would otherwise loop over nothing
    // and pass.
    return !cases.empty();
}

template <typename T>
std::vector<T> asPixels(const std::vector<long long>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Widening the results, rather than narrowing the expected values, keeps a wrapped value from
// matching: an expected 256 never equals a Uint8 of 0. A null pointer gives an empty vector, so a
// result without data fails the comparison instead of crashing.
template <typename T>
std::vector<long long> asNumbers(const T* values, size_t n)
{
    return values == nullptr ? std::vector<long long>() : std::vector<long long>(values, values + n);
}

const std::map<std::string, DiScalerMethod> MethodNames = {
    {"copy", DiScaleCopy},       {"cropInside", DiScaleCropInside}, {"cropWithFill", DiScaleCropWithFill},
    {"fill", DiScaleFill},       {"smooth", DiScaleSmooth},         {"expand", DiScaleExpand},
    {"reduce", DiScaleReduce},   {"enlarge", DiScaleEnlarge},       {"shrink", DiScaleShrink},
    {"step", DiScaleStep},
};

template <typename T>
class GeometryReferenceTest : public ::testing::Test
{
protected:
    // The skip and the assertions return from this function only, not from the test that called
    // it. A caller must therefore check IsSkipped() and HasFatalFailure() before it uses the
    // cases.
    void load(const char* group, std::vector<ReferenceCase>& cases)
    {
        if (!peercmd::canImport("numpy"))
            GTEST_SKIP() << "numpy is not installed for /usr/bin/python3 (Debian package python3-numpy)";
        std::string why;
        ASSERT_TRUE(loadCases(PixelTypeName<T>::value, group, cases, why)) << why;
    }
};

TYPED_TEST_SUITE(GeometryReferenceTest, GeometryPixelTypes, PixelTypeNames);

TYPED_TEST(GeometryReferenceTest, ScalingMatchesNumpy)
{
    typedef TypeParam T;
    std::vector<ReferenceCase> cases;
    this->load("scale", cases);
    if (this->IsSkipped() || this->HasFatalFailure())
        return;
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ("scale", c.operation);
        // The words are the method, the frames, the image's columns and rows, left and top, the
        // source size, the destination size, the interpolation and the fill value.
        ASSERT_EQ(12u, c.words.size());
        const Uint32 frames = static_cast<Uint32>(c.number(1));
        DiScalerTemplate<T> scaler(1, static_cast<Uint16>(c.number(2)), static_cast<Uint16>(c.number(3)),
                                   static_cast<Sint32>(c.number(4)), static_cast<Sint32>(c.number(5)),
                                   static_cast<Uint16>(c.number(6)), static_cast<Uint16>(c.number(7)),
                                   static_cast<Uint16>(c.number(8)), static_cast<Uint16>(c.number(9)), frames);
        const int interpolate = static_cast<int>(c.number(10));
        const T fill = static_cast<T>(c.number(11));
        // Checked before the values, so that a case meant for one method cannot pass by way of
        // another that happens to give the same result.
        ASSERT_EQ(MethodNames.at(c.words[0]), scaler.chooseMethod(interpolate));
        const std::vector<T> source = asPixels<T>(c.input);
        // resampleFrames() gets bare pointers and cannot know the buffer lengths, so both sizes
        // must agree before it runs or it could read or write out of bounds.
        ASSERT_EQ(scaler.sourceValues(), source.size());
        // A preset of 7 makes a position the scaler leaves unwritten show up wherever another
        // value is expected.
        std::vector<T> result(c.expected.size(), static_cast<T>(7));
        ASSERT_EQ(scaler.destinationValues(), result.size());
        const T* const src[1] = {source.data()};
        T* const dest[1] = {result.data()};
        MessageLevel quiet(0);
        EXPECT_TRUE(scaler.resampleFrames(src, dest, interpolate, fill));
        EXPECT_EQ(c.expected, asNumbers(result.data(), result.size()));
    }
}

TYPED_TEST(GeometryReferenceTest, FlipAndRotateMatchNumpyInBothForms)
{
    typedef TypeParam T;
    std::vector<ReferenceCase> cases;
    this->load("turn", cases);
    if (this->IsSkipped() || this->HasFatalFailure())
        return;
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Uint32 frames = static_cast<Uint32>(c.number(0));
        const Uint16 columns = static_cast<Uint16>(c.number(1));
        const Uint16 rows = static_cast<Uint16>(c.number(2));
        const std::vector<T> source = asPixels<T>(c.input);
        PixelValues<T> original(source);
        // A second object with the same values, because the in-place worker overwrites its input
        // while the copying form has to leave the original as it was.
        PixelValues<T> inPlace(source);
        // Words 0 to 2 mean the same for both operations. From word 3 on, a flip has its two
        // direction flags and a rotation has the degrees and the destination size.
        if (c.operation == "flip") {
            const int horizontal = static_cast<int>(c.number(3));
            const int vertical = static_cast<int>(c.number(4));
            DiMonoFlippedPixelTemplate<T> copy(&original, columns, rows, frames, horizontal, vertical);
            ASSERT_EQ(c.expected.size(), copy.getCount());
            EXPECT_EQ(c.expected, asNumbers(copy.getData(), copy.getCount()));
            // The constructor does all the work; the object is not used afterwards and the result
            // is read from inPlace.
            DiFlipperTemplate<T> worker(&inPlace, columns, rows, frames, horizontal, vertical);
            EXPECT_EQ(c.expected, asNumbers(inPlace.getData(), inPlace.getCount()));
        } else {
            ASSERT_EQ("rotate", c.operation);
            const int degrees = static_cast<int>(c.number(3));
            // The destination size is taken from the script, not worked out from the angle here,
            // so the expected shape is also independent of the code under test.
            const Uint16 destColumns = static_cast<Uint16>(c.number(4));
            const Uint16 destRows = static_cast<Uint16>(c.number(5));
            DiMonoRotatedPixelTemplate<T> copy(&original, columns, rows, destColumns, destRows, frames, degrees);
            ASSERT_EQ(c.expected.size(), copy.getCount());
            EXPECT_EQ(c.expected, asNumbers(copy.getData(), copy.getCount()));
            DiRotatorTemplate<T> worker(&inPlace, columns, rows, destColumns, destRows, frames, degrees);
            EXPECT_EQ(c.expected, asNumbers(inPlace.getData(), inPlace.getCount()));
        }
        // The source is only read.
        EXPECT_EQ(c.input, asNumbers(original.getData(), original.getCount()));
    }
}

} // namespace

/*
 * Exercises three small helpers: message lines that reach cerr only when the current level lets
 * them through, an intrusive reference count, and the choice of an integer type for a value range.
 * The message tests set a level, start a capture, run the code and compare the captured text as a
 * whole, so an extra or missing line fails them. The last test joins two of the helpers, since
 * choosing a type can itself write warnings.
 */
#include <gtest/gtest.h>

#include "DiTestSupport.h"
#include "imaging/DiMessage.h"
#include "imaging/DiRefCounted.h"
#include "imaging/DiRepresentation.h"

namespace {

TEST(DiMessageTest, EachLineIsWrittenOnlyUnderItsBitWithItsPrefix)
{
    struct Case
    {
        Sint32 level;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""},
        {DiMsgErrors, "ERROR: e 7\n"},
        {DiMsgWarnings, "WARNING: w 2.5\n"},
        {DiMsgInfo, "INFO: i 200 -3\n"},
        {DiMsgErrors | DiMsgInfo, "ERROR: e 7\nINFO: i 200 -3\n"},
        // Bits beyond the three gate nothing.
        {8 | 16, ""},
    };
    for (const Case& c : cases) {
        MessageLevel level(c.level);
        CerrCapture capture;
        // No statement here streams a line end, yet the expected text has one after each message:
        // the temporary adds it.
        DiMessageLine(DiMsgErrors) << "e " << 7;
        DiMessageLine(DiMsgWarnings) << "w " << 2.5;
        // 8-bit integers are numbers, not characters.
        DiMessageLine(DiMsgInfo) << "i " << static_cast<Uint8>(200) << " " << static_cast<Sint8>(-3);
        EXPECT_EQ(c.expected, capture.text()) << "level " << c.level;
    }
}

TEST(DiMessageTest, ContinuationLinesCarryTheCallersPrefix)
{
    MessageLevel level(DiMsgWarnings);
    CerrCapture capture;
    DiMessageLine(DiMsgWarnings, "         ") << "... assuming first frame !";
    DiMessageLine(DiMsgInfo, "") << "not written";
    EXPECT_EQ("         ... assuming first frame !\n", capture.text());
}

// Reports its own deletion through a reference, so a test can still read the result once the
// object is gone. The counter must outlive the object.
class Counted : public DiRefCounted
{
public:
    explicit Counted(int& deletions) : deletions(deletions) {}
    ~Counted() override { ++deletions; }

private:
    int& deletions;
};

TEST(DiRefCountedTest, TheLastHolderDeletes)
{
    int deletions = 0;
    Counted* object = new Counted(deletions);
    EXPECT_EQ(1, object->getReferenceCount());
    object->addReference();
    // A second pointer is kept because release() sets the one it is given to null, even while the
    // object lives on.
    Counted* second = object;
    DiRefCounted::release(object);
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, deletions);
    EXPECT_EQ(1, second->getReferenceCount());
    DiRefCounted::release(second);
    EXPECT_EQ(1, deletions);
    Counted* none = nullptr;
    DiRefCounted::release(none);
    EXPECT_EQ(1, deletions);
}

TEST(DiRepresentationTest, SmallestTypeHoldingTheRange)
{
    struct Case
    {
        double minimum;
        double maximum;
        DiRepresentation expected;
    };
    // The pairs sit on both sides of a type's limit: 255 still fits Uint8 and 256 does not. For
    // -1..128 the minimum would fit Sint8, but the maximum forces Sint16.
    const Case cases[] = {
        {0, 255, DiRepUint8},
        {0, 256, DiRepUint16},
        {0, 65535, DiRepUint16},
        {0, 65536, DiRepUint32},
        {-128, 127, DiRepSint8},
        {-129, 0, DiRepSint16},
        {-1, 128, DiRepSint16},
        {-32768, 32767, DiRepSint16},
        {-32769, 0, DiRepSint32},
        // A negative minimum never gives an unsigned type.
        {-1, 65535, DiRepSint32},
        // Given the wrong way round.
        {300, 10, DiRepUint16},
        {127, -128, DiRepSint8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, determineRepresentation(c.minimum, c.maximum)) << c.minimum << ".." << c.maximum;
}

TEST(DiRepresentationTest, RangeWarningsFollowTheLevelNotTheWarningBit)
{
    struct Case
    {
        Sint32 level;
        double minimum;
        double maximum;
        DiRepresentation expected;
        std::string text;
    };
    const std::string tail = " bit representation after modality transformation !\n";
    // The level is compared as a number here: 2, 3 and 4 let the warnings out, 1 and -1 do not,
    // although -1 has all bits set. The exact Sint32 limits in the last case are in range and
    // write nothing.
    const Case cases[] = {
        {2, 0, 5000000000.0, DiRepUint32, "WARNING: maximum pixel value (5e+09) exceeds unsigned 32" + tail},
        {1, 0, 5000000000.0, DiRepUint32, ""},
        // Level 4 holds no warnings bit, yet reads as 2 or more.
        {4, -3000000000.0, 0, DiRepSint32, "WARNING: minimum pixel value (-3e+09) exceeds signed 32" + tail},
        {3, -3000000000.0, 3000000000.0, DiRepSint32,
         "WARNING: minimum pixel value (-3e+09) exceeds signed 32" + tail +
             "WARNING: maximum pixel value (3e+09) exceeds signed 32" + tail},
        {-1, 0, 5000000000.0, DiRepUint32, ""},
        {2, -2147483648.0, 2147483647.0, DiRepSint32, ""},
    };
    for (const Case& c : cases) {
        MessageLevel level(c.level);
        CerrCapture capture;
        EXPECT_EQ(c.expected, determineRepresentation(c.minimum, c.maximum));
        EXPECT_EQ(c.text, capture.text()) << "level " << c.level;
    }
}

} // namespace

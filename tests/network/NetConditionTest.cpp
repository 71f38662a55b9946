/*
 * Pins down the condition stack shared by the network layers and the text tables that go with it.
 * The stack tests push entries and then look at them by printing, peeking or dropping, and check
 * order, truncation and overflow. The table tests look codes up directly and need no stack.
 * Because the stack is shared state, the fixture empties it before and after each of its tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/AscCondition.h"
#include "network/DimseCondition.h"
#include "network/DulCondition.h"
#include "network/NetCondition.h"

namespace {

class ConditionStackTest : public ::testing::Test
{
protected:
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }

    // Catches what PrintConditions writes to stderr; the entries stay on the stack.
    static std::string printed()
    {
        testing::internal::CaptureStderr();
        PrintConditions();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ConditionStackTest, EmptyStackPrintsNothing)
{
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(ConditionCount(), 0);
}

TEST_F(ConditionStackTest, PushFormatsTextAndReturnsCode)
{
    // A push hands back the code it was given, so a caller can push and return in one statement.
    EXPECT_EQ(PushCondition(ASC_BadPresentationContextID, ASC_BadPresentationContextID_Text, 2),
              ASC_BadPresentationContextID);
    EXPECT_EQ(PushCondition(DIMSE_NoDataAvailable, DIMSE_NoDataAvailable_Text), 0x1500A1u);
    EXPECT_EQ(PushCondition(ASC_AssociationRejected, ASC_AssociationRejected_Text), ASC_AssociationRejected);
    // Oldest entry first, with the code in lowercase hex right-aligned to eight places.
    EXPECT_EQ(printed(),
              "   70092 ASC Bad presentation context ID: 2\n"
              "  1500a1 DIMSE No data available (timout in non-blocking mode)\n"
              "   b0092 ASC Association rejected\n");
    // Printing leaves the stack as it was.
    EXPECT_EQ(ConditionCount(), 3);
}

TEST_F(ConditionStackTest, LongTextIsCutAfter256Characters)
{
    const std::string text(300, 'x');
    PushCondition(DUL_CodingError, "%s", text.c_str());
    // Larger than the 300 characters pushed, so a cut to 256 must come from the stack and not from
    // this buffer.
    char top[400];
    ConditionCode code = 0;
    EXPECT_EQ(PeekCondition(&code, top, sizeof top), DUL_CodingError);
    EXPECT_EQ(std::string(top), std::string(256, 'x'));
}

// A null format must not reach the formatter. A fixed text takes its place, and the argument 1
// goes unused.
TEST_F(ConditionStackTest, NullFormatIsReplaced)
{
    const char* none = nullptr;
    PushCondition(DUL_CodingError, none, 1);
    char top[300];
    PeekCondition(nullptr, top, sizeof top);
    EXPECT_STREQ(top, "NULL Control string passedto PushCondition");
}

TEST_F(ConditionStackTest, PeerTextGoesInThroughAPlaceholder)
{
    // A peer's text with conversions is stored as it is, never interpreted.
    PushCondition(DUL_UnknownHost, DUL_UnknownHost_Text, "%s%n%x");
    char top[300];
    PeekCondition(nullptr, top, sizeof top);
    EXPECT_STREQ(top, "Attempt to connect to unknown host: %s%n%x");
}

// The stack holds up to 99 entries. The push after that prints everything, itself included, and
// then drops all but the oldest.
TEST_F(ConditionStackTest, HundredthPushPrintsStackAndKeepsOldest)
{
    for (int i = 1; i <= 99; ++i)
        PushCondition(DUL_CodingError, "entry %d", i);
    EXPECT_EQ(ConditionCount(), 99);
    testing::internal::CaptureStderr();
    PushCondition(DUL_CodingError, "entry %d", 100);
    const std::string out = testing::internal::GetCapturedStderr();
    int lines = 0;
    for (char c : out)
        lines += c == '\n';
    // One line for each of the 100 entries and one for the overflow message.
    EXPECT_EQ(lines, 101);
    EXPECT_NE(out.find("  160012 entry 1\n"), std::string::npos);
    EXPECT_NE(out.find("  160012 entry 100\nCONDITION Stack overflow\n"), std::string::npos);
    // Entry 100 appears in the output but is not kept.
    EXPECT_EQ(ConditionCount(), 1);
    char top[300];
    PeekCondition(nullptr, top, sizeof top);
    EXPECT_STREQ(top, "entry 1");
    // The next push lands above the kept entry.
    PushCondition(DUL_Normal, "after");
    EXPECT_EQ(ConditionCount(), 2);
}

TEST_F(ConditionStackTest, PeekAndDrop)
{
    ConditionCode code = 1;
    // Both variables start with values that the empty stack must overwrite, so a peek that left
    // them alone would be noticed.
    char text[8] = "junk";
    EXPECT_EQ(PeekCondition(&code, text, sizeof text), ConditionStack_Empty);
    EXPECT_EQ(code, ConditionStack_Empty);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(DropConditions(false), ConditionStack_Empty);

    PushCondition(DUL_NullKey, DUL_NullKey_Text, "first");
    PushCondition(DUL_IllegalKey, DUL_IllegalKey_Text, "second");
    PushCondition(DUL_CodingError, DUL_CodingError_Text, "third");
    // Peeking cuts the text to the caller's buffer.
    EXPECT_EQ(PeekCondition(&code, text, sizeof text), DUL_CodingError);
    // Seven characters and the terminator fill the eight bytes.
    EXPECT_STREQ(text, "Coding ");
    // With false only the top entry goes, and its code is returned.
    EXPECT_EQ(DropConditions(false), DUL_CodingError);
    EXPECT_EQ(ConditionCount(), 2);
    // With true the whole stack goes; the code returned is that of the entry that was on top.
    EXPECT_EQ(DropConditions(true), DUL_IllegalKey);
    EXPECT_EQ(ConditionCount(), 0);
}

// One lookup with its expected answer. The function pointer lets a single loop cover all three
// tables.
struct TextCase
{
    const char* (*lookup)(ConditionCode);
    ConditionCode code;
    const char* text;  // null: no row
};

TEST(ConditionTextTest, TablesAnswerTheirRowsOnly)
{
    // The texts come back as raw formats, placeholders unfilled. A table does not answer for
    // another layer: the DIMSE lookup gives null for 0x10091, which the ASC table knows.
    const TextCase cases[] = {
        {ASC_conditionText, 0x10091, "Normal return from ASC routine"},
        {ASC_conditionText, 0xA0092, "ASC Missing transfer syntax: %s"},
        {ASC_conditionText, 0xB0092, "ASC Association rejected"},
        {ASC_conditionText, ASC_ReadTimeout, nullptr},
        {ASC_conditionText, ASC_PeerAbortedAssociation, nullptr},
        {DIMSE_conditionText, 0x100A1, "Normal return from DIMSE routine"},
        {DIMSE_conditionText, 0x1800A1, "DIMSE Unexpected request received"},
        {DIMSE_conditionText, 0x1900A1, nullptr},
        {DIMSE_conditionText, 0x10091, nullptr},
        {DUL_ConditionText, 0x10011, "Normal return from DUL routine"},
        {DUL_ConditionText, 0x1C0012, "DUL Illegal reason for rejecting Association: %x"},
        {DUL_ConditionText, 0x1B0012, "DUL Illegal result for rejecting Association: %x"},
        {DUL_ConditionText, 0x230014, "DUL Finite State Machine Error, State: %d Event %d"},
        {DUL_ConditionText, 0x2B0014, "DUL Illegal PDU Length %d.  Max expected %d in %s"},
        {DUL_ConditionText, 0x3C0012, "DUL snoop function %s unimplemented"},
        {DUL_ConditionText, 0x120012, nullptr},
        {DUL_ConditionText, 0x310012, nullptr},
    };
    for (const TextCase& c : cases) {
        const char* got = c.lookup(c.code);
        // The null case is compared as a pointer. EXPECT_STREQ also copes with a null result, so a
        // missing row shows up as a failed check and not as a crash.
        if (c.text == nullptr)
            EXPECT_EQ(got, nullptr) << std::hex << c.code;
        else
            EXPECT_STREQ(got, c.text) << std::hex << c.code;
    }
}

// Success follows the severity within the code, not the wording: an unexpected response counts as
// success, a read time-out does not.
TEST(ConditionTextTest, SeveritiesSayWhatIsAnError)
{
    EXPECT_TRUE(conditionSucceeded(DUL_ReleaseConfirmed));
    EXPECT_TRUE(conditionSucceeded(DIMSE_UnexpectedResponse));
    EXPECT_FALSE(conditionSucceeded(DUL_ReadTimeout));
    EXPECT_FALSE(conditionSucceeded(DUL_StateMachineError));
    // The facility is the layer's number; 0xA is the digit seen in DIMSE codes such as 0x1500A1.
    EXPECT_EQ(conditionFacility(DIMSE_UnsupportedTransferSyntax), 0xAu);
    EXPECT_EQ(conditionSeverity(ASC_ReadTimeout), 5u);
}

} // namespace

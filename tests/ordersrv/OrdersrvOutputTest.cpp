// Texts of a peer on the console: control characters shown, never sent to
// the terminal; reported errors with the program name.

#include <gtest/gtest.h>

#include <string>

#include "apps/ordersrv/OrdersrvOutput.h"
#include "apps/ordersrv/OrdersrvSettings.h"
#include "WorklistTestSupport.h"

namespace {

// Tab, line feed, carriage return and the tested bytes from 0x7f up become \x and two lowercase
// hex digits, so the text stays on one line. The UTF-8 letter c3 a9 turns into the eight
// characters \xc3\xa9, and a null pointer gives an empty text.
TEST(OrdersrvOutput, OneLineTextsShowEveryUnprintableByte)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"WORKLIST", "WORKLIST"},
        {"", ""},
        {"A\x1b[2JB", "A\\x1b[2JB"},
        {"line\nbreak\r", "line\\x0abreak\\x0d"},
        {"tab\tdel\x7f", "tab\\x09del\\x7f"},
        {"\xc3\xa9", "\\xc3\\xa9"},
        {"1.2.840.10008.1.1", "1.2.840.10008.1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(printableText(c.in), c.out);
    }
    EXPECT_EQ(printableText(nullptr), "");
}

// Unlike printableText, printableLines lets line feed, tab and the bytes of other character sets
// through. Escape, bell, NUL and carriage return are still spelled out.
TEST(OrdersrvOutput, PrintsKeepTheirLinesAndOtherCharacterSets)
{
    const struct
    {
        // std::string, because the NUL case needs its length of 8 given; a C string would end
        // after "nul".
        std::string in;
        std::string out;
    } cases[] = {
        {"(0010,0010) PN [Doe^John]\n", "(0010,0010) PN [Doe^John]\n"},
        {"a\tb\n", "a\tb\n"},
        {"[\x1b]0;owned\x07]\n", "[\\x1b]0;owned\\x07]\n"},
        {"[Gr\xc3\xbc\xc3\x9f]\r\n", "[Gr\xc3\xbc\xc3\x9f]\\x0d\n"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(printableLines(c.in), c.out);
    }
}

TEST(OrdersrvOutput, ReportedErrorsNameTheProgram)
{
    ordersrvSettings.programName = "ordersrv";
    wltest::StreamCapture err(std::cerr);
    // reportError adds a line feed of its own, so a format that ends in one leaves a blank line.
    reportError("Cannot handle command: 0x%x\n", 0x110u);
    reportError("%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(err.text(), "ordersrv: Cannot handle command: 0x110\n\nordersrv: " + std::string(3000, 'x') + "\n");
}

TEST(OrdersrvOutput, CapturedPrintsLeaveTheStreamsAsTheyWere)
{
    wltest::StreamCapture outer(std::cout);
    // Captures nest: the inner one must hand std::cout back to the outer one.
    const std::string inner = captureStandardOutput([] { std::cout << "inside\n"; });
    std::cout << "outside\n";
    EXPECT_EQ(inner, "inside\n");
    EXPECT_EQ(outer.text(), "outside\n");
    EXPECT_EQ(captureCStream([](std::FILE* f) { std::fprintf(f, "C %d\n", 42); }), "C 42\n");
}

} // namespace

/*
 * Exercises FndCommandLine from its definitions through parsing to the queries, and pins down the
 * result codes and exact texts at each stage. The parsing tests define options and parameters,
 * parse an argv whose element 0 is the program name from index 1 on, then select an option or
 * parameter and read from there. The object keeps a current position that searches set and value
 * reads advance, so the order of calls inside a test matters. The tests at the end run on a
 * temporary directory tree and let the parser expand wildcards, so there the files on disk decide
 * which parameters come out.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/FndCommandLine.h"
#include "tests/foundation/SampleCommandLine.h"
#include "tests/platform/TestSupport.h"

namespace {

typedef FndCommandLine::ParseResult PR;
typedef FndCommandLine::ValueResult VR;
typedef FndCommandLine::ParameterMode PM;
typedef FndCommandLine::SearchMode SM;
using sample::Args;

// The option or parameter named in the text comes from cmd, not from the result code, so this is
// called while cmd still holds the parse that gave the result. The text is copied into a
// std::string because the pointer from c_str() must not outlive the local FndString.
std::string parseText(const FndCommandLine& cmd, PR result)
{
    FndString text;
    cmd.getParseResultText(result, text);
    return text.c_str();
}

// Option name and rejected value in the text come from the current position of cmd, so it is asked
// before another search or read moves on.
std::string valueText(const FndCommandLine& cmd, VR result)
{
    FndString text;
    cmd.getValueResultText(result, text);
    return text.c_str();
}

// Positions start at 1 and run up to and including the count. A null pointer becomes "(null)",
// since a std::string must not be built from null; an empty parameter stays an empty string, so
// the two can be told apart.
std::vector<std::string> parameters(FndCommandLine& cmd)
{
    std::vector<std::string> out;
    for (int i = 1; i <= cmd.getParameterCount(); ++i) {
        const char* value = nullptr;
        cmd.getParameter(i, value);
        out.push_back(value != nullptr ? value : "(null)");
    }
    return out;
}

} // namespace

// A sign followed by a digit reads as a number, so "-5x" is no option while "-x5" is one. A lone
// sign is no option either, but "--" is. The second argument is the answer for empty text only:
// null gives false even when it is true.
TEST(FndCommandLine, LooksLikeOption)
{
    FndCommandLine cmd;
    struct Case { const char* text; bool emptyResult; bool option; };
    const Case cases[] = {
        {"-x", false, true},   {"+d", false, true},    {"--copies", false, true},
        {"-5", false, false},  {"+3", false, false},   {"-", false, false},
        {"+", false, false},   {"x", false, false},    {"copies", false, false},
        {"/x", false, false},  {"", false, false},     {"", true, true},
        {"--", false, true},   {"-5x", false, false},  {"-x5", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmd.looksLikeOption(c.text, c.emptyResult), c.option) << "'" << c.text << "'";
    EXPECT_FALSE(cmd.looksLikeOption(nullptr, true));
}

// A name is accepted only if it looks like an option, which rules out "copies" and "-5". The same
// holds for the short name, and null is refused for it as well; an option without a short name
// uses the overload that has none.
TEST(FndCommandLine, DefinitionsRefuseNamesThatAreNoOptions)
{
    FndCommandLine cmd;
    EXPECT_TRUE(cmd.defineOption("--ok", "-o", "fine"));
    EXPECT_TRUE(cmd.defineOption("--long-only", "fine"));
    EXPECT_TRUE(cmd.defineOption("--value", 1, "[v]", "fine"));
    EXPECT_FALSE(cmd.defineOption("copies", "no dash"));
    EXPECT_FALSE(cmd.defineOption("--x", "x", "short name without dash"));
    EXPECT_FALSE(cmd.defineOption("-5", "a number"));
    EXPECT_FALSE(cmd.defineOption(nullptr, "null"));
    EXPECT_FALSE(cmd.defineOption("--y", nullptr, 0, "", "null short name"));
    EXPECT_TRUE(cmd.defineParameter("in", "input", PM::Mandatory));
    EXPECT_FALSE(cmd.defineParameter(nullptr, "input", PM::Mandatory));

    // Both names must lead to the same definition object, so the pointers are compared and not
    // just the names. Empty and null names find nothing.
    const FndCommandLine::OptionDefinition* def = cmd.findOptionDefinition("-o");
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->longName.c_str(), "--ok");
    EXPECT_EQ(cmd.findOptionDefinition("--ok"), def);
    EXPECT_EQ(cmd.findOptionDefinition("--nothing"), nullptr);
    EXPECT_EQ(cmd.findOptionDefinition(""), nullptr);
    EXPECT_EQ(cmd.findOptionDefinition(nullptr), nullptr);
}

// Two widths share one int: the long-name column sits above bit 16 and the short-name column
// below, so 14 and 2 pack to 14 * 65536 + 2 = 917506. Negative widths pack as 0. A packed 0 stands
// for the defaults, so two explicit zeros cannot be told from "not set", while 0 and 5 pack to 5
// and are taken as given.
TEST(FndCommandLine, ColumnWidthPacking)
{
    FndCommandLine cmd;
    cmd.setOptionColumnWidths(14, 2);
    EXPECT_EQ(FndCommandLine::packColumnWidths(14, 2), (14 << 16) | 2);
    EXPECT_EQ(FndCommandLine::packColumnWidths(-3, -1), 0);
    // Both start at -1, which no check expects, so an output left unwritten would fail.
    int l = -1, s = -1;
    cmd.unpackColumnWidths(FndCommandLine::packColumnWidths(12, 3), l, s);
    EXPECT_EQ(l, 12);
    EXPECT_EQ(s, 3);
    cmd.unpackColumnWidths(0, l, s);  // no widths of its own: the defaults
    EXPECT_EQ(l, 14);
    EXPECT_EQ(s, 2);
    cmd.unpackColumnWidths(FndCommandLine::packColumnWidths(0, 5), l, s);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(s, 5);
}

// A help option counts as a request for help only when it stands alone; with anything beside it
// the result is Ok. Parsing stops at the first error, which is why "file", "-x", "later" leaves
// one parameter and not two. Messages use the long name even when the short one was typed, as "-c"
// shows. Numbers, a lone "-" and empty text are no options and so count as parameters.
TEST(FndCommandLine, ParseResultsAndTheirTexts)
{
    struct Case { std::vector<std::string> args; PR result; const char* text; int params; };
    const Case cases[] = {
        {{}, PR::NoArgumentsOrHelp, "", 0},
        {{"--help"}, PR::NoArgumentsOrHelp, "", 0},
        {{"-h"}, PR::NoArgumentsOrHelp, "", 0},
        {{"--help", "file"}, PR::Ok, "", 1},
        {{"--help", "--help"}, PR::Ok, "", 0},
        {{"--verbose"}, PR::Ok, "", 0},
        {{"--bogus"}, PR::UnknownOption, "Unknown option --bogus", 0},
        {{"file", "-x", "later"}, PR::UnknownOption, "Unknown option -x", 1},
        {{"--copies"}, PR::MissingValue, "Missing value for option --copies", 0},
        {{"-c"}, PR::MissingValue, "Missing value for option --config", 0},
        {{"--config", "--verbose"}, PR::Ok, "", 0},  // a value is taken as it stands
        {{"-5", "+3", "-", ""}, PR::Ok, "", 4},
    };
    for (const Case& c : cases) {
        FndCommandLine cmd;
        sample::defineSpoolerOptions(cmd);
        // Fills argv[0], which parse skips because it starts at 1.
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        // The pointers lead into the strings of texts, so they are collected only once texts is
        // complete; a later insert could move the strings. Taking &t[0] works for an empty string
        // too, where it is the terminating null.
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(&t[0]);
        const PR result = cmd.parse(static_cast<int>(argv.size()), argv.data(), 0, 1);
        const std::string where = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result, c.result) << where;
        EXPECT_EQ(parseText(cmd, result), c.text) << where;
        EXPECT_EQ(cmd.getParameterCount(), c.params) << where;
    }
}

// Two definitions set the lowest and highest number of parameters, and a multi mode lifts the
// upper limit. The name reported as missing is picked by the number found: one argument with two
// mandatory parameters names the second, "out". The cases without parameters pass "--verbose",
// because an empty command line would give NoArgumentsOrHelp before any count is judged.
TEST(FndCommandLine, ParameterCounts)
{
    struct Case { PM first; PM second; std::vector<std::string> args; PR result; const char* text; };
    const Case cases[] = {
        {PM::Mandatory, PM::Optional, {"--verbose"}, PR::MissingParameter, "Missing parameter in"},
        {PM::Mandatory, PM::Optional, {"a"}, PR::Ok, ""},
        {PM::Mandatory, PM::Optional, {"a", "b"}, PR::Ok, ""},
        {PM::Mandatory, PM::Optional, {"a", "b", "c"}, PR::TooManyParameters, "Too many parameters"},
        {PM::Mandatory, PM::Mandatory, {"a"}, PR::MissingParameter, "Missing parameter out"},
        {PM::MultiMandatory, PM::Optional, {"--verbose"}, PR::MissingParameter, "Missing parameter in"},
        {PM::MultiMandatory, PM::Optional, {"a", "b", "c", "d"}, PR::Ok, ""},
        {PM::Optional, PM::MultiOptional, {"a", "b", "c"}, PR::Ok, ""},
        {PM::Optional, PM::Optional, {"a", "b", "c"}, PR::TooManyParameters, "Too many parameters"},
        // An optional parameter in front of a mandatory one is named missing.
        {PM::Optional, PM::Mandatory, {"--verbose"}, PR::MissingParameter, "Missing parameter in"},
    };
    for (const Case& c : cases) {
        FndCommandLine cmd;
        cmd.defineOption("--verbose", "be verbose");
        cmd.defineParameter("in", "input", c.first);
        cmd.defineParameter("out", "output", c.second);
        // Mandatory but unnamed: if it counted, the single "a" of the second case would no longer
        // be enough.
        cmd.defineParameter("", "unnamed parameters do not count", PM::Mandatory);
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(&t[0]);
        const PR result = cmd.parse(static_cast<int>(argv.size()), argv.data(), 0, 1);
        EXPECT_EQ(result, c.result) << static_cast<int>(c.first) << static_cast<int>(c.second)
                                    << " with " << c.args.size() << " arguments";
        EXPECT_EQ(parseText(cmd, result), c.text);
        FndString name;
        // The name is available exactly when the parse result is MissingParameter, and the return
        // value says so.
        EXPECT_EQ(cmd.getMissingParameterName(name), result == PR::MissingParameter);
    }
}

// Every parse replaces what the one before has stored, so one object can be used again without
// carrying over options or parameters.
TEST(FndCommandLine, StartPositionAndRepeatedParse)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    // Element 0 is the program name, so "--config" is element 1, its value 2 and "f1" element 3.
    Args first({"--config", "a.cfg", "f1", "f2"});
    ASSERT_EQ(cmd.parse(first.argc(), first.argv(), 0, 1), PR::Ok);
    EXPECT_EQ(parameters(cmd), (std::vector<std::string>{"f1", "f2"}));
    // Starting at argument 3 skips the option and its value.
    ASSERT_EQ(cmd.parse(first.argc(), first.argv(), 0, 3), PR::Ok);
    EXPECT_EQ(parameters(cmd), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_FALSE(cmd.findOption("--config"));
    // No parameter this time: the count must drop to 0 and "--config" must stay gone.
    Args second({"--verbose"});
    ASSERT_EQ(cmd.parse(second.argc(), second.argv(), 0, 1), PR::Ok);
    EXPECT_EQ(cmd.getParameterCount(), 0);
    EXPECT_TRUE(cmd.findOption("--verbose"));
    EXPECT_FALSE(cmd.findOption("--config"));
    // With a count of 0 the argument array may be null.
    EXPECT_EQ(cmd.parse(0, nullptr, 0, 1), PR::NoArgumentsOrHelp);
}

// The number is read as unsigned after leading blanks and an optional sign, and text behind the
// digits is ignored, so "12abc" gives 12. A number outside 1 to 100 is still stored in v along
// with Underflow or Overflow. "-1" wraps to 4294967295, which lies above 100 and so overflows, but
// the message quotes the argument as typed.
TEST(FndCommandLine, CopiesValueInRange)
{
    struct Case { const char* value; VR result; Uint32 number; const char* text; };
    const Case cases[] = {
        {"3", VR::Ok, 3, ""},
        {"1", VR::Ok, 1, ""},
        {"100", VR::Ok, 100, ""},
        {"  7", VR::Ok, 7, ""},
        {"12abc", VR::Ok, 12, ""},
        {"+5", VR::Ok, 5, ""},
        {"0", VR::Underflow, 0, "Invalid value for option --copies (underflow: 0)"},
        {"101", VR::Overflow, 101, "Invalid value for option --copies (overflow: 101)"},
        // A minus sign wraps around to a very large number.
        {"-1", VR::Overflow, 4294967295u, "Invalid value for option --copies (overflow: -1)"},
        {"abc", VR::InvalidValue, 0, "Invalid value for option --copies (abc)"},
        {"-", VR::InvalidValue, 0, "Invalid value for option --copies (-)"},
        {"", VR::InvalidValue, 0, "Invalid value for option --copies"},
        {"4294967296", VR::Overflow, 0, "Invalid value for option --copies (overflow: 4294967296)"},
    };
    for (const Case& c : cases) {
        FndCommandLine cmd;
        sample::defineSpoolerOptions(cmd);
        Args args({"--copies", c.value});
        ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
        // Parsing selects no option; the value can be read only after this search.
        ASSERT_TRUE(cmd.findOption("--copies"));
        Uint32 v = 0;
        const VR result = cmd.getValueInRange(v, 1, 100);
        EXPECT_EQ(result, c.result) << "'" << c.value << "'";
        // Cases that do not fix v carry the number 0 and are left out, such as "abc" and
        // 4294967296. The "0" case also has 0 as its number but is compared, because its result is
        // Underflow.
        if (result == VR::Ok || result == VR::Underflow || c.number != 0) {
            EXPECT_EQ(v, c.number) << "'" << c.value << "'";
        }
        // An empty value leaves nothing to quote, so its message ends after the option name
        // without brackets.
        EXPECT_EQ(valueText(cmd, result), c.text) << "'" << c.value << "'";
    }
}

// The digits must fit into 32 bits before the sign is applied: "-4294967295" wraps to 4294967296 -
// 4294967295 = 1, while "-4294967296" is an overflow. Here the variable is written only on Ok,
// unlike the range check, which also hands back a number outside its limits.
TEST(FndCommandLine, UnsignedValueWithoutRange)
{
    struct Case { const char* value; VR result; Uint32 number; };
    const Case cases[] = {
        {"0", VR::Ok, 0},
        {"4294967295", VR::Ok, 4294967295u},
        {"-1", VR::Ok, 4294967295u},
        {"-4294967295", VR::Ok, 1},
        {"\t\n 42", VR::Ok, 42},
        {"0042", VR::Ok, 42},
        {"4294967296", VR::Overflow, 7},
        {"99999999999999999999999", VR::Overflow, 7},
        {"-4294967296", VR::Overflow, 7},
        {" x1", VR::InvalidValue, 7},
    };
    for (const Case& c : cases) {
        FndCommandLine cmd;
        sample::defineSpoolerOptions(cmd);
        Args args({"--sleep", c.value});
        ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
        ASSERT_TRUE(cmd.findOption("--sleep"));
        Uint32 v = 7;  // kept when nothing fits
        EXPECT_EQ(cmd.getValue(v), c.result) << "'" << c.value << "'";
        EXPECT_EQ(v, c.number) << "'" << c.value << "'";
    }
}

// Follows one pointer through successive reads to show which results write to it: Ok and
// EmptyValue do, NoValue leaves it alone.
TEST(FndCommandLine, TextValuesAndTheirEnd)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    Args args({"--config", "", "--printer", "lp1"});
    ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
    const char* value = "unchanged";
    EXPECT_EQ(cmd.getValue(value), VR::NoValue);  // nothing searched yet
    EXPECT_STREQ(value, "unchanged");
    ASSERT_TRUE(cmd.findOption("--config"));
    // An empty value is reported apart from a missing one, and the pointer still moves to the
    // empty text.
    EXPECT_EQ(cmd.getValue(value), VR::EmptyValue);
    EXPECT_STREQ(value, "");
    ASSERT_TRUE(cmd.findOption("--printer"));
    EXPECT_EQ(cmd.getValue(value), VR::Ok);
    EXPECT_STREQ(value, "lp1");
    // The read before has used up the only value of --printer. It is asked twice to show that
    // reading past the end stays at the end; the unsigned overload below behaves the same way.
    EXPECT_EQ(cmd.getValue(value), VR::NoValue);
    EXPECT_EQ(cmd.getValue(value), VR::NoValue);
    EXPECT_STREQ(value, "lp1");
    Uint32 n = 5;
    EXPECT_EQ(cmd.getValue(n), VR::NoValue);
    EXPECT_EQ(n, 5u);
    // Only failed conversions and range errors have a message; a missing or empty value has none.
    EXPECT_EQ(valueText(cmd, VR::NoValue), "");
    EXPECT_EQ(valueText(cmd, VR::EmptyValue), "");
    EXPECT_EQ(valueText(cmd, VR::Ok), "");
}

// Parsing replaces a short name by the long one of its definition, so searches afterwards must use
// the long name even if the user typed "-c".
TEST(FndCommandLine, ShortFormsAreStoredUnderTheLongName)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    Args args({"-c", "x.cfg", "-v"});
    ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
    EXPECT_FALSE(cmd.findOption("-c"));
    ASSERT_TRUE(cmd.findOption("--config"));
    FndString text;
    // Right after the search the current argument is the option itself, so both calls give
    // "--config". The last argument does not depend on the search and is taken from the end of the
    // command line.
    EXPECT_TRUE(cmd.getCurrentOption(text));
    EXPECT_STREQ(text.c_str(), "--config");
    EXPECT_TRUE(cmd.getCurrentArgument(text));
    EXPECT_STREQ(text.c_str(), "--config");
    EXPECT_TRUE(cmd.getLastArgument(text));
    EXPECT_STREQ(text.c_str(), "--verbose");
}

// A search starts at the end of the command line, so the option given last is found first and
// overrides earlier ones.
TEST(FndCommandLine, RepeatedOptionsLastOneFirst)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    Args args({"--config", "a", "--verbose", "--config", "b"});
    ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
    const char* value = nullptr;
    ASSERT_TRUE(cmd.findOption("--config"));
    ASSERT_EQ(cmd.getValue(value), VR::Ok);
    EXPECT_STREQ(value, "b");
    // NextSearch goes on backwards from the previous hit, from "b" to "a". Reading the value in
    // between does not disturb it.
    ASSERT_TRUE(cmd.findOption("--config", 0, SM::NextSearch));
    ASSERT_EQ(cmd.getValue(value), VR::Ok);
    EXPECT_STREQ(value, "a");
    EXPECT_FALSE(cmd.findOption("--config", 0, SM::NextSearch));
    FndString current;
    ASSERT_TRUE(cmd.getCurrentOption(current));  // unchanged by the miss
    EXPECT_STREQ(current.c_str(), "--config");
}

// Inside a block an option is found only if it stands behind the one found there before. A caller
// that asks for --print and then --spool and acts on each hit so ends up with the option typed
// last.
TEST(FndCommandLine, OptionBlockLetsTheLaterAlternativeWin)
{
    struct Case { std::vector<std::string> args; bool print; bool spool; };
    const Case cases[] = {
        {{"--print", "file1", "--spool", "x"}, true, true},
        {{"--spool", "x", "--print"}, true, false},
        {{"--spool", "x"}, false, true},
        {{"+p", "+s", "y", "+p"}, true, false},
    };
    for (const Case& c : cases) {
        FndCommandLine cmd;
        sample::defineSpoolerOptions(cmd);
        std::vector<std::string> texts{"prog"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(&t[0]);
        ASSERT_EQ(cmd.parse(static_cast<int>(argv.size()), argv.data(), 0, 1), PR::Ok);
        // The order of the two searches is part of the test. For "--spool x --print" the hit on
        // --print hides the --spool in front of it; asked the other way round, both would be
        // found.
        cmd.openOptionBlock();
        EXPECT_EQ(cmd.findOption("--print"), c.print) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(cmd.findOption("--spool"), c.spool) << c.args[0] << " " << c.args.size();
        // The cases hold the arguments as typed while the parser stores long names, so the check
        // below looks for both "--spool" and "+s".
        cmd.closeOptionBlock();
        // Outside the block both are found wherever they stand.
        EXPECT_EQ(cmd.findOption("--spool"),
                  std::find(c.args.begin(), c.args.end(), "--spool") != c.args.end() ||
                      std::find(c.args.begin(), c.args.end(), "+s") != c.args.end());
    }
}

// A positive position n accepts an option anywhere in front of parameter n; a negative one only
// between parameter n - 1 and n. So "--dump" is found for 3 but "--verbose" not for -3, as nothing
// stands between "f2" and "f3". A position above the count, such as 9, covers the options in front
// of the last parameter as well.
TEST(FndCommandLine, OptionsByParameterPosition)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    Args args({"--verbose", "f1", "--dump", "--verbose", "f2", "f3"});
    ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
    struct Case { const char* option; int position; bool found; };
    const Case cases[] = {
        {"--verbose", 1, true},   {"--dump", 1, false},    {"--dump", 2, true},
        {"--dump", -2, true},     {"--verbose", -2, true}, {"--verbose", -1, true},
        {"--dump", -1, false},    {"--verbose", 3, true},  {"--dump", 3, true},
        {"--verbose", -3, false}, {"--dump", 9, true},     {"--noprint", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmd.findOption(c.option, c.position), c.found) << c.option << " " << c.position;

    // The selected parameter becomes the current argument.
    cmd.findOption("--dump", -3);
    // The search in front of "f3" finds no option, and the position moves to "f3" all the same.
    FndString text;
    ASSERT_TRUE(cmd.getCurrentArgument(text));
    EXPECT_STREQ(text.c_str(), "f3");

    // A parameter with no option stored before it finds nothing.
    Args plain({"f0", "--verbose", "f1"});
    ASSERT_EQ(cmd.parse(plain.argc(), plain.argv(), 0, 1), PR::Ok);
    EXPECT_FALSE(cmd.findOption("--verbose", 1));
    EXPECT_TRUE(cmd.findOption("--verbose", 2));
    EXPECT_TRUE(cmd.findOption("--verbose", -2));
}

// Parameters are numbered from 1 across the options between them, and an empty argument takes a
// number of its own: "" is parameter 2 and "c" is 3.
TEST(FndCommandLine, ParametersByNumber)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    Args args({"a", "--verbose", "", "c"});
    ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
    ASSERT_EQ(cmd.getParameterCount(), 3);
    struct Case { int position; VR result; const char* value; };
    const Case cases[] = {
        {1, VR::Ok, "a"}, {2, VR::EmptyValue, ""}, {3, VR::Ok, "c"},
        {4, VR::NoValue, nullptr}, {0, VR::NoValue, nullptr}, {-1, VR::NoValue, nullptr},
    };
    for (const Case& c : cases) {
        const char* value = nullptr;
        EXPECT_EQ(cmd.getParameter(c.position, value), c.result) << c.position;
        // Only NoValue leaves the pointer null; the empty parameter must yield a real pointer to
        // empty text.
        if (c.value != nullptr) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.value);
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
    FndString text;
    // Positions outside 1 to 3 are refused. Selecting the empty parameter succeeds, so the return
    // value tells whether it exists and not whether it has text.
    EXPECT_FALSE(cmd.selectParameter(0));
    EXPECT_FALSE(cmd.selectParameter(4));
    EXPECT_TRUE(cmd.selectParameter(2));
    EXPECT_FALSE(cmd.getCurrentArgument(text));  // selected, but empty
    EXPECT_TRUE(cmd.selectParameter(3));
    EXPECT_TRUE(cmd.getCurrentArgument(text));
    EXPECT_STREQ(text.c_str(), "c");
}

// The syntax text starts with a blank so that it can follow the program name directly. Brackets
// mark a parameter that may be left out, dots one that may be repeated, and a parameter with an
// empty name is skipped.
TEST(FndCommandLine, SyntaxText)
{
    struct Case { PM mode; const char* text; };
    const Case cases[] = {
        {PM::Mandatory, " [options] in"},
        {PM::Optional, " [options] [in]"},
        {PM::MultiMandatory, " [options] in..."},
        {PM::MultiOptional, " [options] [in...]"},
    };
    for (const Case& c : cases) {
        FndCommandLine cmd;
        cmd.defineOptionGroup("a heading alone counts as options:");
        cmd.defineParameter("in", "input", c.mode);
        cmd.defineParameter("", "skipped", PM::Mandatory);
        FndString text;
        cmd.getSyntaxText(text);
        EXPECT_STREQ(text.c_str(), c.text);
    }
    // Without option definitions " [options]" is left out. The text starts as "old" to show that
    // it is replaced and not appended to.
    FndCommandLine bare;
    bare.defineParameter("in", "input", PM::Mandatory);
    bare.defineParameter("out", "output", PM::Optional);
    FndString text("old");
    bare.getSyntaxText(text);
    EXPECT_STREQ(text.c_str(), " in [out]");
    // With nothing defined the tables have no heading either, just empty text.
    FndCommandLine empty;
    empty.getSyntaxText(text);
    EXPECT_STREQ(text.c_str(), "");
    empty.getOptionText(text);
    EXPECT_STREQ(text.c_str(), "");
    empty.getParameterText(text);
    EXPECT_STREQ(text.c_str(), "");
}

// The expected tables come from the sample header, which the console application tests compare
// with too, so a change of layout has to be made there once for both.
TEST(FndCommandLine, SpoolerUsageTables)
{
    FndCommandLine cmd;
    sample::defineSpoolerOptions(cmd);
    FndString text;
    cmd.getOptionText(text);
    EXPECT_STREQ(text.c_str(), sample::spoolerOptionText);
    cmd.getParameterText(text);
    EXPECT_STREQ(text.c_str(), sample::spoolerParameterText);
    cmd.getSyntaxText(text);
    EXPECT_STREQ(text.c_str(), " [options] [filename_in...]");
}

// A width of 0 grows to the longest name of its group. In the first group "-b" needs 2 and
// "--alpha" 7, each column followed by two blanks, so descriptions and their continuation lines
// start after 2 + 2 + 7 + 2 = 13 characters. Options below a group heading are indented by two
// more.
TEST(FndCommandLine, OptionTableWidthsHeadingsAndContinuations)
{
    FndCommandLine cmd;  // default widths 0 and 0
    cmd.defineOption("--alpha", "first line\nsecond line");
    cmd.defineOption("--be", "-b", 1, "[n]: number", "short one");
    cmd.defineOptionGroup("wide group:", 12, 3);
    cmd.defineOption("--c", "-c", "c text");
    // An empty heading still gives a line of two blanks. No option of this group has a short name,
    // so that column is 0 wide and "--d" starts after 2 + 0 + 2 = 4 blanks.
    cmd.defineOptionGroup("", 0, 0);
    cmd.defineOption("--d", "d text");
    FndString text;
    cmd.getOptionText(text);
    EXPECT_STREQ(text.c_str(),
                 "    --alpha  first line\n"
                 "             second line\n"
                 "-b  --be     [n]: number\n"
                 "             short one\n"
                 "wide group:\n"
                 "  -c   --c           c text\n"
                 "  \n"
                 "    --d  d text\n");
}

// Only "in" counts towards the width, which is therefore 2: continuation lines start after 2 + 2 +
// 2 = 6 characters, and the longer "out" pushes its own description one further. The parameter
// without a description is not listed.
TEST(FndCommandLine, ParameterTableWidth)
{
    FndCommandLine cmd;
    cmd.defineParameter("in", "input file", PM::Mandatory);
    cmd.defineParameter("a_very_long_parameter_name", "", PM::Optional);
    cmd.defineParameter("out", "output\nfile", PM::Optional);
    FndString text;
    cmd.getParameterText(text);
    // The width grows only over the names in front of the first parameter
    // without a description.
    EXPECT_STREQ(text.c_str(),
                 "parameters:\n"
                 "  in  input file\n"
                 "  out  output\n"
                 "      file\n");
    // A width of 5 holds both names, so all descriptions line up after 2 + 5 + 2 = 9 characters.
    cmd.setParameterColumnWidth(5);
    cmd.getParameterText(text);
    EXPECT_STREQ(text.c_str(),
                 "parameters:\n"
                 "  in     input file\n"
                 "  out    output\n"
                 "         file\n");
}

// Gives each test a fresh tree whose names are chosen to trip the expansion: real names holding
// '*', a plain file and an empty directory that match "d*", and a link to nowhere.
class FndCommandLineWildcards : public ::testing::Test
{
protected:
    // Done here and not in a constructor's place by chance: the ASSERT macros return from the
    // function and so need one returning void.
    void SetUp() override
    {
        ASSERT_TRUE(tree.ok());
        for (const char* f : {"a.dcm", "b.dcm", "c.txt", "d1/x1.dcm", "d1/x2.dcm", "d1/y.dcm",
                              "d2/x3.dcm", "dfile", "star*.dcm", "star1.dcm"})
            ASSERT_TRUE(tree.file(f));
        ASSERT_TRUE(tree.dir("dz"));
        ASSERT_TRUE(tree.symlink("nowhere", "loop*"));
        cmd.defineOption("--verbose", "be verbose");
        cmd.defineParameter("files", "input files", PM::MultiOptional);
    }

    // Parses one argument with expansion and returns the parameters stored. It returns a value, so
    // it can use EXPECT but not ASSERT; after an unexpected result the caller's comparison still
    // runs.
    std::vector<std::string> expand(const std::string& argument, PR expected = PR::Ok)
    {
        Args args({argument});
        EXPECT_EQ(cmd.parse(args.argc(), args.argv(), FndCommandLine::ExpandWildcards, 1), expected)
            << argument;
        return parameters(cmd);
    }

    std::string p(const std::string& relative) const { return tree.path(relative); }

    testsupport::TempTree tree;
    FndCommandLine cmd;
};

// Matches are stored in the byte order of their names, which puts "star*.dcm" before "star1.dcm".
// A '?' stands for exactly one character, so neither of these matches "?.dcm".
TEST_F(FndCommandLineWildcards, LastComponent)
{
    EXPECT_EQ(expand(p("*.dcm")), (std::vector<std::string>{p("a.dcm"), p("b.dcm"), p("star*.dcm"),
                                                            p("star1.dcm")}));
    EXPECT_EQ(expand(p("?.dcm")), (std::vector<std::string>{p("a.dcm"), p("b.dcm")}));
    EXPECT_EQ(expand(p("c.txt")), (std::vector<std::string>{p("c.txt")}));
    // Without the flag the argument stays as it is.
    Args args({p("*.dcm")});
    ASSERT_EQ(cmd.parse(args.argc(), args.argv(), 0, 1), PR::Ok);
    EXPECT_EQ(parameters(cmd), (std::vector<std::string>{p("*.dcm")}));
}

// A pair of quotes around the argument is removed and switches the expansion off. Two quotes alone
// leave an empty parameter, while a single one is no pair and is kept as text.
TEST_F(FndCommandLineWildcards, QuotesKeepTheArgumentLiteral)
{
    EXPECT_EQ(expand("\"" + p("*.dcm") + "\""), (std::vector<std::string>{p("*.dcm")}));
    EXPECT_EQ(expand("\"\""), (std::vector<std::string>{""}));
    EXPECT_EQ(expand("\""), (std::vector<std::string>{"\""}));
}

// An argument without matches stores nothing, so the command line ends up empty and the result is
// NoArgumentsOrHelp, not Ok with no parameters.
TEST_F(FndCommandLineWildcards, NoMatchDropsTheArgument)
{
    EXPECT_TRUE(expand(p("*.none"), PR::NoArgumentsOrHelp).empty());
    EXPECT_TRUE(expand(p("missing/*.dcm"), PR::NoArgumentsOrHelp).empty());
    EXPECT_TRUE(expand(p("dz/*"), PR::NoArgumentsOrHelp).empty());
}

TEST_F(FndCommandLineWildcards, LaterComponents)
{
    // dfile is no directory and dz is empty: neither contributes.
    EXPECT_EQ(expand(p("d*/x?.dcm")),
              (std::vector<std::string>{p("d1/x1.dcm"), p("d1/x2.dcm"), p("d2/x3.dcm")}));
    EXPECT_EQ(expand(p("d?/*")), (std::vector<std::string>{p("d1/x1.dcm"), p("d1/x2.dcm"),
                                                           p("d1/y.dcm"), p("d2/x3.dcm")}));
    // A directory is a match too when it is the last component.
    EXPECT_EQ(expand(p("*1")), (std::vector<std::string>{p("d1")}));
}

TEST_F(FndCommandLineWildcards, NamesHoldingWildcardsDoNotRecurse)
{
    // An existing file named with '*' is meant as it stands.
    EXPECT_EQ(expand(p("star*.dcm")), (std::vector<std::string>{p("star*.dcm")}));
    // A dangling link named "loop*" matches its own pattern but does not
    // exist; it is stored once instead of being expanded again and again.
    EXPECT_EQ(expand(p("loop*")), (std::vector<std::string>{p("loop*")}));
    // With another component behind it, the link would have to be a directory to contribute.
    EXPECT_TRUE(expand(p("loop*/x*"), PR::NoArgumentsOrHelp).empty());
}

// A relative pattern gives relative names, without the directory in front.
TEST_F(FndCommandLineWildcards, RelativePatternAndOptionsInFront)
{
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(tree.path().c_str()), 0);
    Args args({"--verbose", "?.dcm", "c.txt"});
    const PR result = cmd.parse(args.argc(), args.argv(), FndCommandLine::ExpandWildcards, 1);
    // The working directory belongs to the whole process, so it is restored before the result is
    // asserted; a failed assertion would leave the test here and let later tests run in the
    // temporary tree.
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_EQ(result, PR::Ok);
    EXPECT_EQ(parameters(cmd), (std::vector<std::string>{"a.dcm", "b.dcm", "c.txt"}));
    // Only the first name of an expansion has the option directly in front.
    EXPECT_TRUE(cmd.findOption("--verbose", -1));
    // Nothing stands between "a.dcm" and "b.dcm", so -2 finds no option, while 2 accepts one
    // anywhere in front.
    EXPECT_FALSE(cmd.findOption("--verbose", -2));
    EXPECT_TRUE(cmd.findOption("--verbose", 2));
}

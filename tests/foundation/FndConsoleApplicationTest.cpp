/*
 * Checks what a console program prints and how it ends once FndConsoleApplication has judged its
 * command line. Headers and accepted command lines are tested in this process against a string
 * stream. Help, usage and errors end the program, so those cases run in a child process whose exit
 * code and output are compared afterwards. The expected texts are put together from a shared
 * header and the tables of the sample command line.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/FndCommandLine.h"
#include "foundation/FndConsoleApplication.h"
#include "tests/foundation/SampleCommandLine.h"
#include "tests/platform/TestSupport.h"

namespace {

typedef FndCommandLine::ValueResult VR;
using sample::Args;
using testsupport::ChildOutcome;
using testsupport::runInChild;

// Must agree with the name, description and identification given to the application in
// evaluateInChild, as it opens each usage and error text expected from there.
const char* const spoolerHeader =
    "$orvik: spoolrun v3.4.1 2000/03/10 $\n"
    "\n"
    "spoolrun: Print spooler for presentation state viewer\n";

// Sets the order of a full usage text: header, syntax line, parameters, options, with a blank line
// after each of these parts.
std::string spoolerUsage()
{
    return std::string(spoolerHeader) + "usage: spoolrun [options] [filename_in...]\n" + "\n" +
           sample::spoolerParameterText + "\n" + sample::spoolerOptionText + "\n";
}

// Runs the spooler's frame over the arguments in a child whose error stream
// goes to a file; a frame that lets the program go on ends the child with
// testsupport::bodyReturned.
ChildOutcome evaluateInChild(const testsupport::TempTree& tree, std::vector<std::string> list,
                             FndCommandLine::ParameterMode mode)
{
    return runInChild(tree, [&list, mode] {
        // No stream is passed, so the output goes to the error stream; the cases below find it in
        // err and expect out to be empty.
        FndConsoleApplication app("spoolrun", "Print spooler for presentation state viewer",
                                  "$orvik: spoolrun v3.4.1 2000/03/10 $");
        FndCommandLine cmd;
        sample::defineSpoolerOptions(cmd);
        // MultiOptional serves as the mark for "no extra parameter" here, so the sample
        // definitions stay as they are.
        if (mode != FndCommandLine::ParameterMode::MultiOptional)
            cmd.defineParameter("more", "another parameter", mode);
        std::vector<std::string> texts{"spoolrun"};
        texts.insert(texts.end(), list.begin(), list.end());
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(&t[0]);
        // The array ends with a null pointer as in main. The count must therefore come from texts,
        // since argv is now one longer.
        argv.push_back(nullptr);
        app.evaluateCommandLine(cmd, static_cast<int>(texts.size()), argv.data(),
                                FndCommandLine::ExpandWildcards, 1);
    });
}

} // namespace

// The identification brings its own line and a blank one, the description a colon after the name.
// Each is left out without a trace when empty, and null counts as empty.
TEST(FndConsoleApplication, Header)
{
    struct Case { const char* description; const char* identification; const char* text; };
    const Case cases[] = {
        {"does things", "$id 1.0 $", "$id 1.0 $\n\nprog: does things\n"},
        {"does things", "", "prog: does things\n"},
        {"", "$id 1.0 $", "$id 1.0 $\n\nprog\n"},
        {nullptr, nullptr, "prog\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        FndConsoleApplication app("prog", c.description, c.identification, &out);
        app.printHeader();
        EXPECT_EQ(out.str(), c.text);
    }
}

// True means the program may go on. That includes an empty command line, although parse reports it
// like a request for help, because no parameter is mandatory here.
TEST(FndConsoleApplication, AcceptedCommandLinesPrintNothing)
{
    struct Case { std::vector<std::string> args; };
    const Case cases[] = {
        {{}},                       // no arguments, and none are needed
        {{"--help", "file.dcm"}},   // "--help" with a file is no request for help
        {{"-v", "--copies", "3"}},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        FndConsoleApplication app("spoolrun", "desc", "$id$", &out);
        FndCommandLine cmd;
        sample::defineSpoolerOptions(cmd);
        std::vector<std::string> texts{"spoolrun"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(&t[0]);
        EXPECT_TRUE(app.evaluateCommandLine(cmd, static_cast<int>(argv.size()), argv.data(), 0, 1));
        EXPECT_EQ(out.str(), "");
        // Neither call has anything to report, so both must return; ending the program here would
        // end the whole test run.
        app.checkValueResult(VR::Ok);
        app.checkOptionConflict("--sleep", "--print", false);
        EXPECT_EQ(out.str(), "");
    }
}

// Help ends the child with 0 and an error with 1, and an error prints the header without the
// usage. The last case is accepted and reaches the end of the child's body, which shows up as
// bodyReturned.
TEST(FndConsoleApplication, UsageAndErrorsEndTheProgram)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string usage = spoolerUsage();
    struct Case {
        std::vector<std::string> args;
        FndCommandLine::ParameterMode extra;
        int exitCode;
        std::string text;
    };
    const Case cases[] = {
        {{"--help"}, FndCommandLine::ParameterMode::MultiOptional, 0, usage},
        {{"-h"}, FndCommandLine::ParameterMode::MultiOptional, 0, usage},
        {{"--bogus"}, FndCommandLine::ParameterMode::MultiOptional, 1,
         std::string(spoolerHeader) + "error: Unknown option --bogus\n"},
        {{"file", "--copies"}, FndCommandLine::ParameterMode::MultiOptional, 1,
         std::string(spoolerHeader) + "error: Missing value for option --copies\n"},
        {{"-c"}, FndCommandLine::ParameterMode::MultiOptional, 1,
         std::string(spoolerHeader) + "error: Missing value for option --config\n"},
        // The name is that of the definition at the count found so far.
        {{"-v"}, FndCommandLine::ParameterMode::Mandatory, 1,
         std::string(spoolerHeader) + "error: Missing parameter filename_in\n"},
        {{"a"}, FndCommandLine::ParameterMode::MultiOptional, testsupport::bodyReturned, ""},
    };
    for (const Case& c : cases) {
        ChildOutcome r = evaluateInChild(tree, c.args, c.extra);
        // The messages read args[0], so each case needs at least one argument; the empty command
        // line has a test of its own.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        EXPECT_EQ(r.err, c.text) << c.args[0];
        EXPECT_EQ(r.out, "") << c.args[0];
    }
}

// Once a parameter is mandatory, an empty command line prints the usage and ends with 0 instead of
// letting the program go on.
TEST(FndConsoleApplication, NoArgumentsWhenAParameterIsNeeded)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ChildOutcome r = evaluateInChild(tree, {}, FndCommandLine::ParameterMode::MultiMandatory);
    EXPECT_EQ(r.exitCode, 0);
    // Only the beginning is compared, because the extra parameter also changes the table that
    // follows.
    EXPECT_EQ(r.err.rfind(std::string(spoolerHeader) + "usage: spoolrun [options] [filename_in...] more...\n", 0), 0u)
        << r.err;
}

// Without an evaluated command line there are no definitions to show, so the usage is just the
// program name and no tables follow. The stream passed in is used, which leaves err empty.
TEST(FndConsoleApplication, UsageWithoutCommandLine)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ChildOutcome r = runInChild(tree, [] {
        FndConsoleApplication app("prog", "", "", &std::cout);
        app.printUsage();
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "prog\nusage: prog\n");
    EXPECT_EQ(r.err, "");
}

// Reports problems found after an accepted command line; each of them prints the header and one
// error line and ends the child with 1.
TEST(FndConsoleApplication, ValueErrorsAndConflicts)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    struct Case { const char* copies; int check; std::string text; };
    // check 0: range check of --copies; 1: NoValue; 2: conflict.
    const Case cases[] = {
        {"0", 0, "error: Invalid value for option --copies (underflow: 0)\n"},
        {"abc", 0, "error: Invalid value for option --copies (abc)\n"},
        {"3", 1, "error: \n"},
        {"3", 2, "error: --sleep not allowed with --print\n"},
    };
    for (const Case& c : cases) {
        ChildOutcome r = runInChild(tree, [&c] {
            FndConsoleApplication app("spoolrun", "", "");
            FndCommandLine cmd;
            sample::defineSpoolerOptions(cmd);
            Args args({"--copies", c.copies});
            // Returning would end the child as bodyReturned and fail the exit code check below.
            if (!app.evaluateCommandLine(cmd, args.argc(), args.argv(), 0, 1))
                return;
            Uint32 copies = 0;
            // The search selects the option whose value is read next and whose name goes into the
            // message.
            cmd.findOption("--copies");
            const VR result = cmd.getValueInRange(copies, 1, 100);
            // The first check passes no command line, yet the message names the option: the
            // application uses the one it evaluated before. NoValue has no text of its own, so
            // only "error: " is printed.
            if (c.check == 0)
                app.checkValueResult(result);
            else if (c.check == 1)
                app.checkValueResult(VR::NoValue, &cmd);
            else
                app.checkOptionConflict("--sleep", "--print", true);
        });
        EXPECT_EQ(r.exitCode, 1) << c.text;
        // With description and identification empty, the header shrinks to the name.
        EXPECT_EQ(r.err, "spoolrun\n" + c.text);
    }
}

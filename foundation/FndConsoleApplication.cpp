/*
 * Runs the command-line handling of a console program and turns failures into a message and a
 * process exit. evaluateCommandLine() remembers the command line, parses the arguments and either
 * returns true or hands over to printUsage() or printError(). Both of these write the header first
 * and leave through std::exit, so statements behind such a call are not reached.
 * checkValueResult() and checkOptionConflict() return quietly when there is nothing to report and
 * otherwise end in printError().
 */
#include "foundation/FndConsoleApplication.h"

#include <cstdlib>
#include <iostream>

FndConsoleApplication::FndConsoleApplication(const char* name_, const char* description_,
                                             const char* identification_, std::ostream* stream)
    : name(name_),
      description(description_),
      identification(identification_),
      output(stream != nullptr ? stream : &std::cerr),
      commandLine(nullptr)
{
}

FndConsoleApplication::~FndConsoleApplication()
{
}

bool FndConsoleApplication::evaluateCommandLine(FndCommandLine& cmd, int argc, char* argv[],
                                                int flags, int startPos)
{
    // Stored before the parse because printUsage() and checkValueResult() fall back on it when
    // given null, so the caller's object must outlive those calls.
    commandLine = &cmd;
    const FndCommandLine::ParseResult result = cmd.parse(argc, argv, flags, startPos);
    if (result == FndCommandLine::ParseResult::Ok)
        return true;
    // This result covers two cases, and the search for "--help" tells them apart: asking for help
    // prints the usage screen even when no parameter is mandatory.
    if (result == FndCommandLine::ParseResult::NoArgumentsOrHelp) {
        // Started without any argument by a program that needs none.
        if (cmd.getMinParameterCount() == 0 && !cmd.findOption("--help"))
            return true;
        printUsage(&cmd);
        return false;
    }
    FndString text;
    cmd.getParseResultText(result, text);
    printError(text.c_str(), 1);
    return false;
}

void FndConsoleApplication::printHeader()
{
    std::ostream& out = *output;
    if (identification.length() > 0)
        out << identification << std::endl << std::endl;
    out << name;
    if (description.length() > 0)
        out << ": " << description;
    out << std::endl;
}

void FndConsoleApplication::printUsage(FndCommandLine* cmd)
{
    if (cmd == nullptr)
        cmd = commandLine;
    std::ostream& out = *output;
    printHeader();
    out << "usage: " << name;
    if (cmd != nullptr) {
        FndString text;
        cmd->getSyntaxText(text);
        out << text << std::endl;
        cmd->getParameterText(text);
        if (text.length() > 0)
            out << std::endl << text;
        cmd->getOptionText(text);
        if (text.length() > 0)
            out << std::endl << text;
    }
    // Without a command line this ends the "usage:" line itself; otherwise it adds an empty line
    // after the texts.
    out << std::endl;
    std::exit(0);
}

void FndConsoleApplication::printError(const char* text, int exitCode)
{
    std::ostream& out = *output;
    printHeader();
    out << "error: " << (text != nullptr ? text : "") << std::endl;
    std::exit(exitCode);
}

void FndConsoleApplication::checkValueResult(FndCommandLine::ValueResult result,
                                             FndCommandLine* cmd)
{
    if (result == FndCommandLine::ValueResult::Ok)
        return;
    if (cmd == nullptr)
        cmd = commandLine;
    FndString text;
    if (cmd != nullptr)
        cmd->getValueResultText(result, text);
    printError(text.c_str(), 1);
}

void FndConsoleApplication::checkOptionConflict(const char* option, const char* otherOption,
                                                bool condition)
{
    if (!condition)
        return;
    FndString text(option);
    text += " not allowed with ";
    text += otherOption;
    printError(text.c_str(), 1);
}

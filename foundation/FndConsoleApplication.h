#ifndef FOUNDATION_FNDCONSOLEAPPLICATION_H
#define FOUNDATION_FNDCONSOLEAPPLICATION_H

#include <iosfwd>

#include "foundation/FndCommandLine.h"
#include "foundation/FndString.h"

// The frame of a console program's main function: it runs the command-line
// parse, prints the usage screen and the error messages in one layout, and
// ends the program with the exit code its users rely on (0 after the usage
// screen, 1 after a command-line error).  The ending calls leave through the
// process exit, so main's own clean-up does not run after them.
class FndConsoleApplication
{
public:
    // Null texts count as empty; a null stream means the error stream.
    FndConsoleApplication(const char* name, const char* description, const char* identification,
                          std::ostream* stream = nullptr);
    ~FndConsoleApplication();

    // True when the program may go on: the arguments were accepted, or there
    // were none and the program needs none.  Otherwise prints the usage screen
    // or the error and ends the program.  The command line stays the caller's.
    bool evaluateCommandLine(FndCommandLine& cmd, int argc, char* argv[], int flags, int startPos);

    void printHeader();
    // A null command line means the one evaluated last.  Ends with exit code 0.
    void printUsage(FndCommandLine* cmd = nullptr);
    void printError(const char* text, int exitCode = 1);
    // Nothing for Ok; otherwise the value's error text, exit code 1.
    void checkValueResult(FndCommandLine::ValueResult result, FndCommandLine* cmd = nullptr);
    void checkOptionConflict(const char* option, const char* otherOption, bool condition);

private:
    FndConsoleApplication(const FndConsoleApplication&);
    FndConsoleApplication& operator=(const FndConsoleApplication&);

    FndString name;
    FndString description;
    FndString identification;
    std::ostream* output;
    FndCommandLine* commandLine;
};

#endif

/*
 * Gives command line tests a realistic set of options, the help text expected for it, and a way to
 * build argc and argv. The definitions and the two expected texts describe the same layout, so a
 * change to an option, its order or a column width must be made in both places.
 */
#ifndef TESTS_FOUNDATION_SAMPLECOMMANDLINE_H
#define TESTS_FOUNDATION_SAMPLECOMMANDLINE_H

#include <string>
#include <vector>

#include "foundation/FndCommandLine.h"

namespace sample {

// The print spooler's kind of command line: column widths 14, 2 and 18,
// option groups, options with and without short names and values, and one
// parameter of zero or more arguments.
inline void defineSpoolerOptions(FndCommandLine& cmd)
{
    // The long name column is 14 wide and the short one 2. With an indent of 2 and gaps of 2,
    // descriptions start after 2 + 2 + 2 + 14 + 2 = 22 characters.
    cmd.setOptionColumnWidths(14, 2);
    // 2 + 18 + 2 is also 22, so parameter descriptions line up with those of the options.
    cmd.setParameterColumnWidth(18);
    cmd.defineParameter("filename_in", "stored print file(s) to be spooled",
                        FndCommandLine::ParameterMode::MultiOptional);
    cmd.defineOptionGroup("general options:", 0, 0);
    cmd.defineOption("--help", "-h", "print this help text and exit");
    cmd.defineOption("--verbose", "-v", "verbose mode, print actions");
    cmd.defineOption("--dump", "+d", "dump all DIMSE messages to stdout");
    cmd.defineOption("--noprint", "do not create print-out (no n-action-rq)");
    cmd.defineOptionGroup("mode options:", 0, 0);
    cmd.defineOption("--print", "+p", "printer mode, print file(s) and terminate (default)");
    // The 1 is the number of values the option takes. The value text then fills the option's own
    // line and the description moves to the next.
    cmd.defineOption("--spool", "+s", 1, "[n]ame: string", "spooler mode, use job prefix [n]");
    cmd.defineOptionGroup("processing options:", 0, 0);
    cmd.defineOption("--config", "-c", 1, "[f]ilename: string",
                     "process using settings from configuration file");
    cmd.defineOption("--printer", "-p", 1, "[n]ame: string (default: 1st printer in cfg file)",
                     "select printer with identifier [n] from cfg file");
    cmd.defineOptionGroup("spooler options (only with --spool):", 0, 0);
    cmd.defineOption("--sleep", 1, "[d]elay: integer (default: 1)",
                     "sleep [d] seconds between spooler checks");
    cmd.defineOptionGroup("basic film session options (not with --spool):", 0, 0);
    cmd.defineOption("--copies", 1, "[v]alue: integer (1..100, default: 1)",
                     "set number of copies to [v]");
}

// Written out by hand from the layout rules, so that a change of any width,
// indent or continuation column shows.
const char* const spoolerParameterText =
    "parameters:\n"
    "  filename_in         stored print file(s) to be spooled\n";

// An option without a short name keeps that column blank, so all long names stay aligned.
// Continuation lines are indented by the full 22 characters.
const char* const spoolerOptionText =
    "general options:\n"
    "  -h  --help          print this help text and exit\n"
    "  -v  --verbose       verbose mode, print actions\n"
    "  +d  --dump          dump all DIMSE messages to stdout\n"
    "      --noprint       do not create print-out (no n-action-rq)\n"
    "mode options:\n"
    "  +p  --print         printer mode, print file(s) and terminate (default)\n"
    "  +s  --spool         [n]ame: string\n"
    "                      spooler mode, use job prefix [n]\n"
    "processing options:\n"
    "  -c  --config        [f]ilename: string\n"
    "                      process using settings from configuration file\n"
    "  -p  --printer       [n]ame: string (default: 1st printer in cfg file)\n"
    "                      select printer with identifier [n] from cfg file\n"
    "spooler options (only with --spool):\n"
    "      --sleep         [d]elay: integer (default: 1)\n"
    "                      sleep [d] seconds between spooler checks\n"
    "basic film session options (not with --spool):\n"
    "      --copies        [v]alue: integer (1..100, default: 1)\n"
    "                      set number of copies to [v]\n";

// An argument vector that owns its texts; argument 0 is the program name.
class Args
{
public:
    Args(std::initializer_list<std::string> args) : texts{"prog"}
    {
        // All texts must be in place before the first pointer is taken, because a growing vector
        // moves its strings and would leave earlier pointers dangling.
        texts.insert(texts.end(), args.begin(), args.end());
        for (std::string& t : texts)
            pointers.push_back(&t[0]);
        // The closing null follows the convention for argv and is not counted by argc: one
        // argument gives an argc of 2 and three pointers.
        pointers.push_back(nullptr);
    }
    // A copy would hold pointers into the strings of the original, which dangle once that is
    // destroyed.
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    int argc() const { return static_cast<int>(texts.size()); }
    // The pointers are valid only while this object lives, so it must outlast whatever keeps them.
    char** argv() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

} // namespace sample

#endif

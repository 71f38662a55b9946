/*
 * Declares the command line and turns the evaluated options into spoolerSettings.
 * defineSpoolerCommandLine only describes the options, while limits, name checks and conflicts are
 * enforced in readSpoolerOptions. The mode is settled early there, because the checks on film
 * session options, copies and sleep depend on it. An option that is absent leaves its setting as
 * it was. isPlainSpoolerName also serves the log, which builds a file name from the same names.
 */
#include "apps/spoolrun/SpoolerOptions.h"

#include "apps/spoolrun/SpoolerSettings.h"
#include "foundation/FndCommandLine.h"
#include "foundation/FndConsoleApplication.h"

namespace {

// A film session option: not allowed in spooler mode, where every job file
// brings its own settings.
void readFilmSessionText(FndConsoleApplication& app, FndCommandLine& cmd, const char* option,
                         const char*& value)
{
    // An absent option leaves value alone; runPrinterMode takes a null text as not given.
    if (!cmd.findOption(option))
        return;
    // Reads spoolerMode, so this may be called only after --print and --spool have been evaluated.
    app.checkOptionConflict(option, "--spool", spoolerSettings.spoolerMode);
    app.checkValueResult(cmd.getValue(value));
}

} // namespace

void defineSpoolerCommandLine(FndCommandLine& cmd)
{
    cmd.setOptionColumnWidths(14, 2);
    cmd.setParameterColumnWidth(18);
    // Optional because spooler mode needs no files; runPrinterMode reports an empty list itself.
    cmd.defineParameter("filename_in", "stored print file(s) to be spooled",
                        FndCommandLine::ParameterMode::MultiOptional);

    cmd.defineOptionGroup("general options:", 0, 0);
    cmd.defineOption("--help", "-h", "print this help text and exit");
    cmd.defineOption("--verbose", "-v", "verbose mode, print actions");
    cmd.defineOption("--debug", "-d", "debug mode, print debug information");
    cmd.defineOption("--dump", "+d", "dump all DIMSE messages to stdout");
    cmd.defineOption("--noprint", "do not create print-out (no n-action-rq)");

    cmd.defineOptionGroup("mode options:", 0, 0);
    cmd.defineOption("--print", "+p", "printer mode, print file(s) and terminate (default)");
    cmd.defineOption("--spool", "+s", 1, "[n]ame: string", "spooler mode, use job prefix [n]");

    cmd.defineOptionGroup("processing options:", 0, 0);
    cmd.defineOption("--config", "-c", 1, "[f]ilename: string", "process using settings from configuration file");
    cmd.defineOption("--printer", "-p", 1, "[n]ame: string (default: 1st printer in cfg file)",
                     "select printer with identifier [n] from cfg file");

    cmd.defineOptionGroup("spooler options (only with --spool):", 0, 0);
    // The default is only text here: without the option, sleepSeconds keeps the value it already
    // has in spoolerSettings.
    cmd.defineOption("--sleep", 1, "[d]elay: integer (default: 1)", "sleep [d] seconds between spooler checks");

    cmd.defineOptionGroup("basic film session options (not with --spool):", 0, 0);
    // The range in this text is enforced by the limits in readSpoolerOptions; change both
    // together.
    cmd.defineOption("--copies", 1, "[v]alue: integer (1..100, default: 1)", "set number of copies to [v]");
    cmd.defineOption("--medium-type", 1, "[v]alue: string", "set medium type to [v]");
    cmd.defineOption("--destination", 1, "[v]alue: string", "set film destination to [v]");
    cmd.defineOption("--label", 1, "[v]alue: string", "set film session label to [v]");
    cmd.defineOption("--priority", 1, "[v]alue: string", "set print priority to [v]");
    cmd.defineOption("--owner", 1, "[v]alue: string", "set film session owner ID to [v]");
}

void readSpoolerOptions(FndConsoleApplication& app, FndCommandLine& cmd)
{
    SpoolerSettings& s = spoolerSettings;
    if (cmd.findOption("--verbose"))
        s.verbose = true;
    if (cmd.findOption("--debug"))
        s.debugLevel = 3;
    if (cmd.findOption("--dump"))
        s.dumpMessages = true;
    if (cmd.findOption("--noprint"))
        s.noPrint = true;

    // Of --print and --spool the later one on the command line wins.
    cmd.openOptionBlock();
    // With neither option given, spoolerMode keeps its earlier value.
    if (cmd.findOption("--print"))
        s.spoolerMode = false;
    if (cmd.findOption("--spool")) {
        s.spoolerMode = true;
        // Read before the name check, which needs the value; a prefix that is not plain is then
        // reported in the same way as any other bad value.
        app.checkValueResult(cmd.getValue(s.jobPrefix));
        // The prefix names the log file: no path may be smuggled into it.
        if (!isPlainSpoolerName(s.jobPrefix))
            app.checkValueResult(FndCommandLine::ValueResult::InvalidValue);
    }
    cmd.closeOptionBlock();

    if (cmd.findOption("--config"))
        app.checkValueResult(cmd.getValue(s.configFileName));
    // Taken as given; buildLogFileName refuses a name that is not plain when the log's path is
    // made.
    if (cmd.findOption("--printer"))
        app.checkValueResult(cmd.getValue(s.printerID));

    readFilmSessionText(app, cmd, "--medium-type", s.mediumType);
    readFilmSessionText(app, cmd, "--destination", s.filmDestination);
    readFilmSessionText(app, cmd, "--label", s.sessionLabel);
    readFilmSessionText(app, cmd, "--priority", s.printPriority);
    readFilmSessionText(app, cmd, "--owner", s.ownerID);

    if (cmd.findOption("--copies")) {
        app.checkOptionConflict("--copies", "--spool", s.spoolerMode);
        // The lower limit of 1 keeps 0 free to mean that no number of copies was set.
        app.checkValueResult(cmd.getValueInRange(s.numberOfCopies, 1, 100));
    }
    if (cmd.findOption("--sleep")) {
        // Tests the mode, not whether --print was typed, so --sleep conflicts whenever spooler
        // mode is off.
        app.checkOptionConflict("--sleep", "--print", !s.spoolerMode);
        // 0 is allowed and means no pause. The upper limit works out to 4294967 seconds, or
        // 4294967000 milliseconds; one second more would pass the 32 bit maximum of 4294967295.
        app.checkValueResult(cmd.getValueInRange(s.sleepSeconds, 0, spoolerMaxSleepSeconds));
    }
}

bool isPlainSpoolerName(const char* name)
{
    // Tested apart, because the loop below would let an empty name through.
    if (name == nullptr || *name == '\0')
        return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        // Plain range comparisons do not depend on the locale, and bytes outside ASCII fail them
        // whether char is signed or not. "LASER_2" passes, while "../x" fails at its first
        // character.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

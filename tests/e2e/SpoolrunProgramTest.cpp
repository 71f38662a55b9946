// The built spoolrun program run as a process: its exit codes, its messages
// and its log file, with configuration files written by each test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/E2eProcess.h"
#include "tests/print/GLYXIndexTestSupport.h"

namespace {

// Runs the built program in a fresh temporary directory and checks what it leaves behind: its exit
// code, its console output, its log and its renamed job files. A test writes a configuration with
// configWith and TempDir::write, may add links, FIFOs or job files, and then calls runSpoolrun,
// which starts the binary with that directory as its working directory. The fixture owns the
// directory, so tests share no files with one another. In spooler mode the log is named from the
// job prefix and the printer, as in job_LP1.log, and contents reads it back once the process has
// ended.
std::string spoolrunBinary()
{
    return std::string(PROJECT_BINARY_DIR) + "/bin/spoolrun";
}

// Owns a directory under /tmp from construction to destruction. If it could not be made, the path
// stays empty, which SetUp turns into a failure before a test uses it.
class TempDir
{
public:
    TempDir()
    {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the six X in
        // place with the name it chose.
        char pattern[] = "/tmp/spoolrun-e2e-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made != nullptr)
            dir = made;
    }
    ~TempDir()
    {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor. remove_all deletes symbolic links themselves and leaves their targets alone.
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    // A copy would hold the same path, and whichever object died first would delete the directory
    // under the other.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    // Replaces a file of that name. The stream is closed on return, so the text is in the file
    // before a program started afterwards reads it. A name such as spool/job_LP1_1.job needs its
    // subdirectory to exist already.
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
    }

private:
    std::string dir;
};

// Gives an empty string for a file that cannot be opened, so a log that was not written shows up
// as a failed search in the caller and not as an exception.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs spoolrun in the directory; "{dir}" in an argument stands for it.
e2e::CommandResult runSpoolrun(const TempDir& dir, std::vector<std::string> args)
{
    // The search starts again from the front after a replacement. That ends because the
    // directory's own path, /tmp/spoolrun-e2e- and six characters, holds no "{dir}". The 5 is the
    // length of that marker.
    for (std::string& a : args)
        for (size_t at = a.find("{dir}"); at != std::string::npos; at = a.find("{dir}"))
            a.replace(at, 5, dir.path());
    // The argument after the script becomes $0, the directory; the binary and its arguments become
    // $@. The quotes pass an empty argument, a space or a wildcard on unchanged, which the tests
    // for "", "Ward 3" and film*.dcm rely on. exec puts the program in the shell's place, so the
    // exit code is its own, and a failed cd keeps it from starting.
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path(), spoolrunBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::runCommand(argv, 30000);
}

// A complete printer section that passes the printer checks. It ends in a newline and is the last
// section open, so a caller can append further keys for LP1, such as "MAXPDU = 0\n", or start
// another section.
const std::string printerLP1 = "[LP1]\nTYPE = PRINTER\nHOSTNAME = printhost\nPORT = 104\nAETITLE = PRINT_SCP\n";

// The general text lands behind AETITLE, still inside [NETWORK], so it has to open its own
// section, such as [PRINT] or [DATABASE], and end in a newline. Otherwise its keys would belong to
// the network section, or the [[COMMUNICATION]] header would be glued to its last line.
std::string configWith(const std::string& communication, const std::string& general = "",
                       const std::string& ownTitle = "VIEWER")
{
    return "[[GENERAL]]\n[NETWORK]\nAETITLE = " + ownTitle + "\n" + general + "[[COMMUNICATION]]\n" + communication;
}

// GoogleTest builds a new fixture object for each test, which is what gives each one an empty
// directory and removes it afterwards.
class SpoolrunProgram : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so a binary that is not built is reported as such
    // and not as a row of wrong exit codes.
    void SetUp() override
    {
        ASSERT_EQ(::access(spoolrunBinary().c_str(), X_OK), 0) << spoolrunBinary() << " is not built";
        ASSERT_FALSE(dir.path().empty());
    }
    // Destroyed with the fixture, after the test body has finished reading the files in it.
    TempDir dir;
};

// One run of the program and what is expected of it. The rows are filled by position, so the order
// of the fields matters. Empty lists for shown and notShown check nothing.
struct RunCase
{
    const char* what;
    std::string config;  // written to spool.cfg unless empty
    std::vector<std::string> args;
    int exitCode;
    // "{dir}" is replaced in these texts before the search.
    std::vector<std::string> shown;     // each must be in the output
    // Compared as written, without replacing "{dir}".
    std::vector<std::string> notShown;  // none may be
};

// Exit codes in this table: 1 for a faulty command line, 10 for an unusable configuration or
// printer, 2 when a named file was not printed, and 0 otherwise. The run without arguments also
// gives 10, since it names no configuration.
TEST_F(SpoolrunProgram, ExitCodesAndMessages)
{
    const std::string cfg = "{dir}/spool.cfg";
    // Made once and kept for the whole table, because the loop removes only spool.cfg between
    // rows.
    ASSERT_EQ(::mkfifo(dir.file("fifo.cfg").c_str(), 0600), 0);
    // The link points to nothing until a row writes spool.cfg, and again after that row has
    // removed it.
    ASSERT_EQ(::symlink(dir.file("spool.cfg").c_str(), dir.file("link.cfg").c_str()), 0);
    // With ":104" behind it the address has 64 characters, one more than the 63 allowed.
    const std::string host60(60, 'h');
    // Several values sit just past a limit. 4294968 seconds are 4294968000 milliseconds, above the
    // 32-bit maximum of 4294967295. Port 65640 is 65536 + 104 and would pass as 104 if cut to 16
    // bits. Both long AE titles have 18 characters, against a limit of 16. MAXPDU 131072 is kept,
    // while 131073 falls back to 16384 with a warning.
    const RunCase cases[] = {
        {"no arguments at all", "", {}, 10, {"error: no configuration file specified"}, {"usage:"}},
        {"usage", "", {"-h"}, 0,
         {"$orvik: spoolrun v3.4.1 2000/03/10 $", "spoolrun: Print spooler for presentation state viewer",
          "usage: spoolrun [options] [filename_in...]", "  filename_in         stored print file(s) to be spooled",
          "  +s  --spool         [n]ame: string", "basic film session options (not with --spool):"},
         {}},
        {"--help with other arguments has no effect", configWith(printerLP1), {"--help", "-c", cfg}, 0,
         {"spooler: no stored print files specified - nothing to do."}, {"usage:"}},
        {"unknown option", "", {"--colour"}, 1, {"error: Unknown option --colour"}, {}},
        {"missing value", "", {"-c"}, 1, {"error: Missing value for option --config"}, {}},
        {"--sleep without --spool", "", {"--sleep", "3"}, 1, {"error: --sleep not allowed with --print"}, {}},
        {"--copies 0", "", {"--copies", "0"}, 1, {"error: Invalid value for option --copies (underflow: 0)"}, {}},
        {"--copies 101", "", {"--copies", "101"}, 1, {"error: Invalid value for option --copies (overflow: 101)"}, {}},
        {"--copies in spooler mode", "", {"+s", "job", "--copies", "2"}, 1,
         {"error: --copies not allowed with --spool"}, {}},
        {"--medium-type in spooler mode", "", {"--spool", "job", "--medium-type", "BLUE"}, 1,
         {"error: --medium-type not allowed with --spool"}, {}},
        {"--sleep whose milliseconds would wrap", "", {"--spool", "job", "--sleep", "4294968"}, 1,
         {"error: Invalid value for option --sleep (overflow: 4294968)"}, {}},
        {"a job prefix that is a path", "", {"--spool", "../job"}, 1,
         {"error: Invalid value for option --spool (../job)"}, {}},
        {"a job prefix with a separator", "", {"--spool", "a/b"}, 1,
         {"error: Invalid value for option --spool (a/b)"}, {}},
        {"configuration file missing", "", {"-c", "{dir}/none.cfg"}, 10,
         {"error: can't open configuration file '" + std::string("{dir}") + "/none.cfg'"}, {}},
        {"configuration file is a directory", "", {"-c", "{dir}"}, 10, {"error: can't open configuration file '"}, {}},
        // Neither may hold the start: the FIFO has no writer, the device no end.
        {"configuration file is a FIFO", "", {"-c", "{dir}/fifo.cfg"}, 10,
         {"error: can't open configuration file '{dir}/fifo.cfg'"}, {}},
        {"configuration file is a character device", "", {"-c", "/dev/zero"}, 10,
         {"error: can't open configuration file '/dev/zero'"}, {}},
        {"configuration file behind a link", configWith(printerLP1), {"-c", "{dir}/link.cfg"}, 0,
         {"spooler: no stored print files specified - nothing to do."}, {"error"}},
        {"no printer in the configuration", configWith("[STORE]\nHOSTNAME = h\n"), {"-c", cfg}, 10,
         {"error: no default printer available - no config file?"}, {}},
        {"--printer not in the configuration", configWith(printerLP1 + "[STORE]\nHOSTNAME = h\n[lp2]\nTYPE = PRINTER\n"),
         {"-c", cfg, "-p", "LP9"}, 10,
         {"error: unable to select printer 'LP9'.\nerror: printers in the configuration: 'LP1', 'LP2'\n"}, {}},
        {"--printer without a printer in the configuration", configWith("[STORE]\nHOSTNAME = h\n"),
         {"-c", cfg, "-p", "lp1"}, 10,
         {"error: unable to select printer 'lp1'.\nerror: the configuration holds no printer\n"}, {}},
        // Section names are upper-cased as they are read: so is the name asked for.
        {"--printer in lower case", configWith("[laser]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104\nAETITLE = P\n"),
         {"-c", cfg, "-p", "laser", "-v"}, 0, {"Printer parameters for 'LASER':\n"}, {"error"}},
        {"--printer upper-cased only", configWith(printerLP1), {"-c", cfg, "-p", "lp-1"}, 10,
         {"error: unable to select printer 'lp-1'.\nerror: printers in the configuration: 'LP1'\n"}, {}},
        {"--printer may name a storage target with a host", configWith(printerLP1 + "[STORE]\nHOSTNAME = h\n"),
         {"-c", cfg, "-p", "STORE"}, 10, {"error: no aetitle for print target 'STORE'"}, {}},
        {"default printer without host", configWith("[LP1]\nTYPE = PRINTER\nPORT = 104\nAETITLE = P\n"),
         {"-c", cfg}, 10, {"error: no hostname for print target 'LP1' - no config file?"}, {}},
        {"port 0", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 0\nAETITLE = P\n"), {"-c", cfg}, 10,
         {"error: no or invalid port number for print target 'LP1'"}, {}},
        {"port beyond 16 bits", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 65640\nAETITLE = P\n"),
         {"-c", cfg}, 10, {"error: no or invalid port number for print target 'LP1'"}, {}},
        {"port with letters behind it", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104abc\nAETITLE = P\n"),
         {"-c", cfg, "-v"}, 0, {"  port       : 104\n"}, {"error"}},
        {"AE title too long", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104\nAETITLE = PRINTER_SCP_NUMBER\n"),
         {"-c", cfg}, 10, {"error: aetitle 'PRINTER_SCP_NUMBER' for print target 'LP1' is longer than 16 characters"},
         {}},
        {"own AE title too long", configWith(printerLP1, "", "A_VIEWER_TOO_LONG_"), {"-c", cfg}, 10,
         {"error: own aetitle 'A_VIEWER_TOO_LONG_' is longer than 16 characters"}, {}},
        {"presentation address too long",
         configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = " + host60 + "\nPORT = 104\nAETITLE = P\n"), {"-c", cfg}, 10,
         {"error: presentation address '" + host60 + ":104' for print target 'LP1' is longer than 63 characters"}, {}},
        {"MAXPDU 0 runs with the default", configWith(printerLP1 + "MAXPDU = 0\n"), {"-c", cfg, "-v"}, 0,
         {"  max pdu    : 16384\n"}, {"warning"}},
        {"MAXPDU 131072 stands", configWith(printerLP1 + "MAXPDU = 131072\n"), {"-c", cfg, "-v"}, 0,
         {"  max pdu    : 131072\n"}, {"warning"}},
        {"MAXPDU above 131072", configWith(printerLP1 + "MAXPDU = 131073\n"), {"-c", cfg, "-v"}, 0,
         {"warning: max PDU size 131073 too big for print target 'LP1', using default: 16384",
          "  max pdu    : 16384\n"},
         {}},
        // 2^32 + 8192: cut to 32 bits it would read as 8192.
        {"MAXPDU beyond 32 bits does not wrap", configWith(printerLP1 + "MAXPDU = 4294975488\n"), {"-c", cfg, "-v"},
         0, {"  max pdu    : 16384\n"}, {"8192"}},
        {"--print after --spool is printer mode", configWith(printerLP1),
         {"-c", cfg, "--spool", "job", "--print", "-v", "--copies", "2", "--label", "Ward 3"}, 0,
         {"  mode       : printer mode\n  copies     : 2\n", "  label      : Ward 3\n"}, {"sleep time"}},
        {"printer mode: an empty file name is skipped", configWith(printerLP1), {"-c", cfg, "", "a.dcm"}, 2,
         {"error: empty file name\n",
          "spooler: unable to load file 'a.dcm': No such file or directory\n"
          "spooler: file 'a.dcm' is not a valid Stored Print object\n",
          "error: spooling of file 'a.dcm' failed.\n"},
         {}},
        // Whatever the reason a file was not printed, the exit code says so.
        {"printer mode: a file missing", configWith(printerLP1), {"-c", cfg, "{dir}/none.dcm"}, 2,
         {"error: spooling of file '{dir}/none.dcm' failed.\n"}, {}},
        {"printer mode: a file that is no Stored Print object", configWith(printerLP1), {"-c", cfg, "{dir}/spool.cfg"},
         2, {"spooler: file '{dir}/spool.cfg' is not a valid Stored Print object\n"}, {}},
        {"printer mode: an empty file name only", configWith(printerLP1), {"-c", cfg, ""}, 2,
         {"error: empty file name\n"}, {}},
        {"verbose listing", configWith(printerLP1 + "IMPLICITONLY = yes\nANNOTATION = no\n"), {"-c", cfg, "-v"}, 0,
         {"Printer parameters for 'LP1':\n  hostname   : printhost\n  port       : 104\n  description: (none)\n"
          "  aetitle    : PRINT_SCP\n  max pdu    : 16384\n  options    : implicit xfer syntax only\n"
          "  12-bit xfer: supported\n  present.lut: not supported\n  annotation : supported\n\n"
          "Spooler parameters:\n  mode       : printer mode\n  copies     : 0\n"},
         {}},
    };
    // The rows run in order in the same directory, so a row must not depend on a file that another
    // one left.
    for (const RunCase& c : cases) {
        // An empty config means that no spool.cfg exists for this row, which suits rows that fail
        // before a configuration is read.
        if (!c.config.empty()) {
            // The table is const, so the placeholder is replaced in a copy.
            std::string config = c.config;
            for (size_t at = config.find("{dir}"); at != std::string::npos; at = config.find("{dir}"))
                config.replace(at, 5, dir.path());
            dir.write("spool.cfg", config);
        }
        const e2e::CommandResult r = runSpoolrun(dir, c.args);
        // Fatal, and so ends the table: if the process cannot be started, the later rows tell
        // nothing. The checks below let the remaining rows run.
        ASSERT_TRUE(r.started) << c.what;
        EXPECT_FALSE(r.timedOut) << c.what;
        // The output is printed with a wrong code, as the program's own message usually names the
        // cause.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.output;
        // Taken by value because the placeholder is replaced in it.
        for (std::string part : c.shown) {
            for (size_t at = part.find("{dir}"); at != std::string::npos; at = part.find("{dir}"))
                part.replace(at, 5, dir.path());
            EXPECT_NE(r.output.find(part), std::string::npos) << c.what << ": missing '" << part << "' in\n"
                                                              << r.output;
        }
        for (const std::string& part : c.notShown)
            EXPECT_EQ(r.output.find(part), std::string::npos) << c.what << ": unexpected '" << part << "' in\n"
                                                              << r.output;
        // Keeps this configuration from the next row. Where the row wrote none, remove just
        // returns false.
        std::filesystem::remove(dir.file("spool.cfg"));
    }
}

// 4294967 seconds are 4294967000 milliseconds, which still fit in 32 bits below 4294967295; one
// second more is refused in the table above.
TEST_F(SpoolrunProgram, SleepUpToTheLongestThatFitsIsAccepted)
{
    // The program ends at the printer check, before its first sleep.
    dir.write("spool.cfg", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104\n",
                                      "[PRINT]\nLOGDIRECTORY = " + dir.path() + "\n"));
    const e2e::CommandResult r =
        runSpoolrun(dir, {"-c", "{dir}/spool.cfg", "--spool", "job", "--sleep", "4294967"});
    // Code 10 comes from the printer without an AE title. A refused option would have ended the
    // run with 1.
    EXPECT_EQ(r.exitCode, 10) << r.output;
    EXPECT_NE(contents(dir.file("job_LP1.log")).find("error: no aetitle for print target 'LP1'"), std::string::npos);
}

// The pattern reaches the program unexpanded, because runSpoolrun quotes its arguments in the
// shell, so a match shows that the program expands it itself.
TEST_F(SpoolrunProgram, WildcardParametersAreExpanded)
{
    dir.write("spool.cfg", configWith(printerLP1));
    // One letter is no Stored Print object, so both files fail to spool, but the verbose output
    // names them first.
    dir.write("film1.dcm", "x");
    dir.write("film2.dcm", "x");
    dir.write("other.txt", "x");
    // The relative spool.cfg is found because the program runs inside the test directory.
    const e2e::CommandResult r = runSpoolrun(dir, {"-c", "spool.cfg", "-v", "{dir}/film*.dcm"});
    EXPECT_EQ(r.exitCode, 2) << "neither file is a film\n" << r.output;
    EXPECT_NE(r.output.find("spooling file '" + dir.file("film1.dcm") + "'"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("spooling file '" + dir.file("film2.dcm") + "'"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("other.txt"), std::string::npos) << r.output;
}

// Two runs with the same arguments: the first shows what a new log looks like, the second that the
// log is continued.
TEST_F(SpoolrunProgram, SpoolerModeLogsToAPrivateFileThatKeepsItsErrorsAndGrows)
{
    ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0700), 0);
    // A spool directory that cannot be read ends the spooler with an error.
    dir.write("spool.cfg", configWith(printerLP1, "[PRINT]\nDIRECTORY = " + dir.file("no-spool") +
                                                      "\nLOGDIRECTORY = " + dir.file("logs") + "\n"));
    // a.dcm is there to bring up the warning about ignored file names; it does not exist and need
    // not.
    const std::vector<std::string> args = {"-c", "spool.cfg", "--spool", "job", "--sleep", "0", "a.dcm"};
    const e2e::CommandResult first = runSpoolrun(dir, args);
    EXPECT_EQ(first.exitCode, 10) << first.output;
    EXPECT_EQ(first.output, "") << "spooler mode writes to its log only";

    const std::string log = dir.file("logs/job_LP1.log");
    struct stat info;
    // lstat describes the name itself, so a symbolic link in the log's place would fail the
    // regular file check below.
    ASSERT_EQ(::lstat(log.c_str(), &info), 0) << "the log is kept after an error";
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Compares the whole permission set: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = contents(log);
    // rfind with position 0 can match at the start alone, so the version line has to be the first
    // line of the log.
    EXPECT_EQ(text.rfind("$orvik: spoolrun v3.4.1 2000/03/10 $\n", 0), 0u) << text;
    EXPECT_NE(text.find("started\n"), std::string::npos) << text;
    EXPECT_NE(text.find("warning: filenames specified on command line, will be ignored in spooler mode\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("error: unable to read spool directory '" + dir.file("no-spool") +
                        "'\nspooler: non recoverable error occured, terminating.\n"),
              std::string::npos)
        << text;
    // 13 is the length of the text compared: 11 letters and two newlines. The word must stand on a
    // line of its own at the very end.
    EXPECT_EQ(text.substr(text.size() - 13), "\nterminating\n") << text;

    // A restarted spooler appends to its log.
    const e2e::CommandResult second = runSpoolrun(dir, args);
    EXPECT_EQ(second.exitCode, 10) << second.output;
    const std::string both = contents(log);
    // The first run's text must come back unchanged as the beginning, which rules out both
    // truncating and rewriting.
    EXPECT_EQ(both.substr(0, text.size()), text);
    // One start and one end per run, so a count of 2 means that the second run logged in full.
    EXPECT_EQ(occurrences(both, "started\n"), 2u) << both;
    EXPECT_EQ(occurrences(both, "\nterminating\n"), 2u) << both;
}

// The later of the two mode options wins; the table holds the opposite order, where --print comes
// last.
TEST_F(SpoolrunProgram, SpoolAfterPrintIsSpoolerMode)
{
    dir.write("spool.cfg", configWith(printerLP1, "[PRINT]\nDIRECTORY = " + dir.file("no-spool") +
                                                      "\nLOGDIRECTORY = " + dir.path() + "\n"));
    // The --sleep option would be refused in printer mode, so its acceptance also depends on
    // --spool having won.
    const e2e::CommandResult r =
        runSpoolrun(dir, {"-c", "spool.cfg", "--print", "--spool", "job", "--sleep", "0", "-v"});
    EXPECT_EQ(r.exitCode, 10) << r.output;
    const std::string text = contents(dir.file("job_LP1.log"));
    EXPECT_NE(text.find("Spooler parameters:\n  mode       : spooler mode\n  sleep time : 0\n\n"), std::string::npos)
        << text;
}

// The printer has no AETITLE, an error that is found after the log has been opened. Two
// configurations then show where the log goes when LOGDIRECTORY is not set.
TEST_F(SpoolrunProgram, ErrorsAfterTheLogOpensAreKeptInIt)
{
    // No LOGDIRECTORY: the log goes to the spool directory.
    dir.write("spool.cfg", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104\n",
                                      "[PRINT]\nDIRECTORY = " + dir.path() + "\n"));
    const e2e::CommandResult r = runSpoolrun(dir, {"-c", "spool.cfg", "--spool", "job"});
    EXPECT_EQ(r.exitCode, 10);
    const std::string text = contents(dir.file("job_LP1.log"));
    // The error follows directly on the start line, so nothing else may be logged between them.
    EXPECT_NE(text.find("started\nerror: no aetitle for print target 'LP1'\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("terminating\n"), std::string::npos) << text;

    // Neither directory configured: the working directory.
    dir.write("spool.cfg", configWith("[LP1]\nTYPE = PRINTER\nHOSTNAME = h\nPORT = 104\n"));
    // The prefix "other" gives this run its own file, other_LP1.log, so the log of the first run
    // cannot satisfy the check. The working directory is the test directory, set by runSpoolrun.
    EXPECT_EQ(runSpoolrun(dir, {"-c", "spool.cfg", "--spool", "other"}).exitCode, 10);
    EXPECT_NE(contents(dir.file("other_LP1.log")).find("error: no aetitle"), std::string::npos);
}

// A link is planted under the exact name the log would get, pointing to a file with known text.
TEST_F(SpoolrunProgram, LogThroughASymbolicLinkIsRefused)
{
    ASSERT_EQ(::mkdir(dir.file("logs").c_str(), 0700), 0);
    dir.write("precious.txt", "precious\n");
    ASSERT_EQ(::symlink(dir.file("precious.txt").c_str(), dir.file("logs/job_LP1.log").c_str()), 0);
    dir.write("spool.cfg", configWith(printerLP1, "[PRINT]\nDIRECTORY = " + dir.file("no-spool") +
                                                      "\nLOGDIRECTORY = " + dir.file("logs") + "\n"));
    const e2e::CommandResult r = runSpoolrun(dir, {"-c", "spool.cfg", "--spool", "job", "--sleep", "0"});
    // The refused log does not stop the run. It goes on until the unreadable spool directory ends
    // it.
    EXPECT_EQ(r.exitCode, 10) << r.output;
    // Opening the log through the link would have appended to this file or emptied it.
    EXPECT_EQ(contents(dir.file("precious.txt")), "precious\n");
    EXPECT_NE(r.output.find("warning: cannot open log file '" + dir.file("logs/job_LP1.log") +
                            "': it is a symbolic link, logging to the console"),
              std::string::npos)
        << r.output;
    // The messages reach the console instead.
    EXPECT_NE(r.output.find("$orvik: spoolrun v3.4.1 2000/03/10 $\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("started\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("spooler: non recoverable error occured, terminating."), std::string::npos) << r.output;
}

// The log directory does not exist. Unlike one without write permission, that makes opening fail
// for root as well, so the test does not depend on who runs it.
TEST_F(SpoolrunProgram, UnwritableLogDirectoryLeavesTheConsole)
{
    dir.write("spool.cfg", configWith(printerLP1, "[PRINT]\nDIRECTORY = " + dir.file("no-spool") +
                                                      "\nLOGDIRECTORY = " + dir.file("missing") + "\n"));
    const e2e::CommandResult r = runSpoolrun(dir, {"-c", "spool.cfg", "--spool", "job", "--sleep", "0"});
    EXPECT_EQ(r.exitCode, 10) << r.output;
    EXPECT_NE(r.output.find("warning: cannot open log file '" + dir.file("missing/job_LP1.log") + "'"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("started\n"), std::string::npos) << r.output;
    // The program falls back to the console and does not create the directory it was given.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// Six job files for LP1, numbered 1 to 6, take different ways through the spooler, and one for LP2
// has to be left alone. The checks read the log first and then the names the job files ended up
// with.
TEST_F(SpoolrunProgram, SpoolerModeReadsItsJobFilesUntilOneAsksToTerminate)
{
    ASSERT_EQ(::mkdir(dir.file("spool").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("db").c_str(), 0700), 0);
    // The index names db/film.dcm, but no such file is written. A job with these three UIDs is
    // therefore found in the database and fails later, when the film is loaded.
    ASSERT_TRUE(indextest::writeIndex(dir.file("db"), {{"db/film.dcm", "1.2.10", "1.2.10.1", "1.2.10.1.1",
                                                        "STORED_PRINT"}}));
    const std::string indexPath = dir.file("db/index.dat");
    // Access and modification time are both set to 1000 seconds after the epoch, so a later change
    // of the index times is plain to see without waiting.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), old, 0), 0);
    // No LOGDIRECTORY is given, so the log is written to the spool directory, next to the job
    // files.
    dir.write("spool.cfg", configWith(printerLP1, "[DATABASE]\nDIRECTORY = " + dir.file("db") +
                                                      "\n[PRINT]\nDIRECTORY = " + dir.file("spool") + "\n"));
    const std::string uids = "study 1.2.10\nseries 1.2.10.1\ninstance 1.2.10.1.1\n";
    // Matches the record in the index and gets as far as loading the film.
    dir.write("spool/job_LP1_1.job", uids + "mediumtype BLUE FILM\ncopies 3\n");
    // The instance ends in .9 where the index has .1, so the lookup itself fails.
    dir.write("spool/job_LP1_2.job", "study 1.2.10\nseries 1.2.10.1\ninstance 1.2.10.1.9\n");
    // The UIDs are valid, but the last line starts with a raw escape byte, which must not reach
    // the log as it is.
    dir.write("spool/job_LP1_3.job", uids + "\x1b[31mcolour red\n");
    dir.write("secret", uids);
    // The target holds a valid job, so following the link would show up as an attempt to print and
    // not as the message expected below.
    ASSERT_EQ(::symlink(dir.file("secret").c_str(), dir.file("spool/job_LP1_4.job").c_str()), 0);
    // The FIFO has no writer, so an ordinary blocking open for reading would wait without end.
    ASSERT_EQ(::mkfifo(dir.file("spool/job_LP1_5.job").c_str(), 0600), 0);
    // Ends the run with code 0. It has the highest number, and the checks for jobs 1 to 5 need
    // those to be handled before it.
    dir.write("spool/job_LP1_6.job", "terminate\n");
    // The same request under another printer's name; it must still be there afterwards.
    dir.write("spool/job_LP2_1.job", "terminate\n");

    const e2e::CommandResult r = runSpoolrun(dir, {"-c", "spool.cfg", "--spool", "job", "--sleep", "0", "-v"});
    // Fatal, because after a timeout the log and the file names would show a run cut off in the
    // middle.
    ASSERT_FALSE(r.timedOut) << "a FIFO job file must not block the spooler";
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string spool = dir.file("spool");
    const std::string log = contents(spool + "/job_LP1.log");
    // An entry is searched for as one piece, so the three lines of the first must follow each
    // other in the log. The order of the entries among themselves is not checked. In the third,
    // the escape byte is expected as the four characters \x1b.
    for (const std::string& line : std::vector<std::string>{
             "spooler: unable to load file 'db/film.dcm': No such file or directory\n"
             "spooler: file 'db/film.dcm' is not a valid Stored Print object\n"
             "spooler: error occured during spooling of Stored Print object 'db/film.dcm', job file '" + spool +
                 "/job_LP1_1.job' kept as '" + spool + "/job_LP1_1.job.failed'\n",
             "spooler: unable to find Stored Print object for print job in database, job file '" + spool +
                 "/job_LP1_2.job' kept as '" + spool + "/job_LP1_2.job.failed'\n",
             "spooler: unknown keyword '\\x1b[31mcolour' in job file '" + spool + "/job_LP1_3.job'\n",
             "spooler: job file '" + spool + "/job_LP1_4.job' is a symbolic link, not read\n",
             "spooler: job file '" + spool + "/job_LP1_5.job' is not a plain file, not read\n",
             "spooler is terminating, goodbye!\n",
         })
        EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << "in\n" << log;
    // Covers the whole log, including the verbose lines, not just the message about the unknown
    // keyword.
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    for (int n = 1; n <= 6; ++n) {
        const std::string name = spool + "/job_LP1_" + std::to_string(n) + ".job";
        // symlink_status looks at the name without following it, so for job 4 the answer is about
        // the link and not about its target. The old name must be gone for all six, or the spooler
        // would find the job again.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name))) << name;
        // The two jobs that failed to print are kept for another try.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(name + (n <= 2 ? ".failed" : ".old"))))
            << name;
    }
    EXPECT_TRUE(std::filesystem::exists(spool + "/job_LP2_1.job")) << "another printer's job";
    // Job 4 was put aside by renaming the link; the file behind it keeps its text.
    EXPECT_EQ(contents(dir.file("secret")), uids);
    struct stat info;
    ASSERT_EQ(::stat(indexPath.c_str(), &info), 0);
    EXPECT_GT(info.st_mtime, 1000) << "the run read the index: its times are set at the end";
}

} // namespace

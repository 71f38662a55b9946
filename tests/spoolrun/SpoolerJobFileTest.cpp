// Job files: the line reader, the keywords, the errors a job file can hold,
// the file's disposal and the entries under a job file's name that are not
// plain files.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "apps/spoolrun/SpoolerJobFile.h"
#include "apps/spoolrun/SpoolerLog.h"
#include "tests/spoolrun/SpoolerTestSupport.h"

namespace {

using cfgtest::TempDirectory;

using spooltest::contents;
using spooltest::exists;

// Every line of the bytes as the reader gives it: "keyword|value" with
// "<end>" after the line that ended at the end of the file, "<nul>" after
// one that held a NUL byte.
std::vector<std::string> linesOf(const std::string& bytes)
{
    // The bytes go through an unnamed temporary file that the system removes once it is closed, so
    // no path needs cleaning up. If none can be had, the single line "<no file>" comes back; no
    // row expects it, so the comparison fails visibly.
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
        return {"<no file>"};
    // The length comes from the string, not from a terminator, so NUL bytes reach the file as
    // well.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    // A stream that was written to needs a repositioning call before it may be read, and the
    // reader has to start at the first byte.
    std::rewind(f);
    std::vector<std::string> lines;
    // Both strings start with old text, so a reader that leaves one of them untouched on an empty
    // line shows up as "stale|" instead of "|".
    FndString keyword("stale");
    FndString value("stale");
    // The bound of 100 lines turns a reader that never reports the end of the file into a failed
    // comparison instead of a test that hangs.
    for (int guard = 0; guard < 100; ++guard) {
        bool nul = false;
        // The return value says whether this line was ended by the end of the file. The NUL flag
        // is new for each line, so one line's NUL does not mark the next.
        const bool atEnd = readKeywordLine(f, keyword, value, &nul);
        // Text after a last line end counts as one more line, even if empty: "a 1\n" gives "a|1"
        // and "|<end>", while "a 1" alone gives "a|1<end>".
        lines.push_back(std::string(keyword.c_str()) + "|" + value.c_str() + (nul ? "<nul>" : "") +
                        (atEnd ? "<end>" : ""));
        if (atEnd)
            break;
    }
    std::fclose(f);
    return lines;
}

// Gives each test a scratch directory of its own and catches the spooler's log in a string. Tests
// put an entry into the directory, parse it through one of the two parse helpers with ".old" as
// the name to move it aside to, and then compare the job, the log and the entries left behind.
class SpoolerJobFile : public spooltest::SpoolerTest
{
protected:
    // The base class goes first, so the log stream set here is the one in force when the test body
    // starts. A failed assertion in SetUp keeps the body from running, so no test works with an
    // empty directory name; logged() relies on that too.
    void SetUp() override
    {
        SpoolerTest::SetUp();
        spoolerSettings.logStream = &log;
        ASSERT_FALSE(dir.path().empty());
    }

    // Parses the job file name after writing the bytes into it.
    DcmCondition parse(const std::string& bytes, SpoolJob& job, int& terminate, const std::string& name = "j_LP1_1.job")
    {
        dir.write(name, bytes);
        return parse(job, terminate, name);
    }
    // Parses whatever already stands under the name. Tests use this form for links, FIFOs,
    // directories and absent files, where writing bytes first would spoil the case.
    DcmCondition parse(SpoolJob& job, int& terminate, const std::string& name = "j_LP1_1.job")
    {
        const std::string path = dir.file(name);
        return parseJobFile(path.c_str(), (path + ".old").c_str(), job, &terminate);
    }
    // The log with the scratch directory shown as "{dir}".
    std::string logged() const
    {
        // Each search starts again from the front and ends because "{dir}" does not contain the
        // directory's path. An empty path would be found at position 0 forever, which the
        // assertion in SetUp rules out.
        std::string text = log.str();
        for (size_t at = text.find(dir.path()); at != std::string::npos; at = text.find(dir.path()))
            text.replace(at, dir.path().size(), "{dir}");
        return text;
    }

    TempDirectory dir;
    // The spooler's settings hold a plain pointer to this stream, so it can be logged to only as
    // long as the fixture object lives.
    std::ostringstream log;
};

} // namespace

TEST(SpoolerJobLines, KeywordBlanksValueAndLineEnds)
{
    struct Case { const char* what; std::string bytes; std::vector<std::string> lines; };
    // Blanks are dropped before the keyword and between keyword and value, but kept inside and
    // after the value. CR and LF each end a line, so "a 1\r\nb 2\r\n" reads as "a|1", an empty
    // line, "b|2", another empty line and the empty last one. The NUL row gives its length, 11
    // bytes for the first line and 8 for the second, because a plain literal would stop at the
    // NUL.
    const Case cases[] = {
        {"empty file", "", {"|<end>"}},
        {"keyword and value", "study 1.2.3\n", {"study|1.2.3", "|<end>"}},
        {"last line without line end", "copies 2", {"copies|2<end>"}},
        {"blanks before, between, inside and after",
         " \t\v\fstudy \t\v\f1.2 3 \t\n", {"study|1.2 3 \t", "|<end>"}},
        {"keyword alone", "terminate\n", {"terminate|", "|<end>"}},
        {"keyword and blanks only", "terminate \t", {"terminate|<end>"}},
        {"CR LF gives an empty line", "a 1\r\nb 2\r\n", {"a|1", "|", "b|2", "|", "|<end>"}},
        {"lone CR", "a 1\rb 2", {"a|1", "b|2<end>"}},
        {"blank lines", "\n  \n\t\n", {"|", "|", "|", "|<end>"}},
        {"comment", "# study 1.2\n", {"#|study 1.2", "|<end>"}},
        {"control characters are plain characters", "\x1b[2J \x07x\x01", {"\x1b[2J|\x07x\x01<end>"}},
        {"NUL byte", std::string("stu\0dy 1.2\nseries 3", 19), {"stu|1.2<nul>", "series|3<end>"}},
        {"long words", std::string(5000, 'k') + " " + std::string(70000, 'v'),
         {std::string(5000, 'k') + "|" + std::string(70000, 'v') + "<end>"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spooltest::joined(linesOf(c.bytes)), spooltest::joined(c.lines)) << c.what;
    FndString keyword("x");
    FndString value("y");
    // Without a file the reader reports the end at once, so a loop that reads until the end stops.
    // The summed lengths can be 0 only if both old texts were cleared.
    EXPECT_TRUE(readKeywordLine(nullptr, keyword, value));
    EXPECT_EQ(keyword.length() + value.length(), 0u);
}

TEST_F(SpoolerJobFile, KeywordsAndTheirErrors)
{
    // A complete set of UIDs, so a row that adds one line to it fails or passes because of that
    // line alone.
    const std::string uids = "study 1.2.1\nseries 1.2.2\ninstance 1.2.3\n";
    // The common tail of the messages that quote a keyword; it starts with the quote that closes
    // the keyword.
    const std::string where = "' in job file '{dir}/j_LP1_1.job'\n";
    struct Case
    {
        const char* what;
        std::string bytes;
        DcmCondition result;
        std::string job;  // study|series|instance|medium|destination|label|priority|owner|copies
        int terminate;
        std::string log;
    };
    // A later line replaces an earlier one, so "study 9" followed by "study 1.2.1" gives 1.2.1.
    // Keywords are case sensitive: "Study" is unknown. A count takes its leading digits, "+12
    // sheets" giving 12; 4294967296 is 2 to the power 32, one more than 32 bits hold, and is
    // refused instead of wrapping round to 0. An error does not stop the reading, so the job still
    // holds the good lines. Two lines with a NUL give one message, and a keyword without a value
    // counts as missing.
    const Case cases[] = {
        {"every keyword",
         uids + "mediumtype BLUE FILM\ndestination MAGAZINE\nlabel Ward 3\npriority HIGH\nowner_id dr who\ncopies 250\n",
         DC_Normal, "1.2.1|1.2.2|1.2.3|BLUE FILM|MAGAZINE|Ward 3|HIGH|dr who|250", 0, ""},
        {"CR LF, comments, blank lines, last value wins",
         "# a job\r\n\r\n  study 9\r\nstudy 1.2.1\r\nseries 1.2.2\r\ninstance 1.2.3", DC_Normal,
         "1.2.1|1.2.2|1.2.3||||||0", 0, ""},
        {"trailing blank kept", "study 1.2.1 \nseries 1.2.2\ninstance 1.2.3\n", DC_Normal, "1.2.1 |1.2.2|1.2.3||||||0",
         0, ""},
        {"copies read as far as digits go", uids + "copies +12 sheets\n", DC_Normal, "1.2.1|1.2.2|1.2.3||||||12", 0,
         ""},
        {"copies not a number", uids + "copies many\n", DC_IllegalCall, "1.2.1|1.2.2|1.2.3||||||0", 0,
         "spooler: parse error for 'copies" + where},
        {"copies negative", uids + "copies -1\n", DC_IllegalCall, "1.2.1|1.2.2|1.2.3||||||0", 0,
         "spooler: parse error for 'copies" + where},
        {"copies beyond 32 bits", uids + "copies 4294967296\n", DC_IllegalCall, "1.2.1|1.2.2|1.2.3||||||0", 0,
         "spooler: parse error for 'copies" + where},
        {"copies without value", uids + "copies\n", DC_IllegalCall, "1.2.1|1.2.2|1.2.3||||||0", 0,
         "spooler: parse error for 'copies" + where},
        {"unknown keyword, the rest still read", "Study 1.2.0\n" + uids + "colour red\n", DC_IllegalCall,
         "1.2.1|1.2.2|1.2.3||||||0", 0,
         "spooler: unknown keyword 'Study" + where + "spooler: unknown keyword 'colour" + where},
        {"control characters escaped", uids + "\x1b]0;owned\x07 x\n", DC_IllegalCall, "1.2.1|1.2.2|1.2.3||||||0", 0,
         "spooler: unknown keyword '\\x1b]0;owned\\x07" + where},
        {"long keyword shortened", uids + std::string(300, 'k') + " v\n", DC_IllegalCall,
         "1.2.1|1.2.2|1.2.3||||||0", 0, "spooler: unknown keyword '" + std::string(64, 'k') + "..." + where},
        {"NUL byte", uids + std::string("label a\0b\nlabel c\0d\n", 20), DC_IllegalCall, "1.2.1|1.2.2|1.2.3||||||0",
         0, "spooler: NUL character in job file '{dir}/j_LP1_1.job'\n"},
        {"empty file", "", DC_IllegalCall, "||||||||0", 0, "spooler: UIDs missing in job file '{dir}/j_LP1_1.job'\n"},
        {"instance missing", "study 1.2.1\nseries 1.2.2\ninstance\n", DC_IllegalCall, "1.2.1|1.2.2|||||||0", 0,
         "spooler: UIDs missing in job file '{dir}/j_LP1_1.job'\n"},
        {"terminate needs no UIDs", "terminate now\n", DC_Normal, "||||||||0", 1, ""},
        {"terminate on any line, with UIDs", uids + "terminate\nlabel x", DC_Normal, "1.2.1|1.2.2|1.2.3|||x|||0", 1,
         ""},
        {"terminate with an error", "terminate\nbogus\n", DC_IllegalCall, "||||||||0", 1,
         "spooler: unknown keyword 'bogus" + where},
    };
    for (const Case& c : cases) {
        // The log and the job start empty for each row, so a message or value left from the row
        // before cannot pass for this one's.
        log.str("");
        SpoolJob job;
        int terminate = 0;
        EXPECT_EQ(parse(c.bytes, job, terminate), c.result) << c.what;
        // The nine fields in the order given at the job member above, so one comparison also
        // catches a value stored in the wrong field.
        const std::string got = std::string(job.studyUID.c_str()) + "|" + job.seriesUID.c_str() + "|" +
                                job.instanceUID.c_str() + "|" + job.mediumType.c_str() + "|" +
                                job.filmDestination.c_str() + "|" + job.sessionLabel.c_str() + "|" +
                                job.printPriority.c_str() + "|" + job.ownerID.c_str() + "|" +
                                std::to_string(job.numberOfCopies);
        EXPECT_EQ(got, c.job) << c.what;
        EXPECT_EQ(terminate, c.terminate) << c.what;
        EXPECT_EQ(logged(), c.log) << c.what;
        // Parsing does not fill in the file name, since a job file names its image only by UIDs.
        EXPECT_EQ(job.fileName.length(), 0u) << c.what;
        // Whatever it held, the file is read once: a job to print waits
        // under its held name until it is printed, anything else was moved
        // aside.
        const bool toPrint = c.result == DC_Normal && c.terminate == 0;
        const std::string name = dir.file("j_LP1_1.job");
        EXPECT_FALSE(exists(name)) << c.what;
        // The bytes are compared whole: the file is renamed, not rewritten, so even a NUL or a CR
        // LF has to be there unchanged.
        EXPECT_EQ(contents(name + (toPrint ? ".printing" : ".old")), c.bytes) << c.what;
        EXPECT_FALSE(exists(name + (toPrint ? ".old" : ".printing"))) << c.what;
        // The job carries both its original name and its held name. That is how
        // disposeOfPrintedJobFile and keepFailedJobFile, which are given nothing but the job, can
        // find the file later. Both stay empty if nothing is held.
        EXPECT_EQ(std::string(job.jobFile.c_str()), toPrint ? name : "") << c.what;
        EXPECT_EQ(std::string(job.heldFile.c_str()), toPrint ? name + ".printing" : "") << c.what;
        // The rows share one file name. An ".old" file that stayed behind would be kept in place
        // of the next row's file, and its contents would then be compared with the wrong bytes.
        std::remove((name + ".old").c_str());
        std::remove((name + ".printing").c_str());
    }
}

// A file read for a job to print is disposed of once the job was printed;
// any other as soon as it was read.
TEST_F(SpoolerJobFile, Disposal)
{
    const std::string job = "study 1\nseries 2\ninstance 3\n";
    const std::string terminate = "terminate\n";
    struct Case
    {
        const char* what;
        bool deletePrintJobs;
        bool alwaysDeleteTerminateJobs;
        std::string bytes;
        std::string oldBefore;  // "" : no .old file before
        std::string oldAfter;   // "<missing>": none after
    };
    // deletePrintJobs applies to a printable job, alwaysDeleteTerminateJobs to a file with a
    // terminate line, even one that also names a complete job. With both off, the file is moved to
    // ".old" unless that name is taken.
    const Case cases[] = {
        {"moved aside", false, false, job, "", job},
        {"moved aside, terminate too", false, false, terminate, "", terminate},
        {"deleted", true, false, job, "", "<missing>"},
        {"terminate deleted", false, true, terminate, "", "<missing>"},
        {"terminate on the last line with its line end", false, true, job + "terminate\n", "", "<missing>"},
        {"only terminate jobs are always deleted", false, true, job, "", job},
        {"a bad file is disposed of as well", false, false, "bogus\n", "", "bogus\n"},
        // The earlier file of that name is kept; the new one goes.
        {".old present", false, false, job, "earlier", "earlier"},
        {".old present, deleting anyway", true, false, job, "earlier", "earlier"},
    };
    for (const Case& c : cases) {
        spoolerSettings.deletePrintJobs = c.deletePrintJobs;
        spoolerSettings.alwaysDeleteTerminateJobs = c.alwaysDeleteTerminateJobs;
        if (!c.oldBefore.empty())
            dir.write("j_LP1_1.job.old", c.oldBefore);
        SpoolJob parsed;
        int flag = 0;
        // A job to print goes in two steps: parsing holds the file, the second call disposes of
        // it. Terminate and bad files are dealt with inside the parsing, so they must skip the
        // second step. The flag is tested after the call because parsing sets it.
        if (parse(c.bytes, parsed, flag) == DC_Normal && flag == 0)
            disposeOfPrintedJobFile(parsed);
        EXPECT_FALSE(exists(dir.file("j_LP1_1.job"))) << c.what;
        EXPECT_FALSE(exists(dir.file("j_LP1_1.job.printing"))) << c.what;
        EXPECT_EQ(contents(dir.file("j_LP1_1.job.old")), c.oldAfter) << c.what;
        std::remove(dir.file("j_LP1_1.job.old").c_str());
    }
    // The log is not cleared between the rows, so this one message stands for the whole table:
    // moving aside, deleting and finding an ".old" file present are all done without a word.
    EXPECT_EQ(log.str(), "spooler: unknown keyword 'bogus' in job file '" + dir.file("j_LP1_1.job") + "'\n");
}

TEST_F(SpoolerJobFile, OnlyPlainFilesAreRead)
{
    const std::string secret = "study 1\nseries 2\ninstance 3\n";
    dir.write("secret", secret);
    // The link points at a complete job. If it were followed, the parsing would succeed and fill
    // in the study UID, so the checks below tell the two apart.
    ASSERT_EQ(::symlink(dir.file("secret").c_str(), dir.file("j_LP1_link.job").c_str()), 0);
    // No writer ever opens the FIFO: reading it would block the spooler.
    ASSERT_EQ(::mkfifo(dir.file("j_LP1_fifo.job").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("j_LP1_dir.job").c_str(), 0700), 0);

    struct Case { const char* name; bool deleting; std::string log; bool gone; };
    // Renaming and unlinking act on the entry itself, so the link can be moved aside and the FIFO
    // deleted. Unlinking does not work on a directory, which gives the second message and leaves
    // the entry in place.
    const Case cases[] = {
        {"j_LP1_link.job", false, "spooler: job file '{dir}/j_LP1_link.job' is a symbolic link, not read\n", true},
        {"j_LP1_fifo.job", true, "spooler: job file '{dir}/j_LP1_fifo.job' is not a plain file, not read\n", true},
        {"j_LP1_dir.job", true,
         "spooler: job file '{dir}/j_LP1_dir.job' is not a plain file, not read\n"
         "spooler: unable to delete job file '{dir}/j_LP1_dir.job': Is a directory\n",
         false},
    };
    for (const Case& c : cases) {
        log.str("");
        spoolerSettings.deletePrintJobs = c.deleting;
        SpoolJob job;
        int terminate = 0;
        EXPECT_EQ(parse(job, terminate, c.name), DC_IllegalCall) << c.name;
        EXPECT_EQ(logged(), c.log) << c.name;
        EXPECT_EQ(job.studyUID.length(), 0u) << c.name;
        // Two truth values that have to differ: an entry that should be gone must not exist, and
        // one that should stay must.
        EXPECT_NE(exists(dir.file(c.name)), c.gone) << c.name;
    }
    // The link itself was moved aside; what it pointed at is untouched.
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the plain file behind it.
    ASSERT_EQ(::lstat(dir.file("j_LP1_link.job.old").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(contents(dir.file("secret")), secret);
    EXPECT_FALSE(exists(dir.file("j_LP1_fifo.job.old")));
}

TEST_F(SpoolerJobFile, AFileThatCannotBeReadOrRenamedStaysForTheNextPass)
{
    SpoolJob job;
    int terminate = 0;
    // Between listing a directory and opening a file, somebody else may take the file away. That
    // is refused like any unreadable file, but without a message; a null path is treated the same
    // way.
    EXPECT_EQ(parse(job, terminate, "j_LP1_gone.job"), DC_IllegalCall);
    EXPECT_EQ(parseJobFile(nullptr, "x.old", job, &terminate), DC_IllegalCall);
    EXPECT_EQ(log.str(), "") << "a file gone meanwhile needs no report";

    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
    dir.write("locked/j_LP1_1.job", "terminate\n");
    dir.write("j_LP1_locked.job", "terminate\n");
    // Without any permission bits the file cannot be opened for reading, although its directory
    // would still allow it to be renamed.
    ASSERT_EQ(::chmod(dir.file("j_LP1_locked.job").c_str(), 0), 0);
    ASSERT_TRUE(spooltest::handToOtherUser(dir.path()));
    // Write permission goes only after the file was put in. Renaming needs that permission on the
    // directory, not on the file, so this file can be opened and read but not taken away.
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
    std::string answer;
    const auto body = [&]() {
        std::string out;
        for (const char* name : {"j_LP1_locked.job", "locked/j_LP1_1.job"}) {
            log.str("");
            SpoolJob child;
            int flag = 0;
            const DcmCondition result = parse(child, flag, name);
            // One line for each file, such as "j_LP1_locked.job: refused, stays", followed by what
            // was logged for it. The word "terminate" would appear if the flag had been set.
            out += std::string(name) + ": " + (result == DC_IllegalCall ? "refused" : "read") +
                   (flag != 0 ? ", terminate" : "") + (exists(dir.file(name)) ? ", stays" : ", gone") + "\n" +
                   logged();
        }
        return out;
    };
    // Permission bits do not hold back the superuser, so both cases need an ordinary user to show
    // anything.
    SPOOLTEST_RUN_AS_NON_ROOT(answer, body);
    // Neither is obeyed: a terminate file that cannot be taken away would
    // end every later start as well.
    EXPECT_EQ(answer, "j_LP1_locked.job: refused, stays\n"
                      "spooler: unable to read job file '{dir}/j_LP1_locked.job': Permission denied\n"
                      "locked/j_LP1_1.job: refused, stays\n"
                      "spooler: unable to rename job file '{dir}/locked/j_LP1_1.job' to "
                      "'{dir}/locked/j_LP1_1.job.printing': Permission denied\n");
    EXPECT_FALSE(exists(dir.file("j_LP1_locked.job.old")));
}

// A job that failed to print keeps its file, under a name of its own that
// no pass reads, whatever DELETEPRINTJOBS says; an earlier file of that
// name stays as well.
TEST_F(SpoolerJobFile, AFailedJobKeepsItsFile)
{
    const std::string bytes = "study 1\nseries 2\ninstance 3\n";
    const std::string name = dir.file("j_LP1_1.job");
    struct Case { bool deleting; std::vector<std::string> before; std::string kept; };
    // The first free name is taken: ".failed", then ".failed.2", then ".failed.3". With ".failed"
    // and ".failed.2" present, the file therefore ends up as ".failed.3". A ".printing" file
    // already there does not get in the way of holding the new one.
    const Case cases[] = {
        {false, {}, ".failed"},
        {true, {}, ".failed"},
        {true, {".failed"}, ".failed.2"},
        {false, {".failed", ".failed.2"}, ".failed.3"},
        // Held files of an earlier run that stopped while printing.
        {false, {".printing"}, ".failed"},
    };
    for (const Case& c : cases) {
        spoolerSettings.deletePrintJobs = c.deleting;
        for (const std::string& earlier : c.before)
            dir.write("j_LP1_1.job" + earlier, "earlier");
        SpoolJob job;
        int terminate = 0;
        // Fatal, because only a job that was read without error has a held file for
        // keepFailedJobFile to rename.
        ASSERT_EQ(parse(bytes, job, terminate), DC_Normal);
        EXPECT_EQ(keepFailedJobFile(job), name + c.kept) << c.kept;
        EXPECT_EQ(contents(name + c.kept), bytes) << c.kept;
        for (const std::string& earlier : c.before)
            EXPECT_EQ(contents(name + earlier), "earlier") << earlier;
        EXPECT_FALSE(exists(name));
        // These cover the names a row may leave behind. One that stayed would shift the number the
        // next row gets.
        for (const char* suffix : {".printing", ".printing.2", ".failed", ".failed.2", ".failed.3"})
            std::remove((name + suffix).c_str());
    }
    EXPECT_EQ(log.str(), "");
    // A job read from no job file has nothing to keep.
    EXPECT_EQ(keepFailedJobFile(SpoolJob()), "");
}

// Address space limits do not mix with the sanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define SPOOLER_TEST_ADDRESS_LIMITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer by a macro, Clang through __has_feature. That test has its own
// nested #if because a preprocessor that does not know __has_feature could not parse the call,
// even behind a defined() in the same condition.
#define SPOOLER_TEST_ADDRESS_LIMITS 0
#endif
#endif
#ifndef SPOOLER_TEST_ADDRESS_LIMITS
#define SPOOLER_TEST_ADDRESS_LIMITS 1
#endif

#if SPOOLER_TEST_ADDRESS_LIMITS
// A job file of one endless line (here 256 MB without a line end, more than
// the spooler may take up) is refused and moved aside; the spooler does not
// die of it, which would leave the file to kill every later start.
TEST_F(SpoolerJobFile, ALineTooLongForMemoryRefusesTheJobAndTheSpoolerGoesOn)
{
    const std::string path = dir.file("j_LP1_huge.job");
    const std::string head = "study 1.2.3";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        // Growing the file this way fills it with NUL bytes up to 268435456 in all, without
        // writing them. After "study 1.2.3" there is no line end, so the whole rest belongs to one
        // value.
        ASSERT_EQ(::ftruncate(fd, 256 << 20), 0);
        ::close(fd);
    }
    // Runs in the child process of the exit test below, so the lowered limit ends with that
    // process. The exit codes tell the failures apart: 2 for the memory figure, 3 for the limit, 4
    // for a wrong outcome.
    const auto readWithLittleMemory = [&]() {
        long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
            _exit(2);
        std::fclose(statm);
        // The first figure in statm is the size of the address space in pages. With 100000 pages
        // of 4096 bytes, the limit becomes 409600000 + 67108864 = 476708864 bytes: room to work
        // in, but not for a line of 256 MB.
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
        const struct rlimit limit = {room, room};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        SpoolJob job;
        int terminate = 0;
        const DcmCondition result = parseJobFile(path.c_str(), (path + ".old").c_str(), job, &terminate);
        _exit(result == DC_IllegalCall && !exists(path) && exists(path + ".old") ? 0 : 4);
    };
    EXPECT_EXIT(readWithLittleMemory(), ::testing::ExitedWithCode(0), "");

    // Up to the limit a value is kept whole; one byte more refuses the line.
    for (const unsigned long length : {jobFileWordMax, jobFileWordMax + 1}) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        const std::string line = "label " + std::string(length, 'v');
        std::fwrite(line.data(), 1, line.size(), f);
        std::rewind(f);
        FndString keyword;
        FndString value;
        // Starts as true, so the reader also has to clear it for the line that just fits.
        bool tooLong = true;
        EXPECT_TRUE(readKeywordLine(f, keyword, value, nullptr, &tooLong));
        std::fclose(f);
        EXPECT_EQ(tooLong, length > jobFileWordMax) << length;
        // The length is the same in both rounds: of a value one byte too long, the first
        // jobFileWordMax bytes are kept, and only the flag tells that something was cut.
        EXPECT_EQ(value.length(), jobFileWordMax) << length;
    }
    log.str("");
    SpoolJob job;
    int terminate = 0;
    // The same excess byte through the parser, with a line end after it this time. The UIDs are
    // complete, so the long line alone causes the refusal.
    EXPECT_EQ(parse("study 1\nseries 2\ninstance 3\nlabel " + std::string(jobFileWordMax + 1, 'v') + "\n", job,
                    terminate),
              DC_IllegalCall);
    EXPECT_EQ(logged(), "spooler: line too long in job file '{dir}/j_LP1_1.job'\n");
    EXPECT_TRUE(exists(dir.file("j_LP1_1.job.old")));
}
#endif

TEST(SpoolerLogText, EscapedAndShortened)
{
    struct Case { const char* in; std::size_t max; std::string out; };
    // The limit counts bytes of the input, not of the output: four control characters with a limit
    // of 2 give two escapes of four characters each, then the dots. A text exactly as long as the
    // limit gets no dots. Bytes from 0x7f up are escaped like control characters, and null gives
    // an empty text.
    const Case cases[] = {
        {"plain words", 64, "plain words"},
        {"\x1b[2Jtab\there", 64, "\\x1b[2Jtab\\x09here"},
        {"\x7f\x80\xff", 64, "\\x7f\\x80\\xff"},
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"\x01\x02\x03\x04", 2, "\\x01\\x02..."},
        {nullptr, 64, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spoolerLogText(c.in, c.max), c.out) << (c.in ? c.in : "null");
    // Without a second argument, 500 characters still come out uncut, so the default leaves room
    // for long paths.
    EXPECT_EQ(spoolerLogText(std::string(500, 'p').c_str()), std::string(500, 'p'));
}

// A spool job file: the input is the file's content.  It is read line by
// line as the reader gives it (keywords without blanks, no line end in any
// text), then parsed and disposed of as the spooler does, with the three
// disposal settings taken in turn (a job to print as if printed or as if
// failed).  The file must be gone afterwards, a job that parsed must hold
// its UIDs, and nothing the spooler logs may carry a control character but
// its line ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apps/spoolrun/SpoolerJobFile.h"
#include "apps/spoolrun/SpoolerSettings.h"

namespace {

std::string spoolDirectory;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

void checkLines(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (size == 0)
        f = std::tmpfile();
    require(f != nullptr);
    FndString keyword;
    FndString value;
    std::size_t lines = 0;
    bool atEnd = false;
    while (!atEnd) {
        bool heldNul = false;
        atEnd = readKeywordLine(f, keyword, value, &heldNul);
        require(++lines <= size + 1);
        // Texts end at a NUL byte; such a line is refused by the parser.
        if (heldNul)
            continue;
        for (const char* p = keyword.c_str(); *p != '\0'; ++p)
            require(!blank(*p) && *p != '\r' && *p != '\n');
        require(std::strpbrk(value.c_str(), "\r\n") == nullptr);
        require(value.length() == 0 || !blank(value.c_str()[0]));
        require(value.length() == 0 || keyword.length() > 0);
    }
    std::fclose(f);
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(folder) + "/fuzz_job_file_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    require(mkdtemp(name.data()) != nullptr);
    spoolDirectory = name.data();
    std::atexit([] { rmdir(spoolDirectory.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkLines(data, size);

    const std::string path = spoolDirectory + "/job_LP1_1.job";
    const std::string oldPath = path + ".old";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    static unsigned turn = 0;
    std::ostringstream log;
    resetSpoolerSettings();
    spoolerSettings.logStream = &log;
    spoolerSettings.deletePrintJobs = turn % 3 == 1;
    spoolerSettings.alwaysDeleteTerminateJobs = turn % 3 == 2;
    ++turn;

    SpoolJob job;
    int terminate = 0;
    const DcmCondition result = parseJobFile(path.c_str(), oldPath.c_str(), job, &terminate);
    require(!exists(path));
    const std::string held = path + jobFileHeldSuffix;
    if (result == DC_Normal && terminate == 0) {
        require(job.studyUID.length() > 0 && job.seriesUID.length() > 0 && job.instanceUID.length() > 0);
        // A job to print waits under its held name; then it is printed or
        // kept after failing, every other turn.
        require(exists(held) && held == job.heldFile.c_str());
        if (turn % 2 == 0) {
            disposeOfPrintedJobFile(job);
        } else {
            require(keepFailedJobFile(job) == path + jobFileFailedSuffix);
            unlink((path + jobFileFailedSuffix).c_str());
        }
    }
    require(!exists(held));
    require(job.fileName.length() == 0);
    for (const FndString* text : {&job.studyUID, &job.seriesUID, &job.instanceUID, &job.mediumType,
                                  &job.filmDestination, &job.sessionLabel, &job.printPriority, &job.ownerID})
        require(std::strpbrk(text->c_str(), "\r\n") == nullptr);
    const std::string logged = log.str();
    for (std::size_t i = 0; i < logged.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(logged[i]);
        require((c >= 0x20 && c < 0x7F) || (c == '\n' && (i + 1 == logged.size() || logged[i + 1] != '\n')));
    }
    require(logged.empty() || logged.back() == '\n');
    unlink(oldPath.c_str());
    resetSpoolerSettings();
    return 0;
}

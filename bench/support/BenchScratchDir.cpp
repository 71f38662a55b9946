/*
 * Makes the directory with mkdtemp on the first call, returns the same string afterwards, and
 * removes the directory in an exit handler.
 */
#include "bench/support/BenchScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchDir;
bool scratchTried = false;

void removeScratchDir()
{
    if (scratchDir.empty())
        return;
    // With an error code, remove_all reports a filesystem failure without throwing out of the exit
    // handler.
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir, ignored);
    scratchDir.clear();
}

} // namespace

const std::string& benchScratchDir()
{
    if (scratchTried)
        return scratchDir;
    // Set before the attempt, so a failure is not retried and later calls return the empty string.
    scratchTried = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    pattern += "/bench-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
        scratchDir = buffer.data();
        std::atexit(removeScratchDir);
    }
    return scratchDir;
}

std::string benchScratchPath(const std::string& name)
{
    const std::string& dir = benchScratchDir();
    return dir.empty() ? std::string() : dir + "/" + name;
}

#ifndef TESTS_FUZZ_FUZZSCRATCHFILE_H
#define TESTS_FUZZ_FUZZSCRATCHFILE_H

// A scratch file of a fuzz target, rewritten for every input: memory-backed
// where the machine has it.

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzscratch {

// A new empty file named after stem; the process ends when none can be made.
inline std::string file(const std::string& stem)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(folder) + "/" + stem + "_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        std::abort();
    close(fd);
    return name.data();
}

} // namespace fuzzscratch

#endif

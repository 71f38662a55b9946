#ifndef TESTS_FUZZ_FUZZSCRATCHFILE_H
#define TESTS_FUZZ_FUZZSCRATCHFILE_H

// Scratch files of the targets that read their input from a file: made once
// per run, rewritten for every input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzfile {

// A new empty file named after stem, memory-backed where the machine has
// it.
inline std::string scratch(const char* stem)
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

// The file holds exactly the input.
inline void write(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

} // namespace fuzzfile

// The same scratch file under the name some targets know it by.
namespace fuzzscratch {

inline std::string file(const std::string& stem)
{
    return fuzzfile::scratch(stem.c_str());
}

} // namespace fuzzscratch

#endif

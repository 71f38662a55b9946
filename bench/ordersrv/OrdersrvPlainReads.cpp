/*
 * Reads the generated worklist files with bare system calls, as a floor for the server's own scan.
 * One path lists the names first and then reads the files to their end; the other lists, logs and
 * reads in a single pass. The byte and file counts are added to what the caller passes in, so the
 * caller sets them to zero.
 */
#include "bench/ordersrv/OrdersrvPlainReads.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "bench/ordersrv/OrdersrvBenchWorklist.h"

std::vector<std::string> benchWorklistFiles(int files, std::string& problem)
{
    std::vector<std::string> names;
    const std::string title = benchWorklistDirectory(files, problem);
    if (title.empty())
        return names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(benchWorklistBase() + "/" + title, error))
        if (entry.path().extension() == ".wl")
            names.push_back(entry.path().string());
    if (error) {
        problem = "cannot list " + title + ": " + error.message();
        names.clear();
    } else if (names.size() != static_cast<size_t>(files)) {
        // Guards the per-file figures: for 1,000 files exactly 1,000 names must end in .wl.
        problem = "the directory " + title + " does not hold the files written";
        names.clear();
    }
    return names;
}

// The buffer must not be empty, because a read of zero bytes looks like the end of the file.
bool benchReadWholeFiles(const std::vector<std::string>& names, std::vector<char>& buffer, size_t& total)
{
    for (const std::string& name : names) {
        const int fd = ::open(name.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += static_cast<size_t>(n);
        // The close comes first in the test so that the descriptor is closed after a read error
        // too, when n is -1.
        if (::close(fd) != 0 || n != 0)
            return false;
    }
    return true;
}

bool benchScanCallsOnly(const std::string& dir, int logFile, std::vector<char>& buffer, size_t& total,
                        int& seen)
{
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr)
        return false;
    std::string path = dir + "/";
    const size_t nameStart = path.size();
    bool fine = true;
    while (const dirent* entry = ::readdir(listing)) {
        const size_t length = std::strlen(entry->d_name);
        // The length test keeps the subtraction from wrapping below zero on names such as ".".
        if (length < 3 || std::strcmp(entry->d_name + length - 3, ".wl") != 0)
            continue;
        // Cuts the path back to the directory and its slash, so one string serves all entries.
        path.resize(nameStart);
        path.append(entry->d_name).append(1, '\n');
        fine = fine && ::write(logFile, path.data(), path.size()) == static_cast<ssize_t>(path.size());
        const int fd = ::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            fine = false;
            continue;
        }
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (n > 0)
            total += static_cast<size_t>(n);
        // With the close on the left it runs whatever happened before, and an earlier failure
        // stays in fine.
        fine = ::close(fd) == 0 && n >= 0 && fine;
        ++seen;
    }
    ::closedir(listing);
    return fine;
}

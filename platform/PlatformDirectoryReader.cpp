/*
 * Walks one directory with opendir and readdir, keeping the stream open from construction to
 * destruction. A failed open or read is recorded in failure, after which next() keeps returning
 * false. isRegularFile() judges the entry that next() last found, which is valid only until the
 * following call of next().
 */
#include "platform/PlatformDirectoryReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

PlatformDirectoryReader::PlatformDirectoryReader(const std::string& name)
    : directory(name), stream(nullptr), entry(nullptr), failure(0)
{
    stream = ::opendir(directory.c_str());
    if (stream == nullptr)
        failure = errno != 0 ? errno : EBADF;
}

PlatformDirectoryReader::~PlatformDirectoryReader()
{
    if (stream != nullptr)
        ::closedir(stream);
}

bool PlatformDirectoryReader::next()
{
    entry = nullptr;
    if (stream == nullptr || failure != 0)
        return false;
    for (;;) {
        // readdir returns null both at the end and on an error; with errno cleared first, 0
        // afterwards means the end.
        errno = 0;
        struct dirent* found = ::readdir(stream);
        if (found == nullptr) {
            failure = errno;
            return false;
        }
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        entry = found;
        return true;
    }
}

bool PlatformDirectoryReader::isRegularFile() const
{
    if (entry == nullptr)
        return false;
#if defined(DT_REG) && defined(DT_LNK) && defined(DT_UNKNOWN)
    if (entry->d_type == DT_REG)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
#endif
    // Links and unknown types are settled by stat, which follows a link to its target.
    std::string path = directory;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += entry->d_name;
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

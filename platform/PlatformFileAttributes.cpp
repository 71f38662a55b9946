/*
 * Answers each question with a single stat or access call, made only once named() has accepted the
 * path; a failure of that call, whatever its reason, reads as false.
 */
#include "platform/PlatformFileAttributes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool named(const char* path)
{
    return path != nullptr && *path != '\0';
}

} // namespace

bool platformFileExists(const char* path)
{
    struct stat info;
    return named(path) && ::stat(path, &info) == 0;
}

bool platformIsDirectory(const char* path)
{
    struct stat info;
    return named(path) && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool platformIsReadable(const char* path)
{
    return named(path) && ::access(path, R_OK) == 0;
}

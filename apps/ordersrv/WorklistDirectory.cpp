/*
 * Turns a peer's called AE title into a directory path in two steps: the title is trimmed and
 * checked byte by byte, then the accepted name is appended to the base path. Nothing here touches
 * the file system, so a returned path need not exist.
 */
#include "apps/ordersrv/WorklistDirectory.h"

#include <cstring>

namespace {

// The longest AE title the protocol carries.
const size_t MaxAETitleLength = 16;

bool isRefusedCharacter(unsigned char c)
{
    return c < 0x20 || c >= 0x7F || c == '/' || c == '\\' || c == '*' || c == '?';
}

} // namespace

bool isPlainAETitle(const char* title, std::string* trimmed)
{
    if (trimmed != nullptr)
        trimmed->clear();
    if (title == nullptr)
        return false;
    const size_t total = std::strlen(title);
    size_t begin = 0;
    size_t end = total;
    while (begin < end && title[begin] == ' ')
        ++begin;
    while (end > begin && title[end - 1] == ' ')
        --end;
    const size_t length = end - begin;
    // Measured after trimming, so padding does not count: " CT1  " has length 3, while a title of
    // blanks only has length 0 and is refused.
    if (length == 0 || length > MaxAETitleLength)
        return false;
    bool onlyDots = true;
    for (size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(title[i]);
        if (isRefusedCharacter(c))
            return false;
        if (c != '.')
            onlyDots = false;
    }
    // ".", ".." and longer runs of dots: the first two leave the directory,
    // the others are no names anyone would give a worklist.
    if (onlyDots)
        return false;
    if (trimmed != nullptr)
        trimmed->assign(title + begin, length);
    return true;
}

bool worklistDirectoryFor(const std::string& basePath, const char* calledAETitle, std::string& directory)
{
    // Emptied before basePath is read, so the two arguments must be different strings.
    directory.clear();
    std::string name;
    if (basePath.empty() || !isPlainAETitle(calledAETitle, &name))
        return false;
    directory = basePath;
    if (directory.back() != '/')
        directory += '/';
    directory += name;
    return true;
}

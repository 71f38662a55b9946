/*
 * Lists the entry names of a directory in sorted order and can keep only those that match a
 * pattern of '*' and '?'. The filtered listing first takes the full one, then tests each name with
 * the matcher. When the directory cannot be read, both answer false with an empty list.
 */
#include "platform/PlatformDirectory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

bool platformWildcardMatch(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    // Greedy walk with one backtrack point: the last '*' seen and the name
    // position it currently stands for.  Linear in the product of the two
    // lengths at worst, without recursion.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        // Tested before the literal comparison, so a '*' in the pattern is a wildcard even when
        // the name has one there too.
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            // Lets the last '*' take one more character and tries again. For "*ab" against "aab",
            // the 'b' fails on the second 'a', so the '*' takes the first 'a' and "ab" then
            // matches.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, and trailing '*' can stand for nothing; anything else left in the
    // pattern is a mismatch.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool platformListDirectory(const std::string& directory, std::vector<std::string>& names)
{
    names.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(directory.empty() ? std::string(".") : directory, ec);
    if (ec)
        return false;
    const std::filesystem::directory_iterator end;
    while (it != end) {
        names.push_back(it->path().filename().string());
        it.increment(ec);
        if (ec) {
            // An error midway discards the names already read, so a partial listing is never
            // handed out.
            names.clear();
            return false;
        }
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool platformListMatches(const std::string& directory, const std::string& pattern,
                         std::vector<std::string>& names)
{
    if (!platformListDirectory(directory, names))
        return false;
    // remove_if keeps the order of the names that stay, so the result is still sorted.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&pattern](const std::string& n) {
                                   return !platformWildcardMatch(pattern.c_str(), n.c_str());
                               }),
                names.end());
    return true;
}

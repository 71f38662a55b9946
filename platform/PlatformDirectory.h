#ifndef PLATFORM_PLATFORMDIRECTORY_H
#define PLATFORM_PLATFORMDIRECTORY_H

#include <string>
#include <vector>

// Directory listing and the wildcard matching of file names, for programs
// that expand "*" and "?" in their own arguments.

// The one character that separates the components of a path.
const char platformPathSeparator = '/';

// True when name matches pattern as a whole: '*' stands for any run of
// characters (also none), '?' for exactly one character, every other
// character for itself (case-sensitive, as the file system compares names).
// A null pattern or name matches nothing.
bool platformWildcardMatch(const char* pattern, const char* name);

// Replaces names with the entries of the directory, "." and ".." left out,
// sorted by their bytes so that every run sees them in the same order.
// An empty directory name means the current directory.  False, with names
// empty, when the directory cannot be read.
bool platformListDirectory(const std::string& directory, std::vector<std::string>& names);

// As platformListDirectory, keeping only the entries whose names match
// pattern.  False when the directory cannot be read.
bool platformListMatches(const std::string& directory, const std::string& pattern,
                         std::vector<std::string>& names);

#endif

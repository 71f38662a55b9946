#ifndef PLATFORM_PLATFORMDIRECTORYREADER_H
#define PLATFORM_PLATFORMDIRECTORYREADER_H

#include <dirent.h>

#include <string>

// The entries of one directory, one at a time, in the order the file
// system keeps them ("." and ".." left out): for a program that handles
// each file of a large directory as it comes, keeping nothing of the
// listing.  The type of an entry comes with the listing where the file
// system gives it, so that asking whether an entry is a regular file
// usually costs nothing.
class PlatformDirectoryReader
{
public:
    // Opens the directory; error() tells when it cannot be read.
    explicit PlatformDirectoryReader(const std::string& directory);
    ~PlatformDirectoryReader();
    PlatformDirectoryReader(const PlatformDirectoryReader&) = delete;
    PlatformDirectoryReader& operator=(const PlatformDirectoryReader&) = delete;

    // Moves to the next entry; false at the end and after an error.
    bool next();
    // The name of the current entry.
    const char* name() const { return entry == nullptr ? "" : entry->d_name; }
    // Whether the current entry is a regular file; a symbolic link is
    // followed, as a path to it would be.
    bool isRegularFile() const;
    // The directory's own descriptor, for opening its entries relative to
    // it; -1 when it could not be opened.  It belongs to the reader.
    int descriptor() const { return stream == nullptr ? -1 : ::dirfd(stream); }
    // The errno of the failure to open or to read the directory; 0 when
    // there was none.
    int error() const { return failure; }

private:
    std::string directory;
    DIR* stream;
    struct dirent* entry;
    int failure;
};

#endif

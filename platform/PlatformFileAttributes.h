#ifndef PLATFORM_PLATFORMFILEATTRIBUTES_H
#define PLATFORM_PLATFORMFILEATTRIBUTES_H

// Questions about a path in the file system.  A null or empty path names
// nothing, so every answer for it is false.  Symbolic links are followed: a
// link whose target is missing does not exist.

// True when the path names something (a file, a directory, a device ...).
bool platformFileExists(const char* path);

// True when the path names a directory.
bool platformIsDirectory(const char* path);

// True when this process may read what the path names.
bool platformIsReadable(const char* path);

#endif

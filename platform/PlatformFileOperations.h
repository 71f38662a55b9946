#ifndef PLATFORM_PLATFORMFILEOPERATIONS_H
#define PLATFORM_PLATFORMFILEOPERATIONS_H

// Reading, renaming, removing and stamping single files, for programs that
// take files other programs drop into a directory and dispose of them after
// reading.  Every function returns 0 (or a descriptor) on success and -1
// with the reason in errno; a null or empty path fails with ENOENT.

// The descriptor of a plain file opened for reading, or -1.  A symbolic
// link is never followed (ELOOP), and anything that is not a plain file (a
// FIFO, a device, a directory ...) is refused without being opened (EINVAL),
// so that neither can hold the caller or hand it some other file.  The
// descriptor is blocking and closed on exec.
int platformOpenPlainFileForReading(const char* path);

// As platformOpenPlainFileForReading, but a symbolic link is followed: what
// it leads to must be a plain file (EINVAL otherwise), for files an
// administrator names, who may well keep them behind a link.
int platformOpenLinkedPlainFileForReading(const char* path);

// Renames from to to, but never over something that exists already
// (EEXIST then, and nothing changes).  A symbolic link is renamed itself.
int platformRenameNoReplace(const char* from, const char* to);

// Removes the directory entry (a symbolic link itself, never its target);
// a directory is not removed.
int platformRemoveFile(const char* path);

// Sets the access and modification times of what the path names to now.
int platformSetFileTimesToNow(const char* path);

#endif

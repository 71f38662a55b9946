#ifndef PLATFORM_PLATFORMFILELOCK_H
#define PLATFORM_PLATFORMFILELOCK_H

// Whole-file advisory locks between processes, held by an open descriptor.
// They belong to the open file, not to the process: closing some other
// descriptor of the same file elsewhere in the process does not drop them.
// The first two lock calls wait until the lock can be granted.  Every
// function returns 0 or -1 with the reason in errno.

int platformLockFileShared(int fd);
int platformLockFileExclusive(int fd);
// The shared lock, waited for at most timeoutMs milliseconds (0 or less:
// one try): for a reader that must not stall behind a writer that keeps its
// exclusive lock.  Fails with EWOULDBLOCK when the lock is still held then.
int platformLockFileSharedWithin(int fd, int timeoutMs);
// Fails with ENOLCK when this process took no lock through fd (or already
// released it), as a release of nothing is a caller's mistake.
int platformUnlockFile(int fd);
// Forgets any lock taken through fd; for a caller that closes fd while it
// still holds the lock (the system drops the lock at the last close).
void platformForgetFileLock(int fd);

#endif

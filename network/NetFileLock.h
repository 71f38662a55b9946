#ifndef NETWORK_NETFILELOCK_H
#define NETWORK_NETFILELOCK_H

// A lock over a whole open file with the operations and values of the BSD
// flock call, for the databases that read files which other programs write,
// and the system's text for the last error.

// The same values as the system's own definitions, so that either may be seen.
#ifndef LOCK_SH
#define LOCK_SH 1
#endif
#ifndef LOCK_EX
#define LOCK_EX 2
#endif
#ifndef LOCK_UN
#define LOCK_UN 8
#endif

// fd is an open file descriptor.  LOCK_SH and LOCK_EX wait until the lock is
// granted; LOCK_UN releases it.  0 on success, -1 when the call failed, the
// descriptor holds no lock to release, or the operation is none of the three
// (then errno is left as it was).
int lockWholeFile(int fd, int operation);

// Writes "<prefix>: <system text>" and a newline to the error stream; the
// text is the C library's for the current errno.  A null prefix prints
// nothing.
void printLastSystemError(const char* prefix);

#endif

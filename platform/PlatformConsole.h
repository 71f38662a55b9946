#ifndef PLATFORM_PLATFORMCONSOLE_H
#define PLATFORM_PLATFORMCONSOLE_H

#include <cstdio>

// Console descriptors and C streams, so that everything a program writes to
// either standard stream reaches its standard output in the order written.

// Makes the error descriptor (2) a duplicate of the output descriptor (1).
// Pending error-stream output is flushed first.  Answers 0, or the errno
// value of the failure (descriptor 2 is then left as it was).
int platformMapErrorToOutput();

// Switches a C stream to unbuffered output, after flushing what it holds.
// Answers 0, or an errno value for the failure.
int platformUnbufferStream(std::FILE* stream);

#endif

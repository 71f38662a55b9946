#ifndef PLATFORM_PLATFORMPROCESS_H
#define PLATFORM_PLATFORMPROCESS_H

// The id of the running process.
long platformProcessId();

#endif

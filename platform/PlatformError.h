#ifndef PLATFORM_PLATFORMERROR_H
#define PLATFORM_PLATFORMERROR_H

#include <string>

// The system's own text for an error number (what strerror gives), so that
// messages about failed system calls read as the operating system words them.
// An unknown number still gives a text ("Unknown error ...").
std::string platformErrorText(int errorNumber);

// The text for the current value of errno.
std::string platformLastErrorText();

#endif

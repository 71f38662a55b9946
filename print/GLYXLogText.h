#ifndef PRINT_GLYXLOGTEXT_H
#define PRINT_GLYXLOGTEXT_H

#include <cstddef>
#include <string>

// A text from outside (a file's value, a job file's word, a file name) as a
// message shows it: every byte outside printable ASCII as "\xNN", so that no
// control character reaches whoever reads the log, and, beyond maxBytes
// bytes of the text, cut with "...".  Null gives "".
std::string glyxLogText(const char* text, std::size_t maxBytes = static_cast<std::size_t>(-1));

#endif

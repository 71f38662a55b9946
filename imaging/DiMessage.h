#ifndef IMAGING_DIMESSAGE_H
#define IMAGING_DIMESSAGE_H

#include <sstream>

#include "foundation/FndTypes.h"

// The process-wide message filter of the image library, 0 at start.  Its
// bits gate the library's messages; the spooler sets it once before any
// image is opened (errors and warnings with its debug option, else nothing).
extern Sint32 DiMessageLevel;

enum DiMessageBits : Sint32
{
    DiMsgErrors = 1,   // lines beginning "ERROR: "
    DiMsgWarnings = 2, // lines beginning "WARNING: "
    DiMsgInfo = 4      // lines beginning "INFO: "
};

// Whether messages of that bit are written.
inline bool diMessageOn(Sint32 bit)
{
    return (DiMessageLevel & bit) != 0;
}

// One message line of the image library.  The pieces are collected and, when
// the line is enabled, written as one line to the error stream, which is
// flushed after it.  Numbers take the stream's default decimal form; 8-bit
// integers are written as numbers, not as characters.
//
//     DiMessageLine(DiMsgErrors) << "can't open file '" << name << "' !";
//
// writes "ERROR: can't open file '...' !" when the errors bit is set.
class DiMessageLine
{
public:
    // Prefixed by the bit's own word ("ERROR: ", "WARNING: ", "INFO: ").
    explicit DiMessageLine(Sint32 bit);
    // With a prefix of the caller's (continuation lines, the conversion's
    // case lines); written when the bit is set.
    DiMessageLine(Sint32 bit, const char* prefix);
    // Written when enabled, whatever the level (for the few lines with a rule
    // of their own).
    DiMessageLine(bool enabled, const char* prefix);
    ~DiMessageLine();

    template <typename T>
    DiMessageLine& operator<<(const T& value)
    {
        if (enabled)
            text << value;
        return *this;
    }
    DiMessageLine& operator<<(unsigned char value) { return *this << static_cast<unsigned int>(value); }
    DiMessageLine& operator<<(signed char value) { return *this << static_cast<int>(value); }

private:
    DiMessageLine(const DiMessageLine&);
    DiMessageLine& operator=(const DiMessageLine&);

    bool enabled;
    std::ostringstream text;
};

#endif

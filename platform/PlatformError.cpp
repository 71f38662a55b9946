#include "platform/PlatformError.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two flavours: the GNU one returns the text, the POSIX
// one fills the buffer and returns a status.  Overloads pick whichever the
// C library declares.
[[maybe_unused]] const char* chooseText(const char* gnuResult, const char*)
{
    return gnuResult;
}

[[maybe_unused]] const char* chooseText(int posixResult, const char* buffer)
{
    return posixResult == 0 ? buffer : nullptr;
}

} // namespace

std::string platformErrorText(int errorNumber)
{
    char buffer[256];
    buffer[0] = '\0';
    const char* text = chooseText(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0')
        return "Unknown error " + std::to_string(errorNumber);
    return text;
}

std::string platformLastErrorText()
{
    return platformErrorText(errno);
}

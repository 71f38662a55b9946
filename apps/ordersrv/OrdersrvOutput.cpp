/*
 * Builds the server's console text in two ways. The escaping functions walk their input byte by
 * byte and pass unwanted bytes to one shared helper, while the capture functions run a caller's
 * print callback against a memory buffer and return what it wrote. Captured text is not escaped
 * here, so a caller showing peer data has to pass it through printableLines itself.
 */
#include "apps/ordersrv/OrdersrvOutput.h"

#include <cstdarg>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "apps/ordersrv/OrdersrvSettings.h"

namespace {

void appendEscaped(std::string& out, unsigned char c)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    // The high half comes first: 0x1B gives digits[1] and digits[11], so "\x1b".
    out += digits[c >> 4];
    out += digits[c & 0x0F];
}

} // namespace

void reportError(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    // The measuring call uses up args, so the second pass needs its own copy.
    std::va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // A negative result means formatting failed; then, as for empty text, only the prefix is
    // printed.
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(again);
    std::cerr << ordersrvSettings.programName << ": " << text << "\n" << std::flush;
}

std::string printableText(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (const char* p = text; *p != '\0'; ++p) {
        // Where plain char is signed, bytes from 0x80 up would be negative and index before the
        // digit table.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F)
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

std::string printableLines(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F)
            appendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

std::string captureStandardOutput(const std::function<void()>& print)
{
    std::ostringstream buffer;
    std::streambuf* saved = std::cout.rdbuf(buffer.rdbuf());
    print();
    std::cout.rdbuf(saved);
    return buffer.str();
}

std::string captureCStream(const std::function<void(std::FILE*)>& print)
{
    char* data = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    if (stream == nullptr)
        return std::string();
    print(stream);
    // Closing flushes the stream and brings data and size up to date; they must not be read
    // earlier.
    std::fclose(stream);
    std::string text(data != nullptr ? data : "", size);
    std::free(data);
    return text;
}

/*
 * Copies a text byte by byte for a message, turning a line feed, for example, into "\x0a".
 */
#include "print/GLYXLogText.h"

std::string glyxLogText(const char* text, std::size_t maxBytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (text == nullptr)
        return out;
    std::size_t n = 0;
    for (; text[n] != '\0' && n < maxBytes; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
    // maxBytes counts bytes read, not characters written; a text of exactly that length gets no
    // dots.
    if (text[n] != '\0')
        out += "...";
    return out;
}

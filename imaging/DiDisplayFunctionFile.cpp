/*
 * Parses a DISPLAY file in a single pass with one character of lookahead. The loop in read looks
 * at the first character of each token, skips comments and blanks, puts the character back and
 * picks the scanner method for its state: max first, then ambient light or pairs. The number
 * readers put back the character that ended the number, so the next token starts in the right
 * place. A bad max or amb refuses the file, while an unreadable pair ends the reading but keeps
 * the pairs before it.
 */
#include "imaging/DiDisplayFunctionFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/DiMessage.h"

namespace {

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool isLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || isLineEnd(c);
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// A number longer than this is no measurement: it is refused rather than
// collected without end.
const std::size_t MaxNumberLength = 256;

// The file read one character at a time; a character is put back before a
// token is read according to the reader's state.
class DisplayFileScanner
{
public:
    explicit DisplayFileScanner(std::FILE* f) : file(f) {}

    int get() { return std::getc(file); }
    // One pushed-back character is all that ungetc guarantees, so no method may put back two in a
    // row. EOF is not a character and is dropped.
    void unget(int c)
    {
        if (c != EOF)
            std::ungetc(c, file);
    }

    // Line ends count as blanks, so a pair may span two lines; '#' does not, so a comment between
    // a DDL and its luminance breaks the pair.
    void skipBlanks()
    {
        int c = get();
        while (isBlank(c))
            c = get();
        unget(c);
    }

    // Of a CR LF pair just the CR is consumed; the LF is left for the loop in read, which skips it
    // as a blank.
    void skipLine()
    {
        int c = get();
        while (c != EOF && !isLineEnd(c))
            c = get();
    }

    // The next three characters, or fewer up to a line end or the end of
    // the file.
    std::string keyword()
    {
        std::string word;
        // What follows the third character is not looked at: "max255" reads as max and 255, while
        // "maximum" fails at the number.
        while (word.size() < 3) {
            const int c = get();
            if (c == EOF || isLineEnd(c)) {
                unget(c);
                break;
            }
            word += static_cast<char>(c);
        }
        return word;
    }

    // An unsigned decimal number after blanks, parsed wider than the 16
    // bits a DDL may have, so that a value above 65535 is seen as such and
    // never wraps; saturates at the largest 64-bit value.
    bool readUnsigned(std::uint64_t& value)
    {
        skipBlanks();
        int c = get();
        if (c == '+')
            c = get();
        if (!isDigit(c)) {
            unget(c);
            return false;
        }
        const std::uint64_t limit = UINT64_MAX;
        value = 0;
        while (isDigit(c)) {
            const unsigned digit = static_cast<unsigned>(c - '0');
            // The test asks whether value * 10 + digit would pass the limit without computing it.
            // At 1844674407370955161 a digit 5 gives exactly the limit and a digit 6 saturates;
            // once there, the value stays there.
            value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
            c = get();
        }
        unget(c);
        return true;
    }

    // A decimal number with optional sign, fraction and exponent after
    // blanks.  Not a number, a value out of the range of a double or a
    // number of absurd length is refused.
    bool readDouble(double& value)
    {
        skipBlanks();
        std::string text;
        bool tooLong = false;
        auto take = [&](int c) {
            if (text.size() < MaxNumberLength)
                text += static_cast<char>(c);
            else
                tooLong = true;
        };
        int c = get();
        bool negative = false;
        if (c == '+' || c == '-') {
            // The sign is kept out of text because from_chars accepts no leading '+'.
            negative = c == '-';
            c = get();
        }
        bool digits = false;
        while (isDigit(c)) {
            take(c);
            digits = true;
            c = get();
        }
        if (c == '.') {
            take(c);
            c = get();
            while (isDigit(c)) {
                take(c);
                digits = true;
                c = get();
            }
        }
        if (!digits) {
            unget(c);
            return false;
        }
        if (c == 'e' || c == 'E') {
            take(c);
            c = get();
            if (c == '+' || c == '-') {
                take(c);
                c = get();
            }
            // "1e" is refused as a whole: the 'e' is already consumed and could not be put back
            // together with c.
            if (!isDigit(c)) {
                unget(c);
                return false;
            }
            while (isDigit(c)) {
                take(c);
                c = get();
            }
        }
        unget(c);
        if (tooLong)
            return false;
        double parsed = 0;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        const std::from_chars_result result = std::from_chars(first, last, parsed);
        // An input such as 1e999 fails here with an out-of-range error; value changes just on
        // success.
        if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed))
            return false;
        value = negative ? -parsed : parsed;
        return true;
    }

private:
    std::FILE* file;
};

} // namespace

DiDisplayFunctionFile::DiDisplayFunctionFile()
    : maxDDLValue(0), ambientLight(0)
{
}

bool DiDisplayFunctionFile::read(const char* fileName)
{
    maxDDLValue = 0;
    ambientLight = 0;
    ddlValues.clear();
    luminanceValues.clear();
    if (fileName == nullptr || *fileName == '\0')
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName, "rb"));
    if (!file) {
        DiMessageLine(DiMsgWarnings) << "can't open DISPLAY file ... ignoring !";
        return false;
    }

    DisplayFileScanner scanner(file.get());
    bool haveMax = false;
    std::size_t slots = 0;
    int c;
    while ((c = scanner.get()) != EOF) {
        if (c == '#') {
            scanner.skipLine();
            continue;
        }
        if (isBlank(c))
            continue;
        scanner.unget(c);
        if (!haveMax) {
            if (scanner.keyword() != "max") {
                DiMessageLine(DiMsgErrors) << "missing keyword 'max' for maximum DDL value in DISPLAY file !";
                return false;
            }
            std::uint64_t value = 0;
            // The range is checked on the wide value, because 65536 cast to Uint16 would become 0.
            if (!scanner.readUnsigned(value) || value == 0 || value > DiMaxDisplayDDLValue) {
                DiMessageLine(DiMsgErrors) << "invalid or missing value for maximum DDL value in DISPLAY file !";
                return false;
            }
            maxDDLValue = static_cast<Uint16>(value);
            slots = static_cast<std::size_t>(value) + 1;
            ddlValues.reserve(slots);
            luminanceValues.reserve(slots);
            haveMax = true;
        } else if (ambientLight == 0 && c == 'a') {
            // An amb is taken at any point after max while the ambient light is still 0, so one
            // that follows "amb 0" counts. After a positive value a second amb falls to the pair
            // branch, fails as a DDL and ends the reading.
            double value = 0;
            if (scanner.keyword() != "amb" || !scanner.readDouble(value)) {
                DiMessageLine(DiMsgErrors) << DiInvalidDisplayFileText;
                return false;
            }
            if (value < 0) {
                DiMessageLine(DiMsgWarnings) << "invalid value for ambient light in DISPLAY file ...ignoring !";
                value = 0;
            }
            ambientLight = value > 0 ? value : 0;
        } else {
            // With max 255 the limit is 256 pairs. Repeated DDLs count towards it, those above the
            // maximum don't.
            if (ddlValues.size() >= slots) {
                DiMessageLine(DiMsgWarnings) << "too many values in DISPLAY file ... ignoring last line(s) !";
                break;
            }
            std::uint64_t ddl = 0;
            double luminance = 0;
            if (!scanner.readUnsigned(ddl) || !scanner.readDouble(luminance)) {
                DiMessageLine(DiMsgWarnings) << "missing luminance value in DISPLAY file ... ignoring last entry !";
                break;
            }
            // Both numbers are consumed before this check, so skipping the pair leaves the scanner
            // at the next token.
            if (ddl > maxDDLValue) {
                DiMessageLine(DiMsgWarnings) << "DDL value (" << ddl << ") exceeds maximum value (" << maxDDLValue
                                             << ") in DISPLAY file ...";
                DiMessageLine(DiMsgWarnings, "         ... ignoring value !");
                continue;
            }
            ddlValues.push_back(static_cast<Uint16>(ddl));
            luminanceValues.push_back(luminance);
        }
    }
    // Reached after a break too, so pairs collected before an unreadable one can still make the
    // file acceptable.
    if (!haveMax || ddlValues.empty()) {
        DiMessageLine(DiMsgWarnings) << DiInvalidDisplayFileText;
        return false;
    }
    return true;
}

/*
 * Parses JSON text into a tree of values and turns such values back into text. The parser keeps
 * one position in the text, which its methods move forward together; each returns false on the
 * first error, and run turns that into a value carrying the problem and its offset, so no
 * exception is needed. Lookups on the finished tree answer a shared null value when nothing is
 * found, which lets callers chain them without checking each step.
 */
#include "tests/e2e/E2eJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace e2e {

namespace {

const JsonValue& nullValue()
{
    // Lookups return references, so a miss needs an object that outlives the call. This single
    // constant one serves them all.
    static const JsonValue none;
    return none;
}

void appendUtf8(std::string& out, unsigned long code)
{
    // The ranges give one to four bytes, with six bits in each byte after the first. For 0xE9 the
    // upper part is 3 and the lower 0x29, which makes C3 A9.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

// A recursive-descent parser over the whole text; depth is bounded so that
// a broken peer cannot exhaust the stack.
class JsonParser
{
public:
    // The text is held by reference and has to outlive the parser; in parse both last until the
    // end of the same expression.
    explicit JsonParser(const std::string& text) : in(text) {}

    JsonValue run()
    {
        JsonValue v;
        if (!value(v, 0))
            return failure();
        skipBlanks();
        // One value has to fill the whole text apart from blanks, so "1 2" is refused at offset 2.
        if (at != in.size()) {
            problem = "trailing characters";
            return failure();
        }
        return v;
    }

private:
    const std::string& in;
    size_t at = 0;
    std::string problem;

    JsonValue failure()
    {
        JsonValue v;
        // The tree built so far is dropped and a new value carries the message. Methods that fail
        // without naming a reason get the general one: "[1 2]" gives "invalid JSON at offset 3",
        // where a comma or bracket was expected.
        v.problem = (problem.empty() ? std::string("invalid JSON") : problem) + " at offset " + std::to_string(at);
        return v;
    }

    void skipBlanks()
    {
        while (at < in.size() && (in[at] == ' ' || in[at] == '\t' || in[at] == '\n' || in[at] == '\r'))
            ++at;
    }

    bool literal(const char* word)
    {
        size_t i = 0;
        for (; word[i] != '\0'; ++i)
            if (at + i >= in.size() || in[at + i] != word[i])
                return false;
        // The position moves just on a full match, so after a miss the next word, or number, is
        // tried from the same place.
        at += i;
        return true;
    }

    bool value(JsonValue& v, int depth)
    {
        // The outermost value has depth 0 and each array or object adds one, so depth 64 is still
        // parsed and 65 is refused.
        if (depth > 64) {
            problem = "nested too deeply";
            return false;
        }
        skipBlanks();
        if (at >= in.size())
            return false;
        const char c = in[at];
        if (c == '{')
            return object(v, depth);
        if (c == '[')
            return array(v, depth);
        if (c == '"') {
            v.type = JsonValue::String;
            return string(v.str);
        }
        if (literal("true")) {
            v.type = JsonValue::Bool;
            v.boolean = true;
            return true;
        }
        // Callers pass a newly made value, so setting the type is enough here and the flag keeps
        // its initial state. For the word null below nothing has to be set at all.
        if (literal("false")) {
            v.type = JsonValue::Bool;
            return true;
        }
        if (literal("null"))
            return true;
        // Whatever starts none of the other forms ends up here, so an unknown word such as nope
        // fails as a number without digits.
        return number(v);
    }

    bool number(JsonValue& v)
    {
        const size_t start = at;
        if (at < in.size() && in[at] == '-')
            ++at;
        while (at < in.size() && ((in[at] >= '0' && in[at] <= '9') || in[at] == '.' || in[at] == 'e' ||
                                  in[at] == 'E' || in[at] == '+' || in[at] == '-'))
            ++at;
        if (at == start)
            return false;
        // The loop above gathers a run of characters that may occur in a number without checking
        // their order. strtod then has to use up the whole run: for "1-2" it stops at the minus
        // sign, and the value is refused.
        const std::string digits = in.substr(start, at - start);
        char* end = nullptr;
        v.numeric = std::strtod(digits.c_str(), &end);
        if (end == nullptr || *end != '\0')
            return false;
        v.type = JsonValue::Number;
        return true;
    }

    bool hex4(unsigned long& code)
    {
        if (at + 4 > in.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = in[at++];
            code <<= 4;
            if (h >= '0' && h <= '9')
                code |= static_cast<unsigned long>(h - '0');
            else if (h >= 'a' && h <= 'f')
                code |= static_cast<unsigned long>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                code |= static_cast<unsigned long>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool string(std::string& out)
    {
        // Callers have already seen the quote at this position. On success the position is just
        // behind the closing quote.
        ++at;  // the opening quote
        while (at < in.size()) {
            const char c = in[at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= in.size())
                return false;
            const char e = in[at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long code = 0;
                if (!hex4(code))
                    return false;
                // Characters beyond 0xFFFF come as two escapes in a row, and the second takes six
                // characters. D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, which must be joined before encoding to become a single four-byte
                // sequence.
                if (code >= 0xD800 && code < 0xDC00 && at + 6 <= in.size() && in[at] == '\\' && in[at + 1] == 'u') {
                    at += 2;
                    unsigned long low = 0;
                    if (!hex4(low))
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default: return false;
            }
        }
        problem = "unterminated string";
        return false;
    }

    bool array(JsonValue& v, int depth)
    {
        v.type = JsonValue::Array;
        ++at;
        skipBlanks();
        // An empty array is settled before the loop, because the loop demands a value each time
        // round. For the same reason "[1,]" fails after its comma.
        if (at < in.size() && in[at] == ']') {
            ++at;
            return true;
        }
        for (;;) {
            JsonValue element;
            if (!value(element, depth + 1))
                return false;
            v.items.push_back(std::move(element));
            skipBlanks();
            if (at < in.size() && in[at] == ',') {
                ++at;
                continue;
            }
            if (at < in.size() && in[at] == ']') {
                ++at;
                return true;
            }
            return false;
        }
    }

    bool object(JsonValue& v, int depth)
    {
        v.type = JsonValue::Object;
        ++at;
        skipBlanks();
        if (at < in.size() && in[at] == '}') {
            ++at;
            return true;
        }
        for (;;) {
            skipBlanks();
            std::string key;
            // The quote is tested first because string skips one character unseen; the call then
            // reads the key as part of the condition.
            if (at >= in.size() || in[at] != '"' || !string(key))
                return false;
            skipBlanks();
            if (at >= in.size() || in[at] != ':')
                return false;
            ++at;
            JsonValue member;
            if (!value(member, depth + 1))
                return false;
            // Members are appended in the order of the text and a repeated key is not merged, so
            // both entries stay in the list.
            v.fields.emplace_back(std::move(key), std::move(member));
            skipBlanks();
            if (at < in.size() && in[at] == ',') {
                ++at;
                continue;
            }
            if (at < in.size() && in[at] == '}') {
                ++at;
                return true;
            }
            return false;
        }
    }
};

JsonValue JsonValue::parse(const std::string& text)
{
    return JsonParser(text).run();
}

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    // The first match wins: for {"a":1,"a":2} the key a gives 1.
    for (const auto& f : fields)
        if (f.first == key)
            return f.second;
    return nullValue();
}

const JsonValue& JsonValue::operator[](size_t index) const
{
    return index < items.size() ? items[index] : nullValue();
}

bool JsonValue::has(const std::string& key) const
{
    // Tells a member whose value is null from one that is absent, which the lookup by key cannot
    // do.
    for (const auto& f : fields)
        if (f.first == key)
            return true;
    return false;
}

size_t JsonValue::size() const
{
    // Strings and other scalars count as 0; just arrays and objects have a size.
    return type == Array ? items.size() : type == Object ? fields.size() : 0;
}

std::string JsonValue::nested(const JsonValue& v)
{
    // Inside an array or object a string needs its quotes and null its word, whereas text gives a
    // string bare. Without this step the result would not read as JSON.
    if (v.type == String)
        return jsonQuote(v.str);
    return v.type == Null ? "null" : v.text();
}

std::string JsonValue::text() const
{
    switch (type) {
    case Null: return "";
    case Bool: return boolean ? "true" : "false";
    case String: return str;
    case Number: {
        // Whole numbers are printed without exponent or fraction, so a status of 65280 reads
        // "65280". The bound keeps the cast within long long; larger values, infinities and
        // fractions go to the 17-digit form, which is enough to restore a double exactly.
        if (std::floor(numeric) == numeric && std::fabs(numeric) < 1e15)
            return std::to_string(static_cast<long long>(numeric));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", numeric);
        return buffer;
    }
    case Array: {
        std::string out = "[";
        for (size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                out += ",";
            out += nested(items[i]);
        }
        return out + "]";
    }
    case Object: {
        std::string out = "{";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ",";
            out += jsonQuote(fields[i].first) + ":" + nested(fields[i].second);
        }
        return out + "}";
    }
    }
    return "";
}

std::string jsonQuote(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace e2e

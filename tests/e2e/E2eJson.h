#ifndef TESTS_E2E_E2EJSON_H
#define TESTS_E2E_E2EJSON_H

// The JSON lines that the Node peer writes, read into a small value tree,
// and JSON text for the plans handed to it.

#include <string>
#include <utility>
#include <vector>

namespace e2e {

class JsonValue
{
public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    // Parses one JSON text; a value of kind Null with error() set when the
    // text is no valid JSON.
    static JsonValue parse(const std::string& text);

    Kind kind() const { return type; }
    bool isNull() const { return type == Null; }
    const std::string& error() const { return problem; }

    // A member of an object, an element of an array; a shared null value
    // when there is none, so that lookups can be chained.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    bool has(const std::string& key) const;

    size_t size() const;  // elements of an array or members of an object
    const std::vector<std::pair<std::string, JsonValue>>& members() const { return fields; }

    // The value as text: a string as it is, a number without a fraction as
    // an integer, true/false, "" for null; arrays and objects as JSON.
    std::string text() const;
    double number() const { return type == Number ? numeric : 0.0; }
    long integer() const { return static_cast<long>(number()); }

private:
    friend class JsonParser;
    static std::string nested(const JsonValue& v);
    Kind type = Null;
    bool boolean = false;
    double numeric = 0.0;
    std::string str;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> fields;
    std::string problem;
};

// A JSON string literal holding text.
std::string jsonQuote(const std::string& text);

} // namespace e2e

#endif

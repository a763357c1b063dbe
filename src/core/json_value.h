#pragma once
// The program's own JSON document: one value type for null, booleans, numbers, strings, arrays and objects,
// a reader that never throws for bad text, accessors that never fail, and the quoting and number helpers that
// everything producing JSON uses. This file and its .cpp depend on nothing else of the program: the console
// bridge compiles them into itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum class JsonKind : std::uint32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

// Every value carries all payloads; `kind` says which one counts. Objects keep one member per key, sorted by
// the key's bytes; arrays keep the order of the text.
struct JsonValue {
    JsonKind kind = JsonKind::Null;
    std::uint8_t boolValue = 0;
    double numberValue = 0.0;
    std::string stringValue;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // Containers nest at most this deep below the top value; deeper text is refused, so the reader's
    // recursion stays bounded.
    static constexpr int kMaxDepth = 200;

    JsonValue() = default;
    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue&) = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;

    // Reads one value from the text into `out` (reset first). Text after a complete value and its trailing
    // whitespace is ignored. On failure returns false and, when `error` is given, sets it to
    // "not valid JSON (near byte N)"; `out` then holds what was read before the fault.
    static bool parse(const char* text, std::size_t length, JsonValue& out, std::string* error = nullptr);
    static bool parse(std::string_view text, JsonValue& out, std::string* error = nullptr)
    {
        return parse(text.data(), text.size(), out, error);
    }

    // The member of that exact key of an Object, else a shared null.
    const JsonValue& get(const char* name) const;
    // The element of an Array, else a shared null; a negative index reads as 0.
    const JsonValue& at(std::uint64_t index) const;
    const JsonValue& at(std::int32_t index) const { return at(std::uint64_t(index < 0 ? 0 : index)); }
    bool has(const char* name) const;
    // A Number's value; 1.0 or 0.0 for a Bool; the fallback for everything else.
    double number(double fallback) const;
    // A String's text, else a shared empty string.
    const std::string& asString() const;
    // Elements of an Array, members of an Object, 0 otherwise.
    std::size_t size() const;
};

// The text as a JSON string literal, quotes included. Bytes from 0x20 up (UTF-8 included) are copied as they
// are; control bytes are escaped.
std::string jsonQuote(std::string_view text);

// A number as "%.10g" prints it (ten significant digits), without the locale. For finite numbers only.
std::string jsonNumber(double x);

// The shortest text that reads back as exactly the same double, without the locale. Infinities and NaN have
// no JSON form and are written as null.
std::string jsonNumberExact(double x);

// The value as compact JSON text: only the payload of each value's kind, numbers by jsonNumberExact, strings
// by jsonQuote, object members in key order. Reading the text back gives the same value.
std::string jsonWrite(const JsonValue& value);

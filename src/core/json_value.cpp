#include "core/json_value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/utf8.h"

namespace {

using zelt::appendUtf8;
using zelt::combineSurrogates;
using zelt::hexDigitValue;
using zelt::isHighSurrogate;
using zelt::isLowSurrogate;

// The reader's position. Any fault clears `ok` for good; the container loops notice it at their next turn.
struct JsonCursor {
    const char* p;
    const char* end;
    bool ok = true;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skipSpace(JsonCursor& c)
{
    while (c.p < c.end && isSpace(*c.p)) ++c.p;
}


// Four hex digits after "\u" (already consumed). Fewer digits fault and count as 0; the valid ones are consumed.
std::uint32_t readHex4(JsonCursor& c)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = c.p < c.end ? hexDigitValue(*c.p) : -1;
        if (d < 0) {
            c.ok = false;
            return 0;
        }
        value = value * 16 + std::uint32_t(d);
        ++c.p;
    }
    return value;
}



// After "\u": one code point, or a surrogate pair when a high half is followed by an escaped low half. A high
// half followed by any other escape stays a code point of its own, and the second escape is read on its own
// (combining it regardless would turn "\uD800\u0041" into an unrelated character).
void readCodePointEscape(JsonCursor& c, std::string& out)
{
    std::uint32_t cp = readHex4(c);
    while (isHighSurrogate(cp) && c.end - c.p >= 6 && c.p[0] == '\\' && c.p[1] == 'u') {
        c.p += 2;
        const std::uint32_t next = readHex4(c);
        if (!c.ok) return;
        if (isLowSurrogate(next)) {
            cp = combineSurrogates(cp, next);
            break;
        }
        appendUtf8(out, cp);
        cp = next;
    }
    appendUtf8(out, cp);
}

// At an opening quote: the string's bytes are appended to `out`. The text ending before the closing quote
// is a fault.
void readString(JsonCursor& c, std::string& out)
{
    ++c.p;
    while (c.p < c.end) {
        const char ch = *c.p++;
        if (ch == '"') return;
        if (ch != '\\') {
            out += ch;
            continue;
        }
        if (c.p >= c.end) break;
        const char esc = *c.p++;
        switch (esc) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': readCodePointEscape(c, out); break;
        default: out += esc; break;
        }
    }
    c.ok = false;
}

bool startsWith(const JsonCursor& c, const char* word, std::size_t n)
{
    return std::size_t(c.end - c.p) >= n && std::memcmp(c.p, word, n) == 0;
}

bool isNumberByte(char ch) { return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E'; }

// std::from_chars reports a value beyond the double range without setting it. Which way it went follows from
// the decimal exponent of the first significant digit: above 0 it overflowed, else it underflowed.
double outOfRangeValue(const char* begin, const char* end)
{
    const bool negative = begin < end && *begin == '-';
    long long leadExponent = 0;  // position of the first non-zero digit relative to the decimal point
    bool seenPoint = false, seenDigit = false;
    const char* p = begin + (negative ? 1 : 0);
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            seenPoint = true;
        } else if (!seenDigit && *p == '0') {
            if (seenPoint) --leadExponent;
        } else if (!seenDigit) {
            seenDigit = true;
            if (seenPoint) --leadExponent;
        } else if (!seenPoint) {
            ++leadExponent;
        }
    }
    long long exponent = 0;
    if (p < end) {
        ++p;
        bool expNegative = false;
        if (p < end && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
        for (; p < end && exponent < 1000000; ++p) exponent = exponent * 10 + (*p - '0');
        if (expNegative) exponent = -exponent;
    }
    const bool overflow = leadExponent + exponent > 0;
    const double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// Bytes that may belong to a number (digits and "+-.eE"), at most 63, converted without the locale. A
// single leading plus sign is accepted. Not every byte taken being part of the number is a fault.
void readNumber(JsonCursor& c, JsonValue& target)
{
    char buffer[64];
    std::size_t n = 0;
    while (c.p < c.end && n < sizeof buffer - 1 && isNumberByte(*c.p)) buffer[n++] = *c.p++;
    buffer[n] = '\0';
    if (n == 0) {
        c.ok = false;
        return;
    }
    target.kind = JsonKind::Number;
    const char* begin = buffer;
    const char* end = buffer + n;
    if (*begin == '+') {
        ++begin;
        if (begin < end && (*begin == '+' || *begin == '-')) {
            c.ok = false;
            return;
        }
    }
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ptr != end || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
        c.ok = false;
        return;
    }
    target.numberValue = result.ec == std::errc::result_out_of_range ? outOfRangeValue(begin, end) : value;
}

void parseJsonValue(JsonCursor& c, JsonValue& target, int depth)
{
    if (depth > JsonValue::kMaxDepth) {
        c.ok = false;
        return;
    }
    skipSpace(c);
    if (c.p >= c.end) {
        c.ok = false;
        return;
    }
    const char ch = *c.p;
    if (ch == '{') {
        target.kind = JsonKind::Object;
        ++c.p;
        skipSpace(c);
        if (c.p < c.end && *c.p == '}') {
            ++c.p;
            return;
        }
        if (!c.ok) return;
        for (;;) {
            skipSpace(c);
            if (c.p >= c.end || *c.p != '"') {
                c.ok = false;
                return;
            }
            std::string key;
            readString(c, key);
            if (!c.ok) return;
            skipSpace(c);
            if (c.p >= c.end || *c.p != ':') {
                c.ok = false;
                return;
            }
            ++c.p;
            parseJsonValue(c, target.members[key], depth + 1);
            skipSpace(c);
            if (c.p >= c.end) {
                c.ok = false;
                return;
            }
            if (*c.p == ',') {
                ++c.p;
                if (!c.ok) return;
                continue;
            }
            if (*c.p == '}') {
                ++c.p;
                return;
            }
            c.ok = false;
            return;
        }
    }
    if (ch == '[') {
        target.kind = JsonKind::Array;
        ++c.p;
        skipSpace(c);
        if (c.p < c.end && *c.p == ']') {
            ++c.p;
            return;
        }
        while (c.ok) {
            target.items.emplace_back();
            parseJsonValue(c, target.items.back(), depth + 1);
            skipSpace(c);
            if (c.p < c.end && *c.p == ',') {
                ++c.p;
                continue;
            }
            if (c.p < c.end && *c.p == ']') {
                ++c.p;
                return;
            }
            c.ok = false;
        }
        return;
    }
    if (ch == '"') {
        target.kind = JsonKind::String;
        readString(c, target.stringValue);
        return;
    }
    if (startsWith(c, "true", 4)) {
        c.p += 4;
        target.kind = JsonKind::Bool;
        target.boolValue = 1;
        return;
    }
    if (startsWith(c, "false", 5)) {
        c.p += 5;
        target.kind = JsonKind::Bool;
        target.boolValue = 0;
        return;
    }
    if (startsWith(c, "null", 4)) {
        c.p += 4;
        target.kind = JsonKind::Null;
        return;
    }
    readNumber(c, target);
}

const JsonValue& sharedNullForGet()
{
    static const JsonValue value;
    return value;
}

const JsonValue& sharedNullForAt()
{
    static const JsonValue value;
    return value;
}

const std::string& sharedEmptyString()
{
    static const std::string value;
    return value;
}

void writeValue(const JsonValue& v, std::string& out)
{
    switch (v.kind) {
    case JsonKind::Null: out += "null"; break;
    case JsonKind::Bool: out += v.boolValue ? "true" : "false"; break;
    case JsonKind::Number: out += jsonNumberExact(v.numberValue); break;
    case JsonKind::String: out += jsonQuote(v.stringValue); break;
    case JsonKind::Array: {
        out += '[';
        bool first = true;
        for (const JsonValue& item : v.items) {
            if (!first) out += ',';
            first = false;
            writeValue(item, out);
        }
        out += ']';
        break;
    }
    case JsonKind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : v.members) {
            if (!first) out += ',';
            first = false;
            out += jsonQuote(key);
            out += ':';
            writeValue(member, out);
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

bool JsonValue::parse(const char* text, std::size_t length, JsonValue& out, std::string* error)
{
    out = JsonValue();
    if (!text) length = 0;
    JsonCursor c{text, text + length};
    parseJsonValue(c, out, 0);
    skipSpace(c);
    if (c.ok) return true;
    if (error) *error = "not valid JSON (near byte " + std::to_string(c.p - text) + ")";
    return false;
}

const JsonValue& JsonValue::get(const char* name) const
{
    if (kind != JsonKind::Object || !name) return sharedNullForGet();
    const auto it = members.find(name);
    return it == members.end() ? sharedNullForGet() : it->second;
}

const JsonValue& JsonValue::at(std::uint64_t index) const
{
    if (kind != JsonKind::Array || index >= items.size()) return sharedNullForAt();
    return items[std::size_t(index)];
}

bool JsonValue::has(const char* name) const
{
    return kind == JsonKind::Object && name && members.find(name) != members.end();
}

double JsonValue::number(double fallback) const
{
    if (kind == JsonKind::Number) return numberValue;
    if (kind == JsonKind::Bool) return boolValue ? 1.0 : 0.0;
    return fallback;
}

const std::string& JsonValue::asString() const { return kind == JsonKind::String ? stringValue : sharedEmptyString(); }

std::size_t JsonValue::size() const
{
    if (kind == JsonKind::Array) return items.size();
    if (kind == JsonKind::Object) return members.size();
    return 0;
}

std::string jsonQuote(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (ch) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (b < 0x20) {
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double x)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 10);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
}

std::string jsonNumberExact(double x)
{
    if (!std::isfinite(x)) return "null";
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
    return std::string(buffer, result.ptr);
}

std::string jsonWrite(const JsonValue& value)
{
    std::string out;
    writeValue(value, out);
    return out;
}

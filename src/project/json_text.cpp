/*
 * Turns text of uncertain encoding and plain numbers into JSON text, appended to a string the
 * caller owns. utf8Length decides how many bytes from a position belong together; copying and
 * escaping ask it for bytes of 0x80 and above and step by its answer, or by one byte when it
 * answers 0. The two jsonEscape forms differ in whether brackets are escaped too, and numbers go
 * through std::to_chars, which ignores the locale.
 */
#include "project/json_text.h"

#include <charconv>
#include <cmath>

namespace zelt {
namespace {

void appendU00(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 15];
}

}  // namespace

std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text gives 0 before its missing bytes are read. ASCII
    // gives 0 as well, so callers must deal with bytes below 0x80 first.
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return n;
}

void appendUtf8Text(std::string& out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : utf8Length(text, i);
        if (n == 0) {
            // Not UTF-8 (text from an old file in a legacy code page): the Latin-1 character of the byte.
            unsigned char c = static_cast<unsigned char>(text[i]);
            // Two UTF-8 bytes carry the eight bits: 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29
            // = 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
}

std::string fixedText(std::string_view text, std::size_t maxBytes)
{
    std::string s;
    appendUtf8Text(s, text.substr(0, text.find('\0')));
    if (s.size() > maxBytes) {
        // s[n] is the first byte cut off; while it is a continuation byte the cut lies inside a
        // character. With maxBytes 4 and the five bytes of "abcé", s[4] is 0xA9, so n falls to 3
        // and the é goes whole. The limit applies after conversion, because a Latin-1 byte grows
        // to two.
        std::size_t n = maxBytes;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        s.resize(n);
    }
    return s;
}

void appendEscaped(std::string& out, std::string_view text, bool bracketSafe)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t n = utf8Length(text, i);
            // A byte that starts no sequence is passed on alone, so appendUtf8Text finds none
            // there either and writes its Latin-1 character.
            appendUtf8Text(out, text.substr(i, n ? n : 1));
            i += n ? n : 1;
            continue;
        }
        ++i;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '[': case ']': case '{': case '}':
            if (bracketSafe) appendU00(out, c);
            else out += char(c);
            break;
        default:
            if (c < 0x20 || c == 0x7F) appendU00(out, c);
            else out += char(c);
        }
    }
}

std::string jsonEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped(out, text, false);
    return out;
}

std::string jsonEscapeBracketSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped(out, text, true);
    return out;
}

void appendQuoted(std::string& out, std::string_view text, bool bracketSafe)
{
    out += '"';
    appendEscaped(out, text, bracketSafe);
    out += '"';
}

void appendNumber(std::string& out, double value, double fallback)
{
    if (!std::isfinite(value)) value = std::isfinite(fallback) ? fallback : 0.0;
    // At 17 digits the longest output is 24 characters, as in -1.7976931348623157e+308, so
    // to_chars cannot run out of room and its error code is not looked at.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
    out.append(buf, r.ptr);
}

void appendInt(std::string& out, std::int64_t value)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

}  // namespace zelt

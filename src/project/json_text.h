#pragma once
// Building the project document's text: string escaping and the number forms the document uses. Every
// output is valid JSON: control bytes are escaped, bytes that are not UTF-8 are written as the Latin-1
// character of that byte, and non-finite numbers are never printed (the caller's fallback is written).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// Backslash, double quote and control bytes escaped (line feed as \n, tab as \t, carriage return as \r,
// others as \u00XX).
std::string jsonEscape(std::string_view text);
// The same, and [ ] { } written as \u005b \u005d \u007b \u007d, so readers that count brackets without
// regard to strings are not cut short.
std::string jsonEscapeBracketSafe(std::string_view text);

void appendEscaped(std::string& out, std::string_view text, bool bracketSafe = false);
// "text" with its quotes.
void appendQuoted(std::string& out, std::string_view text, bool bracketSafe = false);
// 17 significant digits in the shortest of fixed and exponent form (as "%.17g"), locale-free; a value that
// is not finite is written as the fallback (itself written as 0 when it is not finite either).
void appendNumber(std::string& out, double value, double fallback = 0.0);
void appendInt(std::string& out, std::int64_t value);

// Length of the valid UTF-8 sequence starting at text[i], 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t i);
// The text with each byte that is not part of a UTF-8 sequence replaced by the Latin-1 character of that
// byte: exactly what the writer puts in the document for it.
void appendUtf8Text(std::string& out, std::string_view text);
// The text for a field of at most maxBytes bytes: up to its first zero byte, bytes that are not UTF-8 as
// their Latin-1 characters, then cut at a character boundary. Writing the result and reading it back gives
// the same text, so a saved name never grows or changes on the next read.
std::string fixedText(std::string_view text, std::size_t maxBytes);

}  // namespace zelt

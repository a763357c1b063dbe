#pragma once
// Numbers and names in the exchange files: numbers are formatted without the locale, as printf's "%.Nf" and
// "%.Ng" would in the C locale; names from other programs' files are cut at surrounding blanks.
#include <charconv>
#include <string>
#include <string_view>

namespace zelt {

inline void appendFixedDigits(std::string& out, double value, int decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

inline void appendSignificant(std::string& out, double value, int significant)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significant);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

inline std::string fixedDigitsText(double value, int decimals)
{
    std::string s;
    appendFixedDigits(s, value, decimals);
    return s;
}

inline bool isExchangeBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline std::string_view trimExchangeBlanks(std::string_view text)
{
    while (!text.empty() && isExchangeBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isExchangeBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Reads a double at the start of text after blanks (a leading '+' allowed), as a stream extraction would;
// advances text past it. False (text unchanged) when no number stands there.
inline bool readExchangeNumber(std::string_view& text, double& value)
{
    std::string_view t = text;
    while (!t.empty() && isExchangeBlank(t.front())) t.remove_prefix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
    text = t.substr(std::size_t(r.ptr - t.data()));
    return true;
}

}  // namespace zelt

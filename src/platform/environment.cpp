#include "platform/environment.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zelt::platform {
namespace {

// Longest number text read from a variable; longer values are not numbers anyone means.
constexpr std::size_t kNumberChars = 64;

std::string_view withoutPlus(std::string_view text)
{
    // from_chars refuses a leading '+', which people do write; a sign after it ("+-1") stays refused.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    return text;
}

std::string shown(std::string_view value)
{
    std::string out = "\"";
    for (char c : value.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (value.size() > 40) out += "...";
    return out + "\"";
}

template <class T>
std::string rangeText(T min, T max)
{
    char a[32], b[32];
    auto ra = std::to_chars(a, a + sizeof a, min);
    auto rb = std::to_chars(b, b + sizeof b, max);
    return std::string(a, ra.ptr) + " to " + std::string(b, rb.ptr);
}

}  // namespace

std::optional<std::string> environmentValue(const char* name, std::size_t bufferChars)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    std::size_t n = ::strnlen(v, bufferChars);
    if (n >= bufferChars) return std::nullopt;
    return std::string(v, n);
}

std::optional<long long> parseInteger(std::string_view text)
{
    text = withoutPlus(text);
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseNumber(std::string_view text)
{
    text = withoutPlus(text);
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> environmentInteger(const char* name, long long min, long long max, std::string* complaint)
{
    const char* raw = std::getenv(name);
    if (!raw || !*raw) return std::nullopt;
    std::string_view text(raw, ::strnlen(raw, kNumberChars + 1));
    std::optional<long long> v = text.size() <= kNumberChars ? parseInteger(text) : std::nullopt;
    if (v && *v >= min && *v <= max) return v;
    if (complaint)
        *complaint = std::string(name) + " is " + shown(raw) + ", not a whole number from " + rangeText(min, max) +
                     "; it is ignored.";
    return std::nullopt;
}

std::optional<double> environmentNumber(const char* name, double min, double max, std::string* complaint)
{
    const char* raw = std::getenv(name);
    if (!raw || !*raw) return std::nullopt;
    std::string_view text(raw, ::strnlen(raw, kNumberChars + 1));
    std::optional<double> v = text.size() <= kNumberChars ? parseNumber(text) : std::nullopt;
    if (v && *v >= min && *v <= max) return v;
    if (complaint)
        *complaint = std::string(name) + " is " + shown(raw) + ", not a number from " + rangeText(min, max) +
                     "; it is ignored.";
    return std::nullopt;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : name_(std::move(name))
{
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

}  // namespace zelt::platform

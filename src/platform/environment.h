#pragma once
// Reading environment variables the way the program's callers expect: bounded values, and numbers parsed
// without the locale that refuse anything but a clean number.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelt::platform {

// The value when the variable is set, not empty and shorter than bufferChars characters. Longer values are
// taken as unset, as a fixed buffer of that many characters would (a caller reading a switch with a buffer of
// 8 ignores a value of 8 characters or more).
std::optional<std::string> environmentValue(const char* name, std::size_t bufferChars);

// The whole text as a decimal number: an optional sign, then digits (and for parseNumber a fraction and an
// exponent). Leading or trailing spaces, other characters, an empty text, values out of the type's range and
// infinities or NaN give nothing.
std::optional<long long> parseInteger(std::string_view text);
std::optional<double> parseNumber(std::string_view text);

// The variable as a number within [min, max]. Nothing when it is unset; when it is set but not such a number,
// also nothing, and complaint (if given) receives a sentence that names the variable, its value and what it
// must be.
std::optional<long long> environmentInteger(const char* name, long long min, long long max,
                                            std::string* complaint = nullptr);
std::optional<double> environmentNumber(const char* name, double min, double max, std::string* complaint = nullptr);

// Sets (or with nullopt removes) a variable for the lifetime of the object, then restores the old state.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace zelt::platform

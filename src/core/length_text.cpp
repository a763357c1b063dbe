#include "core/length_text.h"

#include <cstdio>

namespace zelt {

namespace {

bool isWordByte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Whether `word` stands at `at` of `text` as a whole word (no letter or digit right before or after it).
bool wordAt(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.substr(at, word.size()) != word) return false;
    if (at > 0 && isWordByte(text[at - 1])) return false;
    const std::size_t end = at + word.size();
    return end == text.size() || !isWordByte(text[end]);
}

std::string printed(const char* format, int decimals, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, decimals, value);
    return text;
}

}  // namespace

const char* lengthUnitWords(LengthUnit unit)
{
    switch (unit) {
    case LengthUnit::metre: return "metres";
    case LengthUnit::foot: return "international feet";
    case LengthUnit::usSurveyFoot: return "US survey feet";
    default: return "";
    }
}

std::string LengthText::operator()(std::string_view metric) const
{
    if (!feet()) return std::string(metric);
    // The longest words first: "metres" before "metre", " m2" before " m".
    static constexpr std::string_view kFrom[] = {"metres", "metre", "m2", "m3", "m"};
    static constexpr std::string_view kTo[] = {"feet", "foot", "ft2", "ft3", "ft"};
    std::string out;
    out.reserve(metric.size() + 8);
    for (std::size_t i = 0; i < metric.size();) {
        bool replaced = false;
        for (std::size_t k = 0; k < std::size(kFrom) && !replaced; ++k) {
            // A bare "m" is a unit only after a blank or an opening bracket ("2 m", "(m)", "%.2f m").
            const bool symbol = kFrom[k].size() <= 2;
            if (symbol && !(i > 0 && (metric[i - 1] == ' ' || metric[i - 1] == '('))) continue;
            if (!wordAt(metric, i, kFrom[k])) continue;
            out += kTo[k];
            i += kFrom[k].size();
            replaced = true;
        }
        if (!replaced) out += metric[i++];
    }
    return out;
}

std::string LengthText::unitFirst(std::string_view metric) const
{
    return (*this)(" " + std::string(metric)).substr(1);
}

std::string LengthText::longLength(double length, int decimals) const
{
    return feet() ? printed("%.*f mi", decimals, length / 5280.0) : printed("%.*f km", decimals, length / 1000.0);
}

std::string LengthText::largeArea(double area, int decimals) const
{
    return feet() ? printed("%.*f acres", decimals, area / 43560.0) : printed("%.*f ha", decimals, area / 10000.0);
}

}  // namespace zelt

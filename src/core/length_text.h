#pragma once
// The length unit of a project's texts and fields. Geometry keeps the file's own numbers in every unit: only the
// words change, so a metre project's texts stay exactly as written and a project in feet says "ft" where they
// say "m" (and miles and acres for their kilometres and hectares).
#include <cstdio>
#include <string>
#include <string_view>

namespace zelt {

// The length units the deliverables tell apart.
enum class LengthUnit { unstated, metre, foot, usSurveyFoot, other };

inline bool isFeet(LengthUnit unit) { return unit == LengthUnit::foot || unit == LengthUnit::usSurveyFoot; }

// The unit as a sentence names it: "metres", "international feet", "US survey feet" ("" for unstated and other).
const char* lengthUnitWords(LengthUnit unit);

struct LengthText {
    LengthUnit unit = LengthUnit::unstated;

    bool feet() const { return isFeet(unit); }
    // "ft" or "m".
    const char* symbol() const { return feet() ? "ft" : "m"; }
    // A text or printf / field format written in metres, in the project's unit: in feet the unit words " m",
    // " m2", " m3", "(m)", "metres" and "metre" turn into " ft", " ft2", " ft3", "(ft)", "feet" and "foot"; any
    // other unit returns the text unchanged.
    std::string operator()(std::string_view metric) const;
    // The same for a text that opens with its unit symbol ("m2", "m: the grid"), which the above leaves as it is
    // (a text of the user's own, such as a dimension's suffix "m", stays).
    std::string unitFirst(std::string_view metric) const;
    // printf of a format written in metres, its unit words in the project's unit as above.
    template <class... Args>
    std::string format(std::string_view metricFormat, Args... args) const
    {
        const std::string f = (*this)(metricFormat);
        const int n = std::snprintf(nullptr, 0, f.c_str(), args...);
        if (n <= 0) return "";
        std::string out(std::size_t(n) + 1, '\0');
        std::snprintf(out.data(), out.size(), f.c_str(), args...);
        out.resize(std::size_t(n));
        return out;
    }
    // Small lengths that metric texts give in millimetres or centimetres are given in inches in feet (a figure
    // of thousandths of a foot called "mm" would be wrong): the number to print and its unit word.
    double millimetres(double length) const { return feet() ? length * 12.0 : length * 1000.0; }
    const char* millimetreSymbol() const { return feet() ? "in" : "mm"; }
    double centimetres(double length) const { return feet() ? length * 12.0 : length * 100.0; }
    // The decimals that give a figure of millimetres() printed with `metricDecimals` a like resolution in inches.
    int millimetreDecimals(int metricDecimals) const { return feet() ? metricDecimals + 1 : metricDecimals; }
    const char* centimetreSymbol() const { return feet() ? "in" : "cm"; }
    // A long length: "%.*f km" of length / 1000, in feet "%.*f mi" of length / 5280.
    std::string longLength(double length, int decimals) const;
    // A large area: "%.*f ha" of area / 10000, in feet "%.*f acres" of area / 43560.
    std::string largeArea(double area, int decimals) const;
};

}  // namespace zelt

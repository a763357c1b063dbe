#include "scene/dimension.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelt {
namespace {

struct Characteristic {
    const char* name;
    const char* symbol;
    const char* code;
};

const Characteristic kCharacteristics[14] = {
    {"Position", "\u2316", "POS"},
    {"Concentricity", "\u25CE", "CONC"},
    {"Symmetry", "\u232F", "SYM"},
    {"Parallelism", "\u2225", "PAR"},
    {"Perpendicularity", "\u27C2", "PERP"},
    {"Angularity", "\u2220", "ANG"},
    {"Cylindricity", "\u232D", "CYL"},
    {"Flatness", "\u23E5", "FLAT"},
    {"Circularity", "\u25CB", "CIRC"},
    {"Straightness", "\u23E4", "STR"},
    {"Profile of a surface", "\u2313", "PSURF"},
    {"Profile of a line", "\u2312", "PLINE"},
    {"Circular runout", "\u2197", "RUN"},
    {"Total runout", "\u2330", "TRUN"},
};

struct ModeWords {
    const char* degree;
    const char* diameter;
    const char* arc;
    const char* plusMinus;
    const char* diameterZone;
    const char* maximum;
    const char* least;
};

const ModeWords kWords[3] = {
    {"\u00B0", "\u00D8", "\u2312", "\u00B1", "\u2300", " \u24C2", " \u24C1"},
    {"%%d", "%%c", "ARC ", "%%p", "%%c", " (M)", " (L)"},
    {" DEG", "DIA ", "ARC ", "+/-", "DIA ", " (M)", " (L)"},
};

const ModeWords& words(int mode) { return kWords[mode == 1 ? 1 : mode == 2 ? 2 : 0]; }

// "%.*f" without the locale: the program's locale never changes how dimensions read.
std::string fixed(double v, int decimals)
{
    if (!std::isfinite(v)) return "?";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "?";
    return std::string(buf, r.ptr);
}

}  // namespace

const char* gdtCharacteristicName(int index) { return index >= 0 && index < 14 ? kCharacteristics[index].name : "?"; }
const char* gdtCharacteristicSymbol(int index)
{
    return index >= 0 && index < 14 ? kCharacteristics[index].symbol : "?";
}

std::string formatTolerance(double /*value*/, const DimStyle& style, bool angle, int mode)
{
    const int p = angle ? style.angleDecimalsUsed() : style.lengthDecimals();
    switch (style.toleranceMode) {
    case 1: return std::string(" ") + words(mode).plusMinus + fixed(std::fabs(style.upperTolerance), p);
    case 2:
        return " +" + fixed(std::fabs(style.upperTolerance), p) + "/-" + fixed(std::fabs(style.lowerTolerance), p);
    default: return {};
    }
}

std::string formatGdtFrame(const std::string& spec, int mode)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (fields.size() < 5) {
        const std::size_t bar = spec.find('|', from);
        fields.push_back(spec.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    while (fields.size() < 5) fields.emplace_back();
    int index = 0;
    const std::string& f0 = fields[0];
    auto r = std::from_chars(f0.data(), f0.data() + f0.size(), index);
    if (!f0.empty() && r.ec != std::errc()) index = -1;
    std::string out;
    if (index >= 0 && index < 14)
        out = mode == 0 ? kCharacteristics[index].symbol : kCharacteristics[index].code;
    else
        out = "?";
    std::string zone = fields[1];
    if (!zone.empty()) {
        bool diameter = false;
        const char* condition = "";
        if (zone[0] == 'D') {
            diameter = true;
            zone.erase(0, 1);
        }
        if (!zone.empty() && (zone.back() == 'M' || zone.back() == 'L')) {
            condition = zone.back() == 'M' ? words(mode).maximum : words(mode).least;
            zone.pop_back();
        }
        out += " | ";
        if (diameter) out += words(mode).diameterZone;
        out += zone;
        out += condition;
    }
    for (int i = 2; i < 5; ++i)
        if (!fields[std::size_t(i)].empty()) out += " | " + fields[std::size_t(i)];
    return out;
}

std::string Dimension::formatText(double value, const DimStyle& style, int mode) const
{
    if (kind == DimCentreMark || kind == DimCentreLine) return {};
    std::string text;
    if (kind == DimTolerance) {
        text = formatGdtFrame(std::string(name, strnlen(name, sizeof name)), mode);
    } else {
        const bool angle = kind == DimAngular;
        const int p = angle ? style.angleDecimalsUsed() : style.lengthDecimals();
        std::string body = style.toleranceMode == 3 ? fixed(value + std::fabs(style.upperTolerance), p) + "/" +
                                                          fixed(value - std::fabs(style.lowerTolerance), p)
                                                    : fixed(value, p);
        const std::string tolerance = formatTolerance(value, style, angle, mode);
        if (angle) {
            text = body + words(mode).degree + tolerance;
        } else {
            const char* prefix = "";
            if (kind == DimRadius || kind == DimJogged) prefix = "R";
            if (kind == DimDiameter) prefix = words(mode).diameter;
            if (kind == DimArc) prefix = words(mode).arc;
            text = std::string(prefix) + body + std::string(style.suffix, strnlen(style.suffix, sizeof style.suffix)) +
                   tolerance;
        }
    }
    if (text.size() > 159) text.resize(159);
    return text;
}

}  // namespace zelt

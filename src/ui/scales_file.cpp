// Reading and writing the colour scales file; numbers without the locale, as the other settings files.
#include "ui/scales_file.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace zelt::ui {
namespace {

std::string number(float v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

// Four numbers separated by blanks, each held to 0..1; false when the line does not hold four.
bool readStop(const std::string& line, ColourStop& stop)
{
    float v[4];
    const char* p = line.data();
    const char* end = p + line.size();
    for (float& x : v) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p < end && *p == '+') ++p;
        const auto r = std::from_chars(p, end, x);
        if (r.ec != std::errc()) return false;
        p = r.ptr;
    }
    auto unit = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
    stop = {unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3])};
    return true;
}

}  // namespace

std::vector<GradientPreset> parseScalePresets(const std::string& text)
{
    std::vector<GradientPreset> out;
    std::istringstream in(text);
    std::string line;
    auto next = [&](std::string& l) {
        if (!std::getline(in, l)) return false;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return true;
    };
    if (!next(line) || line.size() <= 11 || line.rfind("ZELTA-SCALES", 0) != 0) return out;
    while (next(line)) {
        if (line != "[scale]") continue;
        std::string nameLine, stopsLine;
        if (!next(nameLine) || nameLine.rfind("name=", 0) != 0) break;
        if (!next(stopsLine) || stopsLine.rfind("stops=", 0) != 0) break;
        // A count as the C library reads it (leading digits, 0 when none), held to what the shader carries.
        const long count = std::clamp(std::strtol(stopsLine.c_str() + 6, nullptr, 10), 0L, long(kMaxScaleStops));
        GradientPreset preset;
        preset.name = nameLine.substr(5);
        std::string stopLine;
        for (long i = 0; i < count && next(stopLine); ++i) {
            ColourStop stop;
            if (readStop(stopLine, stop)) preset.stops.push_back(stop);
        }
        if (!preset.name.empty() && preset.stops.size() >= 2) out.push_back(std::move(preset));
    }
    return out;
}

std::string formatScalePresets(const std::vector<GradientPreset>& presets)
{
    std::string o = "ZELTA-SCALES 1\n";
    for (const GradientPreset& p : presets) {
        // A name is one line of the file.
        std::string name = p.name;
        std::replace(name.begin(), name.end(), '\n', ' ');
        std::replace(name.begin(), name.end(), '\r', ' ');
        o += "[scale]\nname=" + name + "\nstops=" + std::to_string(p.stops.size()) + "\n";
        for (const ColourStop& s : p.stops)
            o += number(s.pos) + " " + number(s.r) + " " + number(s.g) + " " + number(s.b) + "\n";
    }
    return o;
}

}  // namespace zelt::ui

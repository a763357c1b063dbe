// The drafting settings file: one "key value" line per setting, read without the locale; and the angle lists
// typed for polar tracking.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cad/cad_console.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace zelt {
namespace {

const char* const kSettingsFile = "zelta_drafting.txt";

std::string pathOr(const std::string& path, const std::string& fallback)
{
    if (!path.empty()) return path;
    return fallback.empty() ? platform::besideExecutable(kSettingsFile).string() : fallback;
}

std::string number(double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

bool readDouble(const std::string& w, double& out)
{
    double v = 0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool readInt(const std::string& w, long long& out)
{
    double v = 0;
    if (!readDouble(w, v) || v < -1e9 || v > 1e9) return false;
    out = static_cast<long long>(v);
    return true;
}

}  // namespace

std::string CadConsole::settingsText() const
{
    std::string o;
    auto flag = [&](const char* k, bool v) { o += std::string(k) + " " + (v ? "1" : "0") + "\n"; };
    flag("polarOn", polarOn);
    o += "polarInc " + number(polarInc) + "\n";
    o += "polarExtra " + std::to_string(std::min(polarExtra.size(), kMaxPolarExtra));
    for (std::size_t i = 0; i < polarExtra.size() && i < kMaxPolarExtra; ++i) o += " " + number(polarExtra[i]);
    o += "\n";
    flag("otrackOn", otrackOn);
    flag("otrackAllPolar", otrackAllPolar);
    flag("orthoOn", orthoOn);
    flag("dynOn", dynOn);
    flag("typeAnywhere", typeAnywhere);
    flag("acadFKeys", acadFKeys);
    flag("pickAdd", pickAdd);
    flag("blenderKeys", blenderKeys);
    flag("blenderNav", blenderNav);
    flag("emulate3", emulate3);
    o += "xfOrient " + std::to_string(xfOrient) + "\n";
    o += "xfPivot " + std::to_string(xfPivot) + "\n";
    flag("showStats", showStats);
    return o;
}

void CadConsole::readSettingsText(const std::string& text)
{
    std::istringstream lines(text);
    std::string lineText;
    while (std::getline(lines, lineText)) {
        std::istringstream words(lineText);
        std::string key, value;
        if (!(words >> key)) continue;
        auto flag = [&](bool& target) {
            long long v;
            if (words >> value && readInt(value, v) && (v == 0 || v == 1)) target = v == 1;
        };
        if (key == "polarOn") flag(polarOn);
        else if (key == "otrackOn") flag(otrackOn);
        else if (key == "otrackAllPolar") flag(otrackAllPolar);
        else if (key == "orthoOn") flag(orthoOn);
        else if (key == "dynOn") flag(dynOn);
        else if (key == "typeAnywhere") flag(typeAnywhere);
        else if (key == "acadFKeys") flag(acadFKeys);
        else if (key == "pickAdd") flag(pickAdd);
        else if (key == "blenderKeys") flag(blenderKeys);
        else if (key == "blenderNav") flag(blenderNav);
        else if (key == "emulate3") flag(emulate3);
        else if (key == "showStats") flag(showStats);
        else if (key == "polarInc") {
            double v;
            if (words >> value && readDouble(value, v)) polarInc = v;
        } else if (key == "xfOrient" || key == "xfPivot") {
            long long v;
            if (words >> value && readInt(value, v)) (key == "xfOrient" ? xfOrient : xfPivot) = int(v);
        } else if (key == "polarExtra") {
            long long n;
            if (!(words >> value) || !readInt(value, n)) continue;
            std::vector<double> angles;
            for (long long i = 0; i < n && angles.size() < kMaxPolarExtra && words >> value; ++i) {
                double a;
                if (!readDouble(value, a)) break;
                angles.push_back(a);
            }
            polarExtra = std::move(angles);
        }
    }
    polarInc = std::clamp(polarInc, 1.0, 180.0);
    xfOrient = std::clamp(xfOrient, 0, 3);
    xfPivot = std::clamp(xfPivot, 0, 4);
}

bool CadConsole::loadSettings(const std::string& path)
{
    std::ifstream f(pathOr(path, settingsPath), std::ios::binary);
    if (!f) return false;
    readSettingsText(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
    return true;
}

bool CadConsole::saveSettings(const std::string& path, std::string* error)
{
    std::string why;
    if (platform::replaceFileAtomically(pathOr(path, settingsPath), settingsText(), why)) return true;
    if (error) *error = why;
    return false;
}

std::vector<double> parseAngleList(const char* text, std::size_t limit)
{
    std::vector<double> out;
    const char* p = text;
    const char* end = text + std::strlen(text);
    while (p < end && out.size() < limit) {
        double v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        // A number is taken where one starts (a sign or a digit, or a point before a digit).
        if (ec == std::errc() && next != p && std::isfinite(v)) {
            out.push_back(v);
            p = next;
        } else {
            ++p;
        }
    }
    return out;
}

}  // namespace zelt

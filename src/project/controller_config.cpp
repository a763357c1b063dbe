#include "project/controller_config.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/json_file.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

std::atomic<float>& placement(VrShared& s, int which, int kind)
{
    AtomicF32x4* rows[] = {&s.ctrlRayTilt, &s.ctrlHudTilt, &s.ctrlHudUp, &s.ctrlHudFwd};
    return (*rows[which])[std::size_t(kind)];
}

const char* kPlacementNames[] = {"ctrlRayTilt", "ctrlHudTilt", "ctrlHudUp", "ctrlHudFwd"};

// Six significant digits as an output stream prints them by default; a value that is not finite is written
// as 0 so that the file stays JSON.
std::string sixDigits(float v)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << (std::isfinite(v) ? v : 0.0f);
    return s.str();
}

}  // namespace

bool saveControllerConfig(const std::string& path, const VrShared& scene, std::string& error)
{
    VrShared& s = const_cast<VrShared&>(scene);  // atomics are only loaded
    std::string t = "{\n  \"version\": 1,\n";
    t += "  \"cursorSize\": " + sixDigits(s.cursorSize.load()) + ",\n";
    t += "  \"cursorThickness\": " + sixDigits(s.cursorThickness.load()) + ",\n";
    auto list = [&](const char* name, const std::array<std::atomic<std::int32_t>, 12>& codes) {
        t += "  \"";
        t += name;
        t += "\": [";
        for (std::size_t i = 0; i < 12; ++i) {
            if (i) t += ", ";
            t += std::to_string(codes[i].load());
        }
        t += "]";
    };
    list("bindClick", s.buttonTap);
    t += ",\n";
    list("bindHold", s.buttonHold);
    for (int k = 1; k <= 3; ++k)
        for (int w = 0; w < 4; ++w)
            t += ",\n  \"" + std::string(kPlacementNames[w]) + std::to_string(k) + "\": " +
                 sixDigits(placement(s, w, k).load());
    t += "\n}\n";
    return writeProjectFile(path, t, error);
}

bool controllerConfigIntList(const std::string& text, const std::string& name, std::vector<int>& out)
{
    std::size_t at = text.find("\"" + name + "\"");
    if (at == std::string::npos) return false;
    std::size_t open = text.find('[', at);
    if (open == std::string::npos) return false;
    std::size_t close = text.find(']', open);
    if (close == std::string::npos) return false;
    out.clear();
    std::string inner = text.substr(open + 1, close - open - 1);
    for (char& c : inner)
        if (c == ',') c = ' ';
    std::istringstream in(inner);
    in.imbue(std::locale::classic());
    long long v;
    while (in >> v) {
        // "1.5" reads as 1 and stops at ".5", as a stream of integers does.
        out.push_back(v < -2147483648LL ? INT32_MIN : v > 2147483647LL ? INT32_MAX : int(v));
        int next = in.peek();
        if (next != EOF && !std::isspace(next)) break;
    }
    return true;
}

bool controllerConfigNumber(const std::string& text, const std::string& name, double& out)
{
    std::size_t at = text.find("\"" + name + "\"");
    if (at == std::string::npos) return false;
    std::size_t colon = text.find(':', at);
    if (colon == std::string::npos) return false;
    std::string tail = text.substr(colon + 1, 64);
    std::istringstream in(tail);
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v)) {
        // No number there reads as 0; a number too large for a double is no value at all.
        std::size_t p = tail.find_first_not_of(" \t\r\n");
        bool digits = p != std::string::npos && (std::isdigit(static_cast<unsigned char>(tail[p])) ||
                                                 ((tail[p] == '-' || tail[p] == '+' || tail[p] == '.') &&
                                                  p + 1 < tail.size() && std::isdigit(static_cast<unsigned char>(tail[p + 1]))));
        if (digits) return false;
        v = 0;
    }
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool loadControllerConfig(const std::string& path, VrShared& scene, std::string& error)
{
    std::string text;
    if (!readWholeFile(path, text)) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<int> tap, hold;
    if (!controllerConfigIntList(text, "bindClick", tap) || !controllerConfigIntList(text, "bindHold", hold) ||
        tap.size() < 12 || hold.size() < 12) {
        error = "not a valid controller config (missing bindings)";
        return false;
    }
    for (std::size_t i = 0; i < 12; ++i) {
        scene.buttonTap[i].store(tap[i] >= 0 && tap[i] < kControllerActionCount ? tap[i] : 0);
        scene.buttonHold[i].store(hold[i] >= 0 && hold[i] < kControllerActionCount ? hold[i] : 0);
    }
    double v;
    // Values beyond the float range would turn into infinities; they keep the current value.
    auto fits = [](double x) { return std::fabs(x) <= 3.4028234663852886e38; };
    if (controllerConfigNumber(text, "cursorSize", v) && fits(v)) scene.cursorSize.store(float(v));
    if (controllerConfigNumber(text, "cursorThickness", v) && fits(v)) scene.cursorThickness.store(float(v));
    for (int k = 1; k <= 3; ++k)
        for (int w = 0; w < 4; ++w)
            if (controllerConfigNumber(text, kPlacementNames[w] + std::to_string(k), v) && fits(v))
                placement(scene, w, k).store(float(v));
    return true;
}

}  // namespace zelt

#include "cad/typed_input.h"

#include <charconv>
#include <cmath>

#include "cad/cad_command.h"

namespace zelt {

std::string trimBlanks(std::string_view text)
{
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    return std::string(text.substr(a, b - a));
}

std::string toUpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool parseNumber(std::string_view text, double& out)
{
    const std::string t = trimBlanks(text);
    if (t.empty()) return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars takes no leading "+"; the standard conversion does.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return false;
    }
    double v = 0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last) return false;
    if (!std::isfinite(v) || std::fabs(v) > kTypedNumberLimit) return false;
    out = v;
    return true;
}

bool parseNumberList(std::string_view text, double (&out)[3], int& count)
{
    std::string t(text);
    for (char& c : t)
        if (c == ';') c = ',';
    count = 0;
    std::size_t start = 0;
    double values[3];
    int n = 0;
    while (true) {
        const std::size_t comma = t.find(',', start);
        const std::string_view field =
            std::string_view(t).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (n == 3) return false;  // a fourth field
        if (!parseNumber(field, values[n])) return false;
        ++n;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (n < 2) return false;
    for (int i = 0; i < n; ++i) out[i] = values[i];
    count = n;
    return true;
}

std::string keywordCapitals(std::string_view keyword)
{
    std::string out;
    for (char c : keyword)
        if (c >= 'A' && c <= 'Z') out += c;
    if (out.empty() && !keyword.empty()) out = toUpperAscii(keyword.substr(0, 1));
    return out;
}

bool parseTypedPoint(std::string_view text, const glm::dvec3* base, const glm::dvec3* towardCursor,
                     const glm::dvec3& u, const glm::dvec3& v, glm::dvec3& out)
{
    std::string t = trimBlanks(text);
    if (t.empty()) return false;
    bool relative = false;
    if (t[0] == '@') {
        relative = true;
        t = trimBlanks(std::string_view(t).substr(1));
    } else if (t[0] == '=' || t[0] == '#') {
        t = trimBlanks(std::string_view(t).substr(1));
    }
    glm::dvec3 p;
    double xyz[3];
    int count = 0;
    if (t.empty()) {
        if (!base) return false;
        p = *base;
    } else if (const std::size_t lt = t.find('<'); lt != std::string::npos) {
        double d = 0, a = 0;
        if (!base || !parseNumber(std::string_view(t).substr(0, lt), d) ||
            !parseNumber(std::string_view(t).substr(lt + 1), a))
            return false;
        const double r = a * 3.14159265358979323846 / 180.0;
        p = *base + d * (std::cos(r) * u + std::sin(r) * v);
    } else if (parseNumberList(t, xyz, count)) {
        // Three numbers are a full point; a pair keeps the base's height.
        if (relative) {
            if (!base) return false;
            p = *base + glm::dvec3(xyz[0], xyz[1], count == 3 ? xyz[2] : 0.0);
        } else {
            p = glm::dvec3(xyz[0], xyz[1], count == 3 ? xyz[2] : (base ? base->z : 0.0));
        }
    } else {
        double d = 0;
        if (relative || !parseNumber(t, d) || !base || !towardCursor) return false;
        const glm::dvec3 w = *towardCursor;
        const double len = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        if (!(len > 1e-12)) return false;
        p = *base + d * (w / len);
    }
    if (!isFiniteVec3(p)) return false;
    out = p;
    return true;
}

bool parseCount(std::string_view text, double limit, long long& out)
{
    double v = 0;
    if (!parseNumber(text, v)) return false;
    if (!(v >= 1.0) || v > limit || v != std::floor(v)) return false;
    out = static_cast<long long>(v);
    return true;
}

}  // namespace zelt

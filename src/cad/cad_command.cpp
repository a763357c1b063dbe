#include "cad/cad_command.h"

#include <cmath>
#include <charconv>

namespace zelt {

void CadCmd::ask(int kind, std::string prompt, std::vector<std::string> keywords, const glm::dvec3* base,
                 bool acceptsEmpty, std::string defaultText)
{
    request.kind = std::uint32_t(kind);
    request.prompt = std::move(prompt);
    request.keywords = std::move(keywords);
    request.defaultText = std::move(defaultText);
    request.hasBase = base != nullptr;
    request.base = base ? *base : glm::dvec3(0.0);
    request.acceptsEmpty = acceptsEmpty;
    request.anyKind = true;
    ++askCount;
}

std::string fmtFixed(double x, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // Without the locale: messages read the same everywhere. Values too long for 63 characters fall back
    // to the exponent form rather than being cut.
    char buf[64];
    auto r = std::to_chars(buf, buf + 63, x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + 63, x, std::chars_format::scientific, decimals);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

void toRowMajor3x4(const glm::dmat4& m, double (&out)[12])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) out[4 * r + c] = m[c][r];
}

bool isFiniteVec3(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace zelt

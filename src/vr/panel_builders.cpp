/*
 * Appends triangles and button records to lists the caller owns, leaving what is already in them,
 * so a panel is built up by successive calls.
 */
#include "vr/panel_builders.h"

#include <cmath>

namespace zelt {

void addPanelDisc(std::vector<VrVertex>& out, float cx, float cy, float radius, float z, std::uint8_t r,
                  std::uint8_t g, std::uint8_t b, std::uint8_t a, int segments)
{
    const float step = 6.2831853f / float(segments);
    auto rim = [&](int i) {
        return VrVertex{cx + radius * std::cos(step * float(i)), cy + radius * std::sin(step * float(i)), z, r, g, b, a};
    };
    // The last segment ends at rim(segments), a full turn from rim(0), which closes the disc; zero
    // segments add nothing.
    for (int i = 0; i < segments; ++i) {
        out.push_back({cx, cy, z, r, g, b, a});
        out.push_back(rim(i));
        out.push_back(rim(i + 1));
    }
}

void addPanelRect(std::vector<VrVertex>& out, float x0, float y0, float x1, float y1, float z, std::uint8_t r,
                  std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // With x0 < x1 and y0 < y1 both triangles wind counter-clockwise seen from +z; swapping one
    // pair reverses them.
    const VrVertex c00{x0, y0, z, r, g, b, a}, c10{x1, y0, z, r, g, b, a}, c11{x1, y1, z, r, g, b, a},
        c01{x0, y1, z, r, g, b, a};
    out.insert(out.end(), {c00, c10, c11, c00, c11, c01});
}

void addPanelButton(std::vector<VrPanelButton>& out, float x0, float y0, float x1, float y1, std::int32_t action,
                    const std::string& label, bool lit, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    out.push_back({x0, y0, x1, y1, action, label, std::uint8_t(lit ? 1 : 0), r, g, b});
}

}  // namespace zelt

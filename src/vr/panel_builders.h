#pragma once
// The flat builders of the headset's panels (rings, guide, wrist HUD, hand menu): discs, rectangles and the
// buttons of a panel, in the panel's own plane (x right, y up, z towards the viewer).
#include "vr/vr_vertex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// A filled disc as one triangle per segment (centre, rim i, rim i + 1), rim angles from +x counter-clockwise.
void addPanelDisc(std::vector<VrVertex>& out, float cx, float cy, float radius, float z, std::uint8_t r,
                  std::uint8_t g, std::uint8_t b, std::uint8_t a, int segments);
// A filled opaque rectangle as two triangles.
void addPanelRect(std::vector<VrVertex>& out, float x0, float y0, float x1, float y1, float z, std::uint8_t r,
                  std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// One button of a panel: its rectangle in panel metres, what it does (-1 a label), its text and colour.
struct VrPanelButton {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::int32_t action = -1;
    std::string label;
    std::uint8_t lit = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
};
void addPanelButton(std::vector<VrPanelButton>& out, float x0, float y0, float x1, float y1, std::int32_t action,
                    const std::string& label, bool lit, std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace zelt

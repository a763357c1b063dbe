#pragma once
// The water level's shore in the drawing: the rings below one level as closed polylines on that level's own
// layer, replacing what a run at the same level drew before; and the contour set a contour run installs.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "analysis/contour_engine.h"
#include "scene/contour_lines.h"

namespace zelt {

namespace draw {
class Drawing;
}

inline constexpr std::array<std::uint8_t, 4> kWaterLevelColour{60, 150, 255, 255};

struct WaterLevelDrawn {
    std::size_t replaced = 0, waterAreas = 0, islands = 0, points = 0;
    double waterArea = 0, islandArea = 0;  // m2, both positive
    double shoreLength = 0;                // m
};

// Removes the layer's entities that belong to no object, then draws each ring of more than 2 distinct points
// at the real level (origin added) as a closed polyline; water areas and islands by the ring's sign.
WaterLevelDrawn drawWaterLevel(const std::string& layer, const std::vector<hgrid::ContourPoly>& rings,
                               const std::array<double, 3>& origin, draw::Drawing& drawing);

// The contour set of a run: minor lines first, then major ones, in result order; a closed line loses its
// repeated last point; an open line needs 2 points, a closed one 3. Points and levels relative to the origin.
std::shared_ptr<ContourLines> buildContourLines(const std::vector<hgrid::ContourPoly>& lines,
                                                const std::array<double, 3>& origin);

}  // namespace zelt

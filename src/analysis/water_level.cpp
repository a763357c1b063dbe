/*
 * Turns contour rings at one level into drawing entities, and contour lines into the set that is
 * displayed. For rings, the layer is first cleared of loose entities, so a repeat run replaces its
 * earlier shore, and the figures are summed from the rings actually drawn. Ring and line points
 * arrive relative to the origin: the drawing gets them with it added, the contour set keeps them
 * as they are.
 */
#include "analysis/water_level.h"

#include <cmath>
#include <cstring>

#include "scene/drawing.h"

namespace zelt {

WaterLevelDrawn drawWaterLevel(const std::string& layer, const std::vector<hgrid::ContourPoly>& rings,
                               const std::array<double, 3>& origin, draw::Drawing& drawing)
{
    WaterLevelDrawn out;
    std::vector<std::uint32_t> old;
    // The ids are gathered first and removed after the loop, so the entity list does not change
    // while it is being walked.
    for (const draw::Entity& e : drawing.entities)
        if (e.ob == 0 && std::strncmp(e.li, layer.c_str(), sizeof e.li) == 0) old.push_back(e.id);
    if (!old.empty()) {
        drawing.removeEntities(old);
        out.replaced = old.size();
    }
    for (const hgrid::ContourPoly& ring : rings) {
        std::size_t n = ring.points.size();
        // A square stored as 5 points with the first repeated gives n = 4; without the repeat all
        // points count.
        if (n > 1 && ring.points.back() == ring.points.front()) --n;
        if (n <= 2) continue;
        std::vector<std::uint32_t> ids;
        ids.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& q = ring.points[i];
            ids.push_back(drawing.createPoint({q[0] + origin[0], q[1] + origin[1], q[2] + origin[2]}, layer.c_str(),
                                              kWaterLevelColour.data(), draw::kPointColourByLayer));
        }
        if (drawing.addPolyline(ids, true, layer.c_str(), kWaterLevelColour.data()) == 0) continue;
        if (ring.area >= 0) {
            ++out.waterAreas;
            out.waterArea += ring.area;
        } else {
            ++out.islands;
            out.islandArea += -ring.area;
        }
        out.points += n;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& a = ring.points[i];
            // The modulo adds the closing edge from the last point to the first.
            const auto& b = ring.points[(i + 1) % n];
            out.shoreLength += std::hypot(b[0] - a[0], b[1] - a[1]);
        }
    }
    return out;
}

std::shared_ptr<ContourLines> buildContourLines(const std::vector<hgrid::ContourPoly>& lines,
                                                const std::array<double, 3>& origin)
{
    auto set = std::make_shared<ContourLines>();
    set->origin = origin;
    for (int majors = 0; majors < 2; ++majors)
        for (const hgrid::ContourPoly& l : lines) {
            if (l.major != bool(majors)) continue;
            std::size_t n = l.points.size();
            if (l.closed && n > 1) --n;
            if (n < (l.closed ? 3u : 2u)) continue;
            ContourLine line;
            line.first = std::uint32_t(set->points.size());
            line.count = std::uint32_t(n);
            // Unlike the points, the level arrives absolute: level 105.5 with origin height 100
            // gives 5.5.
            line.elevation = float(l.level - origin[2]);
            line.major = l.major ? 1 : 0;
            line.closed = l.closed ? 1 : 0;
            for (std::size_t i = 0; i < n; ++i) set->points.push_back({float(l.points[i][0]), float(l.points[i][1])});
            set->lines.push_back(line);
        }
    return set;
}

}  // namespace zelt

// The shore lines of every water body, once per mission, traced where that mission's water meets the ground.
#include "synth/river/builder.h"
#include "synth/river/contours.h"
#include "synth/river/polyline.h"

#include <string>

namespace zelt::synth::river {

// Each mission shifts the level of a water body by its own offset while the ground stays the same,
// so the shores are traced anew for each one.
void Builder::makeWaterTruth()
{
    const Scene& s = scene;
    for (int m = 0; m < params.missions; ++m) {
        auto depth = [&](int i, int j) {
            const std::size_t k = s.node(i, j);
            const int id = s.waterId[k];
            // Positive under water and negative on dry ground. Nodes without a water body count as
            // 1 m dry.
            return id != 0 ? s.waterBase[k] + s.levelOffset[id][m] - s.ground[k] : -1.0;
        };
        // Takes a cell, not a node, since it also reads i + 1 and j + 1. One corner with a water
        // id is enough.
        auto wet = [&](int i, int j) {
            return s.waterId[s.node(i, j)] != 0 || s.waterId[s.node(i + 1, j)] != 0 ||
                   s.waterId[s.node(i + 1, j + 1)] != 0 || s.waterId[s.node(i, j + 1)] != 0;
        };
        std::vector<std::vector<Vec2>> lines;
        std::vector<bool> closed;
        traceContours(nx, ny, cell, depth, wet, lines, closed);
        // The first mission has no suffix and the second gets _M2.
        const std::string layer = m == 0 ? "WATER_TRUTH" : "WATER_TRUTH_M" + std::to_string(m + 1);
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (polylineLength(lines[l], closed[l]) < (closed[l] ? 12 : 6)) continue;
            std::vector<Vec3> points;
            points.reserve(lines[l].size() + 1);
            for (const Vec2& p : lines[l]) {
                const std::uint64_t k = s.cellIndex(p.x, p.y);
                const int id = s.waterId[k];
                // The height is the mission's water level at the nearest looked-up node, with the
                // ground as fallback where that node has no water.
                points.push_back({p.x, p.y, id != 0 ? s.waterBase[k] + s.levelOffset[id][m] : double(s.ground[k])});
            }
            // The first point is repeated so that simplification also covers the closing edge. The
            // copy is removed afterwards, because the closed flag already carries it.
            if (closed[l]) points.push_back(points.front());
            TruthLine line;
            line.layer = layer;
            line.closed = closed[l];
            simplifyPolyline(points, 0.08, line.points);
            if (line.closed && line.points.size() > 1) line.points.pop_back();
            scene.truthLines.push_back(std::move(line));
        }
    }
}

}  // namespace zelt::synth::river

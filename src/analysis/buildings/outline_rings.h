#pragma once
// Outline rings that know the arc length at each point, the split of a corner sequence into simple loops, and
// the assembly of loops into faces with holes: what the roof models and the building meshes share.
#include "analysis/buildings/ring_geometry.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelt::buildings {

struct OutlineRing {
    Ring points;              // closed implicitly
    std::vector<double> arc;  // length of the outline from point 0 to each point
    double perimeter = 0;     // with the closing edge

    void assign(Ring ring);
    // Distance to the nearest point of the ring (1e300 without points), its edge and parameter on it.
    double closestPoint(Point2 p, std::size_t& edge, double& t) const;
    double arcPosition(std::size_t edge, double t) const;
    // The path forward from arc position s to e: the start point, the ring points between, the end point.
    void pathBetween(double s, double e, bool onceRound, Point2 start, Point2 end, Ring& out) const;
};

// Rings of 32-bit indices into a list of corners.
using CornerRing = std::vector<std::int32_t>;

// An outer ring (counter-clockwise) with its holes (clockwise).
struct RingFace {
    CornerRing outer;
    std::vector<CornerRing> holes;
};

// A sequence that passes twice through one corner becomes two loops; loops of fewer than 3 corners are dropped.
void splitLoops(const CornerRing& sequence, std::vector<CornerRing>& loops);
// The faces made of the loops: positive loops are outer rings, negative ones holes of the smallest new face
// holding them; a hole no new face holds is dropped.
std::vector<RingFace> assembleFaces(const std::vector<Point2>& corners, const std::vector<CornerRing>& loops);

// Appends the faces to a list of any face record with `outer` and `holes` (a roof face, say).
template <class Face>
void assembleFaces(const std::vector<Point2>& corners, const std::vector<CornerRing>& loops, std::vector<Face>& out)
{
    for (RingFace& f : assembleFaces(corners, loops)) {
        Face face{};
        face.outer = std::move(f.outer);
        face.holes = std::move(f.holes);
        out.push_back(std::move(face));
    }
}

}  // namespace zelt::buildings

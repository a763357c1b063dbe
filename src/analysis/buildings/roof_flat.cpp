/*
 * Builds a building's roof as one level face, with the outline ring as its border and the
 * courtyards as its holes. Rings are made local to an origin and cleared of repeated points, then
 * become corners and index rings. The fallback paths take the result only when checkRoofModel
 * accepts it for the expected area, and a rejected model gets a second try with the outline alone.
 */
#include "analysis/buildings/roof_flat.h"

#include "analysis/buildings/mesh_building.h"

#include <algorithm>
#include <cmath>

namespace zelt::buildings {

namespace {

bool near(Point2 p, Point2 q)
{
    return std::hypot(p[0] - q[0], p[1] - q[1]) <= 1e-6;
}

// The flat model of the rings checked against the area; false when the check rejects it.
bool checkedFlatModel(const std::vector<Ring>& rings, Point2 origin, double area, double height, RoofModel& model)
{
    flatRoofModel(rings, origin, height, model);
    return checkRoofModel(model, area);
}

}  // namespace

Ring localRing(const Ring& ring, Point2 origin)
{
    Ring out;
    out.reserve(ring.size());
    for (const Point2& p : ring) {
        const Point2 q{p[0] - origin[0], p[1] - origin[1]};
        // Compares with the last kept point, not the last one read, so a run of tiny steps still
        // yields a point once it has moved far enough.
        if (out.empty() || !near(out.back(), q)) out.push_back(q);
    }
    while (out.size() >= 2 && near(out.back(), out.front())) out.pop_back();
    return out;
}

void flatRoofModel(const std::vector<Ring>& rings, Point2 origin, double height, RoofModel& model)
{
    model = {};
    model.origin = origin;
    model.flat = true;
    RoofFace face;
    face.c = height;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        std::vector<std::int32_t> ring;
        for (const Point2& p : rings[r]) {
            // Corner numbers run on through the rings: an outline of 4 points takes 0 to 3 and the
            // first courtyard starts at 4.
            ring.push_back(std::int32_t(model.corners.size()));
            model.corners.push_back({p[0] + origin[0], p[1] + origin[1]});
        }
        if (r == 0)
            face.outer = std::move(ring);
        else
            face.holes.push_back(std::move(ring));
    }
    model.faces.push_back(std::move(face));
}

// The rings' flat model, or the outline's alone when that is rejected; the output stays untouched when both are.
static bool acceptedFlatModel(const std::vector<Ring>& rings, Point2 origin, double netArea, double height, RoofModel& out)
{
    if (rings.empty()) return false;
    // Both tries can use this model because flatRoofModel resets it first.
    RoofModel model;
    if (!checkedFlatModel(rings, origin, netArea, height, model) &&
        !checkedFlatModel({rings[0]}, origin, std::abs(signedArea(rings[0])), height, model))
        return false;
    out = std::move(model);
    return true;
}

bool flatRoofFallback(const std::vector<Ring>& rings, Point2 origin, double netArea, double height,
                      BuildingStats& stats, RoofModel& out)
{
    if (!acceptedFlatModel(rings, origin, netArea, height, out)) return false;
    ++stats.flatRoofs;
    return true;
}

// With its courtyards made local to its first point and oriented; counts nothing (its caller does).
bool Footprint::flatRoofModel(const std::vector<Ring>& courtyards, double height, RoofModel& model) const
{
    if (points.size() < 3) return false;
    const Point2 origin = points[0];
    std::vector<Ring> rings{localRing(points, origin)};
    double area = rings[0].size() < 3 ? 0.0 : signedArea(rings[0]);
    // Must come before the orientation step, which relies on the sign of the area.
    if (rings[0].size() < 3 || std::abs(area) < 1e-6) return false;
    if (area < 0) {
        std::reverse(rings[0].begin(), rings[0].end());
        area = -area;
    }
    double netArea = area;
    for (const Ring& courtyard : courtyards) {
        Ring ring = localRing(courtyard, origin);
        if (ring.size() < 3) continue;
        double a = signedArea(ring);
        if (std::abs(a) < 1e-6) continue;
        if (a > 0) {
            std::reverse(ring.begin(), ring.end());
            a = -a;
        }
        // The courtyard's area is negative by now, so adding it subtracts: an outline of 100 and a
        // courtyard of -12 leave 88.
        netArea += a;
        rings.push_back(std::move(ring));
    }
    return acceptedFlatModel(rings, origin, netArea, height, model);
}

}  // namespace zelt::buildings

#include "model/delaunay2d_strips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/parallel.h"
#include "model/plane_predicates.h"

namespace zelt {

namespace {

constexpr std::int32_t kOpen = -2;  // a side whose twin another strip holds, or a hull side

struct StripPart {
    TriangleList triangles;  // in the points' own numbers
    std::vector<std::int32_t> twins;  // within the strip, or kOpen
};

// Strip [lo, hi) of the points read from [readLo, readHi), and of all below bandLo or from bandHi up (the hull's
// long sides along the top and bottom cross the strips, so each strip makes those triangles from the same points):
// the triangles of their triangulation whose centroid lies in the strip, with the twins among them.
StripPart triangulateStrip(const PlanePoints& points, double lo, double hi, double readLo, double readHi, double bandLo,
                           double bandHi)
{
    StripPart part;
    std::vector<std::uint32_t> global;
    PlanePoints local;
    for (std::size_t i = 0; i < points.size(); ++i)
        if ((points[i].x >= readLo && points[i].x < readHi) || points[i].y < bandLo || points[i].y >= bandHi) {
            global.push_back(std::uint32_t(i));
            local.push_back(points[i]);
        }
    std::vector<std::int32_t> twins;
    const TriangleList all = delaunay2d(local, &twins);
    std::vector<std::int32_t> number(all.size(), -1);
    for (std::size_t t = 0; t < all.size(); ++t) {
        const double centroid = (local[all[t][0]].x + local[all[t][1]].x + local[all[t][2]].x) / 3;
        if (!(centroid >= lo && centroid < hi)) continue;
        number[t] = std::int32_t(part.triangles.size());
        part.triangles.push_back({global[all[t][0]], global[all[t][1]], global[all[t][2]]});
    }
    part.twins.resize(3 * part.triangles.size());
    for (std::size_t t = 0; t < all.size(); ++t) {
        if (number[t] < 0) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int32_t other = twins[3 * t + k];
            const std::int32_t o = other < 0 ? -1 : number[std::size_t(other) / 3];
            part.twins[3 * std::size_t(number[t]) + k] = o < 0 ? kOpen : 3 * o + other % 3;
        }
    }
    return part;
}

// Joins the strips' triangles; false unless they are one triangulation of every point over their convex hull.
bool joinStrips(const PlanePoints& points, std::vector<StripPart>& parts, TriangleList& triangles,
                std::vector<std::int32_t>& twins)
{
    triangles.clear();
    twins.clear();
    for (const StripPart& part : parts) {
        const auto offset = std::int32_t(triangles.size());
        triangles.insert(triangles.end(), part.triangles.begin(), part.triangles.end());
        for (const std::int32_t w : part.twins) twins.push_back(w == kOpen ? kOpen : w + 3 * offset);
    }
    // The open sides meet their reverse in another strip, or are the hull's.
    std::unordered_map<std::uint64_t, std::int32_t> open;
    for (std::size_t h = 0; h < twins.size(); ++h)
        if (twins[h] == kOpen) {
            const std::uint32_t a = triangles[h / 3][h % 3], b = triangles[h / 3][(h + 1) % 3];
            if (!open.emplace(edgeKey(a, b), std::int32_t(h)).second) return false;
        }
    std::unordered_map<std::uint32_t, std::uint32_t> hullNext;  // a hull side's start to its end
    for (const auto& [key, h] : open) {
        const auto a = std::uint32_t(key >> 32), b = std::uint32_t(key);
        if (const auto it = open.find(edgeKey(b, a)); it != open.end()) {
            // Sides of one strip are Delaunay there; a side between two strips must be tested.
            const auto g = std::size_t(it->second);
            const std::uint32_t across = triangles[g / 3][(g + 2) % 3];
            const std::uint32_t apex = triangles[std::size_t(h) / 3][(std::size_t(h) + 2) % 3];
            if (incircle2d(points[a], points[b], points[apex], points[across]) > 0) return false;
            twins[std::size_t(h)] = it->second;
        } else {
            twins[std::size_t(h)] = -1;
            if (!hullNext.emplace(a, b).second) return false;
        }
    }
    // The hull sides make one loop that turns left or goes straight at every corner.
    if (hullNext.size() < 3) return false;
    const std::uint32_t first = hullNext.begin()->first;
    std::uint32_t a = first, b = hullNext.begin()->second;
    for (std::size_t steps = 0; steps < hullNext.size(); ++steps) {
        const auto it = hullNext.find(b);
        if (it == hullNext.end()) return false;
        if (orient2d(points[a], points[b], points[it->second]) < 0) return false;
        a = b, b = it->second;
        if (a == first && steps + 1 < hullNext.size()) return false;
    }
    if (a != first) return false;
    // Every point is a corner: none lies left out inside the hull.
    std::vector<bool> used(points.size(), false);
    for (const auto& t : triangles)
        for (const std::uint32_t v : t) used[v] = true;
    // A disc of V corners, B of them on its rim, has 2V - B - 2 triangles.
    return triangles.size() + hullNext.size() + 2 == 2 * points.size() &&
           std::all_of(used.begin(), used.end(), [](bool u) { return u; });
}

}  // namespace

TriangleList delaunay2dInStrips(const PlanePoints& points, unsigned strips, double overlap, std::vector<std::int32_t>& twins,
                                bool* joined)
{
    if (joined) *joined = false;
    if (strips >= 2 && points.size() >= 64 * std::size_t(strips) && overlap > 0) {
        std::vector<double> xs(points.size());
        double yLo = std::numeric_limits<double>::infinity(), yHi = -yLo;
        bool finite = true;
        for (std::size_t i = 0; i < points.size(); ++i) {
            xs[i] = points[i].x;
            finite = finite && std::isfinite(points[i].x) && std::isfinite(points[i].y);
            yLo = std::min(yLo, points[i].y);
            yHi = std::max(yHi, points[i].y);
        }
        std::vector<double> cuts{-std::numeric_limits<double>::infinity()};
        for (unsigned k = 1; k < strips && finite; ++k) {
            const auto at = xs.begin() + std::ptrdiff_t(points.size() * k / strips);
            std::nth_element(xs.begin(), at, xs.end());
            cuts.push_back(*at);
        }
        cuts.push_back(std::numeric_limits<double>::infinity());
        bool ordered = finite;
        for (unsigned k = 0; k < strips && ordered; ++k) ordered = cuts[k] < cuts[k + 1];
        if (ordered) {
            std::vector<StripPart> parts(strips);
            parallelForEach(strips, [&](std::uint64_t k) {
                parts[k] = triangulateStrip(points, cuts[k], cuts[k + 1], cuts[k] - overlap, cuts[k + 1] + overlap, yLo + overlap,
                                             yHi - overlap);
            });
            TriangleList triangles;
            if (joinStrips(points, parts, triangles, twins)) {
                if (joined) *joined = true;
                return triangles;
            }
        }
    }
    twins.clear();
    return delaunay2d(points, &twins);
}

}  // namespace zelt

/*
 * Joins loose segments into chains, thins a chain to the vertices that shape it, and squares a
 * chain to right angles. The squaring finds a dominant direction modulo 90 degrees, optionally
 * refines it on the source points gathered by wallSupport, turns the chain level, groups its
 * segments into axis runs and rebuilds the corners from the runs' coordinates. wallSupport must
 * run before snapRightAngles when that fit is wanted, and it stores only a pointer to the points,
 * so the caller's vector has to stay alive and unchanged until the snap is done.
 */
#include "vr/edge_simplify.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace zelt {
namespace {

// Ends match when they round to the same lattice point, which absorbs small float differences.
// (0.5, 0.25) becomes steps 4096 and 2048 and the key 4096014336.
std::int64_t chainKey(const glm::vec2& p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return INT64_MIN;  // never matches a finite end
    return std::llround(double(p.x) * 8192.0) * 1000003LL + std::llround(double(p.y) * 8192.0);
}

// Measures to the segment, not to its endless line: for a = (0,0), b = (3,0) and p = (6,4), t is
// clamped from 2 to 1 and the distance is 5. The two ends must differ, as their squared distance
// is the divisor.
double distanceToSegment(const glm::dvec2& p, const glm::dvec2& a, const glm::dvec2& b)
{
    const glm::dvec2 ab = b - a;
    const double t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0, 1.0);
    return glm::length(p - (a + t * ab));
}

}  // namespace

std::vector<PlaneChain> chainSegments(const std::vector<PlaneSegment>& segments)
{
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> at;
    // The end keys are kept beside the segments, so the walk can orient a segment without
    // computing them again.
    std::vector<std::array<std::int64_t, 2>> keys(segments.size());
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        keys[s] = {chainKey(segments[s].a), chainKey(segments[s].b)};
        at[keys[s][0]].push_back(s);
        at[keys[s][1]].push_back(s);
    }
    std::vector<char> used(segments.size(), 0);
    std::vector<PlaneChain> chains;
    // Extends a chain from its back until no unused segment is left there or it meets its own
    // start. The caller must have marked the chain's first segment as used, or the walk would take
    // it again.
    const auto walk = [&](PlaneChain chain) {
        const std::int64_t firstKey = chainKey(chain.front());
        for (std::size_t step = 0; step < segments.size(); ++step) {
            const std::int64_t lastKey = chainKey(chain.back());
            const std::vector<std::uint32_t>& there = at[lastKey];
            auto next = std::find_if(there.begin(), there.end(), [&](std::uint32_t s) { return !used[s]; });
            if (next == there.end()) break;
            used[*next] = 1;
            chain.push_back(keys[*next][0] == lastKey ? segments[*next].b : segments[*next].a);
            // Ends a loop at its start even if further segments meet there; those are left for
            // chains of their own.
            if (chainKey(chain.back()) == firstKey) break;
        }
        chains.push_back(std::move(chain));
    };
    // Open chains go first, so each is walked from one of its ends instead of being entered in the
    // middle and split. What remains for the second pass has no open end: loops and stretches
    // between junctions.
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        // A key with one entry belongs to this segment alone. The lists cover used segments as
        // well, so the answer does not change as chains are taken out.
        const bool aOpen = at[keys[s][0]].size() == 1, bOpen = at[keys[s][1]].size() == 1;
        if (!aOpen && !bOpen) continue;
        used[s] = 1;
        // Puts the open end in front, because the walk extends only the back.
        walk(aOpen ? PlaneChain{segments[s].a, segments[s].b} : PlaneChain{segments[s].b, segments[s].a});
    }
    for (std::uint32_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        used[s] = 1;
        walk(PlaneChain{segments[s].a, segments[s].b});
    }
    return chains;
}

PlaneChain simplifyDouglasPeucker(const PlaneChain& chain, float tolerance)
{
    if (chain.size() < 3) return chain;
    std::vector<char> keep(chain.size(), 0);
    // Both ends stay whatever the tolerance, so a closed chain is still closed afterwards.
    keep.front() = keep.back() = 1;
    // An explicit stack in place of recursion, so a long chain cannot exhaust the call stack. The
    // order of the ranges does not matter, since the result is read from `keep`.
    std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, chain.size() - 1}};
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        if (last <= first + 1) continue;
        const glm::dvec2 a(chain[first]), b(chain[last]);
        // Coinciding ends define no line, so distances are taken from the shared point. The closed
        // unit square from (0,0) thus splits first at (1,1), 1.41 away, and its halves are handled
        // as ordinary lines.
        const bool loop = glm::length(b - a) < 1e-6;
        double farthest = -1;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const glm::dvec2 p(chain[i]);
            const double d = loop ? glm::length(p - a) : distanceToSegment(p, a, b);
            if (d > farthest) farthest = d, at = i;
        }
        // For (0,0), (1,0.1), (2,0) the middle point is 0.1 off the line: a tolerance of 0.05
        // keeps it and splits there, one of 0.2 drops it.
        if (farthest > double(tolerance)) {
            keep[at] = 1;
            ranges.push_back({first, at});
            ranges.push_back({at, last});
        }
    }
    PlaneChain out;
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (keep[i]) out.push_back(chain[i]);
    return out;
}

namespace {

enum AxisClass { kHorizontal = 0, kVertical = 1, kDiagonal = 2 };

// Consecutive segments that will become one straight wall; a diagonal segment is always a run by
// itself.
struct AxisRun {
    int cls = kDiagonal;
    long first = 0, last = 0;  // segment indices; first may be negative on a closed chain (wrapping)
    // The wall's y if horizontal or its x if vertical, in the rotated frame; not used for
    // diagonals.
    double coordinate = 0;
};

// The common direction of the walls (mod 90 degrees) nearest `theta`, fitted to the points along them: each
// segment of the straight chain that lies within `tolerance` (radians) of horizontal or vertical at `theta` and
// is longer than four bands is a wall; the points within `band` of its line, away from its ends by two bands,
// taken about their own wall's centroid (vertical walls turned by 90 degrees), give one scatter matrix whose
// main axis is the direction. The window follows the direction found and the fit is repeated: a window turned
// against the wall cuts its strip of points unevenly and leaves half its turn in the fit, so each round halves
// what is left. `theta` itself when no wall holds three points or the fit leaves the tolerance.
double fittedWallDirection(const PlaneChain& straight, const WallSupport& support, double theta, double tolerance)
{
    const double band = support.band;
    const std::vector<glm::vec2>& points = *support.points;
    struct Wall {
        glm::dvec2 middle;
        // Shortened by two bands at each end to keep out the points of adjoining walls: a segment
        // of length 1 with a band of 0.02 gives 0.46. Only segments longer than four bands are
        // taken, so it stays positive.
        double half;
        bool vertical;
    };
    std::vector<Wall> walls;
    for (std::size_t i = 0; i + 1 < straight.size(); ++i) {
        const glm::dvec2 a(straight[i]), b(straight[i + 1]), d = b - a;
        const double length = glm::length(d);
        if (!(length > 4 * band)) continue;
        // The remainder by half a turn ignores which way the segment runs, so 179 degrees counts
        // as 1 degree off horizontal.
        const double g = std::abs(std::remainder(std::atan2(d.y, d.x) - theta, M_PI));
        if (g <= tolerance) walls.push_back({0.5 * (a + b), 0.5 * length - 2 * band, false});
        else if (std::abs(g - M_PI / 2) <= tolerance) walls.push_back({0.5 * (a + b), 0.5 * length - 2 * band, true});
    }
    if (walls.empty()) return theta;
    double phi = theta;
    for (int round = 0; round < 12; ++round) {
        double xx = 0, xy = 0, yy = 0;
        std::size_t used = 0;
        for (const Wall& w : walls) {
            const double angle = phi + (w.vertical ? M_PI / 2 : 0.0);
            const glm::dvec2 along(std::cos(angle), std::sin(angle)), across(-along.y, along.x);
            // Half the size of the upright box around the turned strip. It selects the cells to
            // visit; the two dot products below then cut out the strip itself.
            const glm::dvec2 reach = w.half * glm::abs(along) + band * glm::abs(across);
            const glm::dvec2 low = w.middle - reach, high = w.middle + reach;
            std::vector<glm::dvec2> strip;
            const double cell = support.cell;
            for (auto column = std::int64_t(std::floor(low.x / cell)); column <= std::int64_t(std::floor(high.x / cell)); ++column)
                for (auto row = std::int64_t(std::floor(low.y / cell)); row <= std::int64_t(std::floor(high.y / cell)); ++row) {
                    const auto found = support.cells.find(WallSupport::key(column, row));
                    if (found == support.cells.end()) continue;
                    for (std::uint32_t i : found->second) {
                        const glm::dvec2 r = glm::dvec2(points[i]) - w.middle;
                        if (std::abs(glm::dot(r, along)) <= w.half && std::abs(glm::dot(r, across)) <= band)
                            strip.push_back(w.vertical ? glm::dvec2(r.y, -r.x) : r);
                    }
                }
            if (strip.size() < 3) continue;
            glm::dvec2 centre(0.0);
            for (const glm::dvec2& r : strip) centre += r;
            centre /= double(strip.size());
            for (const glm::dvec2& r : strip) {
                const glm::dvec2 e = r - centre;
                xx += e.x * e.x, xy += e.x * e.y, yy += e.y * e.y;
            }
            used += strip.size();
        }
        if (used < 3) return theta;
        // The main axis of the summed scatter. Points along a slope of 1 have xx = yy = xy, so
        // atan2 gives 90 degrees and the axis is 45.
        const double axis = 0.5 * std::atan2(2 * xy, xx - yy);
        // Takes the equivalent direction nearest to phi: with phi at 1 degree, an axis of 89
        // differs by 88, which reduces to -2, so the next value is -1.
        const double next = phi + std::remainder(axis - phi, M_PI / 2);
        // Measured from theta and not from the last round, so repeated small steps cannot drift
        // out of the tolerance. Written as a negation, it rejects NaN too.
        if (!(std::abs(next - theta) <= tolerance)) return theta;
        const bool settled = std::abs(next - phi) < 1e-9;
        phi = next;
        if (settled) break;
    }
    return phi;
}

}  // namespace

WallSupport wallSupport(const std::vector<glm::vec2>& points, float band)
{
    WallSupport support;
    support.points = &points;
    // The floors keep the cell size above zero for a zero or negative band. A band of 0.02 gives
    // cells of 0.02, a band of 0.002 cells of 0.01.
    support.band = std::max(double(band), 1e-3);
    support.cell = std::max(support.band, 0.01);
    for (std::uint32_t i = 0; i < points.size(); ++i) {
        const glm::vec2& p = points[i];
        // Skipped points keep their place in the numbering, because the cells hold indices into
        // the caller's vector.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        support.cells[WallSupport::key(std::int64_t(std::floor(p.x / support.cell)),
                                       std::int64_t(std::floor(p.y / support.cell)))]
            .push_back(i);
    }
    return support;
}

void snapRightAngles(PlaneChain& chain, float angleDegrees, float stubLength, const WallSupport* support)
{
    const std::size_t n = chain.size();
    // A closed chain needs three corners plus the repeated first point, hence at least four
    // entries.
    const bool closed = n >= 4 && glm::length(chain.front() - chain.back()) <= 1e-5f;
    // The repeated point is dropped, so each corner exists once. A closed chain then has as many
    // segments as vertices, an open one has one fewer.
    std::vector<glm::dvec2> vertex(chain.begin(), closed ? chain.end() - 1 : chain.end());
    const long vertexCount = long(vertex.size());
    const long segmentCount = closed ? vertexCount : vertexCount - 1;
    if (segmentCount < 2) return;
    // The second modulo handles negative indices, which occur in a run that wraps past the chain's
    // start: with 8 segments, -1 becomes 7.
    const auto wrap = [&](long s) { return ((s % segmentCount) + segmentCount) % segmentCount; };
    const auto start = [&](long s) { return vertex[std::size_t(wrap(s))]; };
    const auto end = [&](long s) { return vertex[std::size_t(closed ? (wrap(s) + 1) % vertexCount : wrap(s) + 1)]; };
    const auto length = [&](long s) { return glm::length(end(s) - start(s)); };

    // Adds the segment directions at four times their angle, weighted by length, so directions 90
    // degrees apart reinforce each other: 10 and 100 degrees both become 40. A quarter of the
    // sum's angle is the common direction, between -45 and 45 degrees.
    double X = 0, Y = 0;
    for (long s = 0; s < segmentCount; ++s) {
        const glm::dvec2 d = end(s) - start(s);
        const double L = glm::length(d);
        if (L < 1e-9) continue;
        const double alpha = std::atan2(d.y, d.x);
        X += std::cos(4 * alpha) * L, Y += std::sin(4 * alpha) * L;
    }
    // The directions cancel out, as equal lengths at 0 and 45 degrees do; there is nothing to
    // square to and the chain stays as it is.
    if (std::abs(X) < 1e-9 && std::abs(Y) < 1e-9) return;
    const double tolerance = double(angleDegrees) * 0.01745329;
    double theta = std::atan2(Y, X) / 4;
    if (support && support->points) theta = fittedWallDirection(chain, *support, theta, tolerance);
    const auto rotate = [](const glm::dvec2& p, double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        return glm::dvec2(c * p.x - s * p.y, s * p.x + c * p.y);
    };
    // From here on start(), end() and length() see the levelled chain, since they read `vertex` by
    // reference.
    for (glm::dvec2& p : vertex) p = rotate(p, -theta);

    std::vector<AxisRun> runs;
    for (long s = 0; s < segmentCount; ++s) {
        const glm::dvec2 d = end(s) - start(s);
        const double g = std::abs(std::remainder(std::atan2(d.y, d.x), M_PI));
        const int cls = g <= tolerance ? kHorizontal : std::abs(g - M_PI / 2) <= tolerance ? kVertical : kDiagonal;
        // Only neighbours of the same axis merge. Diagonals stay apart, so the bends between them
        // survive.
        if (!runs.empty() && cls != kDiagonal && runs.back().cls == cls)
            runs.back().last = s;
        else
            runs.push_back({cls, s, s, 0});
    }
    // A closed chain may begin in the middle of a wall, which splits that wall into the first and
    // the last run. Joined, with 8 segments and a last run starting at 7, the run begins at -1.
    if (closed && runs.size() >= 2 && runs.front().cls != kDiagonal && runs.front().cls == runs.back().cls) {
        runs.front().first = runs.back().first - segmentCount;
        runs.pop_back();
    }
    if (runs.size() < 2) return;
    const auto runLength = [&](const AxisRun& run) {
        double total = 0;
        for (long s = run.first; s <= run.last; ++s) total += length(s);
        return total;
    };

    // Removes short diagonals between two walls, so that corner() later meets the walls directly.
    // Running backwards keeps the positions still to be visited valid after an erase.
    if (stubLength > 0 && runs.size() >= 3)
        for (long r = long(runs.size()) - 1; r >= 0 && runs.size() > 2; --r) {
            if (r >= long(runs.size())) continue;
            const AxisRun& run = runs[std::size_t(r)];
            if (run.cls != kDiagonal) continue;
            // At the end of an open chain a diagonal has a wall on one side at most, so there is
            // no corner to restore.
            if (!closed && (r == 0 || r == long(runs.size()) - 1)) continue;
            const long count = long(runs.size());
            const AxisRun& before = runs[std::size_t((r - 1 + count) % count)];
            const AxisRun& after = runs[std::size_t((r + 1) % count)];
            // Only one horizontal and one vertical neighbour intersect in a corner; two parallel
            // walls would not.
            if (before.cls == kDiagonal || after.cls == kDiagonal || before.cls == after.cls) continue;
            const double own = runLength(run);
            // The stub must also be shorter than half of either wall: with a limit of 0.15, a stub
            // of 0.1 beside a wall of 0.18 stays.
            if (own < stubLength && own < 0.5 * runLength(before) && own < 0.5 * runLength(after))
                runs.erase(runs.begin() + r);
        }
    if (runs.size() < 2) return;

    // Places each wall at the length-weighted mean of its segments' midpoints, so short jogs move
    // it little: length 3 at y = 1 and length 1 at y = 1.2 give 1.05. The tiny added weight keeps
    // the divisor above zero for segments without length.
    for (AxisRun& run : runs) {
        if (run.cls == kDiagonal) continue;
        double sum = 0, weights = 0;
        for (long s = run.first; s <= run.last; ++s) {
            const glm::dvec2 mid = 0.5 * (start(s) + end(s));
            const double w = length(s) + 1e-9;
            sum += w * (run.cls == kHorizontal ? mid.y : mid.x), weights += w;
        }
        run.coordinate = sum / weights;
    }
    // Two perpendicular walls each supply one coordinate, which gives an exact right angle.
    // Between a wall and a diagonal the old vertex slides onto the wall's line, and between two
    // diagonals it stays put.
    const auto corner = [&](const AxisRun& run, const AxisRun& next) {
        const glm::dvec2 e = end(run.last);
        if (run.cls == kHorizontal)
            return next.cls == kVertical ? glm::dvec2(next.coordinate, run.coordinate)
                                         : glm::dvec2(e.x, run.coordinate);
        if (run.cls == kVertical)
            return next.cls == kHorizontal ? glm::dvec2(run.coordinate, next.coordinate)
                                           : glm::dvec2(run.coordinate, e.y);
        if (next.cls == kHorizontal) return glm::dvec2(e.x, next.coordinate);
        if (next.cls == kVertical) return glm::dvec2(next.coordinate, e.y);
        return e;
    };
    const auto onRun = [](const AxisRun& run, glm::dvec2 p) {
        if (run.cls == kHorizontal) p.y = run.coordinate;
        if (run.cls == kVertical) p.x = run.coordinate;
        return p;
    };
    std::vector<glm::dvec2> placed;
    if (closed) {
        // The first point placed is the end of the first run, so a closed chain may start at a
        // different corner than before.
        for (std::size_t r = 0; r < runs.size(); ++r) placed.push_back(corner(runs[r], runs[(r + 1) % runs.size()]));
    } else {
        // The outer ends of an open chain have no neighbour to meet, so they move straight onto
        // their own wall's line.
        placed.push_back(onRun(runs.front(), start(runs.front().first)));
        for (std::size_t r = 0; r + 1 < runs.size(); ++r) placed.push_back(corner(runs[r], runs[r + 1]));
        placed.push_back(onRun(runs.back(), end(runs.back().last)));
    }

    // The chain is first changed here, so the early returns above leave it untouched.
    chain.clear();
    for (const glm::dvec2& p : placed) {
        const glm::vec2 q(rotate(p, theta));
        if (chain.empty() || glm::length(glm::dvec2(q) - glm::dvec2(chain.back())) > 1e-6) chain.push_back(q);
    }
    // Restores the repeated first point that marks a chain as closed, dropped when `vertex` was
    // filled.
    if (closed && chain.size() >= 2 && glm::length(glm::dvec2(chain.front()) - glm::dvec2(chain.back())) > 1e-6)
        chain.push_back(chain.front());
}

}  // namespace zelt

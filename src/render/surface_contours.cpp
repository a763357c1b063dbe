/*
 * Cuts triangle surfaces at a series of heights and caches the resulting lines for each surface.
 * refreshContours finds what changed, by a signature for triangles and settings and by a snapshot
 * for vertex positions, and copies those surfaces under the shared lock. It then cuts the copies
 * without the lock, either in full or just in the band of heights the moved triangles touch. For
 * each level the triangles are sliced into loose segments, which are joined to lines, filtered by
 * length and smoothed. The cache itself has no lock, so one cache must not be refreshed from two
 * threads at once.
 */
#include "render/surface_contours.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include <glm/geometric.hpp>

#include "scene/vr_shared.h"

namespace zelt {
namespace {

constexpr double kJoinTolerance = 1e-4;
constexpr long long kMaxLevelsPerStep = 2000;
// Shared by all levels of one surface in one call, not granted to each level.
constexpr std::size_t kSegmentBudget = 1500000;

struct Level {
    double z;
    bool major;
};

// The levels base + k step inside [zmin, zmax]; false when there are more than the cap.
bool stepLevels(double base, double step, double zmin, double zmax, std::vector<double>& out)
{
    // The first and last multiple of the step inside the range: base 0, step 5 and heights 12 to
    // 31 give k from 3 to 6, the levels 15, 20, 25 and 30. A range between two levels gives count
    // 0, which succeeds and adds nothing.
    const double kLow = std::ceil((zmin - base) / step), kHigh = std::floor((zmax - base) / step);
    const double count = kHigh - kLow + 1;
    if (!(count <= double(kMaxLevelsPerStep))) return false;  // also what is not a number
    // Multiplying from the base avoids the drift that repeated adding of the step would build up.
    for (long long i = 0; i < (long long)count; ++i) out.push_back(base + (kLow + double(i)) * step);
    return true;
}

double polylineLength(const std::vector<glm::dvec3>& p)
{
    double length = 0;
    for (std::size_t i = 1; i < p.size(); ++i) length += glm::length(p[i] - p[i - 1]);
    return length;
}

}  // namespace

void sliceSurfaceAtZ(const Surface3d& surface, double level, std::vector<SurfaceSegment>& out)
{
    const std::vector<glm::dvec3>& v = surface.vertices;
    for (const auto& t : surface.triangles) {
        if (t[0] >= v.size() || t[1] >= v.size() || t[2] >= v.size()) continue;
        const glm::dvec3 p[3] = {v[t[0]], v[t[1]], v[t[2]]};
        const double d[3] = {p[0].z - level, p[1].z - level, p[2].z - level};
        glm::dvec3 hits[2];
        int found = 0;
        const auto edge = [&](int a, int b) {
            // A vertex exactly on the level counts as above it. Triangles sharing an edge thus
            // agree on whether it is crossed, and one lying flat on the level yields nothing.
            // Differing signs also keep the divisor below from being zero.
            if ((d[a] < 0) == (d[b] < 0) || found >= 2) return;
            // Linear interpolation along the edge: distances -1 and 3 give -1 / -4 = 0.25, a
            // quarter of the way from a to b.
            hits[found++] = p[a] + (p[b] - p[a]) * (d[a] / (d[a] - d[b]));
        };
        edge(0, 1);
        edge(1, 2);
        if (found < 2) edge(2, 0);
        // A triangle that touches the level with its top vertex gives two hits at the same spot,
        // which are dropped here.
        if (found == 2 && glm::length(hits[1] - hits[0]) > 1e-9) out.push_back({hits[0], hits[1]});
    }
}

std::vector<std::vector<glm::dvec3>> joinSegments(const std::vector<SurfaceSegment>& segments, double tolerance)
{
    std::map<std::tuple<long long, long long, long long>, std::uint32_t> keys;
    std::vector<glm::dvec3> nodes;
    const auto node = [&](const glm::dvec3& p) {
        // Points are matched by rounding to a grid of the tolerance, and the first point seen in a
        // grid cell stands for the rest.
        const auto key = std::make_tuple(std::llround(p.x / tolerance), std::llround(p.y / tolerance),
                                         std::llround(p.z / tolerance));
        const auto [it, added] = keys.emplace(key, std::uint32_t(nodes.size()));
        if (added) nodes.push_back(p);
        return it->second;
    };
    std::vector<std::array<std::uint32_t, 2>> edges;
    edges.reserve(segments.size());
    for (const SurfaceSegment& s : segments) {
        const std::uint32_t a = node(s[0]);
        edges.push_back({a, node(s[1])});
    }
    std::vector<std::vector<std::uint32_t>> linked(nodes.size());
    // A segment whose ends fall on the same node leads nowhere and is not linked.
    for (std::uint32_t e = 0; e < edges.size(); ++e)
        if (edges[e][0] != edges[e][1]) {
            linked[edges[e][0]].push_back(e);
            linked[edges[e][1]].push_back(e);
        }
    std::vector<std::uint8_t> used(edges.size(), 0);
    const auto unusedCount = [&](std::uint32_t n) {
        return std::count_if(linked[n].begin(), linked[n].end(), [&](std::uint32_t e) { return !used[e]; });
    };
    const auto walk = [&](std::uint32_t start) {
        std::vector<glm::dvec3> line{nodes[start]};
        std::uint32_t at = start;
        for (;;) {
            // At a node where several lines meet, the first unused edge is taken; the others are
            // left for later walks.
            const auto next = std::find_if(linked[at].begin(), linked[at].end(), [&](std::uint32_t e) { return !used[e]; });
            if (next == linked[at].end()) break;
            used[*next] = 1;
            at = edges[*next][0] == at ? edges[*next][1] : edges[*next][0];
            line.push_back(nodes[at]);
            // Back at the start, the loop is closed, and the line holds its first point again as
            // its last. chaikinSmooth recognises closed lines by this.
            if (at == start) break;
        }
        return line;
    };
    std::vector<std::vector<glm::dvec3>> out;
    // Open lines go first, each from an end with one unused edge. Starting from the middle would
    // split such a line in two. The count is taken afresh for each node, so the far end of a line
    // already walked does not start it again.
    for (std::uint32_t n = 0; n < nodes.size(); ++n)
        if (unusedCount(n) == 1)
            if (auto line = walk(n); line.size() > 1) out.push_back(std::move(line));
    // What remains has no loose end, so it is made of loops and can be entered at any edge.
    for (std::uint32_t e = 0; e < edges.size(); ++e)
        if (!used[e] && edges[e][0] != edges[e][1])
            if (auto line = walk(edges[e][0]); line.size() > 1) out.push_back(std::move(line));
    return out;
}

void chaikinSmooth(std::vector<glm::dvec3>& p, int passes, double closeTolerance, double ratio)
{
    // Below one half, the two new points on an edge keep their order. With 0.25, an edge from 0 to
    // 4 gets points at 1 and 3.
    const double r = std::clamp(ratio, 0.01, 0.49);
    for (int pass = 0; pass < passes && p.size() >= 3; ++pass) {
        std::vector<glm::dvec3> out;
        out.reserve(p.size() * 2);
        if (glm::length(p.back() - p.front()) <= closeTolerance) {
            // The last point repeats the first, so there are m distinct points; the index wraps
            // round and the closing point is added again afterwards. The seam is rounded like the
            // other corners.
            const std::size_t m = p.size() - 1;
            for (std::size_t j = 0; j < m; ++j) {
                const std::size_t l = (j + 1) % m;
                out.push_back((1 - r) * p[j] + r * p[l]);
                out.push_back(r * p[j] + (1 - r) * p[l]);
            }
            out.push_back(out.front());
        } else {
            // An open line keeps both of its ends, so smoothing does not shorten it; n points
            // become 2n.
            out.push_back(p.front());
            for (std::size_t j = 0; j + 1 < p.size(); ++j) {
                out.push_back((1 - r) * p[j] + r * p[j + 1]);
                out.push_back(r * p[j] + (1 - r) * p[j + 1]);
            }
            out.push_back(p.back());
        }
        p = std::move(out);
    }
}

void computeSurfaceContours(const Surface3d& surface, std::vector<SurfaceContourPolyline>& out, double zLow,
                            double zHigh)
{
    out.clear();
    if (surface.vertices.size() < 3 || surface.triangles.empty()) return;
    const SurfaceContours& c = surface.contours;
    // A step that is tiny, negative or NaN counts as switched off.
    const double major = c.majorStep > 1e-6 ? c.majorStep : 0.0, minor = c.minorStep > 1e-6 ? c.minorStep : 0.0;
    if (major == 0.0 && minor == 0.0) return;
    double zmin = 1e300, zmax = -1e300;
    for (const glm::dvec3& v : surface.vertices)
        if (std::isfinite(v.z)) {
            zmin = std::min(zmin, v.z);
            zmax = std::max(zmax, v.z);
        }
    // A level surface has no contours, and with no finite height at all the starting values fail
    // this test too.
    if (!(zmax > zmin)) return;
    // Levels count from the start height as the datum reads it; lines keep the model height.
    const double base = c.startZ - surface.contourDatumShift;
    std::vector<Level> levels;
    std::vector<double> zs;
    if (major > 0) {
        if (!stepLevels(base, major, zmin, zmax, zs)) return;
        for (double z : zs)
            if (z >= zLow && z <= zHigh) levels.push_back({z, true});
    }
    if (minor > 0) {
        zs.clear();
        if (!stepLevels(base, minor, zmin, zmax, zs)) {
            out.clear();
            return;
        }
        for (double z : zs) {
            if (major > 0) {
                // A minor level that falls on a major one is left out, so the line is not drawn
                // twice. With steps 5 and 1, height 10 gives k = 2 and is skipped, while 11 gives
                // 2.2 and stays.
                const double k = (z - base) / major;
                if (std::fabs(k - std::round(k)) <= 1e-4) continue;
            }
            if (z >= zLow && z <= zHigh) levels.push_back({z, false});
        }
    }
    std::size_t budget = kSegmentBudget;
    const int passes = std::clamp(surface.contours.smoothPasses, 0, 8);
    std::vector<SurfaceSegment> segments;
    for (const Level& level : levels) {
        segments.clear();
        sliceSurfaceAtZ(surface, level.z, segments);
        // A level too large for what is left is skipped whole, and later, smaller ones may still
        // fit. Major levels come first in the list, so they draw on the budget first.
        if (segments.empty() || segments.size() > budget) continue;
        budget -= segments.size();
        for (std::vector<glm::dvec3>& line : joinSegments(segments, kJoinTolerance)) {
            // The length is measured before smoothing, which would cut the corners and shorten the
            // line.
            if (surface.contourMinLength > 0 && polylineLength(line) < double(surface.contourMinLength)) continue;
            chaikinSmooth(line, passes, 1e-4, double(surface.contourSmoothing));
            if (line.size() >= 2) out.push_back({std::move(line), level.z, level.major});
        }
    }
}

double surfaceContourSignature(const Surface3d& s)
{
    // A hash of the triangle list in order and of the contour settings: a weighted sum of the indices would
    // stay the same when a diagonal is swapped (a + c = b + d) and keep stale lines. Vertex positions are left
    // out on purpose, so that moved vertices take the band path instead of a full recompute.
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    auto mix = [&h](std::uint64_t v) {
        // Each step folds in the hash so far, so the same triangles in another order give another
        // signature.
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    };
    auto mixDouble = [&mix](double d) { mix(std::bit_cast<std::uint64_t>(d)); };
    const SurfaceContours& c = s.contours;
    mix(s.triangles.size());
    mix(s.vertices.size());
    mixDouble(c.majorStep);
    mixDouble(c.minorStep);
    mixDouble(c.startZ);
    mix(std::uint64_t(std::int64_t(c.smoothPasses)));
    mixDouble(s.contourDatumShift);
    mixDouble(double(s.contourSmoothing));
    mixDouble(double(s.contourMinLength));
    for (const auto& t : s.triangles) mix((std::uint64_t(t[0]) << 42) ^ (std::uint64_t(t[1]) << 21) ^ std::uint64_t(t[2]));
    // 53 bits: exact as a double, and never the 1e300 that marks "none".
    return double(h >> 11);
}

void refreshContours(SurfaceContourCache& cache, VrShared& shared)
{
    // Read before the lock is taken: a revision raised after this point makes the next call look
    // again.
    const std::int64_t generation = std::int64_t(shared.surfacesRevision.load());
    if (generation == cache.seenGeneration) return;
    cache.seenGeneration = generation;
    struct Job {
        std::size_t index;
        Surface3d copy;
        bool band;
        double low, high;
    };
    std::vector<Job> jobs;
    {
        std::lock_guard lock(shared.surfacesMutex);
        const std::size_t n = shared.surfaces.size();
        // With another number of surfaces the old indices no longer match, so all entries are
        // reset. 1e300 equals no signature and thus forces a full cut.
        if (cache.lines.size() != n) {
            cache.lines.assign(n, {});
            cache.signatures.assign(n, 1e300);
            cache.vertexSnapshots.assign(n, {});
            ++cache.revision;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Surface3d& s = shared.surfaces[i];
            if (!s.contours.show) {
                if (!cache.lines[i].empty()) {
                    cache.lines[i].clear();
                    ++cache.revision;
                }
                // Forgetting the signature makes the surface run in full when it is shown again.
                cache.signatures[i] = 1e300;
                cache.vertexSnapshots[i].clear();
                continue;
            }
            const double signature = surfaceContourSignature(s);
            const std::vector<double>& snap = cache.vertexSnapshots[i];
            if (signature != cache.signatures[i]) {
                cache.signatures[i] = signature;
                jobs.push_back({i, s, false, 0, 0});
            } else if (snap.size() == s.vertices.size() * 3) {
                std::vector<std::uint8_t> moved(s.vertices.size(), 0);
                bool any = false;
                // Written as a negated equality so that a NaN coordinate counts as moved.
                for (std::size_t v = 0; v < s.vertices.size(); ++v)
                    for (int a = 0; a < 3; ++a)
                        if (!(snap[v * 3 + std::size_t(a)] == s.vertices[v][a])) moved[v] = 1, any = true;
                if (!any) continue;
                double low = 1e300, high = -1e300;
                for (const auto& t : s.triangles) {
                    if (t[0] >= moved.size() || t[1] >= moved.size() || t[2] >= moved.size()) continue;
                    if (!moved[t[0]] && !moved[t[1]] && !moved[t[2]]) continue;
                    for (std::uint32_t v : t) {
                        // The band covers old and new heights, since lines must go where the
                        // triangle was and appear where it is now. Heights 2, 3, 4 with the 4
                        // moved to 9 give 2 to 9.
                        for (double z : {s.vertices[v].z, snap[v * 3 + 2]}) {
                            low = std::min(low, z);
                            high = std::max(high, z);
                        }
                    }
                }
                // The band stays empty when no triangle uses a moved vertex. The small margin
                // keeps levels lying exactly on its edge.
                if (low <= high) jobs.push_back({i, s, true, low - 1e-9, high + 1e-9});
            } else {
                jobs.push_back({i, s, false, 0, 0});
            }
        }
    }
    // The cutting runs on the copies, outside the lock.
    for (Job& job : jobs) {
        std::vector<SurfaceContourPolyline>& lines = cache.lines[job.index];
        if (job.band) {
            // The same inclusive range as the filter in computeSurfaceContours, so that a level is
            // neither lost nor drawn twice.
            std::erase_if(lines, [&](const SurfaceContourPolyline& l) { return l.level >= job.low && l.level <= job.high; });
            std::vector<SurfaceContourPolyline> fresh;
            computeSurfaceContours(job.copy, fresh, job.low, job.high);
            for (SurfaceContourPolyline& l : fresh) lines.push_back(std::move(l));
        } else {
            computeSurfaceContours(job.copy, lines, -1e300, 1e300);
        }
        std::vector<double>& snap = cache.vertexSnapshots[job.index];
        snap.clear();
        // Taken from the copy that was cut, not from the shared surface, which may have moved on
        // since; the next comparison is against what the lines show.
        for (const glm::dvec3& v : job.copy.vertices) snap.insert(snap.end(), {v.x, v.y, v.z});
        ++cache.revision;
    }
}

}  // namespace zelt

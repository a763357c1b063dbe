/*
 * Projects cloud points to pixels on the CPU, tests them against a polygon or a brush stroke, and
 * records the outcome in the shared mask, its count and its generation, which are changed under
 * pointSelectionMutex. The polygon path rewrites the mask for the whole cloud and leaves class
 * locks and the region box to selectableInRegion, which runs afterwards as a second pass. The
 * brush path applies both rules point by point while adding, and visits only nodes whose screen
 * bounds meet the stroke. The region box is copied before the mutex is taken, and status text is
 * set outside it.
 */
#include "render/screen_selection.h"

#include "cloud/loaded_octree.h"
#include "core/parallel.h"
#include "core/plural.h"
#include "render/crop_edits.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include <glm/matrix.hpp>

namespace zelt {

bool ScreenProjection::project(const glm::vec3& p, glm::vec2& pixel) const
{
    const glm::vec4 c = mvp * glm::vec4(p, 1.0f);
    // The comparisons are negated so that a NaN fails them as well: NaN > 1e-5 is false, so the
    // point is rejected. The w test comes before the division below, and `pixel` stays untouched
    // when false is returned.
    if (!(c.w > 1e-5f) || !(c.z >= 0.0f) || !(c.z <= c.w)) return false;
    pixel = {(c.x / c.w * 0.5f + 0.5f) * width, (c.y / c.w * 0.5f + 0.5f) * height};
    return true;
}

bool PointSection::contains(const glm::vec3& p) const
{
    // No slab means no section, so every point passes; with several slabs, being in one of them is
    // enough.
    if (slabs.empty()) return true;
    for (const ClipSlab& s : slabs)
        if (std::fabs(glm::dot(s.normal, p) - s.offset) <= s.halfThickness) return true;
    return false;
}

std::int32_t cappedSelectedCount(std::uint64_t count)
{
    // The minimum is taken in 64 bits before narrowing: 3,000,000,000 becomes 2147483647, where a
    // plain cast would give -1294967296.
    return std::int32_t(std::min<std::uint64_t>(count, 2147483647u));
}

std::uint64_t countSelected(std::span<const std::uint8_t> mask)
{
    const std::uint64_t n = mask.size();
    const std::uint8_t* m = mask.data();
    std::atomic<std::uint64_t> count{0};
    parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
        // Each worker sums into a local and adds to the atomic once per range, so the threads do
        // not contend for it at every point. Any nonzero byte counts as one.
        std::uint64_t c = 0;
        for (std::uint64_t i = begin; i < end; ++i) c += m[i] ? 1 : 0;
        count += c;
    });
    return count.load();
}

bool selectInScreenPolygon(VrShared& shared, const LoadedOctree& cloud, const ScreenProjection& view,
                           const PointSection& section, std::span<const glm::vec2> polygon, int mode)
{
    // These cases return before the mask is touched, so a degenerate polygon leaves the old
    // selection in place even in replace mode.
    if (polygon.size() < 3 || !(view.width > 0) || !(view.height > 0) || cloud.points.empty()) return false;
    std::vector<float> flat;
    for (const glm::vec2& v : polygon) flat.insert(flat.end(), {v.x, v.y});
    const std::vector<CropEdge> edges = buildCropEdges(flat);
    glm::vec2 lo = polygon[0], hi = polygon[0];
    for (const glm::vec2& v : polygon) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    const std::uint64_t n = cloud.points.size();
    std::atomic<std::uint64_t> total{0};
    {
        // Held for the whole parallel pass. The workers take no lock themselves, as each writes
        // only the bytes of its own index range.
        std::lock_guard lock(shared.pointSelectionMutex);
        if (shared.pointSelectionMask.size() != n) shared.pointSelectionMask.resize(n, 0);
        std::uint8_t* mask = shared.pointSelectionMask.data();
        parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t selected = 0;
            for (std::uint64_t i = begin; i < end; ++i) {
                const OctPoint& p = cloud.points[i];
                bool inside = false;
                glm::vec2 s;
                const glm::vec3 q(p.x, p.y, p.z);
                // Cheap tests come first: hidden points (NaN x), then the polygon's bounding box,
                // then the section. The edge loop is an even-odd test that toggles for each edge
                // to the right of the point. For a square from (10, 10) to (20, 20) and the point
                // (15, 15), only the edge at x = 20 toggles, so it is inside. The y comparison is
                // half-open, so a corner shared by two edges is not counted twice on a pass
                // through it, and horizontal edges never toggle.
                if (!std::isnan(p.x) && view.project(q, s) && s.x >= lo.x && s.x <= hi.x && s.y >= lo.y &&
                    s.y <= hi.y && section.contains(q))
                    for (const CropEdge& e : edges)
                        if ((s.y < e.y0) != (s.y < e.y1) && s.x < (s.y - e.y0) * e.slope + e.x0) inside = !inside;
                std::uint8_t& m = mask[i];
                // A point that is not inside, hidden ones included, is cleared by replace and
                // intersect but keeps its byte under add and subtract. Unknown modes act as
                // replace.
                switch (mode) {
                case kSelectAdd: m = inside ? 1 : m; break;
                case kSelectSubtract: m = inside ? 0 : m; break;
                case kSelectIntersect: m = (inside && m) ? 1 : 0; break;
                default: m = inside ? 1 : 0; break;
                }
                // Counts the mask as it stands after the mode, not the changes, so the total can
                // simply overwrite the shared count.
                selected += m ? 1 : 0;
            }
            total += selected;
        });
        shared.selectedPointCount = cappedSelectedCount(total.load());
    }
    // Called once the block above has released the mutex, because it locks the same one. It
    // subtracts what it removes from the count just stored, so that count has to be in place
    // first.
    const bool reported = selectableInRegion(shared, cloud);
    std::lock_guard lock(shared.pointSelectionMutex);
    // Raised after both passes, so the new generation stands for the selection with the region and
    // lock rules applied.
    ++shared.selectionGeneration;
    return reported;
}

std::uint64_t brushSelect(VrShared& shared, const LoadedOctree& cloud, const ScreenProjection& view,
                          const PointSection& section, glm::vec2 a, glm::vec2 b, float radius, bool subtract,
                          bool resampled, std::vector<std::uint32_t>* changed)
{
    if (changed) changed->clear();
    const std::uint64_t n = cloud.points.size();
    if (!(view.width > 0) || !(view.height > 0) || n == 0 || !(radius > 0)) return 0;
    // The stroke's bounding box grown by the radius; it discards whole nodes first and then single
    // points, before the exact distance is computed.
    const glm::vec2 lo = glm::min(a, b) - radius, hi = glm::max(a, b) + radius;
    const glm::vec2 d = b - a;
    const float length2 = glm::dot(d, d), r2 = radius * radius;

    struct Range {
        std::uint64_t first, count;
    };
    // Ranges of point indices to search, which are also the units of work handed to the threads.
    // They must not overlap: a shared point would let two workers write the same mask byte and
    // report it twice.
    std::vector<Range> ranges;
    if (cloud.loadedNodes.empty() || resampled) {
        ranges.push_back({0, n});
    } else {
        for (const LoadedNode& node : cloud.loadedNodes) {
            // Skipping nodes that start past the end also keeps n - node.first below from wrapping
            // around.
            if (node.count == 0 || node.first >= n) continue;
            bool behind = false;
            glm::vec2 rlo(1e30f), rhi(-1e30f);
            // The bits of k choose the cube's corner: k = 5 takes the far side in x and z and the
            // near side in y.
            for (int k = 0; k < 8 && !behind; ++k) {
                const glm::vec3 corner(node.min[0] + ((k & 1) ? node.size : 0.0f), node.min[1] + ((k & 2) ? node.size : 0.0f),
                                       node.min[2] + ((k & 4) ? node.size : 0.0f));
                const glm::vec4 c = view.mvp * glm::vec4(corner, 1.0f);
                // Dividing by a w this small or negative gives a meaningless position, so the
                // screen bounds cannot be used. The node is then kept whole and its points are
                // tested one by one.
                if (c.w <= 1e-5f) {
                    behind = true;
                    break;
                }
                const glm::vec2 s((c.x / c.w * 0.5f + 0.5f) * view.width, (c.y / c.w * 0.5f + 0.5f) * view.height);
                rlo = glm::min(rlo, s);
                rhi = glm::max(rhi, s);
            }
            if (behind || (rlo.x <= hi.x && rhi.x >= lo.x && rlo.y <= hi.y && rhi.y >= lo.y))
                ranges.push_back({node.first, std::min<std::uint64_t>(node.count, n - node.first)});
        }
    }
    if (ranges.empty()) return 0;
    std::uint64_t candidates = 0;
    for (const Range& r : ranges) candidates += r.count;

    // The locks are copied into a plain table so that the point loop reads no atomics. They are
    // consulted only when adding, and only if there is one class per point, since classes are
    // looked up by point index.
    std::array<std::uint8_t, 256> locked{};
    const bool lockTest = !subtract && shared.lockedClassCount.load() > 0 && cloud.classes.size() == n;
    if (lockTest)
        for (int c = 0; c < 256; ++c) locked[std::size_t(c)] = shared.classLocks[std::size_t(c)].load();
    // Copied before the selection's mutex is taken: the two are never held together.
    const SharedRegionBox region = shared.regionBoxCopy();
    const bool regionTest = !subtract && region.active && region.cloud == &cloud;
    if (regionTest && region.overviewOnly) shared.setStatus(kNoRegionSelectText);
    const std::uint8_t target = subtract ? 0 : 1;
    std::vector<std::vector<std::uint32_t>> found(ranges.size());
    std::uint64_t changedCount = 0;
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        if (shared.pointSelectionMask.size() != n) {
            // A mask of another size does not belong to these points, so it starts empty and the
            // count goes to zero with it.
            shared.pointSelectionMask.assign(n, 0);
            shared.selectedPointCount = 0;
        }
        std::uint8_t* mask = shared.pointSelectionMask.data();
        std::atomic<std::size_t> next{0};
        // One worker per 65536 candidates, at least one and at most the hardware threads: 200,000
        // candidates give up to 3, and 10,000 give 1.
        const std::uint64_t workers = std::max<std::uint64_t>(1, std::min<std::uint64_t>(hardwareThreads(), candidates / 65536));
        parallelFor(workers, workers, [&](std::uint64_t, std::uint64_t, std::uint64_t) {
            // The atomic counter gives each range to exactly one worker, so found[r] has a single
            // writer and needs no lock.
            for (std::size_t r = next++; r < ranges.size(); r = next++) {
                for (std::uint64_t i = ranges[r].first; i < ranges[r].first + ranges[r].count; ++i) {
                    // Points already in the wanted state are passed over, so the result counts
                    // real changes and an index is not reported again when a stroke returns to it.
                    if (mask[i] == target) continue;
                    if (lockTest && locked[cloud.classes[i]]) continue;
                    const OctPoint& p = cloud.points[i];
                    if (std::isnan(p.x)) continue;
                    const glm::vec3 q(p.x, p.y, p.z);
                    if (regionTest && !region.contains(q)) continue;
                    glm::vec2 s;
                    if (!view.project(q, s) || s.x < lo.x || s.x > hi.x || s.y < lo.y || s.y > hi.y) continue;
                    // The nearest place on the segment, clamped to its ends. With a = (0, 0), b =
                    // (10, 0) and s = (12, 3), 1.2 becomes 1, the offset is (2, 3) and its square
                    // 13 fits a radius of 4. A click without movement has length 0 and uses t = 0,
                    // a disc around a.
                    const float t = length2 > 0 ? std::clamp(glm::dot(s - a, d) / length2, 0.0f, 1.0f) : 0.0f;
                    const glm::vec2 off = s - (a + t * d);
                    if (glm::dot(off, off) > r2 || !section.contains(q)) continue;
                    mask[i] = target;
                    found[r].push_back(std::uint32_t(i));
                }
            }
        });
        for (const auto& f : found) changedCount += f.size();
        if (changedCount > 0) {
            const std::int64_t before = shared.selectedPointCount;
            // The stored count may be capped below the true one, so a subtraction could pass zero;
            // a negative value would turn huge in the unsigned cast below and read as the cap.
            const std::int64_t after = subtract ? std::max<std::int64_t>(0, before - std::int64_t(changedCount))
                                                : before + std::int64_t(changedCount);
            shared.selectedPointCount = cappedSelectedCount(std::uint64_t(after));
            ++shared.selectionGeneration;
        }
    }
    // Joined in range order, so the order of the indices does not depend on how the threads were
    // scheduled.
    if (changed)
        for (const auto& f : found) changed->insert(changed->end(), f.begin(), f.end());
    return changedCount;
}

namespace {

// Where the points a region left out lie, so the user knows which way to grow or move the box: below it, above
// it or beside it, by the larger share, with the box's height range in the coordinates the panels show.
std::string whereOutsideText(const SharedRegionBox& region, const LoadedOctree& cloud, std::uint64_t outside,
                             std::uint64_t below, std::uint64_t above, const LengthText& lengths)
{
    // Whatever is neither below nor above. With outside 10, below 7 and above 1, beside is 2 and
    // the text names below. On a tie beside wins, then below.
    const std::uint64_t beside = outside - below - above;
    const std::uint64_t most = std::max({below, above, beside});
    const char* lead = most == outside ? plural(outside, "It lies", "They lie") : "Most of them lie";
    if (most == beside)
        return std::string(lead) + lengths(" beside the region: move the region or widen Size (m)'s X and Y.");
    // The box is axis-aligned only in its own frame, so all eight corners are taken back to the
    // cloud to find its height range there.
    const glm::mat4 toCloud = glm::inverse(region.worldToRegion);
    float low = INFINITY, high = -INFINITY;
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 corner((k & 1) ? region.max.x : region.min.x, (k & 2) ? region.max.y : region.min.y,
                               (k & 4) ? region.max.z : region.min.z);
        const float z = (toCloud * glm::vec4(corner, 1.0f)).z;
        low = std::min(low, z);
        high = std::max(high, z);
    }
    char text[200];
    // `lengths` receives the format string itself, so its result must keep the %s and the two %.1f
    // in this order. Longer text is cut to the buffer.
    std::snprintf(text, sizeof text,
                  lengths(" %s the region (its height runs %.1f-%.1f m): raise Size (m)'s Z or move the region.").c_str(),
                  most == below ? "below" : "above", double(low) + cloud.cloudMin[2], double(high) + cloud.cloudMin[2]);
    return lead + std::string(text);
}

}  // namespace

// Does not raise selectionGeneration; the caller has to do that after it.
bool selectableInRegion(VrShared& shared, const LoadedOctree& cloud)
{
    const std::uint64_t n = cloud.points.size();
    const bool lockTest = shared.lockedClassCount.load() > 0 && cloud.classes.size() == n;
    const SharedRegionBox region = shared.regionBoxCopy();
    const bool regionTest = region.active && region.cloud == &cloud;
    if (!lockTest && !regionTest) return false;
    std::array<std::uint8_t, 256> locked{};
    if (lockTest)
        for (int c = 0; c < 256; ++c) locked[std::size_t(c)] = shared.classLocks[std::size_t(c)].load();
    std::atomic<std::uint64_t> removed{0}, outside{0}, below{0}, above{0};
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        // The mask may differ in size from the cloud, so only indices valid in both are visited.
        const std::uint64_t m = std::min<std::uint64_t>(n, shared.pointSelectionMask.size());
        std::uint8_t* mask = shared.pointSelectionMask.data();
        parallelFor(m, parallelWorkerCount(m), [&](std::uint64_t, std::uint64_t begin, std::uint64_t end) {
            std::uint64_t gone = 0, out = 0, low = 0, high = 0;
            for (std::uint64_t i = begin; i < end; ++i) {
                if (!mask[i]) continue;
                // The lock is tested first, so a locked point outside the box is removed without
                // being counted as outside.
                if (lockTest && locked[cloud.classes[i]]) {
                    mask[i] = 0;
                    ++gone;
                } else if (regionTest) {
                    const OctPoint& p = cloud.points[i];
                    if (region.contains(glm::vec3(p.x, p.y, p.z))) continue;
                    mask[i] = 0;
                    ++gone;
                    if (std::isnan(p.x)) continue;  // a hidden point lies nowhere: no reason to name
                    ++out;
                    // Compared in the box's own frame. A point that is out in x or y counts as
                    // beside even when it is also too low or too high.
                    const glm::vec4 q = region.worldToRegion * glm::vec4(p.x, p.y, p.z, 1.0f);
                    if (q.x < region.min.x || q.x > region.max.x || q.y < region.min.y || q.y > region.max.y)
                        continue;  // beside the box
                    low += q.z < region.min.z ? 1 : 0;
                    high += q.z > region.max.z ? 1 : 0;
                }
            }
            removed += gone;
            outside += out;
            below += low;
            above += high;
        });
        // The count is reduced rather than recounted, so it must match the mask on entry.
        if (removed.load() > 0)
            shared.selectedPointCount = std::int32_t(
                std::max<std::int64_t>(0, std::int64_t(shared.selectedPointCount) - std::int64_t(removed.load())));
    }
    const std::uint64_t left = outside.load();
    // Points removed only for a locked class set no status text and return false.
    if (left == 0) return false;
    if (region.overviewOnly)
        shared.setStatus(kNoRegionSelectText);
    else
        shared.setStatus(std::to_string(left) + " point" + plural(left) +
                         " outside the full-detail editable region left out: only its points can be selected (Point "
                         "cloud edit > Full detail editable region). " +
                         whereOutsideText(region, cloud, left, below.load(), above.load(), shared.lengthText()));
    return true;
}

}  // namespace zelt

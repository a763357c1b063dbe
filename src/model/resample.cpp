/*
 * Reduces the flagged points of a cloud to samples on a plane grid and adds samples along the
 * limit lines. resampleSelection drives the run: it bins points into cells, sorts them into runs
 * per cell, takes a height per cell, rejects outliers and emits at most one main sample per cell,
 * plus a top sheet sample for some vertical cells. The later stages then work on the finished list
 * in a fixed order: fits, top edge shift, hole filling, edge merging, lines. These stages share
 * one Run, whose sorted keys, cells and index must be complete before neighbours are looked up.
 * Cancellation or a failed stage returns early and leaves out partly filled.
 */
#include "model/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "model/resample_internal.h"
#include "render/face_loop.h"
#include "platform/process_cpus.h"

namespace zelt {

using namespace resample;

// Widens the segments to double and has buildFaceLoop chain them; an error, a connector in the
// result or fewer than three vertices counts as not closed. sampleLines uses the answer to choose
// between edge samples and limit samples.
bool linesFormClosedLoop(const std::vector<LimitSegment>& segments)
{
    if (segments.size() < 3) return false;
    std::vector<FaceSegment> wide;
    wide.reserve(segments.size());
    for (const auto& s : segments) wide.push_back({glm::dvec3(s.a), glm::dvec3(s.b)});
    const FaceLoop loop = buildFaceLoop(wide);
    return !loop.error && loop.connectors.empty() && loop.vertices.size() >= 3;
}

// Binary search, so unsorted keys would give wrong answers. With keys 3, 7, 9, key 7 gives 1,
// while key 8 stops at 9, differs from it and gives -1.
std::int64_t findCellIndex(const std::vector<std::uint64_t>& keys, std::uint64_t key)
{
    auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return it != keys.end() && *it == key ? std::int64_t(it - keys.begin()) : -1;
}

namespace {

// For normally distributed heights, 1.4826 times the median absolute deviation estimates the
// standard deviation, so this sets a cut at about three of them.
constexpr double kMadScale = 4.4477997;  // 1.4826 x 3

// One selected point and its cell: cu and cv hold signed cell coordinates wrapped into 32 unsigned
// bits, k is the point's index in the cloud.
struct Binned {
    std::uint32_t cu, cv, k;
};

// The extra sample on the top sheet of a vertical cell (keep Lowest, Edges (robust)); false when none is made.
bool topEdgeSample(const Run& run, const Cell& cell, std::int64_t cu, std::int64_t cv, const ResPoint& sample,
                   const std::vector<std::uint32_t>& acceptedIdx, std::vector<double> sorted, ResPoint& top)
{
    const double s = run.s;
    const std::size_t n = sorted.size();
    if (n < 6) return false;
    // The sheet needs a twentieth of the points but at least three, so a few stray high points do
    // not count as one: 40 points need 3, 100 need 5.
    const std::size_t support = std::max<std::size_t>(3, n / 20);
    std::sort(sorted.begin(), sorted.end());
    const double hs = run.h(positionOf(sample));
    double sheet = 0;
    bool found = false;
    // Walks down from the highest point until a window 2 * s deep holds enough points. With s =
    // 0.25 and heights 0, 0.1, 0.2, 2.8, 2.9, 3.0, 4.5, the 4.5 stands alone and is passed over,
    // then 3.0 reaches down to 2.8 and gives sheet 2.9. The search ends at the first such window
    // even if it lies too close to the main sample, in which case no top sample is made.
    for (std::size_t topIdx = n; topIdx-- > 0;) {
        const double t = sorted[topIdx];
        std::size_t lowIdx = topIdx;
        while (lowIdx > 0 && t - sorted[lowIdx - 1] <= 2 * s) --lowIdx;
        if (topIdx - lowIdx + 1 >= support) {
            sheet = 0.5 * (sorted[lowIdx] + t);
            if (sheet - hs > 2 * s) found = true;
            break;
        }
    }
    if (!found) return false;
    (void)cell;

    // The uphill direction is the sum of the unit directions to the occupied neighbours, weighted
    // by how far their medians lie above or below the mean. Unit length keeps diagonal neighbours
    // from counting more.
    glm::dvec2 g(0.0);
    std::vector<std::pair<glm::dvec2, double>> around;
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
            if (!di && !dj) continue;
            const std::int64_t c = run.find(cu + di, cv + dj);
            if (c >= 0) around.push_back({glm::normalize(glm::dvec2(di, dj)), run.cells[std::size_t(c)].median});
        }
    if (around.size() >= 2) {
        double mean = 0;
        for (const auto& a : around) mean += a.second;
        mean /= double(around.size());
        for (const auto& a : around) g += (a.second - mean) * a.first;
    }
    auto planOf = [&](std::uint32_t k) {
        const glm::vec3 q = run.at(run.points[k]) - run.f.o;
        return glm::dvec2(glm::dot(q, run.f.u), glm::dot(q, run.f.v));
    };
    glm::dvec2 nearSum(0.0), allSum(0.0);
    double colour[4] = {0, 0, 0, 0};
    std::size_t nearCount = 0;
    for (std::uint32_t k : acceptedIdx) {
        const glm::dvec2 pl = planOf(k);
        allSum += pl;
        if (std::fabs(run.h(run.at(run.points[k])) - sheet) <= 2 * s) {
            nearSum += pl;
            ++nearCount;
            const OctPoint& q = run.points[k];
            colour[0] += q.r, colour[1] += q.g, colour[2] += q.b, colour[3] += q.a;
        }
    }
    // With too few or level neighbours, the direction runs from the centroid of the accepted
    // points to the centroid of those near the sheet. If that is zero too, there is no uphill side
    // and the sample is dropped.
    if (glm::dot(g, g) < 1e-12 && nearCount > 0)
        g = nearSum / double(nearCount) - allSum / double(acceptedIdx.size());
    const double len = glm::length(g);
    if (len <= 1e-6) return false;

    // The copy brings along the cell indices and flags of the main sample, and its colour too when
    // no accepted point lies near the sheet. The position is the cell centre at sheet height;
    // resampleSelection applies the uphill shift only after the fits.
    top = sample;
    setPosition(top, run.centre(cu, cv) + run.f.n * float(sheet));
    top.isTopEdge = 1;
    top.bandHeight = float(sheet);
    top.uphillU = float(g.x / len);
    top.uphillV = float(g.y / len);
    if (nearCount) {
        top.r = std::uint8_t(colour[0] / double(nearCount));
        top.g = std::uint8_t(colour[1] / double(nearCount));
        top.b = std::uint8_t(colour[2] / double(nearCount));
        top.a = std::uint8_t(colour[3] / double(nearCount));
    }
    return true;
}

// Stage 15: with Edges (robust) open lines are edges (samples may snap onto them), otherwise the lines bound
// the surface; both are sampled into the output.
void sampleLines(const Run& run, const std::vector<LimitSegment>& limits, std::vector<ResPoint>& out)
{
    const ResParams& p = run.p;
    const float s = run.s;
    const bool robust = p.placeAt == kPlaceEdgesRobust;
    const bool open = robust && !linesFormClosedLoop(limits);
    const float radius = std::max(p.mergeRadius, 0.0f) * s;
    auto plan = [&](const glm::vec3& q) { return glm::vec2(glm::dot(q - run.f.o, run.f.u), glm::dot(q - run.f.o, run.f.v)); };
    // Snapping comes before the lines are emitted, so the line samples themselves are not
    // candidates. The radius is in cells: 0.75 at spacing 0.25 reaches 0.1875.
    if (open && p.mergeToEdges && radius > 1e-6f)
        for (ResPoint& r : out) {
            if (r.isLimit || r.isTopEdge) continue;
            const glm::vec2 q = plan(positionOf(r));
            float best = std::numeric_limits<float>::max();
            glm::vec3 target(0.0f);
            for (const auto& seg : limits) {
                const glm::vec2 a = plan(seg.a), b = plan(seg.b), d = b - a;
                const float len2 = glm::dot(d, d);
                // Clamping keeps the nearest point on the segment, and a segment without plan
                // length falls back to its start instead of dividing by zero.
                const float t = len2 > 1e-12f ? std::clamp(glm::dot(q - a, d) / len2, 0.0f, 1.0f) : 0.0f;
                const float dist = glm::length(q - (a + t * d));
                // Distance is compared in plan, but the target is taken on the 3D segment at the
                // same t, so a snapped sample takes the line's height.
                if (dist < best) best = dist, target = seg.a + t * (seg.b - seg.a);
            }
            if (best < radius) {
                setPosition(r, target);
                r.isEdge = 1;
            }
        }
    auto emit = [&](const glm::vec3& q) {
        ResPoint r;
        setPosition(r, q);
        r.r = r.g = r.b = r.a = 255;
        const glm::vec3 d = q - run.f.o;
        // Goes through 32 bits as the binned cells do, so line samples and cell samples use the
        // same index range.
        r.cellI = std::int64_t(std::int32_t(std::int64_t(std::floor(glm::dot(d, run.f.u) / s))));
        r.cellJ = std::int64_t(std::int32_t(std::int64_t(std::floor(glm::dot(d, run.f.v) / s))));
        (open ? r.isEdge : r.isLimit) = 1;
        r.bandHeight = run.h(q);
        out.push_back(r);
    };
    for (const auto& seg : limits) {
        const glm::vec3 d = seg.b - seg.a;
        const float len = glm::length(d);
        emit(seg.a);
        // Stops just short of the end so that the end point, emitted separately, is not doubled. A
        // length of 0.6 at s = 0.25 gives 0, 0.25, 0.5 and 0.6; a segment of zero length gives
        // only its start.
        for (float t = s; t < len - 1e-4f; t += s) emit(seg.a + d * (t / len));
        if (len > 1e-6f) emit(seg.b);
    }
}

}  // namespace

void resampleSelection(const ResampleSource& source, const ResParams& params, JobProgress* progress,
                       std::vector<ResPoint>& out)
{
    if (!source.points) return;
    const std::vector<OctPoint>& cloud = *source.points;
    Run run(cloud, params, progress, params.worldAxes ? ResampleFrame{} : source.frame);
    // The lower limit keeps the divisions by s below away from zero and negative spacing.
    run.s = std::max(params.spacing, 0.01f);
    run.threads = source.threads ? source.threads : std::max(1u, platform::cpusThisProcessMayRunOn());
    const float s = run.s;
    const std::vector<LimitSegment>& limits = source.clip ? source.clip->segments : source.limits;

    // Binning, under the selection mutex when the flags are live.
    std::vector<Binned> binned;
    {
        // The lock spans the count and the binning pass, so both see the same flags, and it is
        // released before the sort. Flags are not read again after this block.
        std::unique_lock<std::mutex> lock;
        if (source.flagsMutex) lock = std::unique_lock(*source.flagsMutex);
        if (!source.flags) return;
        const std::vector<std::uint8_t>& flags = *source.flags;
        const std::size_t count = std::min(cloud.size(), flags.size());
        binned.reserve(std::size_t(std::count_if(flags.begin(), flags.begin() + std::ptrdiff_t(count),
                                                 [](std::uint8_t f) { return f != 0; })));
        for (std::size_t k = 0; k < count; ++k) {
            if ((k & 65535) == 0 && k) {
                run.report(0.4f * float(k) / float(count));
                if (run.cancelled()) return;
            }
            if (!flags[k] || std::isnan(cloud[k].x)) continue;
            const glm::vec3 d = run.at(cloud[k]) - run.f.o;
            // floor puts negative coordinates in their own cells: -0.1 at spacing 0.25 gives cell
            // -1, which wraps to 4294967295. Truncation would merge it with cell 0.
            const auto cu = std::uint32_t(std::int64_t(std::floor(glm::dot(d, run.f.u) / s)));
            const auto cv = std::uint32_t(std::int64_t(std::floor(glm::dot(d, run.f.v) / s)));
            binned.push_back({cu, cv, std::uint32_t(k)});
        }
    }
    run.report(0.4f);
    if (run.cancelled()) return;

    // Unsigned order by cu, then cv, matches the order of the packed 64-bit keys, so run.keys
    // comes out ascending. Ordering by k last makes the result the same on each run.
    std::sort(binned.begin(), binned.end(), [](const Binned& a, const Binned& b) {
        return a.cu < b.cu || (a.cu == b.cu && (a.cv < b.cv || (a.cv == b.cv && a.k < b.k)));
    });
    run.index.reserve(binned.size());
    for (std::size_t i = 0; i < binned.size(); ++i) {
        // A change of cell opens a new Cell; its points are the count entries of run.index from
        // start on.
        if (i == 0 || binned[i].cu != binned[i - 1].cu || binned[i].cv != binned[i - 1].cv) {
            Cell c;
            c.key = (std::uint64_t(binned[i].cu) << 32) | binned[i].cv;
            c.start = std::uint32_t(run.index.size());
            run.cells.push_back(c);
            run.keys.push_back(c.key);
        }
        run.index.push_back(binned[i].k);
        ++run.cells.back().count;
    }
    binned = {};
    run.report(0.55f);
    if (run.cancelled()) return;

    const bool fitMode = params.placeAt >= kPlaceEigen && params.placeAt <= kPlaceEdgesRobust;
    const bool robust = params.placeAt == kPlaceEdgesRobust;
    std::vector<double> hs;
    // This needs its own pass because the main loop reads the medians of neighbours that come
    // later in the order. Without rejection, median just holds the height of the cell's first
    // point.
    if (params.rejectOutliers)
        for (std::size_t c = 0; c < run.cells.size(); ++c) {
            if ((c & 16383) == 0 && c) {
                run.report(0.55f + 0.1f * float(c) / float(run.cells.size()));
                if (run.cancelled()) return;
            }
            Cell& cell = run.cells[c];
            hs.clear();
            for (std::uint32_t i = cell.start; i < cell.start + cell.count; ++i) hs.push_back(run.h(run.at(cloud[run.index[i]])));
            cell.median = medianOf(hs);
        }
    else
        for (Cell& cell : run.cells) cell.median = run.h(run.at(cloud[run.index[cell.start]]));

    out.reserve(out.size() + run.cells.size());
    const std::size_t first = out.size();
    std::vector<ResPoint> tops;
    std::vector<double> around, deviations, acceptedH;
    std::vector<std::uint32_t> acceptedIdx;
    for (std::size_t c = 0; c < run.cells.size(); ++c) {
        if ((c & 16383) == 0 && c) {
            run.report(0.65f + 0.2f * float(c) / float(run.cells.size()));
            if (run.cancelled()) return;
        }
        Cell& cell = run.cells[c];
        const auto cu = std::int64_t(std::int32_t(std::uint32_t(cell.key >> 32)));
        const auto cv = std::int64_t(std::int32_t(std::uint32_t(cell.key & 0xffffffffu)));
        const std::uint32_t n = cell.count;
        hs.clear();
        for (std::uint32_t i = 0; i < n; ++i) hs.push_back(run.h(run.at(cloud[run.index[cell.start + i]])));

        bool inCell = false, neighbour = false, vertical = false;
        double med = 0, tolCell = 0, nmed = 0, tolN = 0;
        if (params.rejectOutliers) {
            if (n >= 3) {
                // The copy keeps hs in step with the cell's slice of run.index, whatever medianOf
                // does to the order of its argument.
                std::vector<double> copy = hs;
                med = medianOf(copy);
                deviations.clear();
                for (double v : hs) deviations.push_back(std::fabs(v - med));
                // Heights 1.00, 1.01 and 1.50 have median 1.01 and median deviation 0.01, so the
                // tolerance is about 0.044 and 1.50 is rejected. The floor of 0.02 matters when
                // most heights are equal and the deviation is zero.
                tolCell = std::max(0.02, kMadScale * medianOf(deviations));
                inCell = true;
            }
            // The 3 x 3 block includes the cell itself, and four occupied cells are the least that
            // turns the neighbour test on.
            around.clear();
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    if (const std::int64_t k = run.find(cu + di, cv + dj); k >= 0) around.push_back(run.cells[std::size_t(k)].median);
            if (around.size() >= 4) {
                nmed = medianOf(around);
                deviations.clear();
                for (double v : around) deviations.push_back(std::fabs(v - nmed));
                tolN = std::max(0.05, kMadScale * medianOf(deviations));
                neighbour = true;
            }
            if (params.preserveVertical && neighbour && n >= 3 && std::isfinite(tolCell)) {
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                for (double v : hs)
                    if (std::fabs(v - med) <= tolCell) lo = std::min(lo, v), hi = std::max(hi, v);
                // A cell whose accepted heights span more than verticalFactor cells, 0.75 for 3 at
                // spacing 0.25, counts as vertical. The neighbour test is then switched off, since
                // it would cut away the parts of a wall far from the surrounding medians.
                if (hi - lo > std::max(double(params.verticalFactor), 0.05) * s) {
                    vertical = true;
                    neighbour = false;
                }
            }
        }
        acceptedIdx.clear();
        acceptedH.clear();
        for (std::uint32_t i = 0; i < n; ++i) {
            const double v = hs[i];
            if ((!inCell || std::fabs(v - med) <= tolCell) && (!neighbour || std::fabs(v - nmed) <= tolN)) {
                acceptedIdx.push_back(run.index[cell.start + i]);
                acceptedH.push_back(v);
            }
        }
        if (acceptedIdx.empty()) {
            if (neighbour) continue;  // every point rejected: the cell emits nothing
            // Reached only when the in-cell test alone emptied the list; the points are taken back
            // so the cell still gives a sample and the divisions by the count below stay valid.
            for (std::uint32_t i = 0; i < n; ++i) acceptedIdx.push_back(run.index[cell.start + i]), acceptedH.push_back(hs[i]);
        }
        std::size_t lowest = 0;
        glm::dvec3 sum(0.0);
        double colour[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < acceptedIdx.size(); ++i) {
            // The strict comparison leaves ties with the first point, the one with the lowest
            // cloud index.
            if (acceptedH[i] < acceptedH[lowest]) lowest = i;
            const OctPoint& q = cloud[acceptedIdx[i]];
            sum += glm::dvec3(q.x, q.y, q.z);
            colour[0] += q.r, colour[1] += q.g, colour[2] += q.b, colour[3] += q.a;
        }
        if (fitMode) {
            // Stored as a slice of run.accepted, so the accepted points stay available per cell
            // after these scratch lists are cleared.
            cell.acceptedStart = std::uint32_t(run.accepted.size());
            cell.acceptedCount = std::uint32_t(acceptedIdx.size());
            run.accepted.insert(run.accepted.end(), acceptedIdx.begin(), acceptedIdx.end());
        }
        ResPoint r;
        const double count = double(acceptedIdx.size());
        if (params.keep == 1) {
            const OctPoint& q = cloud[acceptedIdx[lowest]];
            r.x = q.x, r.y = q.y, r.z = q.z, r.r = q.r, r.g = q.g, r.b = q.b, r.a = q.a;
        } else {
            const glm::dvec3 mean = sum / count;
            r.x = float(mean.x), r.y = float(mean.y), r.z = float(mean.z);
            r.r = std::uint8_t(colour[0] / count), r.g = std::uint8_t(colour[1] / count);
            r.b = std::uint8_t(colour[2] / count), r.a = std::uint8_t(colour[3] / count);
        }
        // Only the plan position moves to the centre; the height along the normal is kept.
        if (params.placeAt == kPlaceCellCentre) setPosition(r, run.centre(cu, cv) + run.f.n * run.h(positionOf(r)));
        r.cellI = cu;
        r.cellJ = cv;
        r.isVertical = vertical ? 1 : 0;
        r.bandHeight = run.h(positionOf(r));
        if (params.preserveVertical && robust) {
            std::vector<double> sorted = acceptedH;
            std::sort(sorted.begin(), sorted.end());
            std::size_t bestCount = 0, bestStart = 0, bestEnd = 0;
            // Finds the fullest window 2 * s high and uses its middle as the band height. The end
            // index only moves forward because the heights are sorted, and a tie keeps the lower
            // window. At s = 0.25, heights 0, 0.1, 0.2, 2.0, 2.9 give the window 0 to 0.2 and band
            // height 0.1.
            for (std::size_t k = 0, e = 0; k < sorted.size(); ++k) {
                e = std::max(e, k);
                while (e + 1 < sorted.size() && sorted[e + 1] <= sorted[k] + 2 * s) ++e;
                if (e - k + 1 > bestCount) bestCount = e - k + 1, bestStart = k, bestEnd = e;
            }
            r.bandHeight = float(0.5 * (sorted[bestStart] + sorted[bestEnd]));
        }
        ResPoint top;
        if (params.sampleTopEdge && params.preserveVertical && robust && params.keep == 1 && vertical &&
            topEdgeSample(run, cell, cu, cv, r, acceptedIdx, acceptedH, top))
            tops.push_back(top);
        out.push_back(r);
    }
    // Top samples are held back until here so that the cell samples stay together in key order.
    out.insert(out.end(), tops.begin(), tops.end());
    if (progress) progress->topEdgeSamples = std::uint32_t(tops.size());
    (void)first;

    if (fitMode && !fitSamples(run, out)) return;

    if (params.sampleTopEdge) {
        // The offset is a share of a cell, limited to half of one: 0.35 at spacing 0.25 moves the
        // sample 0.0875 uphill.
        const float t = std::clamp(params.topEdgeOffset, 0.05f, 0.5f);
        for (ResPoint& r : out)
            if (r.isTopEdge)
                setPosition(r, positionOf(r) + run.f.u * (s * t * r.uphillU) + run.f.v * (s * t * r.uphillV));
    }

    if (!fillEmptyCells(run, limits, source.clip, source.freeRamBytes, out)) return;

    if (robust) mergeSamplesToEdges(run, out);
    if (run.cancelled()) return;
    // Lines go in last, so their samples are not moved by the merge or treated by the fill.
    if (!limits.empty()) sampleLines(run, limits, out);
}

}  // namespace zelt

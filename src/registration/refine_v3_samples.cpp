/*
 * Turns range images into weighted point-to-plane pairs. selectSamples picks a scan's points at
 * one image level, and prepareReferenceLevels thins the reference cloud into one indexed copy per
 * level; both reach associateScans through AssociationInput, whose level picks the image level and
 * the reference copy alike. associateScans runs associateOne for the usable scans in parallel
 * chunks and joins the lists in scan order. Points stay in their scans' own frames and the poses
 * are applied while pairing, so a set of pairs holds for the poses it was made with and must be
 * made again once they change.
 */
#include "registration/refine_v3_samples.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "registration/reg_threads.h"
#include "registration/voxel_sampling.h"

namespace zelt::sr {
namespace {

using V3 = std::array<double, 3>;

// glm indexes a matrix by column, then row, so m[3] holds the translation.
V3 transformPoint(const glm::dmat4& m, const V3& p)
{
    return {m[0][0] * p[0] + m[1][0] * p[1] + m[2][0] * p[2] + m[3][0],
            m[0][1] * p[0] + m[1][1] * p[1] + m[2][1] * p[2] + m[3][1],
            m[0][2] * p[0] + m[1][2] * p[1] + m[2][2] * p[2] + m[3][2]};
}
// For directions: the translation is left out, and a normal keeps its length as long as the pose
// is rigid.
V3 rotate(const glm::dmat4& m, const V3& v)
{
    return {m[0][0] * v[0] + m[1][0] * v[1] + m[2][0] * v[2], m[0][1] * v[0] + m[1][1] * v[1] + m[2][1] * v[2],
            m[0][2] * v[0] + m[1][2] * v[1] + m[2][2] * v[2]};
}
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 at(const std::vector<float>& xyz, std::size_t i) { return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}; }

// Sorts a direction into one of 54 bins: six cube faces by the dominant axis and its sign, each
// cut 3 x 3 by the other two components. (0, 0, 1) takes face 4 and the middle third twice, so (4
// * 3 + 1) * 3 + 1 = 40.
int normalBin54(float x, float y, float z)
{
    const float ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
    int face;
    float dominant, first, second;
    if (ax >= ay && ax >= az) {
        face = x > 0 ? 0 : 1, dominant = ax, first = y, second = z;
    } else if (ay >= az) {
        face = y > 0 ? 2 : 3, dominant = ay, first = x, second = z;
    } else {
        face = z > 0 ? 4 : 5, dominant = az, first = x, second = y;
    }
    // The ratio runs from -1 to 1; exactly 1 gives 3, which the clamp brings back to 2. A zero
    // normal would divide by zero, so it takes ratio 0 and ends in bin 13.
    const auto third = [&](float v) {
        const float scaled = dominant > 0 ? v / dominant : 0.0f;
        return std::clamp(int((scaled + 1.0f) * 1.5f), 0, 2);
    };
    return (face * 3 + third(first)) * 3 + third(second);
}

// Expected range error, growing linearly with distance: with the default settings a point at 10 m
// gets 0.003 + 0.0003 * 10 = 0.006.
double sigmaOf(const Params& p, double range) { return p.rangeNoiseBase + p.rangeNoisePerMetre * range; }

// The pairs of scan a in neighbour order, then its reference pairs.
void associateOne(const AssociationInput& in, std::size_t a, std::vector<Correspondence>& out)
{
    const std::vector<ScanImage>& images = *in.images;
    const std::vector<glm::dmat4>& poses = *in.poses;
    const Params& params = *in.params;
    const ScanImage& ia = images[a];
    const std::vector<std::int32_t>& samples = (*in.samples)[a];
    const double g = in.gate;
    for (const std::int32_t bIndex : (*in.neighbours)[a]) {
        const auto b = std::size_t(bIndex);
        const ScanImage& ib = images[b];
        const glm::dmat4 inverseB = glm::inverse(poses[b]);
        const ImageLevel& level = ib.levels[std::size_t(in.level)];
        const ImageLevel& base = ib.levels[0];
        for (const std::int32_t i : samples) {
            const V3 x = transformPoint(poses[a], at(ia.points, std::size_t(i)));
            // The lookup happens in b's own frame, where its image and points live; a rigid pose
            // leaves the distances measured there unchanged.
            const V3 y = transformPoint(inverseB, x);
            const V3 d = sub(y, ib.station);
            std::int32_t row = 0, col = 0;
            // An image built from the scanner's grid has no direct formula from direction to
            // pixel, so a direction table gives the index of a level 0 cell. If its entry is empty
            // (negative), the eight entries around it are tried in turn, k = 4 being the centre
            // already read. Columns wrap round the full circle, rows end at the poles.
            if (ib.fromGrid) {
                const auto [c, r] = directionCell(d, ib.directionStep, ib.directionCols, ib.directionRows);
                std::int32_t u = ib.directionCells[std::size_t(c) + std::size_t(r) * std::size_t(ib.directionCols)];
                for (int k = 0; u < 0 && k < 9; ++k) {
                    if (k == 4) continue;
                    const std::int32_t rr = r + k / 3 - 1;
                    if (rr < 0 || rr >= ib.directionRows) continue;
                    const std::int32_t cc = ((c + k % 3 - 1) % ib.directionCols + ib.directionCols) % ib.directionCols;
                    u = ib.directionCells[std::size_t(cc) + std::size_t(rr) * std::size_t(ib.directionCols)];
                }
                if (u < 0) continue;
                // Each level halves the rows and columns, so shifting by the level turns a level 0
                // cell into this level's: row 13 at level 2 becomes row 3.
                row = (u / base.cols) >> in.level;
                col = (u % base.cols) >> in.level;
            } else {
                std::tie(col, row) = directionCell(d, level.step, level.cols, level.rows);
            }
            std::int32_t best = -1;
            double bestDistance = 0;
            // The nearest point in space among the 3 x 3 cells wins, not the one in the middle
            // cell, which may lie on another surface. Points without a normal weight cannot form a
            // plane and are passed over.
            for (std::int32_t rr = row - 1; rr <= row + 1; ++rr) {
                if (rr < 0 || rr >= level.rows) continue;
                for (std::int32_t dc = -1; dc <= 1; ++dc) {
                    const std::int32_t cc = ((col + dc) % level.cols + level.cols) % level.cols;
                    const std::int32_t j = level.cells[std::size_t(cc) + std::size_t(rr) * std::size_t(level.cols)];
                    if (j < 0 || !(ib.normalWeights[std::size_t(j)] > 0)) continue;
                    const V3 e = sub(at(ib.points, std::size_t(j)), y);
                    const double distance = std::sqrt(dot(e, e));
                    if (best < 0 || distance < bestDistance) best = j, bestDistance = distance;
                }
            }
            // The gate proper applies to the distance along the normal further down. This one is
            // three times looser because neighbouring samples of one surface may lie well apart
            // sideways.
            if (best < 0 || bestDistance > 3 * g) continue;
            const V3 na = rotate(poses[a], at(ia.normals, std::size_t(i)));
            const V3 nb = rotate(poses[b], at(ib.normals, std::size_t(best)));
            if (dot(na, nb) < in.cosAgreement) continue;
            // The pair's plane takes the mean of both normals, so neither scan's normal noise
            // decides alone. Normals that cancel out leave no direction to normalise.
            V3 n = add(na, nb);
            const double len = std::sqrt(dot(n, n));
            if (len < 1e-9) continue;
            n = {n[0] / len, n[1] / len, n[2] / len};
            const V3 q = transformPoint(poses[b], at(ib.points, std::size_t(best)));
            if (std::abs(dot(sub(x, q), n)) > g) continue;
            const double sa = sigmaOf(params, ia.ranges[std::size_t(i)]), sb = sigmaOf(params, ib.ranges[std::size_t(best)]);
            // Inverse variance of the two ranges, scaled by both normal weights; 1e-4 only brings
            // the figures near 1. Two points at 10 m with full normal weights and default noise
            // give 1e-4 / (2 * 0.006 * 0.006), about 1.39.
            const double weight = double(ia.normalWeights[std::size_t(i)]) * double(ib.normalWeights[std::size_t(best)]) /
                                  (sa * sa + sb * sb) * 1e-4;
            out.push_back({std::int32_t(a), bIndex, x, q, n, weight});
        }
    }
    if (!in.reference || in.reference->empty()) return;
    const RefLevel& ref = (*in.reference)[std::size_t(in.level)];
    const V3 s = transformPoint(poses[a], ia.station);
    for (const std::int32_t i : samples) {
        const V3 x = transformPoint(poses[a], at(ia.points, std::size_t(i)));
        const std::uint32_t k = ref.index.nearest(float(x[0]), float(x[1]), float(x[2]), g);
        if (k == kNoVoxelPoint) continue;
        const V3 r = at(ref.points, k);
        V3 nr = at(ref.normals, k);
        // An estimated reference normal may point to either side of its surface, so it is turned
        // towards this scan's station before the angle test; unturned, a good pair could fail it.
        if (dot(sub(s, r), nr) < 0) nr = {-nr[0], -nr[1], -nr[2]};
        const V3 na = rotate(poses[a], at(ia.normals, std::size_t(i)));
        if (dot(nr, na) < in.cosAgreement) continue;
        V3 n = add(nr, na);
        const double len = std::sqrt(dot(n, n));
        if (len < 1e-9) continue;
        n = {n[0] / len, n[1] / len, n[2] / len};
        if (std::abs(dot(sub(x, r), n)) > g) continue;
        const double sa = sigmaOf(params, ia.ranges[std::size_t(i)]);
        // The reference has no ranges of its own, so the base noise stands in for its error.
        // referenceWeight then sets how strongly the reference pulls against the scan pairs.
        const double weight = double(ia.normalWeights[std::size_t(i)]) /
                              (params.rangeNoiseBase * params.rangeNoiseBase + sa * sa) * 1e-4 * params.referenceWeight;
        out.push_back({std::int32_t(a), -1, x, r, n, weight});
    }
}

}  // namespace

// Returns indices into the image's points, at most samplesPerScan of them (but a target of at
// least 100). Fewer candidates than that are all returned, in cell order and without spreading.
std::vector<std::int32_t> selectSamples(const ScanImage& image, std::int32_t scan, std::int32_t levelIndex,
                                        const Params& params)
{
    std::vector<std::int32_t> candidates;
    const ImageLevel& level = image.levels[std::size_t(levelIndex)];
    for (const std::int32_t i : level.cells)
        if (i >= 0 && image.normalWeights[std::size_t(i)] > 0) candidates.push_back(i);
    const std::size_t target = std::size_t(std::max(100, params.samplesPerScan));
    if (candidates.size() <= target) return candidates;
    // Seeded from level and scan alone, so repeated runs draw the same samples.
    std::mt19937 random(std::uint32_t(levelIndex) * 131u + std::uint32_t(scan) * 7u + 1234u);
    std::vector<std::vector<std::int32_t>> bins(54);
    for (const std::int32_t i : candidates) {
        const float* n = &image.normals[3 * std::size_t(i)];
        bins[std::size_t(normalBin54(n[0], n[1], n[2]))].push_back(i);
    }
    // Shuffles each bin, so that taking from its front is a random draw and not the image's first
    // rows.
    for (auto& bin : bins)
        for (std::size_t i = 1; i < bin.size(); ++i) {
            const std::size_t j = std::uniform_int_distribution<std::size_t>(0, i)(random);
            std::swap(bin[i], bin[j]);
        }
    std::vector<std::int32_t> samples;
    std::vector<std::size_t> taken(54, 0);
    // Takes one point from each bin in turn until the target is met, which keeps rare directions
    // from drowning. With 1000 floor points, 10 wall points and a target of 100, the 10 wall
    // points are all taken and the floor fills the other 90.
    for (bool took = true; took && samples.size() < target;) {
        took = false;
        for (std::size_t b = 0; b < 54 && samples.size() < target; ++b)
            if (taken[b] < bins[b].size()) {
                samples.push_back(bins[b][taken[b]++]);
                took = true;
            }
    }
    return samples;
}

bool prepareReferenceLevels(const std::vector<float>& reference, const std::vector<ScanImage>& images,
                            const Params& params, std::int32_t levelCount, Progress* progress,
                            std::vector<RefLevel>& levels, std::uint64_t& referencePoints)
{
    levels.clear();
    referencePoints = 0;
    // The box covers the image points as stored, with no pose applied. A NaN coordinate fails the
    // comparisons inside min and max and leaves the bounds alone; without any points the bounds
    // stay inverted and no reference point passes.
    V3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    for (const ScanImage& image : images)
        for (std::size_t i = 0; i + 2 < image.points.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                lo[std::size_t(k)] = std::min(lo[std::size_t(k)], double(image.points[i + std::size_t(k)]));
                hi[std::size_t(k)] = std::max(hi[std::size_t(k)], double(image.points[i + std::size_t(k)]));
            }
    std::vector<float> kept;
    for (std::size_t i = 0; i + 2 < reference.size(); i += 3) {
        if (std::isnan(reference[i])) continue;
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            // The margin of 2 on each side keeps reference surfaces just outside the scans. A NaN
            // y or z fails these comparisons and drops the point.
            const double v = reference[i + std::size_t(k)];
            inside = inside && v >= lo[std::size_t(k)] - 2 && v <= hi[std::size_t(k)] + 2;
        }
        if (inside) kept.insert(kept.end(), {reference[i], reference[i + 1], reference[i + 2]});
    }
    referencePoints = kept.size() / 3;
    if (progress) {
        progress->stage.store(3);
        progress->current.store(0);
        progress->total.store(levelCount);
    }
    for (std::int32_t l = 0; l < levelCount; ++l) {
        // Asked once per level, so a cancel waits for the level under way; the levels already
        // finished stay in the output.
        if (progress && progress->cancel && progress->cancel->load()) return false;
        if (progress) progress->current.store(l);
        // Level 0 is the finest. With 3 levels and the default settings the gates are about 0.056,
        // 0.167 and 0.5, and the voxels 0.02 (held by the floor), 0.042 and 0.125.
        const double gate = std::max(params.coarsestGate / std::pow(3.0, levelCount - 1 - l), params.gateFloor);
        const double voxel = std::max(0.25 * gate, params.referenceVoxelFloor);
        RefLevel level;
        voxelSample(kept, voxel, std::size_t(params.referencePointCap), level.points);
        VoxelHash around;
        around.build(level.points, 3 * voxel);
        estimateNormals(level.points, around, 3 * voxel, level.normals);
        // The lookup cells are never smaller than this level's gate, the distance within which
        // pairs are sought.
        level.index.build(level.points, std::max(2 * voxel, gate));
        levels.push_back(std::move(level));
    }
    return true;
}

void associateScans(const AssociationInput& in, std::vector<Correspondence>& out)
{
    const std::size_t scans = in.images->size();
    // One list per scan: each task writes to its own, so no lock is needed, and joining them in
    // scan order makes the result independent of thread timing.
    std::vector<std::vector<Correspondence>> lists(scans);
    parallelForChunks(scans, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t a = begin; a < end; ++a)
            if ((*in.images)[a].usable) associateOne(in, a, lists[a]);
    });
    out.clear();
    for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
}

}  // namespace zelt::sr

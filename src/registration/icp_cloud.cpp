/*
 * Turns a raw cloud into the sampled sets, normals and hashes that the registration works on.
 * icpLevelSchedule derives the levels from the parameters alone, so two clouds prepared with the
 * same parameters get levels that match index by index. prepareCloud then samples once for each
 * distinct voxel size, orients the normals if a scanner position is known, and builds the level
 * hashes last, once the sets have stopped moving. Levels with equal voxels share one set through
 * setIndex.
 */
#include "registration/icp_cloud.h"

#include <algorithm>
#include <cmath>

#include "registration/voxel_sampling.h"

namespace zelt {

void icpLevelSchedule(const IcpParams& params, std::vector<IcpLevel>& levels, IcpLevel& eval)
{
    levels.clear();
    double g = std::max(params.coarseGate, 0.05);
    const double b = std::max(params.fineVoxel, 0.01);
    double v = std::max(g / 5, b);
    for (int i = 0; i < 8; ++i) {
        IcpLevel level;
        level.voxel = v;
        level.gate = g;
        level.cell = std::max(1.01 * g, v);
        level.fourDof = params.levelled && !(params.sixDofFine && g <= params.sixDofGate);
        levels.push_back(std::move(level));
        // The small margin lets a voxel that equals the finest one up to rounding end the
        // schedule.
        if (b * 1.001 >= v) break;
        v = std::max(v / 2, b);
        g = std::max(g / 2, 3 * v);
    }
    const double f = std::max(1.5 * b, 2 * params.evalGate);
    // Bridges the step down to the evaluation gate, and is left out when the last gate is already
    // within 1.2 times the target. With the defaults f = max(0.15, 0.12) = 0.15, and 0.5 is above
    // 0.18.
    if (levels.back().gate > 1.2 * f) {
        IcpLevel last;
        last.voxel = b;
        last.gate = f;
        last.cell = std::max(1.01 * f, b);
        last.fourDof = params.levelled && !params.sixDofFine;
        levels.push_back(std::move(last));
    }
    eval = IcpLevel{};
    eval.voxel = b;
    eval.gate = std::max(params.evalGate, 0.005);
    eval.cell = std::max(eval.gate, b);
    eval.fourDof = params.levelled;
}

namespace {

std::int32_t setFor(const std::vector<IcpSampleSet>& sets, double voxel)
{
    // Exact comparison works because the voxel sizes of the sets were copied from the levels, not
    // computed again.
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i].voxel == voxel) return std::int32_t(i);
    return 0;
}

bool finitePoint(const std::array<double, 3>& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// All or nothing: one bad scanner or one index out of range turns the viewpoints off for the whole
// cloud, which then stays unoriented.
bool usableViewpoints(const IcpViewpoints* viewpoints, std::size_t n)
{
    if (!viewpoints || viewpoints->scannerOf.size() != n || viewpoints->scanners.empty()) return false;
    for (const auto& s : viewpoints->scanners)
        if (!finitePoint(s)) return false;
    for (const std::uint32_t k : viewpoints->scannerOf)
        if (k >= viewpoints->scanners.size()) return false;
    return true;
}

}  // namespace

void prepareCloud(const std::vector<float>& xyz, const IcpParams& params, IcpCloud& out,
                  const std::vector<std::uint8_t>* tags, const std::array<double, 3>* scanner,
                  const IcpViewpoints* viewpoints)
{
    out = IcpCloud{};
    const std::size_t n = xyz.size() / 3;
    out.pointCount = n;
    // A usable single scanner takes precedence; the viewpoints are looked at only without one.
    const bool oneScanner = scanner && finitePoint(*scanner);
    const bool perPoint = !oneScanner && usableViewpoints(viewpoints, n);
    out.oriented = oneScanner || perPoint;
    if (n < 100) {
        out.error = "too few points to register";
        return;
    }
    std::vector<IcpLevel> schedule;
    IcpLevel eval;
    icpLevelSchedule(params, schedule, eval);
    std::vector<double> voxels;
    for (const auto& level : schedule)
        if (std::find(voxels.begin(), voxels.end(), level.voxel) == voxels.end()) voxels.push_back(level.voxel);
    if (std::find(voxels.begin(), voxels.end(), eval.voxel) == voxels.end()) voxels.push_back(eval.voxel);

    const bool withTags = tags && tags->size() == n;
    const std::size_t budget = std::size_t(params.maxPoints);
    for (const double v : voxels) {
        IcpSampleSet set;
        set.voxel = v;
        std::vector<std::uint32_t> kept;
        voxelSampleIndices(xyz, v, budget, kept);
        set.xyz.reserve(3 * kept.size());
        for (const std::uint32_t i : kept) set.xyz.insert(set.xyz.end(), &xyz[3 * std::size_t(i)], &xyz[3 * std::size_t(i)] + 3);
        if (withTags)
            for (const std::uint32_t i : kept) set.tags.push_back((*tags)[i]);
        const std::size_t m = set.xyz.size() / 3;
        // One set that is too small fails the whole cloud, and the sets already made are dropped
        // so that no half-prepared cloud is left.
        if (m < 20) {
            out.sets.clear();
            out.error = "too few points after sampling";
            return;
        }
        VoxelHash neighbours;
        neighbours.build(set.xyz, 2.5 * v);
        estimateNormals(set.xyz, neighbours, 2.5 * v, set.normals);
        for (std::size_t i = 0; i < m; ++i) {
            float* nrm = &set.normals[3 * i];
            if (out.oriented) {
                const std::array<double, 3>& from = oneScanner ? *scanner : viewpoints->scanners[viewpoints->scannerOf[kept[i]]];
                // Positive when the normal faces the scanner. A ceiling point at height 3 with
                // normal (0, 0, 1) and a scanner straight below at 1.5 gives -1.5, so the normal
                // becomes (0, 0, -1).
                const double dot = nrm[0] * (from[0] - set.xyz[3 * i]) + nrm[1] * (from[1] - set.xyz[3 * i + 1]) +
                                   nrm[2] * (from[2] - set.xyz[3 * i + 2]);
                if (dot < 0)
                    for (int k = 0; k < 3; ++k) nrm[k] = -nrm[k];
            }
            if (std::fabs(nrm[2]) > params.horizontalNz) ++set.horizontalCount;
        }
        set.horizontalFraction = double(set.horizontalCount) / double(m);
        out.sets.push_back(std::move(set));
    }
    // Has to run after the last set is in place: a hash refers to the points of its set, and
    // growing out.sets would move them.
    auto fill = [&](IcpLevel& level, const IcpLevel& from) {
        // Copies only the settings part; setIndex is then replaced, since the schedule does not
        // know the sets.
        static_cast<IcpLevelSettings&>(level) = from;
        level.setIndex = setFor(out.sets, from.voxel);
        level.hash.build(out.sets[std::size_t(level.setIndex)].xyz, from.cell);
    };
    out.levels.resize(schedule.size());
    for (std::size_t i = 0; i < schedule.size(); ++i) fill(out.levels[i], schedule[i]);
    fill(out.eval, eval);
    // The centroid comes from the evaluation set rather than from the raw points, so it follows
    // the sampled cloud.
    const auto& evalSet = out.sets[std::size_t(out.eval.setIndex)];
    const std::size_t m = evalSet.xyz.size() / 3;
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < m; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += evalSet.xyz[3 * i + k];
    for (int k = 0; k < 3; ++k) out.centroid[k] = sum[k] / double(m);
    out.prepared = true;
}

}  // namespace zelt

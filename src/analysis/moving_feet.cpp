// Foot completion: the judges saw the ground at about the distance of a person's or a vehicle's lowest part, so
// the clusters end a little above the ground. Around each cluster's foot the local ground is fitted as small
// planes, and the points clearly above it that connect to the cluster's lower part are added as foot points; a
// confirmed point only when no judge could both tell it from the ground and confirm it.
#include "analysis/moving_turn.h"

#include <algorithm>
#include <unordered_map>

namespace zelt::mov {

namespace {

// A plan cell counted from the low corner of the scan's box, with the cluster that claimed it
// first.
struct PlanCell {
    std::int64_t x, y;
    std::uint32_t cluster;
};

// Plane over one near cell, with slopes measured from that cell's centre. A height of 1e30 means
// the ground is unknown, which callers test as 1e29 or more.
struct Ground {
    double height = 1e30, slopeX = 0, slopeY = 0;
};

struct RingSlot {
    std::vector<float> lowest;  // two a ring cell: lowest, second lowest
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
};

// Keeps the two lowest values in order: 1.2, 1.0, 1.1 end as 1.0 and 1.1. An equal value counts as
// the second one, so two points at the same height fill both places.
void lowerTwo(float* two, float z)
{
    if (z < two[0]) {
        two[1] = two[0];
        two[0] = z;
    } else if (z < two[1]) {
        two[1] = z;
    }
}

// Least-squares plane h = height + sx * dx + sy * dy through the samples of `use`; false when it is singular.
bool fitPlane(const std::vector<std::array<double, 3>>& samples, const std::vector<std::size_t>& use, Ground& out)
{
    // Solves the 3 x 3 normal equations by Cramer's rule. Samples on one line leave the slope
    // across it open and the determinant near zero; the limit grows with the cube of the sample
    // count as the determinant does. On failure `out` is not touched.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sh = 0, sxh = 0, syh = 0;
    for (const std::size_t i : use) {
        const auto& s = samples[i];
        n += 1, sx += s[0], sy += s[1], sxx += s[0] * s[0], sxy += s[0] * s[1], syy += s[1] * s[1];
        sh += s[2], sxh += s[0] * s[2], syh += s[1] * s[2];
    }
    auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double det = det3(n, sx, sy, sx, sxx, sxy, sy, sxy, syy);
    if (std::fabs(det) <= n * n * n * 1e-10) return false;
    out.height = det3(sh, sx, sy, sxh, sxx, sxy, syh, sxy, syy) / det;
    out.slopeX = det3(n, sh, sy, sx, sxh, sxy, sy, syh, syy) / det;
    out.slopeY = det3(n, sx, sh, sx, sxx, sxh, sy, sxy, syh) / det;
    return true;
}

// Fits the ground while keeping out whatever stands on it. It starts from the samples no higher
// than the lower quartile plus the tolerance, then refits and picks again for up to 8 rounds.
// Fewer than 6 samples leave the ground unknown; if the first fit fails or is too steep, the level
// quartile height stands.
Ground localGround(const std::vector<std::array<double, 3>>& samples, double tol)
{
    Ground g;
    if (samples.size() < 6) return g;
    std::vector<double> heights;
    for (const auto& s : samples) heights.push_back(s[2]);
    std::sort(heights.begin(), heights.end());
    // Eight heights 0, 0, 0, 0.01, 0.01, 0.02, 0.9, 1.2 give index 1 and a quartile of 0; with a
    // tolerance of 0.03 the two high ones are left out of the first fit.
    const double q = heights[(heights.size() - 1) / 4];
    std::vector<std::size_t> inliers;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i][2] <= q + tol) inliers.push_back(i);
    g.height = q;
    for (int round = 0; round < 8 && inliers.size() >= 6; ++round) {
        Ground fit;
        if (!fitPlane(samples, inliers, fit) || std::fabs(fit.slopeX) > 0.5 || std::fabs(fit.slopeY) > 0.5) break;
        g = fit;
        // The test is one-sided: samples below the plane stay in and pull it down, only those too
        // far above it drop out. All samples are tested again, so one left out earlier can return.
        std::vector<std::size_t> next;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (samples[i][2] - (fit.height + fit.slopeX * samples[i][0] + fit.slopeY * samples[i][1]) <= tol) next.push_back(i);
        if (next == inliers || next.size() < 6) break;
        inliers = std::move(next);
    }
    return g;
}

}  // namespace

// Extends the accepted clusters downwards. It needs `points` in ascending order with `clusterOf`
// in step, and marks the cluster points in the turn as taken. When nothing is added, the point
// lists stay as they were and `kinds` is not filled, but the ground and foot figures of the
// clusters may already be set.
void completeFeet(ScanTurn& turn, MovDetectCloudResult& result)
{
    const MovDetectParams& prm = turn.params;
    if (result.clusters.empty() || result.points.empty() || !(prm.footRadius > 0)) return;
    const double e = std::max(prm.footCell, 0.01), k = 1 / e;
    const double* lo = turn.box.lo;
    auto planOf = [&](const double p[3], std::int64_t& cx, std::int64_t& cy) {
        cx = std::int64_t(std::floor((p[0] - lo[0]) * k));
        cy = std::int64_t(std::floor((p[1] - lo[1]) * k));
    };
    // The small amount taken off keeps a product that rounding left a hair above 3 from becoming 4
    // cells.
    const std::int64_t r1 = std::max<std::int64_t>(std::int64_t(std::ceil(prm.footRadius * k - 1e-9)), 1);
    const std::int64_t r2 = std::max<std::int64_t>(std::int64_t(std::ceil(prm.groundRingRadius * k - 1e-9)), 1);
    // A near cell lies within r1 of a foot cell and looks for ground within r2 of itself, so a
    // ring of r1 + r2 holds every cell it can ask for.
    const std::int64_t R = r1 + r2;

    // 1. The cluster points are taken; foot limits.
    std::vector<float> footLimit;
    for (MovCluster& c : result.clusters) {
        // Kept before the added points lower minZ, so the bottom of the cluster as it came in
        // stays known.
        c.coreBottom = c.minZ;
        footLimit.push_back(float(c.minZ + float(prm.footHeight)));
    }
    // Taken points cannot become foot points a second time, but the ring pass still counts them
    // among the lowest heights.
    for (const std::uint32_t i : result.points) turn.marks[i] = kTaken;

    // 2. Foot map, 3. ring and near maps.
    std::unordered_map<std::uint64_t, std::size_t> footIndex;
    std::vector<PlanCell> foot;
    for (std::size_t n = 0; n < result.points.size(); ++n) {
        double p[3];
        turn.point(result.points[n], p);
        const std::uint32_t cluster = result.clusterOf[n];
        if (!(p[2] <= footLimit[cluster])) continue;
        std::int64_t cx, cy;
        planOf(p, cx, cy);
        // Where the feet of two clusters share a plan cell, the first point in the list decides
        // the cluster.
        if (footIndex.try_emplace(cellKey(cx, cy, 0), foot.size()).second) foot.push_back({cx, cy, cluster});
    }
    std::unordered_map<std::uint64_t, std::uint32_t> ringIndex, nearIndex;
    std::vector<PlanCell> ring, near;
    for (const PlanCell& f : foot)
        for (std::int64_t i = -R; i <= R; ++i)
            for (std::int64_t j = -R; j <= R; ++j) {
                const std::int64_t d2 = i * i + j * j;
                if (d2 > R * R) continue;
                const std::uint64_t key = cellKey(f.x + i, f.y + j, 0);
                // Discs of neighbouring foot cells overlap and the first claim stands. The cluster
                // of a near cell later decides which cluster a foot point found there can join.
                if (ringIndex.try_emplace(key, std::uint32_t(ring.size())).second) ring.push_back({f.x + i, f.y + j, f.cluster});
                if (d2 <= r1 * r1 && nearIndex.try_emplace(key, std::uint32_t(near.size())).second)
                    near.push_back({f.x + i, f.y + j, f.cluster});
            }

    // 4. Block mask over the scan's plan box.
    const double sx = std::max(turn.box.hi[0] - lo[0], 0.0), sy = std::max(turn.box.hi[1] - lo[1], 0.0);
    // Side of a mask block in plan cells: at least 0.5 wide, and wider on large scans so that no
    // side has many more than 4096 blocks. A box 100 long with cells of 0.1 gives 5 cells a block
    // and 201 blocks.
    const std::int64_t B = std::max<std::int64_t>(std::int64_t(std::ceil(std::max(std::max(sx, sy) / 4096, 0.5) * k)), 1);
    const std::int64_t bx = std::int64_t(std::floor(sx * k)) / B + 1, by = std::int64_t(std::floor(sy * k)) / B + 1;
    // Spares most points the hash lookup in the ring pass. Negative cells have to be ruled out
    // before dividing, because -1 / 5 is 0 and would land in the first block.
    std::vector<std::uint8_t> mask(std::size_t(bx * by), 0);
    for (const PlanCell& c : ring)
        if (c.x >= 0 && c.y >= 0 && c.x / B < bx && c.y / B < by) mask[std::size_t((c.y / B) * bx + c.x / B)] = 1;

    // 5. Ring pass: the lowest two heights of every ring cell and the points that may become foot points.
    const std::uint64_t count = turn.cloud.count;
    // Each worker holds two floats a ring cell, 8 bytes, and together they may use about 64 MB: a
    // million ring cells allow 8 workers, however many threads there are.
    const int ringWorkers = std::max(1, std::min(turn.threads, int(64000000 / std::max<std::uint64_t>(8 * ring.size(), 1))));
    std::vector<RingSlot> slots(std::size_t(chunkedWorkers(count, ringWorkers, 16384)));
    chunkedLoop(count, ringWorkers, 16384, [&](int w, std::uint64_t first, std::uint64_t last) {
        RingSlot& slot = slots[std::size_t(w)];
        slot.lowest.assign(ring.size() * 2, 1e30f);
        for (std::uint64_t i = first; i < last; ++i) {
            if (turn.absent(i)) continue;
            double p[3];
            turn.point(i, p);
            std::int64_t cx, cy;
            planOf(p, cx, cy);
            if (cx < 0 || cy < 0 || cx / B >= bx || cy / B >= by || !mask[std::size_t((cy / B) * bx + cx / B)]) continue;
            const std::uint64_t key = cellKey(cx, cy, 0);
            const auto at = ringIndex.find(key);
            if (at == ringIndex.end()) continue;
            // Comes before the test of the mark: every point present in the ring helps to find the
            // ground, also those that may not become foot points.
            lowerTwo(&slot.lowest[std::size_t(at->second) * 2], float(p[2]));
            const std::uint8_t mark = turn.marks[i];
            // footMarks is a bit set indexed by mark: a value of 5 lets marks 0 and 2 through.
            if (mark == kTaken || !((prm.footMarks >> mark) & 1)) continue;
            const auto n = nearIndex.find(key);
            if (n != nearIndex.end() && p[2] < footLimit[near[n->second].cluster]) slot.pairs.emplace_back(i, n->second);
        }
    });
    // 6. Merge.
    std::vector<float> lowest(ring.size() * 2, 1e30f);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    for (const RingSlot& slot : slots) {
        // Both values of a slot have to go in, since the two lowest points of a cell may come from
        // the same worker. Slots never used are empty and skipped.
        for (std::size_t c = 0; c < ring.size() && !slot.lowest.empty(); ++c) {
            lowerTwo(&lowest[c * 2], slot.lowest[c * 2]);
            lowerTwo(&lowest[c * 2], slot.lowest[c * 2 + 1]);
        }
        pairs.insert(pairs.end(), slot.pairs.begin(), slot.pairs.end());
    }

    // 7. Local ground of every near cell.
    const double tol = std::max(prm.groundTolerance, 0.005);
    std::vector<Ground> grounds(near.size());
    chunkedLoop(near.size(), turn.threads, 64, [&](int, std::uint64_t first, std::uint64_t last) {
        std::vector<std::array<double, 3>> samples;
        for (std::uint64_t c = first; c < last; ++c) {
            samples.clear();
            for (std::int64_t i = -r2; i <= r2; ++i)
                for (std::int64_t j = -r2; j <= r2; ++j) {
                    if (i * i + j * j > r2 * r2) continue;
                    const auto at = ringIndex.find(cellKey(near[c].x + i, near[c].y + j, 0));
                    if (at == ringIndex.end()) continue;
                    const float* two = &lowest[std::size_t(at->second) * 2];
                    // The second lowest height is preferred so that a single stray point below the
                    // ground does not set it; a cell with one point has only that one to offer.
                    const float h = two[1] < 1e29f ? two[1] : two[0];
                    if (!(h < 1e29f)) continue;
                    // Offsets run from the centre of the near cell, the origin to which the fitted
                    // slopes refer when the verdicts use them.
                    samples.push_back({double(i) * e, double(j) * e, double(h)});
                }
            grounds[c] = localGround(samples, tol);
        }
    });

    // 8. Median ground under each cluster's foot.
    std::vector<std::vector<double>> heights(result.clusters.size());
    for (std::size_t c = 0; c < near.size(); ++c)
        if (grounds[c].height < 1e29) heights[near[c].cluster].push_back(grounds[c].height);
    for (std::size_t c = 0; c < heights.size(); ++c) {
        if (heights[c].empty()) continue;
        std::sort(heights[c].begin(), heights[c].end());
        // With an even count this takes the upper of the two middle heights: index 2 of 4. A
        // cluster without any known ground keeps the value it had.
        result.clusters[c].groundMedian = float(heights[c][heights[c].size() / 2]);
    }

    // 9. Verdicts: 0 ground or unknown, 1 foot candidate, 2 confirmed static.
    std::vector<std::uint8_t> verdicts(pairs.size(), 0);
    chunkedLoop(pairs.size(), turn.threads, 512, [&](int, std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t n = first; n < last; ++n) {
            const auto [i, c] = pairs[n];
            const Ground& g = grounds[c];
            if (!(g.height < 1e29)) continue;
            double p[3];
            turn.point(i, p);
            // Centre of the near cell in the cloud's frame, so that the plane is read at the
            // point's own position and not at the height of the cell.
            const double xc = (double(near[c].x) + 0.5) * e + lo[0], yc = (double(near[c].y) + 0.5) * e + lo[1];
            const double a = p[2] - (g.height + g.slopeX * (p[0] - xc) + g.slopeY * (p[1] - yc));
            if (a <= prm.footClearance) continue;
            std::uint8_t verdict = 1;
            // Other marks stay foot candidates without a question. A confirmed point is asked
            // about judge by judge, and the first one that could tell it from the ground and saw
            // the same surface settles it as static.
            if (turn.marks[i] == kConfirmed)
                for (const Judge& judge : turn.judges) {
                    const double d[3] = {p[0] - judge.scanner[0], p[1] - judge.scanner[1], p[2] - judge.scanner[2]};
                    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    if (r < prm.minRange || r > prm.maxRange) continue;
                    // Two bins at the judge's range, plus the allowance, are the height below
                    // which that judge may have seen the ground instead. Bins of 0.1 degrees at a
                    // range of 20 give about 0.07, so a point 0.05 above the ground is not held
                    // back by this judge.
                    if (a <= 2 * judge.sphere->binDegrees * M_PI / 180 * r + prm.confirmAllowance) continue;
                    float nearest = 0;
                    bool same = false;
                    int seen = 0;
                    if (judge.sphere->probe(d[0], d[1], d[2], r, r * prm.sameSurfaceTolerancePerMetre + prm.sameSurfaceTolerance,
                                            nearest, same, seen) &&
                        seen > 0 && same) {
                        verdict = 2;
                        break;
                    }
                }
            verdicts[n] = verdict;
        }
    });

    // 10. Tally, 11. seeds.
    std::vector<std::vector<std::uint64_t>> candidates(result.clusters.size());
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        const std::uint32_t cluster = near[pairs[n].second].cluster;
        if (verdicts[n] == 2) ++result.clusters[cluster].footConfirmed;
        if (verdicts[n] == 1) candidates[cluster].push_back(pairs[n].first);
    }
    std::vector<std::vector<std::uint32_t>> seeds(result.clusters.size());
    for (std::size_t n = 0; n < result.points.size(); ++n) {
        const std::uint32_t cluster = result.clusterOf[n];
        if (candidates[cluster].empty()) continue;
        double p[3];
        turn.point(result.points[n], p);
        // Seeds are the cluster's own points up to 0.15 above the foot limit, so the fill starts
        // at the lower part and a foot point below something high up is not joined to it.
        if (p[2] <= double(footLimit[cluster]) + 0.15) seeds[cluster].push_back(result.points[n]);
    }

    // 12. Flood fill from the seeds through the candidates' voxels.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> added;
    const bool scannerKnown =
        !std::isnan(turn.cloud.scanner[0]) && !std::isnan(turn.cloud.scanner[1]) && !std::isnan(turn.cloud.scanner[2]);
    // An angle in degrees that shrinks with the root of the point count: 10 million points give
    // about 0.09. Below it is turned into a length at the cluster's distance.
    const double spacing = std::sqrt(41253.0 / (double(std::max<std::uint64_t>(count, 1)) * 0.5));
    for (std::size_t c = 0; c < result.clusters.size(); ++c) {
        if (candidates[c].empty() || seeds[c].empty()) continue;
        const MovCluster& cl = result.clusters[c];
        // Distance assumed when the scanner position is not known; otherwise it is measured to the
        // middle of the cluster's bottom.
        double M = 10;
        if (scannerKnown) {
            const double q[3] = {0.5 * (double(cl.minX) + cl.maxX) - turn.cloud.scanner[0],
                                 0.5 * (double(cl.minY) + cl.maxY) - turn.cloud.scanner[1], double(cl.minZ) - turn.cloud.scanner[2]};
            M = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        }
        // The voxel grows with distance as the points thin out, within 0.05 to 0.15. With 10
        // million points and a factor of 3, a distance of 10 gives 0.048, raised to 0.05, and 40
        // gives 0.19, cut to 0.15.
        double v = spacing * M_PI / 180 * prm.footVoxelFactor * M;
        if (v > 0.15) v = 0.15;
        if (v < 0.05) v = 0.05;
        const double iv = 1 / v;
        auto voxelOf = [&](std::uint64_t i, std::int64_t out[3]) {
            double p[3];
            turn.point(i, p);
            for (int a = 0; a < 3; ++a) out[a] = std::int64_t(std::floor((p[a] - turn.box.lo[a]) * iv));
        };
        // Voxels that hold candidates: 1 is waiting, 2 is reached. Voxels holding only cluster
        // points are not entered, so the fill runs through candidates alone.
        std::unordered_map<std::uint64_t, std::uint8_t> state;
        for (const std::uint64_t i : candidates[c]) {
            std::int64_t q[3];
            voxelOf(i, q);
            state.try_emplace(cellKey(q[0], q[1], q[2]), 1);
        }
        std::vector<std::array<std::int64_t, 3>> stack;
        auto spread = [&](const std::int64_t q[3]) {
            // The voxel itself is included, since a seed may share its voxel with candidates. The
            // state turns to 2 before the push, so no voxel is stacked twice and the fill ends.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const auto at = state.find(cellKey(q[0] + dx, q[1] + dy, q[2] + dz));
                        if (at == state.end() || at->second != 1) continue;
                        at->second = 2;
                        stack.push_back({q[0] + dx, q[1] + dy, q[2] + dz});
                    }
        };
        for (const std::uint32_t s : seeds[c]) {
            std::int64_t q[3];
            voxelOf(s, q);
            spread(q);
        }
        while (!stack.empty()) {
            const std::array<std::int64_t, 3> q = stack.back();
            stack.pop_back();
            spread(q.data());
        }
        for (const std::uint64_t i : candidates[c]) {
            std::int64_t q[3];
            voxelOf(i, q);
            if (state[cellKey(q[0], q[1], q[2])] == 2) added.emplace_back(std::uint32_t(i), std::uint16_t(c));
        }
    }
    if (added.empty()) return;

    // 14. Merge the added points into the ascending list, 15. widen their clusters.
    std::sort(added.begin(), added.end());
    std::vector<std::uint32_t> points;
    std::vector<std::uint16_t> clusterOf;
    std::vector<std::uint8_t> kinds;
    points.reserve(result.points.size() + added.size());
    std::size_t a = 0;
    auto takeAdded = [&] {
        points.push_back(added[a].first);
        clusterOf.push_back(added[a].second);
        // 0 is kept for the points the cluster already had, so an added point stores its mark plus
        // one: mark 0 gives 1, mark 1 gives 2, and from mark 2 on it is 3.
        kinds.push_back(std::uint8_t(std::min<int>(turn.marks[added[a].first], 2) + 1));
        ++a;
    };
    for (std::size_t n = 0; n < result.points.size(); ++n) {
        while (a < added.size() && added[a].first < result.points[n]) takeAdded();
        points.push_back(result.points[n]);
        clusterOf.push_back(result.clusterOf[n]);
        kinds.push_back(0);
    }
    while (a < added.size()) takeAdded();
    // Only the point count, the foot count and the box follow the added points; seeds, shares,
    // thickness and the other measures still describe the cluster as it was screened.
    for (const auto& [i, c] : added) {
        MovCluster& cl = result.clusters[c];
        double p[3];
        turn.point(i, p);
        ++cl.points;
        ++cl.footAdded;
        cl.minX = std::min(cl.minX, float(p[0])), cl.minY = std::min(cl.minY, float(p[1])), cl.minZ = std::min(cl.minZ, float(p[2]));
        cl.maxX = std::max(cl.maxX, float(p[0])), cl.maxY = std::max(cl.maxY, float(p[1])), cl.maxZ = std::max(cl.maxZ, float(p[2]));
    }
    // The three lists are replaced together so that they stay equal in length and order.
    result.points = std::move(points);
    result.clusterOf = std::move(clusterOf);
    result.kinds = std::move(kinds);
}

}  // namespace zelt::mov

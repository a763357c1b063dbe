// The seen-through points of one scan joined into clusters of cubic cells, each cluster given every point of its
// cells and of the cells around them that no judge confirmed as static, measured, and screened by rules whose
// words say why a cluster was turned down.
#include "analysis/moving_turn.h"
#include "cloud/features/eigen_sym3.h"

#include <algorithm>
#include <unordered_map>

namespace zelt::mov {

namespace {

struct CellIndex {
    std::int64_t x, y, z;
};

// One connected group of candidate cells. The bounds start inverted so that the first cell sets
// both; they are inclusive cell indices, hence the + 1 wherever an extent or an upper edge is
// worked out.
struct Component {
    std::vector<std::size_t> cells;
    std::uint64_t seeds = 0;
    std::int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    std::int64_t hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
};

// What one worker gathers in the assignment pass, kept apart so that the workers need no lock:
// pairs of point index and candidate, and per candidate the lowest confirmed height and the count
// of confirmed points in its cells.
struct Slot {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
    std::vector<double> ground;
    std::vector<std::uint32_t> around;
};

// Running sums of one candidate, filled by several passes over the pairs. The order counts: the
// dominant normal needs the finished normal sum, its refinement needs the first dominant, and the
// count within the flat angle needs the refined one.
struct Sums {
    bool started = false;
    double o[3] = {0, 0, 0};
    double d[3] = {0, 0, 0};
    double dd[6] = {0, 0, 0, 0, 0, 0};  // xx, xy, xz, yy, yz, zz
    double normal[3] = {0, 0, 0};
    std::uint64_t normals = 0;
    bool hasDominant = false;
    double dominant[3] = {0, 0, 0};
    std::uint64_t dominantCount = 0;
    double counted[3] = {0, 0, 0};
    std::uint64_t countedNormals = 0;
    std::uint64_t within = 0;
    std::vector<float> samples;  // x, y, z
    std::uint64_t running = 0;
};

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// Largest share of the samples that lies within the tolerance of one plane, found by trying 200
// planes through three drawn samples each. The generator is seeded from the argument alone, so
// equal input gives an equal result. Fewer than 20 samples give 0, which no upper limit on
// planarity can turn down.
float samplePlanarity(const std::vector<float>& xyz, double tolerance, std::uint32_t seed)
{
    const std::size_t n = xyz.size() / 3;
    if (n < 20) return 0;
    std::uint32_t u = 12345u + seed * 2654435761u;
    auto next = [&u] { return u = u * 1664525u + 1013904223u; };
    std::size_t best = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // The low bits of such a generator repeat with short periods, so they are shifted out
        // before the modulo picks a sample.
        const std::uint32_t u1 = next(), u2 = next(), u3 = next();
        const float* A = &xyz[((u1 >> 8) % n) * 3];
        const float* C = &xyz[((u2 >> 8) % n) * 3];
        const float* B = &xyz[((u3 >> 8) % n) * 3];
        const double ca[3] = {double(C[0]) - A[0], double(C[1]) - A[1], double(C[2]) - A[2]};
        const double ba[3] = {double(B[0]) - A[0], double(B[1]) - A[1], double(B[2]) - A[2]};
        double nu[3] = {ca[1] * ba[2] - ca[2] * ba[1], ca[2] * ba[0] - ca[0] * ba[2], ca[0] * ba[1] - ca[1] * ba[0]};
        const double len = length3(nu);
        // The length is twice the triangle's area: a sample drawn twice or three samples in a line
        // give no usable normal, and the trial is spent without a plane.
        if (len < 1e-6) continue;
        for (double& v : nu) v /= len;
        const double e = nu[0] * A[0] + nu[1] * A[1] + nu[2] * A[2];
        std::size_t count = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (std::fabs(nu[0] * xyz[k * 3] + nu[1] * xyz[k * 3 + 1] + nu[2] * xyz[k * 3 + 2] - e) <= tolerance) ++count;
        best = std::max(best, count);
    }
    return float(double(best) / double(n));
}

// Builds clusters from the marks already set on the scan's points, which it only reads. Accepted
// clusters go to `clusters`, with `points` and `clusterOf` as parallel lists; most of those turned
// down go to `rejected` with the reason. Confirmed points never join a cluster here, they only
// serve as ground and as surroundings.
void clusterMovingPoints(ScanTurn& turn, MovDetectCloudResult& result)
{
    const MovDetectParams& prm = turn.params;
    const MovDetectCloud& cloud = turn.cloud;
    const double c = std::max(prm.cellSize, 0.02), k = 1 / c;
    auto cellOf = [k](const double p[3]) {
        // floor and not a plain cast: with cells of 0.1 a coordinate of -0.05 belongs to cell -1,
        // while a cast would put it in cell 0 together with 0.05.
        return CellIndex{std::int64_t(std::floor(p[0] * k)), std::int64_t(std::floor(p[1] * k)),
                         std::int64_t(std::floor(p[2] * k))};
    };

    // 1. Candidate cells, numbered in the order their first seen-through point comes.
    std::unordered_map<std::uint64_t, std::size_t> candidateOf;
    std::vector<CellIndex> cells;
    std::vector<std::uint64_t> counts;
    for (std::uint64_t i = 0; i < cloud.count; ++i) {
        if (turn.marks[i] != kSeenThrough) continue;
        double p[3];
        turn.point(i, p);
        const CellIndex ci = cellOf(p);
        const auto [at, added] = candidateOf.try_emplace(cellKey(ci.x, ci.y, ci.z), cells.size());
        if (added) cells.push_back(ci), counts.push_back(0);
        ++counts[at->second];
    }

    // 2. Components by 26-connectivity.
    std::vector<int> componentOf(cells.size(), -1);
    std::vector<Component> components;
    for (std::size_t start = 0; start < cells.size(); ++start) {
        if (componentOf[start] >= 0) continue;
        const int id = int(components.size());
        components.emplace_back();
        Component& comp = components.back();
        // A cell gets its component when it is pushed, not when it is popped, so it enters the
        // stack once and its seeds are counted once, however many neighbours reach it.
        componentOf[start] = id;
        std::vector<std::size_t> stack{start};
        while (!stack.empty()) {
            const std::size_t cell = stack.back();
            stack.pop_back();
            comp.cells.push_back(cell);
            comp.seeds += counts[cell];
            const std::int64_t v[3] = {cells[cell].x, cells[cell].y, cells[cell].z};
            for (int a = 0; a < 3; ++a) comp.lo[a] = std::min(comp.lo[a], v[a]), comp.hi[a] = std::max(comp.hi[a], v[a]);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        if (!dx && !dy && !dz) continue;
                        const auto found = candidateOf.find(cellKey(v[0] + dx, v[1] + dy, v[2] + dz));
                        if (found == candidateOf.end() || componentOf[found->second] >= 0) continue;
                        componentOf[found->second] = id;
                        stack.push_back(found->second);
                    }
        }
    }

    // 3. Screening of the components by their cells; the accepted ones claim cells and plan cells.
    std::unordered_map<std::uint64_t, std::uint32_t> clusterCell, clusterPlan;
    std::vector<double> bottomBand;
    for (const Component& comp : components) {
        // Candidate numbers end at 65534 because the output stores cluster numbers in 16 bits;
        // components after that are not looked at.
        if (bottomBand.size() >= 65535) break;
        if (std::int64_t(comp.seeds) < prm.minSeeds) continue;
        const double ex = double(comp.hi[0] - comp.lo[0] + 1) * c, ey = double(comp.hi[1] - comp.lo[1] + 1) * c,
                     ez = double(comp.hi[2] - comp.lo[2] + 1) * c;
        // Whole cells overstate the size by up to two cells: points only 0.02 apart may straddle a
        // border and fill two cells of 0.1. The slack keeps such a component for the exact test on
        // point coordinates further down.
        if (std::max(ex, ey) > 2 * c + prm.maxExtent || ez > 2 * c + prm.maxHeight) {
            MovRejected r;
            r.reason = "too big (cells)";
            r.seeds = std::uint32_t(comp.seeds);
            r.minX = float(double(comp.lo[0]) * c), r.minY = float(double(comp.lo[1]) * c), r.minZ = float(double(comp.lo[2]) * c);
            r.maxX = float(double(comp.hi[0] + 1) * c), r.maxY = float(double(comp.hi[1] + 1) * c),
            r.maxZ = float(double(comp.hi[2] + 1) * c);
            result.rejected.push_back(r);
            continue;
        }
        const std::uint32_t id = std::uint32_t(bottomBand.size());
        // Confirmed points less than 0.15 above the floor of the lowest cell are not counted as
        // surroundings, or the ground under a cluster would count against it.
        bottomBand.push_back(double(comp.lo[2]) * c + 0.15);
        // Each cell also claims its 26 neighbours. Components never touch, so none loses a cell of
        // its own, but cells at x = 0 and x = 2 both want x = 1: the earlier component keeps it,
        // and each point has at most one candidate.
        for (const std::size_t cell : comp.cells) {
            const CellIndex& ci = cells[cell];
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) clusterCell.try_emplace(cellKey(ci.x + dx, ci.y + dy, ci.z + dz), id);
        }
        const double xlo = double(comp.lo[0]) * c, ylo = double(comp.lo[1]) * c;
        const double xhi = double(comp.hi[0] + 1) * c, yhi = double(comp.hi[1] + 1) * c;
        // Plan cells are 0.5 wide and reach two cells past the box. A box from 3.2 to 3.9 gives
        // cells 4 to 9, that is 2.0 to 5.0, so ground beside the cluster is found where the
        // cluster itself hides it. Here too the earlier candidate keeps a shared cell.
        for (std::int64_t px = std::int64_t(std::floor(2 * xlo)) - 2; px <= std::int64_t(std::floor(2 * xhi)) + 2; ++px)
            for (std::int64_t py = std::int64_t(std::floor(2 * ylo)) - 2; py <= std::int64_t(std::floor(2 * yhi)) + 2; ++py)
                clusterPlan.try_emplace(cellKey(px, py, 0), id);
    }
    const std::size_t candidates = bottomBand.size();
    if (candidates == 0) return;

    // 5. Assignment of every point to the candidate whose cells hold it.
    std::vector<Slot> slots(std::size_t(chunkedWorkers(cloud.count, turn.threads, 16384)));
    chunkedLoop(cloud.count, turn.threads, 16384, [&](int w, std::uint64_t first, std::uint64_t last) {
        Slot& slot = slots[std::size_t(w)];
        // Resets the slot, so a worker has to get its points as one range; a second range would
        // wipe the heights and counts of the first.
        slot.ground.assign(candidates, 1e30);
        slot.around.assign(candidates, 0);
        for (std::uint64_t i = first; i < last; ++i) {
            if (turn.absent(i)) continue;
            double p[3];
            turn.point(i, p);
            const CellIndex ci = cellOf(p);
            const auto cell = clusterCell.find(cellKey(ci.x, ci.y, ci.z));
            // A confirmed point can lower the ground of one candidate and count as surroundings of
            // another, since the plan cells and the cubic cells are claimed separately.
            if (turn.marks[i] == kConfirmed) {
                const auto plan = clusterPlan.find(cellKey(std::int64_t(std::floor(2 * p[0])), std::int64_t(std::floor(2 * p[1])), 0));
                if (plan != clusterPlan.end()) slot.ground[plan->second] = std::min(slot.ground[plan->second], p[2]);
                if (cell != clusterCell.end() && p[2] >= bottomBand[cell->second]) ++slot.around[cell->second];
            } else if (cell != clusterCell.end()) {
                slot.pairs.emplace_back(i, cell->second);
            }
        }
    });

    // 6. Merging: statistics per candidate in point order.
    std::vector<double> ground(candidates, 1e30);
    std::vector<MovCluster> stats(candidates);
    std::vector<Sums> sums(candidates);
    for (const Slot& slot : slots) {
        // A worker that got no range never sized its arrays, so indexing them would run past the
        // end.
        if (slot.ground.empty()) continue;
        for (std::size_t j = 0; j < candidates; ++j) {
            ground[j] = std::min(ground[j], slot.ground[j]);
            stats[j].around += slot.around[j];
        }
    }
    // Visits the pairs slot by slot on the calling thread, so the sums need no lock. Each later
    // pass meets the points in this same order, which is also the order of the output.
    auto eachPair = [&](auto&& visit) {
        for (const Slot& slot : slots)
            for (const auto& [i, j] : slot.pairs) visit(i, j);
    };
    eachPair([&](std::uint64_t i, std::uint32_t j) {
        MovCluster& s = stats[j];
        Sums& m = sums[j];
        double p[3];
        turn.point(i, p);
        ++s.points;
        if (turn.marks[i] == kSeenThrough) ++s.seeds;
        if (turn.marks[i] == kWeak) ++s.weak;
        s.minX = std::min(s.minX, float(p[0])), s.minY = std::min(s.minY, float(p[1])), s.minZ = std::min(s.minZ, float(p[2]));
        s.maxX = std::max(s.maxX, float(p[0])), s.maxY = std::max(s.maxY, float(p[1])), s.maxZ = std::max(s.maxZ, float(p[2]));
        // Sums run relative to the candidate's first point: squares of large map coordinates would
        // use up the digits that the small differences between them need. The covariance does not
        // depend on this origin.
        if (!m.started) m.started = true, m.o[0] = p[0], m.o[1] = p[1], m.o[2] = p[2];
        const double d[3] = {p[0] - m.o[0], p[1] - m.o[1], p[2] - m.o[2]};
        for (int a = 0; a < 3; ++a) m.d[a] += d[a];
        m.dd[0] += d[0] * d[0], m.dd[1] += d[0] * d[1], m.dd[2] += d[0] * d[2];
        m.dd[3] += d[1] * d[1], m.dd[4] += d[1] * d[2], m.dd[5] += d[2] * d[2];
    });

    // 7. Normals: the dominant one, refined once over the normals within 30 degrees, and the share near it.
    const bool withNormals = cloud.normals != nullptr;
    if (withNormals) {
        eachPair([&](std::uint64_t i, std::uint32_t j) {
            double n[3];
            if (!turn.normal(i, n)) return;
            for (int a = 0; a < 3; ++a) sums[j].normal[a] += n[a];
            ++sums[j].normals;
        });
        for (Sums& m : sums) {
            // Normals that cancel out, such as equal numbers facing opposite ways, have no mean
            // direction. The candidate then stays without a dominant normal, and its flat share is
            // not set.
            if (m.normals == 0 || length3(m.normal) <= 1e-9) continue;
            const double len = length3(m.normal);
            for (int a = 0; a < 3; ++a) m.dominant[a] = m.normal[a] / len;
            m.hasDominant = true;
            m.dominantCount = m.normals;
        }
        const double cos30 = std::cos(30 * M_PI / 180);
        eachPair([&](std::uint64_t i, std::uint32_t j) {
            double n[3];
            Sums& m = sums[j];
            if (!m.hasDominant || !turn.normal(i, n)) return;
            // The product is signed: a normal facing the opposite way is outside the 30 degrees,
            // although it belongs to a parallel face.
            if (n[0] * m.dominant[0] + n[1] * m.dominant[1] + n[2] * m.dominant[2] < cos30) return;
            for (int a = 0; a < 3; ++a) m.counted[a] += n[a];
            ++m.countedNormals;
        });
        for (Sums& m : sums) {
            // With no normal near the first direction, that direction stays as the dominant one.
            if (m.countedNormals == 0 || length3(m.counted) <= 1e-9) continue;
            const double len = length3(m.counted);
            for (int a = 0; a < 3; ++a) m.dominant[a] = m.counted[a] / len;
        }
        const double cosFlat = std::cos(std::max(prm.flatFaceAngle, 1.0) * M_PI / 180);
        eachPair([&](std::uint64_t i, std::uint32_t j) {
            double n[3];
            Sums& m = sums[j];
            if (!m.hasDominant || !turn.normal(i, n)) return;
            if (n[0] * m.dominant[0] + n[1] * m.dominant[1] + n[2] * m.dominant[2] >= cosFlat) ++m.within;
        });
    }

    // 8. Samples for the planarity.
    eachPair([&](std::uint64_t i, std::uint32_t j) {
        Sums& m = sums[j];
        // Needs the final point count, hence a pass of its own. 10000 points give a step of 3 and
        // 3334 samples; 5999 still give a step of 1, so a candidate never has 6000 samples.
        const std::uint64_t every = std::max<std::uint64_t>(stats[j].points / 3000, 1);
        if (m.running++ % every != 0) return;
        double p[3];
        turn.point(i, p);
        m.samples.insert(m.samples.end(), {float(p[0]), float(p[1]), float(p[2])});
    });

    // 9. Measuring and the rules, candidate by candidate.
    std::vector<int> clusterNumber(candidates, -1);
    for (std::size_t j = 0; j < candidates; ++j) {
        MovCluster& s = stats[j];
        const Sums& m = sums[j];
        // Passed over without an entry in `rejected`. Past this line the point count is above
        // zero, which the divisions below rely on.
        if (s.points == 0 || std::int64_t(s.seeds) < prm.minSeeds) continue;
        auto reject = [&](const char* reason) {
            MovRejected r;
            // Copies the measures taken so far. The rules run in a fixed order, so a cluster
            // turned down early carries default values in the fields measured after its rule.
            static_cast<MovCluster&>(r) = s;
            r.reason = reason;
            result.rejected.push_back(r);
        };
        // The lower bound on seeds depends on whether the flat-face rule can act, which takes
        // normals and a share that is not negative. With a share of 0.3, 100 points need 30 seeds;
        // 25 are turned down.
        const double share = withNormals && prm.flatFaceShare >= 0 ? prm.minSeedShareWithNormals : prm.minSeedShare;
        const double height = double(s.maxZ) - s.minZ;
        const double extent = std::max(double(s.maxY) - s.minY, double(s.maxX) - s.minX);
        if (double(s.points) * share > double(s.seeds)) {
            reject("seed share");
            continue;
        }
        if (height < prm.minHeight) {
            reject("too low");
            continue;
        }
        if (height > prm.maxHeight || extent > prm.maxExtent) {
            reject("too big");
            continue;
        }
        // A height of 1e29 or more means that no confirmed point lay in the candidate's plan
        // cells: the lift is left unset and the lift rule does not apply. A negative limit
        // switches off this rule, like several below.
        if (ground[j] < 1e29) s.lift = float(std::max(double(s.minZ) - ground[j], 0.0));
        if (prm.maxLift >= 0 && ground[j] < 1e29 && double(s.minZ) - ground[j] > prm.maxLift) {
            reject("lifted");
            continue;
        }
        const double n = double(s.points);
        const double mean[3] = {m.d[0] / n, m.d[1] / n, m.d[2] / n};
        // Covariance of the points, as the mean of the products less the product of the means.
        // Only the upper triangle is worked out; the next line mirrors it.
        double a[9] = {m.dd[0] / n - mean[0] * mean[0], m.dd[1] / n - mean[0] * mean[1], m.dd[2] / n - mean[0] * mean[2],
                       0, m.dd[3] / n - mean[1] * mean[1], m.dd[4] / n - mean[1] * mean[2],
                       0, 0, m.dd[5] / n - mean[2] * mean[2]};
        a[3] = a[1], a[6] = a[2], a[7] = a[5];
        double values[3], axes[9];
        eigenSym3(a, values, axes);
        int least = 0, greatest = 0;
        for (int e = 1; e < 3; ++e) {
            if (values[e] < values[least]) least = e;
            if (values[e] > values[greatest]) greatest = e;
        }
        int middle = 3 - least - greatest;
        // All three values equal leaves both indices at 0, and the subtraction gives 3, past the
        // end of the array.
        if (least == greatest) middle = (least + 1) % 3;
        // Standard deviations, not full sizes: a slab 0.3 thick and evenly filled gives about
        // 0.087, so limits on thickness have to be set on that scale. Rounding can push a tiny
        // eigenvalue below zero, hence the clamp before the root.
        s.thickness = float(std::sqrt(std::max(values[least], 0.0)));
        s.width = float(std::sqrt(std::max(values[middle], 0.0)));
        // Vertical part of the thinnest direction: near 1 for a sheet lying flat, near 0 for an
        // upright one.
        s.tilt = float(std::fabs(axes[6 + least]));
        if (prm.minThickness > 0 && prm.minThickness > double(s.thickness)) {
            reject("thin");
            continue;
        }
        if (prm.maxAroundShare >= 0 && double(s.around) > prm.maxAroundShare * n) {
            reject("around");
            continue;
        }
        // Comes after the cheaper rules because it tests every sample against up to 200 planes.
        // The seed mixes scan and candidate, so a rerun on the same input draws the same planes.
        s.planarity = samplePlanarity(m.samples, std::max(prm.planeTolerance, 0.005),
                                      std::uint32_t(turn.index) + 7919u * std::uint32_t(j + 1));
        if (withNormals) {
            // The share is taken over all valid normals, not only those that shaped the refined
            // direction: 60 of 100 within the flat angle give 0.6.
            if (m.normals > 0 && m.dominantCount > 0) s.flatShare = float(double(m.within) / double(m.dominantCount));
            if (m.normals > 0) {
                const double mean3[3] = {m.normal[0] / double(m.normals), m.normal[1] / double(m.normals), m.normal[2] / double(m.normals)};
                // For unit normals 0 means that all point one way and 1 that they cancel out; two
                // at right angles have a mean of length 0.707 and give 0.293.
                s.normalScatter = float(std::max(1 - length3(mean3), 0.0));
            }
        }
        if (prm.maxPlanarity >= 0 && double(s.planarity) > prm.maxPlanarity) {
            reject("planar");
            continue;
        }
        // Many confirmed points around are not enough, the normals must also scatter: foliage does
        // both.
        if (prm.foliageAroundRatio >= 0 && withNormals && m.normals > 0 && double(s.around) > n * prm.foliageAroundRatio &&
            double(s.normalScatter) > prm.foliageNormalScatter) {
            reject("foliage");
            continue;
        }
        if (prm.flatFaceShare >= 0 && !std::isnan(s.flatShare) && double(s.flatShare) > prm.flatFaceShare &&
            double(s.planarity) > prm.flatFacePlanarity) {
            reject("one flat face");
            continue;
        }
        // Accepted clusters are numbered without gaps; a candidate that was turned down keeps -1,
        // and its points are left out of the output.
        clusterNumber[j] = int(result.clusters.size());
        result.clusters.push_back(s);
    }

    // 10. Output in point order.
    eachPair([&](std::uint64_t i, std::uint32_t j) {
        if (clusterNumber[j] < 0) return;
        result.points.push_back(std::uint32_t(i));
        result.clusterOf.push_back(std::uint16_t(clusterNumber[j]));
    });
}

}  // namespace zelt::mov

/*
 * Finds points in each scan that other scanners looked past, and hands them on to be clustered. A
 * bounding box is taken of each usable cloud, then a visibility sphere is built for each cloud
 * that has both a box and a scanner position. After that the clouds take turns: nearby spheres
 * judge every present point, the verdicts go into the turn's marks, and clustering and foot
 * completion work from that same turn. Spheres are finished before the first turn and only read
 * afterwards, so worker threads share them without locks. Cancellation is polled between and
 * inside the steps.
 */
#include "analysis/moving_objects.h"

#include "analysis/moving_turn.h"
#include "platform/process_cpus.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace zelt::mov {

namespace {

// A record must hold at least three floats, hence 12 bytes. A cloud that fails here gets no box,
// so it neither judges nor is judged.
bool hasPoints(const MovDetectCloud& c) { return c.points && c.count > 0 && c.stride >= 12; }

bool scannerKnown(const MovDetectCloud& c)
{
    return !std::isnan(c.scanner[0]) && !std::isnan(c.scanner[1]) && !std::isnan(c.scanner[2]);
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Each worker widens its own slot and the slots are merged afterwards, so no locking is needed.
// The grain passed to chunkedWorkers and chunkedLoop must be the same, or a worker index could
// fall outside the slots.
ScanBox boxOf(const MovDetectCloud& cloud, const MovDetectParams& params, int threads)
{
    const ScanTurn reader(cloud, params);
    std::vector<ScanBox> slots(std::size_t(chunkedWorkers(cloud.count, threads, 65536)));
    chunkedLoop(cloud.count, threads, 65536, [&](int w, std::uint64_t first, std::uint64_t last) {
        ScanBox& b = slots[std::size_t(w)];
        for (std::uint64_t i = first; i < last; ++i) {
            if (reader.absent(i)) continue;
            double p[3];
            reader.point(i, p);
            // The new value is the second argument on purpose: a NaN y or z compares false, so the
            // old bound stays.
            for (int a = 0; a < 3; ++a) b.lo[a] = std::min(b.lo[a], p[a]), b.hi[a] = std::max(b.hi[a], p[a]);
            b.found = true;
        }
    });
    ScanBox box;
    for (const ScanBox& b : slots) {
        if (!b.found) continue;
        for (int a = 0; a < 3; ++a) box.lo[a] = std::min(box.lo[a], b.lo[a]), box.hi[a] = std::max(box.hi[a], b.hi[a]);
        box.found = true;
    }
    return box;
}

// Per axis only the overshoot beyond the box counts, so a point inside gives 0 and one 3 m and 4 m
// outside on two axes gives 5.
double distanceToBox(const double p[3], const ScanBox& box)
{
    double s = 0;
    for (int a = 0; a < 3; ++a) {
        const double d = p[a] < box.lo[a] ? box.lo[a] - p[a] : p[a] > box.hi[a] ? p[a] - box.hi[a] : 0;
        s += d * d;
    }
    return std::sqrt(s);
}

// One sphere a judging scan, built by a few workers taking scans in turn.
void buildSpheres(const std::vector<MovDetectCloud>& clouds, const std::vector<std::size_t>& judging,
                  const MovDetectParams& params, int threads, const std::atomic<bool>* cancel,
                  std::vector<VisibilitySphere>& spheres, std::uint32_t& gridSpheres)
{
    // The bin budget is split evenly over the spheres; judging must not be empty here, which the
    // caller ensures by requiring two.
    const std::int64_t budget = std::max<std::int64_t>(params.binBudget / std::int64_t(judging.size()), 1);
    const int step = std::max(std::min(params.gridStep, 8), 1);
    std::int64_t demand = 0;
    auto hasGrid = [&](const MovDetectCloud& c) { return c.gridCells && c.gridWidth > 0 && c.gridHeight > 0; };
    // Rows and columns are rounded up after thinning: 1001 rows at step 2 count as 501.
    for (const std::size_t g : judging)
        if (hasGrid(clouds[g]))
            demand += std::int64_t((clouds[g].gridHeight + step - 1) / step) * ((clouds[g].gridWidth + step - 1) / step) * 2;
    // Grids are all or nothing: if their summed demand exceeds the whole budget, every sphere is
    // built from its points instead.
    const bool gridsAllowed = params.useScanGrids && demand > 0 && params.binBudget >= demand;
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint32_t> fromGrids{0};
    auto worker = [&] {
        for (;;) {
            if (cancelled(cancel)) return;
            // Each index is handed out once, so spheres[j] has a single writer.
            const std::size_t j = next.fetch_add(1);
            if (j >= judging.size()) return;
            const MovDetectCloud& c = clouds[judging[j]];
            const std::array<double, 3> at{c.scanner[0], c.scanner[1], c.scanner[2]};
            VisibilitySphere& sphere = spheres[j];
            if (gridsAllowed && hasGrid(c) &&
                sphere.buildFromGrid(static_cast<const float*>(c.points), c.count, c.stride,
                                     reinterpret_cast<const std::uint32_t*>(c.gridCells), int(c.gridWidth),
                                     int(c.gridHeight), at, params.gridStep)) {
                fromGrids.fetch_add(1);
                continue;
            }
            // The coarser of two bin edges wins, held between 0.1 and 1 degree. With a budget of
            // 25,000,000 bins byBudget is about 0.051; with 1,000,000 points at 1 point per bin
            // byDensity is about 0.287, so the edge becomes 0.287.
            const double byBudget = std::sqrt(64800.0 / double(budget));
            const double byDensity =
                std::sqrt(std::max(params.pointsPerBin, 0.5) * 41253.0 / (double(std::max<std::uint64_t>(c.count, 1)) * 0.5));
            const double edge = std::min(std::max(std::max(byBudget, byDensity), 0.1), 1.0);
            sphere.build(static_cast<const float*>(c.points), c.count, c.stride, at, edge, c.count);
        }
    };
    const int workers = std::max(1, std::min(int(judging.size()), threads));
    JoinedThreads pool;
    try {
        // Starts at 1 because the calling thread is a worker too.
        for (int w = 1; w < workers; ++w) pool.start(worker);
    } catch (...) {
        // A thread the system refuses ends the run with its reason: the started ones find nothing left to do.
        next.store(judging.size());
        throw;
    }
    worker();
    pool.joinAndRethrow();
    gridSpheres = fromGrids.load();
}

// Observed can exceed the sum of the other three, since a point may be looked at without any
// verdict.
struct MarkCounts {
    std::uint64_t observed = 0, confirmed = 0, seenThrough = 0, weak = 0;
};

// Lets every judge in range vote: c counts scans that saw the same surface, s those that saw
// clearly past it. The votes are weighed only after the loop.
std::uint8_t judgePoint(const ScanTurn& turn, std::uint64_t i, MarkCounts& counts)
{
    const MovDetectParams& prm = turn.params;
    double p[3], n[3];
    turn.point(i, p);
    const bool withNormal = prm.maxIncidenceTan > 0 && turn.normal(i, n);
    bool observed = false, confirmed = false, strong = false, weak = false;
    int c = 0, s = 0;
    for (const Judge& judge : turn.judges) {
        const double d[3] = {p[0] - judge.scanner[0], p[1] - judge.scanner[1], p[2] - judge.scanner[2]};
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (r < prm.minRange || r > prm.maxRange) continue;
        double allowance = 0;
        if (withNormal) {
            // On a slanted surface the range changes across one bin, so the margin grows with the
            // tangent of the incidence angle. At 60 degrees k is 0.5 and t 1.73; with 0.5 degree
            // bins at 20 m the allowance is about 0.30 m. Near-grazing views, where k approaches
            // 0, use the capped tangent.
            const double k = std::fabs(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / r;
            const double t = k > 0.001 ? std::sqrt(std::max(1 - k * k, 0.0)) / k : prm.maxIncidenceTan;
            allowance = judge.sphere->binDegrees * M_PI / 180 * r * std::min(prm.maxIncidenceTan, t);
        }
        float nearest = 0;
        bool same = false;
        int seen = 0;
        judge.sphere->probe(d[0], d[1], d[2], r, r * prm.sameSurfaceTolerancePerMetre + prm.sameSurfaceTolerance,
                            nearest, same, seen);
        if (seen == 0) continue;
        observed = true;
        if (same) {
            ++c;
            confirmed = true;
            // Without a see-through minimum no vote can outweigh a confirmation, so the remaining
            // judges need not be asked.
            if (prm.minSeeThroughScans <= 0) break;
            continue;
        }
        const double R = nearest;
        // With the default margins and a nearest return at 20 m, m is 0.3, so the point must be
        // closer than 19.7 m. With an allowance of 0.3 a point at 19.5 m is only weak, one at 19.3
        // m strong.
        const double m = R * prm.seeThroughMarginPerMetre + prm.seeThroughMargin;
        if (seen >= prm.minSeenBins && r < R - m) {
            if (r < R - (m + allowance)) {
                strong = true;
                ++s;
            } else {
                weak = true;
            }
        }
    }
    if (!observed) return kUnobserved;
    ++counts.observed;
    // With the defaults, two see-through votes beat two confirmations but not three. A point
    // nobody confirmed needs just one strong vote to count as seen through.
    const bool outweighed = prm.minSeeThroughScans > 0 && s >= prm.minSeeThroughScans && s >= c * prm.seeThroughRatio;
    if (confirmed && !outweighed) {
        ++counts.confirmed;
        return kConfirmed;
    }
    if (strong) {
        ++counts.seenThrough;
        return kSeenThrough;
    }
    if (weak) {
        ++counts.weak;
        return kWeak;
    }
    return kUnobserved;
}

void markScan(ScanTurn& turn, const std::atomic<bool>* cancel, MovDetectCloudResult& result)
{
    const std::uint64_t n = turn.cloud.count;
    turn.marks.assign(n, kUnobserved);
    std::vector<MarkCounts> slots(std::size_t(chunkedWorkers(n, turn.threads, 16384)));
    chunkedLoop(n, turn.threads, 16384, [&](int w, std::uint64_t first, std::uint64_t last) {
        MarkCounts& counts = slots[std::size_t(w)];
        for (std::uint64_t i = first; i < last; ++i) {
            // A cancelled worker leaves the rest of its marks unobserved, so the caller must check
            // cancel before using them.
            if (i % 65536 == 0 && cancelled(cancel)) return;
            if (turn.absent(i)) continue;
            turn.marks[i] = judgePoint(turn, i, counts);
        }
    });
    for (const MarkCounts& c : slots) {
        result.observed += c.observed;
        result.confirmed += c.confirmed;
        result.seenThrough += c.seenThrough;
        result.weak += c.weak;
    }
}

}  // namespace

bool detectMovingObjects(const std::vector<MovDetectCloud>& clouds, const MovDetectParams& params,
                         const std::atomic<bool>* cancel, std::atomic<float>* progress,
                         std::vector<MovDetectCloudResult>& results, MovDetectReport* reportOut)
{
    const auto start = std::chrono::steady_clock::now();
    MovDetectReport report;
    // Sized before any early return, so results always line up with clouds by index.
    results.assign(clouds.size(), MovDetectCloudResult{});
    auto finish = [&](const char* error) {
        report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (error) report.error = error;
        if (reportOut) *reportOut = report;
        return error == nullptr;
    };
    const int threads = params.threads >= 1 ? params.threads : std::max(1, int(platform::cpusThisProcessMayRunOn()));
    if (clouds.size() < 2) return finish("fewer than two clouds");

    std::vector<ScanBox> boxes(clouds.size());
    for (std::size_t g = 0; g < clouds.size(); ++g) {
        if (!hasPoints(clouds[g])) continue;
        report.points += clouds[g].count;
        boxes[g] = boxOf(clouds[g], params, threads);
    }
    std::vector<std::size_t> judging;
    // Two numberings start here: spheres[j] belongs to clouds[judging[j]].
    for (std::size_t g = 0; g < clouds.size(); ++g)
        if (boxes[g].found && scannerKnown(clouds[g])) judging.push_back(g);
    if (judging.size() < 2) return finish("fewer than two clouds with a scanner position");
    report.scansWithScanner = std::uint32_t(judging.size());

    std::vector<VisibilitySphere> spheres(judging.size());
    buildSpheres(clouds, judging, params, threads, cancel, spheres, report.gridSpheres);
    // Workers stop early on cancel and may leave spheres unbuilt, so this check has to come before
    // any sphere is used.
    if (cancelled(cancel)) return finish("cancelled");
    if (progress) progress->store(0.1f);

    for (std::size_t g = 0; g < clouds.size(); ++g) {
        if (cancelled(cancel)) return finish("cancelled");
        if (progress) progress->store(float(0.1 + 0.9 * double(g) / double(clouds.size())));
        if (!boxes[g].found) continue;
        ScanTurn turn(clouds[g], params, threads, g);
        turn.box = boxes[g];
        double reference[3];
        // A cloud without a scanner position cannot judge but can still be judged; its box centre
        // then stands in for ranking the judges.
        for (int a = 0; a < 3; ++a)
            reference[a] = scannerKnown(clouds[g]) ? clouds[g].scanner[a] : 0.5 * (boxes[g].lo[a] + boxes[g].hi[a]);
        struct Candidate {
            double distance;
            std::size_t input, sphere;
        };
        std::vector<Candidate> candidates;
        for (std::size_t j = 0; j < judging.size(); ++j) {
            const std::size_t h = judging[j];
            if (h == g || !spheres[j].reliable) continue;
            // When even the box is beyond maxRange, judgePoint would skip this judge for every
            // point.
            if (distanceToBox(clouds[h].scanner, boxes[g]) > params.maxRange) continue;
            double s = 0;
            for (int a = 0; a < 3; ++a) s += (clouds[h].scanner[a] - reference[a]) * (clouds[h].scanner[a] - reference[a]);
            candidates.push_back({std::sqrt(s), h, j});
        }
        // Nearest judges are asked first, which matters when the first confirmation ends the vote.
        // Ties fall back to input order, keeping the sequence repeatable.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.distance != b.distance ? a.distance < b.distance : a.input < b.input;
        });
        MovDetectCloudResult& result = results[g];
        result.judges = std::uint32_t(candidates.size());
        if (candidates.empty()) continue;
        for (const Candidate& c : candidates) {
            Judge judge;
            // The pointer stays valid because spheres is never resized after it is created.
            judge.sphere = &spheres[c.sphere];
            for (int a = 0; a < 3; ++a) judge.scanner[a] = clouds[c.input].scanner[a];
            turn.judges.push_back(judge);
        }
        markScan(turn, cancel, result);
        if (cancelled(cancel)) return finish("cancelled");
        // Too few seeds skips clustering, but the vote counts already stored in the result remain.
        if (std::int64_t(result.seenThrough) < params.minSeeds) continue;
        clusterMovingPoints(turn, result);
        if (result.clusters.empty()) continue;
        // Runs before the totals are added up, so that foot points are included in movingPoints.
        completeFeet(turn, result);
        report.movingPoints += result.points.size();
        report.clusters += std::uint32_t(result.clusters.size());
    }
    if (progress) progress->store(1.0f);
    return finish(nullptr);
}

}  // namespace zelt::mov

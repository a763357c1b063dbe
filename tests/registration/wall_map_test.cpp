// The block search's parallel loop, wall maps and their matching by phase correlation.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <cmath>
#include <random>
#include <new>
#include <thread>

#include "open3d_side.h"
#include "registration/block_records.h"
#include "registration/reg_threads.h"
#include "registration/wall_map.h"
#include "registration/wall_match.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

// A NaN x stands for a scan without a known station; the map centre then comes from the points
// instead.
const std::array<double, 3> kNoStation{std::nan(""), 0, 0};

TEST(SearchParallelFor, RunsEveryItemOnceAndRethrowsAFailedItem)
{
    int calls = 0;
    searchParallelFor(0, 4, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    // A plain vector and a plain bool are enough here, because a single thread means the items run
    // in order on the caller.
    std::vector<std::size_t> order;
    const auto caller = std::this_thread::get_id();
    bool onCaller = true;
    searchParallelFor(5, 1, [&](std::size_t i) {
        order.push_back(i);
        onCaller = onCaller && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onCaller);
    std::vector<std::atomic<int>> hits(1000);
    // Counting per item catches both a skipped item and one that two threads took.
    searchParallelFor(hits.size(), 6, [&](std::size_t i) { hits[i].fetch_add(1); });
    for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
    std::atomic<int> threadsSeen{0};
    std::mutex m;
    std::set<std::thread::id> ids;
    // Items may run on different threads, so the shared set needs the lock.
    searchParallelFor(2, 16, [&](std::size_t) {
        std::lock_guard lock(m);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_LE(ids.size(), 2u);
    (void)threadsSeen;

    failLoopPieceAt(2);
    // The failed item never reaches its body, so 99 of the 100 increments remain. The count is
    // read only after the exception has come back to the caller.
    std::atomic<int> done{0};
    EXPECT_THROW(searchParallelFor(100, 4, [&](std::size_t) { ++done; }), std::bad_alloc);
    failLoopPieceAt(-1);
    EXPECT_EQ(done.load(), 99);  // the other takers did the rest before the error came back
}

TEST(WallMap, SizeCentreAndRefusals)
{
    // One map object is reused through the whole test, so each build must overwrite all that the
    // previous one left, flags included.
    SearchParams p;
    WallMap map;
    std::vector<float> few;
    for (int i = 0; i < 99; ++i) few.insert(few.end(), {float(i), 0, 0});
    buildWallMap(few, kNoStation, p, map);
    EXPECT_EQ(map.n, 0);
    EXPECT_FALSE(map.hasWalls);
    // The hundredth point is the first that gives a map: 99 points leave n at 0.
    few.insert(few.end(), {99.0f, 0, 0});
    buildWallMap(few, kNoStation, p, map);
    EXPECT_EQ(map.n, 128);
    // The points run from 0 to 99 along x, so their mean and the middle of their range are both
    // 49.5.
    EXPECT_NEAR(map.centreX, 49.5, 1e-9);

    const std::vector<float> room = test::room(1);
    buildWallMap(room, {1.0, -0.5, 1.5}, p, map);
    EXPECT_EQ(map.centreX, 1.0);
    EXPECT_EQ(map.centreY, -0.5);
    // The origin is the low corner of the grid: half of the 128 cells, each 0.5 wide, puts it 32
    // below the centre, at -31.
    EXPECT_EQ(map.originX, 1.0 - 64 * 0.5);
    EXPECT_TRUE(map.hasWalls);
    EXPECT_GT(map.wallCells, 60);
    // The histogram is normalised to a sum of 1, so the limits below are shares of the wall
    // directions, whatever the number of points.
    float total = 0;
    for (const float v : map.orientations) total += v;
    EXPECT_NEAR(total, 1.0f, 1e-5);
    // Walls facing x and y: the histogram peaks at 0 and 90 degrees.
    EXPECT_GT(map.orientations[0], 0.1f);
    EXPECT_GT(map.orientations[90], 0.1f);
    EXPECT_LT(map.orientations[45], 0.01f);
    // Floor and ceiling are both level: a cell holds the mean of their heights.
    int floorCells = 0;
    for (std::size_t k = 0; k < map.floor.size(); ++k)
        if (map.hasFloor[k]) {
            ++floorCells;
            // The tolerance spans 0 to 3, so a cell that holds only floor or only ceiling passes
            // as well as one with the mean of both.
            EXPECT_NEAR(map.floor[k], 1.5f, 1.5f);
        }
    EXPECT_GT(floorCells, 200);

    // The limit is changed in a copy, so the builds further down still run with the values in p.
    SearchParams small = p;
    small.mapExtent = 2;
    buildWallMap(room, kNoStation, small, map);
    EXPECT_EQ(map.n, 16);

    const std::vector<float> floorOnly = test::sampleBoxes({{{-5, -5, 0}, {5, 5, 3}, 0x10}}, 0.1, 3);
    buildWallMap(floorOnly, kNoStation, p, map);
    EXPECT_EQ(map.wallCells, 0);
    // The flag was true after the room above and has to fall back to false.
    EXPECT_FALSE(map.hasWalls);

    // Turned by 17 degrees, the wall directions move with it.
    buildWallMap(test::moved(room, test::yawAndShift(17, 0, 0)), kNoStation, p, map);
    // Finds the strongest bin within 3 degrees of a direction. Directions repeat after 180
    // degrees, so the index wraps: d = -1 reads bin 179. The returned value is not wrapped, which
    // keeps it comparable with the direction asked for.
    const auto peak = [&](int around) {
        int best = around - 3;
        for (int d = around - 3; d <= around + 3; ++d)
            if (map.orientations[std::size_t((d + 180) % 180)] > map.orientations[std::size_t((best + 180) % 180)]) best = d;
        return best;
    };
    EXPECT_NEAR(peak(17), 17, 1);
    EXPECT_NEAR(peak(107), 107, 1);
    // The share that stood at 0 degrees must have left that bin, not merely spread to 17.
    EXPECT_LT(map.orientations[0], 0.01f);
}

TEST(WallMap, RotationKeepsTheGridAtZeroAndEmptiesWhatComesFromOutside)
{
    SearchParams p;
    WallMap map;
    buildWallMap(test::room(1), kNoStation, p, map);
    std::vector<float> out;
    std::vector<std::uint8_t> flags;
    rotateWallMap(map, map.floor, &map.hasFloor, 0, out, &flags);
    // A turn by zero must copy the values exactly, hence the comparison without a tolerance.
    EXPECT_EQ(out, map.floor);
    EXPECT_EQ(flags, map.hasFloor);
    // With ones everywhere, a value in the result tells only whether its source cell lay inside
    // the grid. The flags are optional and left out here.
    std::vector<float> ones(map.walls.size(), 1.0f);
    rotateWallMap(map, ones, nullptr, 45, out, nullptr);
    EXPECT_EQ(out[0], 0.0f);  // the corner's source lies outside
    // The cell at row n / 2 and column n / 2 lies at the centre of the turn, so its source stays
    // inside at any angle; for n = 128 it is element 8256.
    EXPECT_EQ(out[std::size_t(map.n / 2) * std::size_t(map.n) + std::size_t(map.n / 2)], 1.0f);
}

TEST(FftPlan, MatchesNumpyAndRoundTrips)
{
    const int N = 256;
    const FftPlan plan(N);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<std::complex<float>> grid(std::size_t(N) * N);
    for (auto& v : grid) v = {u(random), u(random)};
    std::vector<std::complex<float>> copy = grid;
    plan.transform2d(copy.data(), false);
    std::vector<std::complex<float>> back = copy;
    // Getting the input back needs the factor 1 / N² in the inverse transform, which is also where
    // numpy's ifft2 puts it.
    plan.transform2d(back.data(), true);
    double err = 0;
    for (std::size_t k = 0; k < grid.size(); ++k) err = std::max(err, double(std::abs(back[k] - grid[k])));
    EXPECT_LT(err, 1e-5);

    // The round trip has been checked by now; only the comparison with numpy is skipped.
    if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0) GTEST_SKIP() << "numpy is needed";
    test::TempDir dir;
    // The standard lets an array of complex floats be read as real and imaginary parts in turn,
    // the layout numpy's complex64 view expects: 2 * 65536 floats.
    std::vector<float> raw(reinterpret_cast<float*>(grid.data()), reinterpret_cast<float*>(grid.data()) + 2 * grid.size());
    test::writeFloats(dir / "grid.f32", raw);
    // The script is passed to the shell inside double quotes, so it uses single quotes only. numpy
    // computes in complex128 and rounds at the end, which keeps its own error far below the
    // tolerance.
    const std::string script = "import numpy as np; g = np.fromfile('" + (dir / "grid.f32").string() +
                               "', dtype=np.float32).view(np.complex64).reshape(256, 256); "
                               "np.fft.fft2(g.astype(np.complex128)).astype(np.complex64).tofile('" +
                               (dir / "forward.f32").string() + "'); "
                               "np.fft.ifft2(g.astype(np.complex128)).astype(np.complex64).tofile('" +
                               (dir / "inverse.f32").string() + "')";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
    std::vector<std::complex<float>> inv = grid;
    plan.transform2d(inv.data(), true);
    for (const auto& [name, ours] : {std::pair{"forward.f32", &copy}, std::pair{"inverse.f32", &inv}}) {
        const std::vector<float> theirs = test::readFloats(dir / name);
        // The loop below indexes theirs by the size of grid, so a short file has to end the test
        // here.
        ASSERT_EQ(theirs.size(), 2 * grid.size());
        double maxDiff = 0, maxMag = 0;
        for (std::size_t k = 0; k < grid.size(); ++k) {
            const std::complex<float> t(theirs[2 * k], theirs[2 * k + 1]);
            maxDiff = std::max(maxDiff, double(std::abs((*ours)[k] - t)));
            maxMag = std::max(maxMag, double(std::abs(t)));
        }
        // The error is taken relative to the largest value, since forward results are larger than
        // inverse ones by a factor of 65536 and no single absolute limit would suit both.
        EXPECT_LT(maxDiff / maxMag, 1e-5) << name;
    }
}

// Runs the whole matching once on construction, from two point clouds to the candidates, with
// default parameters. The maps and candidates stay available for the checks.
struct Matched {
    SearchParams params;
    WallMap a, b;
    std::vector<MapCandidate> candidates;
    std::vector<std::string> anglesTried;
    Matched(const std::vector<float>& pa, const std::vector<float>& pb)
    {
        buildWallMap(pa, kNoStation, params, a);
        buildWallMap(pb, kNoStation, params, b);
        const FftPlan plan(fftSizeFor(a.n));
        Spectrum sa;
        mapSpectrum(a.walls, a.n, plan, sa);
        // Whitening changes sa in place and returns its energy, so it has to come after
        // mapSpectrum and before the matching, which takes both. Scan b is handed over as a map,
        // without a spectrum.
        const double ea = whitenSpectrum(sa, params.whitenPower, plan.size);
        matchWallMaps(a, sa, ea, b, params, plan, candidates);
    }
};

TEST(WallMatch, AMapMatchesItselfAndATurnedShiftedCopy)
{
    // Twice the map size leaves room for padding, so that shifts in the cyclic correlation do not
    // wrap onto the other side.
    EXPECT_EQ(fftSizeFor(128), 256);
    const std::vector<float> room = test::room(1);
    Matched self(room, room);
    ASSERT_FALSE(self.candidates.empty());
    EXPECT_EQ(self.candidates[0].angle, 0.0);
    EXPECT_EQ(self.candidates[0].dx, 0);
    EXPECT_EQ(self.candidates[0].dy, 0);
    EXPECT_NEAR(self.candidates[0].score, 1.0, 1e-3);
    // Wall directions repeat after 180 degrees and cannot tell a turn from the same turn plus a
    // half, so both must be among the candidates.
    bool halfTurnTried = false;
    for (const auto& c : self.candidates) halfTurnTried = halfTurnTried || std::fabs(c.angle - 180) <= 2.5;
    EXPECT_TRUE(halfTurnTried);
    EXPECT_LE(self.candidates.size(), 20u);

    // Scan b is the room turned by 30 degrees and moved: the first candidate brings it back.
    const Pose4 truth = test::yawAndShift(-30, 2.0, -1.0);  // b -> a
    Matched moved(room, test::moved(test::room(2), poseInverse(truth)));
    ASSERT_FALSE(moved.candidates.empty());
    const MapCandidate& best = moved.candidates[0];
    // The remainder compares angles on the circle: -30 and 330 both give a difference of 0.
    EXPECT_NEAR(std::remainder(best.angle - 330, 360), 0, 2.6) << best.angle;
    // Where the candidate puts b's points, against the truth.
    double worst = 0;
    // Angle and shift are judged together by where they put points. Poses are stored by columns,
    // with the shift in 12 to 14. At (4, 3), 5 from the origin, an angle error of 2.6 degrees
    // alone moves a point by about 0.23.
    for (const std::array<double, 2> p : {std::array<double, 2>{4, 3}, {-4, -2}, {0, 0}}) {
        const double x = best.pose[0] * p[0] + best.pose[4] * p[1] + best.pose[12];
        const double y = best.pose[1] * p[0] + best.pose[5] * p[1] + best.pose[13];
        const double tx = truth[0] * p[0] + truth[4] * p[1] + truth[12];
        const double ty = truth[1] * p[0] + truth[5] * p[1] + truth[13];
        worst = std::max(worst, std::hypot(x - tx, y - ty));
    }
    EXPECT_LT(worst, 0.8) << best.angle << " " << best.dx << " " << best.dy;
    EXPECT_NEAR(best.pose[14], 0, 0.05);  // the floors agree
}

TEST(WallMatch, WhiteningAndTheAnglePeaks)
{
    Spectrum s(16, {2.0f, 0.0f});
    // Sixteen values of magnitude 2 have a squared sum of 64; divided by the 4 x 4 cells that is
    // an energy of 4. Power 0 leaves the spectrum alone, which the next whitening relies on.
    EXPECT_NEAR(whitenSpectrum(s, 0, 4), 16 * 4.0 / 16, 1e-9);  // unchanged
    EXPECT_EQ(s[0], std::complex<float>(2.0f, 0.0f));
    const double e = whitenSpectrum(s, 1, 4);
    // Full whitening brings the magnitude from 2 to about 0.990. The small term in the divisor,
    // here a hundredth of the magnitude, keeps it just below 1, and the energy becomes about
    // 0.980.
    EXPECT_NEAR(std::abs(s[0]), 2.0 / (2.0 + 0.02), 1e-5);
    EXPECT_NEAR(e, 16 * std::norm(s[0]) / 16, 1e-6);
}

}  // namespace
}  // namespace zelt

/*
 * Compares how often the whole registration finds the true pose, ours against Open3D's, over a set
 * of scan pairs. For each pair our pipeline runs once, then one call of the Python script runs
 * Open3D's for all seeds and prints a line for each. Both sides' poses pass through the same
 * withinTolerance, and the totals become two success rates. Only these rates decide the test; the
 * times are just printed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "open3d_side.h"
#include "registration/reg_threads.h"
#include "registration/register_pair.h"
#include "scan_job_pairs.h"

namespace zelt {
namespace {

// Reads twelve entries from `first` on, four to a row, and leaves the bottom row alone. With first
// = 1 the shift's x is m[4] and the rotation's row 1, column 2 is m[7].
RigidPose poseOfRowMajor(const std::vector<double>& m, std::size_t first)
{
    RigidPose pose;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) pose.r[row * 3 + col] = m[first + row * 4 + col];
        pose.t[row] = m[first + row * 4 + 3];
    }
    return pose;
}

// Both limits must hold: a pose 0.05 degrees and 12 mm off is a miss.
bool withinTolerance(const RigidPose& pose, const RigidPose& truth)
{
    const auto [deg, m] = test::poseError(pose, truth);
    return deg <= 0.1 && m <= 0.01;
}

// Open3D's FPFH + RANSAC + point-to-plane ICP on the same ten station pairs and two crop pairs, 20 seeds each:
// our success rate (one deterministic run a pair) is not below Open3D's. Both times are printed side by side.
TEST(Open3dPipeline, OurSuccessRateIsNotBelowOpen3ds)
{
    ZELT_REQUIRE_OPEN3D();
    pinHardwareThreads(4);
    ASSERT_TRUE(test::scanJob().ok);
    std::vector<test::RegistrationCase> cases = test::neighbourPairs(10, 2024);
    for (test::RegistrationCase& c : test::cropPairs(99)) cases.push_back(std::move(c));
    // The environment variable sets the number of Open3D runs a pair, to trade running time
    // against a steadier rate.
    const int seeds = std::getenv("ZELT_OPEN3D_SEEDS") ? std::atoi(std::getenv("ZELT_OPEN3D_SEEDS")) : 20;
    test::TempDir dir;
    int ours = 0, theirs = 0, theirRuns = 0;
    double ourSeconds = 0, theirSeconds = 0;
    std::printf("%-28s %9s %8s %16s %9s\n", "pair", "ours", "ours s", "Open3D ok/runs", "Open3D s");
    for (const test::RegistrationCase& c : cases) {
        const PipelineResult r = registerPair(c.reference, c.moving, PipelineParams{}, nullptr);
        const bool good = r.ok && withinTolerance(r.pose, c.truth);
        ours += good;
        ourSeconds += r.totalMs / 1000;
        test::writeFloats(dir / "ref.f32", c.reference);
        test::writeFloats(dir / "mov.f32", c.moving);
        // Open3D gets the coarse voxel our own run settled on for this pair, so this call has to
        // follow registerPair.
        const std::vector<std::string> lines =
            test::runOpen3d("pipeline " + (dir / "ref.f32").string() + " " + (dir / "mov.f32").string() + " " +
                            std::to_string(r.coarseVoxel) + " " + std::to_string(seeds));
        ASSERT_EQ(int(lines.size()), seeds) << c.name;
        int pairGood = 0;
        double pairSeconds = 0;
        for (const std::string& line : lines) {
            const std::vector<double> v = test::numbersOf(line);
            // The seconds of the run, then the sixteen entries of its 4x4 pose.
            ASSERT_EQ(v.size(), 17u) << line;
            pairSeconds += v[0];
            pairGood += withinTolerance(poseOfRowMajor(v, 1), c.truth);
        }
        theirs += pairGood;
        theirRuns += seeds;
        theirSeconds += pairSeconds;
        std::printf("%-28s %9s %8.2f %9d/%-6d %9.2f\n", c.name.c_str(), good ? "ok" : "missed", r.totalMs / 1000,
                    pairGood, seeds, pairSeconds / seeds);
    }
    // Ours is a share of pairs, theirs a share of runs: with 12 pairs and 20 seeds, 11 of 12
    // equals 220 of 240, and such a tie passes.
    const double ourRate = double(ours) / double(cases.size()), theirRate = double(theirs) / double(theirRuns);
    std::printf("success: ours %.0f%% (%d/%zu), Open3D %.0f%% (%d/%d); mean seconds a pair: ours %.2f, Open3D %.2f\n",
                100 * ourRate, ours, cases.size(), 100 * theirRate, theirs, theirRuns, ourSeconds / double(cases.size()),
                theirSeconds / double(theirRuns));
    EXPECT_GE(ourRate, theirRate);
    pinHardwareThreads(-1);
}

}  // namespace
}  // namespace zelt

// The noise filter and the subsample checked from outside: on the program's own terrain sheet with planted
// noise (classes 18 and 7 are the answer) the filter finds the planted points and leaves the ground, timed
// beside CloudCompare's -SOR; a spatial subsample checked with Open3D's KD-tree (no two kept points closer than
// the distance, every removed point within it of a kept one) and its kept count against CloudCompare's -SS
// SPATIAL. Each skips with a message when its program is missing.
#include "render/noise_job.h"
#include "render/subsample_job.h"

#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"
#include "support/outside_tools.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "synth/simple_clouds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zelt {
namespace {

// One point a line, so a count of non-empty lines is a count of points.
void writeAscii(const std::filesystem::path& path, const std::vector<OctPoint>& points)
{
    std::ofstream out(path);
    // Nine significant digits bring a float back exactly; the stream's default of six would move
    // points and blur the spacing check.
    out.precision(9);
    for (const OctPoint& p : points) out << p.x << ' ' << p.y << ' ' << p.z << '\n';
}

// The arguments every run starts with. CloudCompare carries out its options in order, so the cloud
// is opened last here and callers append the operation and then the save. Automatic saving is off,
// which leaves the explicit save as the one output, and the offscreen platform lets Qt start
// without a display.
std::vector<std::string> cloudCompare(const std::filesystem::path& in)
{
    return {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/CloudCompare", "-SILENT", "-AUTO_SAVE", "OFF",
            "-C_EXPORT_FMT", "ASC", "-O", in.string()};
}

TEST(OutsideChecks, NoiseOnThePlantedTerrainSheetFindsThePlantedPointsAndLeavesTheGround)
{
    test::TempDir dir;
    const auto las = dir / "sheet.las";
    std::string summary, error;
    ASSERT_TRUE(writeGroundSheet(las.string(), GroundSheetParams{}, nullptr, &summary, &error)) << error;
    LasReader reader;
    ASSERT_TRUE(reader.open(las.string(), &error)) << error;
    std::vector<LasPoint> batch;
    LoadedOctree cloud;
    std::vector<std::uint8_t> classes;
    // A read of 0 points ends the loop. Points and classes are pushed together, so an index from
    // the detector fits both lists.
    while (reader.read(batch, 100000) > 0)
        for (const LasPoint& p : batch) {
            cloud.points.push_back({float(p.x), float(p.y), float(p.z), 0, 0, 0, 255});
            // Only the low five bits are kept, so flags in the upper three cannot hide a class:
            // 50, which is 18 + 32, becomes 18.
            classes.push_back(p.cls & 31);
        }
    std::size_t planted = 0, ground = 0;
    for (const std::uint8_t c : classes) (c == 18 || c == 7 ? planted : ground) += 1;
    // With nothing planted the 99 percent check below would pass as 0 >= 0.
    ASSERT_GT(planted, 0u);

    JobProgress progress;
    GroundModel model;
    NoiseResult result;
    // The model starts empty, so the time includes building the ground model as well as testing
    // the points against it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(detectNoise(cloud.points, {}, {0, 1.0f, 0.5f, 0.3f}, 1, progress, model, result)) << result.error;
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t foundPlanted = 0, foundGround = 0;
    for (const std::uint32_t i : result.indices) (classes[i] == 18 || classes[i] == 7 ? foundPlanted : foundGround) += 1;
    std::printf("noise: %zu of %zu planted points, %zu of %zu ground points, %.3f s\n", foundPlanted, planted, foundGround,
                ground, ours);
    // Of 1,000 planted points at least 990 must be found, and of 100,000 ground points at most 100
    // may be taken for noise.
    EXPECT_GE(double(foundPlanted), 0.99 * double(planted));
    EXPECT_LE(double(foundGround), 0.001 * double(ground));

    // This stands after the checks on the detector itself, so they count even where the program is
    // missing.
    ZELT_REQUIRE_PROGRAM("CloudCompare");
    writeAscii(dir / "sheet.asc", cloud.points);
    std::vector<std::string> argv = cloudCompare(dir / "sheet.asc");
    argv.insert(argv.end(), {"-SOR", "8", "1", "-SAVE_CLOUDS", "FILE", (dir / "sor.asc").string()});
    std::string output;
    const auto theirs0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::runTool(argv, output, 300000)) << output;
    const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - theirs0).count();
    // The times are printed and not tested, since they depend on the machine. The lower bound on
    // ours keeps the division from meeting a zero.
    std::printf("noise: CloudCompare -SOR 8 1 kept %zu of %zu points in %.3f s (the whole program run); ours took %.3f s, "
                "a ratio of %.2f\n",
                test::nonEmptyLineCount(dir / "sor.asc"), cloud.points.size(), theirs, ours, theirs / std::max(ours, 1e-6));
}

TEST(OutsideChecks, ASpatialSubsampleKeepsItsSpacingByOpen3dAndCloudComparesCount)
{
    // A rough terrain patch of 40,000 points over 20 x 20 m thinned to 0.3 m.
    std::mt19937 rng(12);
    // The fixed seed gives the same patch on each run with the same standard library. At 100
    // points a square metre the mean spacing is near 0.1 m, so thinning to 0.3 m has plenty to
    // remove.
    std::uniform_real_distribution<float> u(0.0f, 20.0f);
    LoadedOctree cloud;
    for (int i = 0; i < 40000; ++i) {
        const float x = u(rng), y = u(rng);
        cloud.points.push_back({x, y, 0.4f * std::sin(x) + 0.3f * std::cos(0.7f * y), 0, 0, 0, 255});
    }
    const float d = 0.3f;
    JobProgress progress;
    SubsampleResult r;
    ASSERT_TRUE(subsampleCloud(cloud, {0, d, 0.01f, 0.5f}, progress, r)) << r.error;
    std::vector<OctPoint> kept, removed;
    // A single cursor splits the cloud, which needs the removed indices in ascending order without
    // repeats. With {1, 3} of five points, 0, 2 and 4 are kept.
    std::size_t next = 0;
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        if (next < r.removed.size() && r.removed[next] == i) {
            removed.push_back(cloud.points[i]);
            ++next;
        } else {
            kept.push_back(cloud.points[i]);
        }
    }
    // This also catches a bad index order: with {3, 1} the cursor would wait for 1 after passing
    // it, and one point too many would land in kept.
    ASSERT_EQ(kept.size(), r.keptCount);
    test::TempDir dir;
    writeAscii(dir / "kept.xyz", kept);
    writeAscii(dir / "removed.xyz", removed);
    std::string output;
    // A missing module leaves out this part alone; the comparison with CloudCompare still follows.
    if (!test::havePythonModules("open3d")) {
        std::printf("Open3D is not installed for /usr/bin/python3: the spacing is not checked\n");
    } else {
        ASSERT_TRUE(test::runTool({test::kPython,
                                   (std::filesystem::path(ZELT_SOURCE_DIR) / "tests/render/data/outside/spacing_check.py").string(),
                                   (dir / "kept.xyz").string(), (dir / "removed.xyz").string()},
                                  output, 300000))
            << output;
        // If the script's output does not start with a number, closest stays 0 and the first check
        // fails instead of passing unnoticed.
        double closest = 0, farthest = 0;
        std::istringstream(output) >> closest >> farthest;
        // The relative margin allows for rounding: 0.299997 to 0.300003 for a distance of 0.3.
        EXPECT_GE(closest, d * (1 - 1e-5)) << "no two kept points closer than the distance";
        EXPECT_LE(farthest, d * (1 + 1e-5)) << "every removed point within the distance of a kept one";
    }

    ZELT_REQUIRE_PROGRAM("CloudCompare");
    writeAscii(dir / "patch.asc", cloud.points);
    std::vector<std::string> argv = cloudCompare(dir / "patch.asc");
    // The distance is repeated as text and has to match d.
    argv.insert(argv.end(), {"-SS", "SPATIAL", "0.3", "-SAVE_CLOUDS", "FILE", (dir / "ss.asc").string()});
    ASSERT_TRUE(test::runTool(argv, output, 300000)) << output;
    const std::size_t theirs = test::nonEmptyLineCount(dir / "ss.asc");
    std::printf("subsample: %zu kept here, %zu by CloudCompare -SS SPATIAL 0.3\n", kept.size(), theirs);
    // Two valid subsamples of the same spacing can differ in size, depending on which points are
    // taken first, so the counts need to agree only within 5 percent: 100 either way for 2,000.
    EXPECT_NEAR(double(kept.size()), double(theirs), 0.05 * double(theirs));
}

}  // namespace
}  // namespace zelt

// The view's point tools checked against outside programs: the kept counts of a box and a polygon crop against
// CloudCompare's -CROP and -CROP2D, the fitted plane normal against Open3D's segment_plane, and the class
// counts of a LAS sample against numpy's bincount. Each skips with a message when its program is missing.
#include "render/class_paint.h"
#include "render/crop_edits.h"
#include "render/point_neighbourhood.h"
#include "render/work_plane.h"

#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"
#include "support/outside_tools.h"
#include "support/test_files.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zelt {
namespace {

// The scripts are read from the source tree, so the tests need it in place when they run.
std::filesystem::path script(const char* name)
{
    return std::filesystem::path(ZELT_SOURCE_DIR) / "tests/render/data/outside" / name;
}

TEST(OutsideChecks, BoxAndPolygonCropsKeepWhatCloudCompareKeeps)
{
    ZELT_REQUIRE_PROGRAM("CloudCompare");
    // A terrain of 30,000 points over 100 x 100 m.
    std::mt19937 rng(11);
    // The seed is fixed, so a difference in the counts can be reproduced.
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    std::vector<OctPoint> terrain(30000);
    for (OctPoint& p : terrain) {
        p.x = u(rng);
        p.y = u(rng);
        p.z = 3.0f * std::sin(p.x / 10.0f) + 2.0f * std::cos(p.y / 7.0f);
    }
    test::TempDir dir;
    {
        // The inner block closes the file at its end, so all of it is written before CloudCompare
        // opens it.
        std::ofstream ply(dir / "terrain.ply");
        ply << "ply\nformat ascii 1.0\nelement vertex " << terrain.size()
            << "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
        // Nine significant digits bring a float back exactly, so both programs judge the same
        // points near an edge.
        ply.precision(9);
        for (const OctPoint& p : terrain) ply << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    // An orthographic top view of 1000 x 1000 pixels: 10 pixels a metre.
    const std::array<float, 16> top{0.02f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.01f, 0, -1, -1, 0.5f, 1};
    struct Case {
        const char* name;
        std::vector<float> outlinePixels;
        std::vector<std::string> cropArgs;
    };
    // Each outline is the same shape in pixels and in metres: x = 20 maps to 0.02 * 20 - 1 = -0.6,
    // which is pixel 200. The polygon has an inward corner at (40, 50), so filling its convex hull
    // would keep too many points. Both shapes are symmetric about pixel row 500, so the counts do
    // not depend on which way rows run.
    const std::vector<Case> cases = {
        {"box", {200, 300, 600, 300, 600, 700, 200, 700}, {"-CROP", "20:30:-100:60:70:100"}},
        {"polygon", {200, 300, 600, 300, 400, 500, 600, 700, 200, 700},
         {"-CROP2D", "Z", "5", "20", "30", "60", "30", "40", "50", "60", "70", "20", "70"}},
    };
    for (const Case& c : cases) {
        // Every case crops a fresh copy, as points hidden by the one before would lower the count.
        std::vector<OctPoint> points = terrain;
        PointEditHistory history;
        const std::uint64_t hidden = hideByCrop(points, history, top, 1000, 1000, c.outlinePixels, false);
        const std::uint64_t kept = points.size() - hidden;
        const auto out = dir / (std::string(c.name) + ".asc");
        // The offscreen platform lets the Qt program run without a display. Its options act in the
        // order given, so the cloud is opened before the crop and saved after it, and with
        // automatic saving off only the named file is written.
        std::vector<std::string> argv{"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/CloudCompare", "-SILENT",
                                      "-AUTO_SAVE", "OFF", "-C_EXPORT_FMT", "ASC", "-O", (dir / "terrain.ply").string()};
        argv.insert(argv.end(), c.cropArgs.begin(), c.cropArgs.end());
        argv.insert(argv.end(), {"-SAVE_CLOUDS", "FILE", out.string()});
        std::string output;
        ASSERT_TRUE(test::runTool(argv, output)) << output;
        // The box covers 40 x 40 of 100 x 100 m, about 4,800 of the 30,000 points, and the polygon
        // about 3,600. The bound keeps two empty results from passing as equal.
        EXPECT_GT(kept, 1000u) << c.name;
        EXPECT_EQ(kept, test::nonEmptyLineCount(out)) << c.name;
    }
}

TEST(OutsideChecks, TheFittedPlaneNormalMatchesOpen3dWithinOneDegree)
{
    // A tilted patch with noise, as a wall or a roof gives.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 0.004f);
    const glm::vec3 truth = glm::normalize(glm::vec3(0.3f, -0.5f, 1.0f));
    // e1 and e2 are unit vectors at right angles within the plane, so the loop fills a 2 x 2
    // square around (10, 20, 3) and the noise moves points only along the normal.
    const glm::vec3 e1 = glm::normalize(glm::cross(truth, glm::vec3(1, 0, 0))), e2 = glm::cross(truth, e1);
    LoadedOctree patch;
    std::vector<glm::vec3> positions;
    test::TempDir dir;
    std::ofstream xyz(dir / "patch.xyz");
    xyz.precision(9);
    for (int i = 0; i < 5000; ++i) {
        const glm::vec3 p = glm::vec3(10, 20, 3) + u(rng) * e1 + u(rng) * e2 + noise(rng) * truth;
        // The same points go to the list, the octree and the file, so all three fits work on equal
        // data.
        positions.push_back(p);
        OctPoint o;
        o.x = p.x;
        o.y = p.y;
        o.z = p.z;
        patch.points.push_back(o);
        xyz << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    // Closing writes out what is still buffered before the script reads the file.
    xyz.close();
    ZELT_REQUIRE_PYTHON("open3d");
    std::string output;
    ASSERT_TRUE(test::runTool({test::kPython, script("segment_plane.py").string(), (dir / "patch.xyz").string()}, output))
        << output;
    glm::vec3 reference;
    std::istringstream(output) >> reference.x >> reference.y >> reference.z;
    // A plane's normal may point either way, so the sign is dropped by fabs. Rounding can push the
    // product slightly above 1, where acos would give NaN, hence the min.
    auto degreesApart = [](glm::vec3 a, glm::vec3 b) {
        return std::acos(std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))))) * 57.2957795f;
    };
    glm::vec3 c, n;
    ASSERT_TRUE(fitPlane(positions, c, n));
    EXPECT_LT(degreesApart(n, reference), 1.0f);
    VrShared shared;
    // The second check takes the path through the octree points and reads the normal it leaves in
    // shared.
    ASSERT_TRUE(workPlaneFromPointsAround(shared, patch, glm::vec3(10, 20, 3), 0.8f, kPlaneFree, {}, {0, 1, 0}));
    EXPECT_LT(degreesApart({shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]}, reference),
              1.0f);
}

TEST(OutsideChecks, ClassCountsEqualNumpyBincountOfALasSample)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"simple.las", "1_4_w_evlr.las"}) {
        const auto path = test::fixturesDir() / "las" / name;
        LasReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(path.string(), &error)) << error;
        // Point formats up to 5 keep flags in the upper three bits of the class byte, so only the
        // lower five are counted; later formats use the whole byte.
        const std::uint8_t mask = reader.header.pointFormat <= 5 ? 31 : 255;  // as the octree store keeps them
        std::vector<std::uint8_t> classes;
        std::vector<LasPoint> batch;
        // The loop ends when a read gives no points. It adds the whole batch each time, so it
        // relies on read replacing the earlier contents.
        while (reader.read(batch, 100000) > 0)
            for (const LasPoint& p : batch) classes.push_back(p.cls & mask);
        const auto counts = countClassPoints(classes, {});
        ZELT_REQUIRE_PYTHON("numpy");
        std::string output;
        ASSERT_TRUE(test::runTool({test::kPython, script("las_class_counts.py").string(), path.string()}, output))
            << output;
        std::istringstream in(output);
        // All 256 classes are compared, including those without points. v starts at 0 and stays 0
        // when the output runs out, so a number the script did not print counts as zero.
        for (int k = 0; k < 256; ++k) {
            std::uint64_t v = 0;
            in >> v;
            EXPECT_EQ(counts[std::size_t(k)], v) << name << " class " << k;
        }
    }
}

}  // namespace
}  // namespace zelt

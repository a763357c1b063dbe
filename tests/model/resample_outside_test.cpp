// The resampler's Average and Lowest grids against CloudCompare's rasteriser (-RASTERIZE -PROJ AVG|MIN
// -OUTPUT_CLOUD): the same occupied cells with heights within 1e-4 m. CloudCompare centres its cells on the
// cloud's bounding-box minimum, so the data's minimum x and y sit on one of our cell centres.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "model/resample.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

TEST(ResampleOutside, AverageAndLowestCellsMatchCloudCompare)
{
    if (!std::filesystem::exists("/usr/bin/CloudCompare")) GTEST_SKIP() << "CloudCompare is not installed here";
    const float s = 0.5f;
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(0.0f, 20.0f), noise(-0.05f, 0.05f);
    std::vector<OctPoint> cloud;
    const float x0 = 3.25f, y0 = 7.25f;  // (k + 0.5) s: the minimum on one of our cell centres
    for (int i = 0; i < 6000; ++i) {
        OctPoint p;
        p.x = x0 + u(rng);
        p.y = y0 + u(rng) * 0.7f;
        p.z = 0.3f * std::sin(p.x) + 0.1f * p.y + noise(rng);
        cloud.push_back(p);
    }
    cloud[0].x = x0, cloud[0].y = y0;
    test::TempDir dir;
    {
        std::ofstream xyz(dir / "sel.xyz");
        xyz.precision(9);
        for (const auto& p : cloud) xyz << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    const std::vector<std::uint8_t> flags(cloud.size(), 1);
    for (const auto& [keep, proj] : {std::pair{0, "AVG"}, std::pair{1, "MIN"}}) {
        ResParams params;
        params.spacing = s;
        params.keep = keep;
        params.placeAt = kPlaceCellCentre;
        params.rejectOutliers = false;
        params.interpolateEmpty = false;
        params.worldAxes = true;
        ResampleSource source;
        source.points = &cloud;
        source.flags = &flags;
        std::vector<ResPoint> ours;
        resampleSelection(source, params, nullptr, ours);

        const auto out = dir / (std::string(proj) + ".asc");
        platform::ChildRun r;
        r.argv = {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/CloudCompare", "-SILENT", "-AUTO_SAVE", "OFF",
                  "-C_EXPORT_FMT", "ASC", "-O", (dir / "sel.xyz").string(), "-RASTERIZE", "-GRID_STEP", "0.5", "-PROJ",
                  proj, "-OUTPUT_CLOUD", "-SAVE_CLOUDS", "FILE", out.string()};
        r.timeoutMs = 120000;
        platform::ChildResult result;
        std::string error;
        ASSERT_TRUE(platform::runProcess(r, result, error)) << error;
        ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;

        std::map<std::pair<long, long>, double> theirs;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            double x, y, z;
            if (!(fields >> x >> y >> z) || std::isnan(z)) continue;
            theirs[{std::lround(x / s - 0.5), std::lround(y / s - 0.5)}] = z;
        }
        std::map<std::pair<long, long>, double> mine;
        for (const auto& p : ours) mine[{long(p.cellI), long(p.cellJ)}] = p.z;
        ASSERT_GT(mine.size(), 500u) << proj;
        ASSERT_EQ(mine.size(), theirs.size()) << proj;
        for (const auto& [cell, z] : mine) {
            auto it = theirs.find(cell);
            ASSERT_NE(it, theirs.end()) << proj << " cell " << cell.first << "," << cell.second;
            EXPECT_NEAR(z, it->second, 1e-4) << proj << " cell " << cell.first << "," << cell.second;
        }
    }
}

}  // namespace
}  // namespace zelt

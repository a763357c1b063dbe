// Residual colouring against CloudCompare's cloud-to-cloud distances (-C2C_DIST -MAX_DIST 2r) on two scans of a
// room whose neighbour holds under 600,000 points (so the neighbour's sample is the whole cloud): every point's
// distance equal within 1e-5 m, and the RMS, median and coverage numpy takes from CloudCompare's distances equal
// to ours within 0.1 mm and 0.1 %.
#include "app/app_fixture.h"
#include "app/registration/part.h"
#include "cloud/loaded_octree.h"
#include "app/registration/rooms.h"
#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct ResidualsOutside : test::AppFixture {};

TEST_F(ResidualsOutside, DistancesAndFiguresMatchCloudCompare)
{
    if (!fs::exists("/usr/bin/CloudCompare")) GTEST_SKIP() << "CloudCompare is not installed here";
    ZELT_REQUIRE_PYTHON("numpy");
    // b lies 6 mm off a and misses a wall's strip: some of a's points have no neighbour within 2 r.
    std::vector<float> b = test::moved(test::room(2), test::yawAndShift(0.1, 0.006, -0.004));
    std::vector<float> kept;
    for (std::size_t i = 0; i < b.size(); i += 3)
        if (!(b[i] < -4.0f && b[i + 1] > 2.0f)) kept.insert(kept.end(), b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(i + 3));
    list->addLoadedCloud(test::cloudOf(test::room(1)), "/job/a.las");
    list->addLoadedCloud(test::cloudOf(kept), "/job/b.las");
    list->cloudLinks = {{list->clouds[0].id, list->clouds[1].id}};
    RegistrationPart& reg = app->registrationPart;
    reg.fullColourAt = 0.02f;
    reg.startResidualColour();
    while (!reg.residualJob.done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(reg.residualJob.done.load());
    ASSERT_EQ(reg.residualJob.distances.size(), 2u);
    const std::vector<float> ours = reg.residualJob.distances[0];  // cloud a against b, before the landing
    reg.pumpResidualColour();
    const std::uint64_t a = list->clouds[0].id;

    auto write = [&](const fs::path& path, const LoadedOctree& c) {
        std::ofstream out(path);
        char line[96];
        for (const OctPoint& p : c.points) {
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
            out << line;
        }
    };
    write(dir / "a.xyz", *list->clouds[0].octree);
    write(dir / "b.xyz", *list->clouds[1].octree);
    std::string output;
    ASSERT_TRUE(test::runTool({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "/usr/bin/CloudCompare", "-SILENT",
                               "-NO_TIMESTAMP", "-C_EXPORT_FMT", "ASC", "-PREC", "9", "-O", (dir / "a.xyz").string(), "-O",
                               (dir / "b.xyz").string(), "-C2C_DIST", "-MAX_DIST", "0.04"},
                              output))
        << output;
    const fs::path theirs = dir / "a_C2C_DIST_MAX_DIST_0.04.asc";
    ASSERT_TRUE(fs::exists(theirs)) << output;
    std::ifstream in(theirs);
    std::vector<double> cc;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        double x, y, z, d;
        if (row >> x >> y >> z >> d) cc.push_back(d);
    }
    ASSERT_EQ(cc.size(), ours.size());
    std::size_t measured = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] < 0) {
            EXPECT_GE(cc[i], 0.04 - 1e-5) << i;
            continue;
        }
        ++measured;
        ASSERT_NEAR(ours[i], cc[i], 1e-5) << i;
    }
    EXPECT_GT(measured, ours.size() / 2);
    EXPECT_LT(measured, ours.size()) << "some points have no neighbour";

    // numpy's figures from CloudCompare's distances, the points beyond the reach left out.
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import numpy as n, sys; d = n.loadtxt(sys.argv[1])[:, 3]; m = d[d < 0.04 - 1e-6]; "
                               "print('%.9f %.9f %.9f' % (n.sqrt(n.mean(m * m)), n.sort(m)[len(m) // 2], len(m) / len(d)))",
                               theirs.string()},
                              output))
        << output;
    double rms = 0, median = 0, coverage = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "%lf %lf %lf", &rms, &median, &coverage), 3) << output;
    EXPECT_NEAR(reg.residualRms.at(a), rms, 1e-4);
    EXPECT_NEAR(reg.residualMedian.at(a), median, 1e-4);
    EXPECT_NEAR(reg.residualCoverage.at(a), coverage, 1e-3);
}

}  // namespace
}  // namespace zelt

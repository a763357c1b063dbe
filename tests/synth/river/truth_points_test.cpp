// The truth files against the points of the same survey, read from outside (numpy, shapely, ezdxf) on a site
// between the small preset and the default valley: a town with its streets and garden tanks, the river and two missions.
#include "synth/river/builder.h"
#include "synth/river/survey.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>

namespace zelt::synth::river {
namespace {

Params mediumSurvey()
{
    Params p;
    p.siteLength = 1000;
    p.siteWidth = 550;
    p.missions = 2;
    p.pulseRate = 8000;
    return clampParams(p);
}

// The garden water tanks' stands in written coordinates, "x y half_side angle" a row: no building outline holds
// them. A tank box (kind 26, its 1.1 m top first) stands centred on its 1.5 m stand.
void writeTankStands(const Scene& scene, const std::string& path)
{
    constexpr int kTankKind = 26;
    std::ofstream out(path);
    out << std::fixed << std::setprecision(4);
    const auto& tri = scene.triangles;
    for (std::size_t i = 0; i + 10 <= tri.size(); ++i) {
        if (scene.materials[tri[i].material].kind != kTankKind) continue;
        const Vec2 p0{tri[i].a[0], tri[i].a[1]}, p1{tri[i].b[0], tri[i].b[1]}, p3{tri[i + 1].c[0], tri[i + 1].c[1]};
        const std::size_t top = i;
        i += 9;
        if (std::abs(length(p1 - p0) - 1.1) > 0.01) continue;  // a tank on a flat roof (1.2 m)
        const Vec2 centre = 0.5 * (p1 + p3);
        out << centre.x + scene.params.originX << ' ' << centre.y + scene.params.originY << " 0.75 "
            << std::atan2(tri[top].b[1] - tri[top].a[1], tri[top].b[0] - tri[top].a[0]) << '\n';
    }
}

TEST(RiverTruthPoints, TheTruthLinesHoldTheirPoints)
{
    ZELT_REQUIRE_PYTHON("shapely, ezdxf, numpy");
    test::TempDir dir;
    const Params p = mediumSurvey();
    Scene scene;
    scene.params = p;
    std::string error, summary;
    ASSERT_TRUE(buildScene(scene, nullptr, &error)) << error;
    const std::string stands = (dir / "stands.txt").string(), las = (dir / "medium.las").string();
    writeTankStands(scene, stands);
    ASSERT_TRUE(writeRiverSurvey(las, p, nullptr, &summary, &error)) << error;
    ASSERT_GT(scene.buildings.size(), 50u) << summary;
    std::string verdict;
    EXPECT_TRUE(test::runTool({test::kPython, ZELT_SOURCE_DIR "/tests/synth/river/data/truth_points_check.py", las,
                               stands},
                              verdict, 300000))
        << verdict;
    EXPECT_EQ(verdict.rfind("ok ", 0), 0u) << verdict;
}

}  // namespace
}  // namespace zelt::synth::river

/*
 * Writes the simple sample clouds to temporary LAS files and reads them back through
 * expectReadersAgree, which returns the points. The expected values follow from the shapes: the
 * radius of the helix, the grid step of the height field, the sloping plane of the ground sheet.
 * In the sheet the class of a point decides which height limits apply to it. A refused or
 * cancelled sheet must leave no file.
 */
#include "synth/simple_clouds.h"

#include "synth/las_check.h"

namespace zelt {
namespace {

TEST(SimpleClouds, HelixStartsOnItsRadiusAndClimbs)
{
    test::TempDir dir;
    const std::string path = (dir / "helix.las").string();
    std::string summary;
    ASSERT_TRUE(writeHelixSample(path, 100, &summary, nullptr));
    EXPECT_EQ(summary, "wrote " + path + "\n  100 points on a helix");
    const auto pts = test::expectReadersAgree(path);
    ASSERT_EQ(pts.size(), 100u);
    EXPECT_NEAR(pts[0].x, 5, 1e-9);
    EXPECT_NEAR(pts[0].y, 0, 1e-9);
    EXPECT_EQ(pts[0].red, 65535);
    EXPECT_EQ(pts[0].green, 0);
    // Half of 65535 is 32767.5, cut down to a whole number.
    EXPECT_EQ(pts[0].blue, 32767);
    EXPECT_NEAR(pts[99].z, 19.8, 1e-9);
    for (const auto& p : pts) EXPECT_EQ(p.cls, 0);
}

TEST(SimpleClouds, HeightFieldGrid)
{
    struct Case {
        int requested;
        std::size_t points;
        double spacing;
    };
    // The points form a square grid 200 m wide: 100 points are 10 a side with 9 gaps between them,
    // and a request for 3 is raised to 2 x 2.
    for (const Case c : {Case{100, 100, 200.0 / 9}, Case{3, 4, 200.0}}) {
        test::TempDir dir;
        const std::string path = (dir / "h.las").string();
        ASSERT_TRUE(writeHeightFieldSample(path, c.requested, nullptr, nullptr));
        const auto pts = test::expectReadersAgree(path);
        ASSERT_EQ(pts.size(), c.points);
        // Neighbours in the file differ in y, so y has to be the faster running axis.
        EXPECT_NEAR(pts[1].y - pts[0].y, c.spacing, 1e-3);
        // The lowest point gets the low end of the colour ramp, the highest the high end.
        auto lo = pts[0], hi = pts[0];
        for (const auto& p : pts) {
            if (p.z < lo.z) lo = p;
            if (p.z > hi.z) hi = p;
        }
        EXPECT_EQ(lo.red, std::uint16_t(0.3 * 65535));
        EXPECT_EQ(lo.green, std::uint16_t(0.9 * 65535));
        EXPECT_EQ(hi.red, 65535);
        EXPECT_EQ(hi.blue, std::uint16_t(0.4 * 65535));
    }
}

TEST(SimpleClouds, GroundSheetDefaultsPlantTheAnswerInTheClasses)
{
    test::TempDir dir;
    const std::string path = (dir / "sheet.las").string();
    std::string summary;
    GroundSheetParams P;
    ASSERT_TRUE(writeGroundSheet(path, P, nullptr, &summary, nullptr));
    // 60 m at 0.5 m gives 121 points a side, 14641 in all; 120 air and 60 low points bring that to
    // 14821.
    EXPECT_NE(summary.find("14821 points: 121 x 121 ground sheet at 0.50 m (slope 10%, sigma 0.020 m), 120 air"),
              std::string::npos)
        << summary;
    const auto pts = test::expectReadersAgree(path);
    ASSERT_EQ(pts.size(), 14821u);
    int air = 0, low = 0;
    for (const auto& p : pts) {
        // The height of the sheet without its noise, from which the offsets of the planted points
        // are measured.
        const double sheet = p.x * P.slope;
        if (p.cls == 18) {
            ++air;
            EXPECT_GE(p.z - sheet, 1.5 - 1e-3);
            EXPECT_LE(p.z - sheet, 6 + 1e-3);
        } else if (p.cls == 7) {
            ++low;
            EXPECT_LE(p.z - sheet, -0.6 + 1e-3);
        } else {
            // Ground points reach the edges of the sheet, so they skip the checks below, which
            // hold planted points 1.8 m inside (60 - 1.8 = 58.2).
            EXPECT_EQ(p.cls, 2);
            continue;
        }
        EXPECT_GE(p.x, 1.8 - 1e-3);
        EXPECT_LE(p.y, 58.2 + 1e-3);
    }
    EXPECT_EQ(air, 120);
    EXPECT_EQ(low, 60);
    // Same settings, same bytes.
    ASSERT_TRUE(writeGroundSheet((dir / "again.las").string(), P, nullptr, nullptr, nullptr));
    EXPECT_EQ(test::fileBytes(path), test::fileBytes(dir / "again.las"));
}

TEST(SimpleClouds, GroundSheetBadSettings)
{
    test::TempDir dir;
    const std::string path = (dir / "s.las").string();
    GroundSheetParams big;
    // 5000 / 0.5 + 1 is 10001 points a side, about 100 million.
    big.size = 5000;
    std::string error, summary;
    EXPECT_FALSE(writeGroundSheet(path, big, nullptr, nullptr, &error));
    EXPECT_EQ(error, "that size / spacing is more than 60 million ground points -- coarsen it");
    EXPECT_FALSE(std::filesystem::exists(path));

    GroundSheetParams neg;
    // 5 / 0.01 + 1 gives the 501 points a side; the negative counts become 0.
    neg.size = 5;
    neg.spacing = 0;  // taken as 0.01
    neg.airPoints = -5;
    neg.lowPoints = -1;
    ASSERT_TRUE(writeGroundSheet(path, neg, nullptr, &summary, nullptr));
    EXPECT_NE(summary.find("501 x 501 ground sheet at 0.01 m"), std::string::npos) << summary;
    EXPECT_NE(summary.find(", 0 air (class 18), 0 low (class 7)"), std::string::npos) << summary;

    std::atomic<bool> cancel{true};
    SynthProgress progress{&cancel, nullptr};
    // Drops the text of the refusal above, so that the one checked next comes from the cancelled
    // run.
    error.clear();
    EXPECT_FALSE(writeGroundSheet((dir / "c.las").string(), GroundSheetParams{}, &progress, nullptr, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_FALSE(std::filesystem::exists(dir / "c.las"));
}

}  // namespace
}  // namespace zelt

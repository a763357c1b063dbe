/*
 * Checks how a scan is classed as indoor, outdoor or unknown, using synthetic scans around a known
 * scanner position. The generator varies how much of the upper sky returns points and from how
 * far, while the returns below it stay at 8 m. One test moves those two values across the
 * decision's limits, and the other feeds input that allows no decision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "registration/scan_kind.h"

namespace zelt {
namespace {

// Points on a sphere of directions around the scanner at (1, 2, 3); directions steeper than 35 degrees up are
// returned at `up` metres in the first `coveredSectors` of the 36 azimuth sectors (none elsewhere), the rest at 8 m.
std::vector<float> scan(int coveredSectors, double up)
{
    std::vector<float> xyz;
    // Half-degree azimuths keep the directions off the sector borders, so each sector gets exactly
    // ten: -170.5 falls in sector 0 and -169.5 in sector 1.
    for (double a = -179.5; a < 180; a += 1)
        for (double e = -60; e <= 84; e += 1) {
            const int sector = int((a + 180) / 360 * 36);
            const bool steep = e >= 35;
            if (steep && sector >= coveredSectors) continue;
            const double r = steep ? up : 8;
            const double ar = a * M_PI / 180, er = e * M_PI / 180;
            xyz.insert(xyz.end(), {float(1 + r * std::cos(er) * std::cos(ar)), float(2 + r * std::cos(er) * std::sin(ar)),
                                   float(3 + r * std::sin(er))});
        }
    return xyz;
}

TEST(ClassifyIndoorOutdoor, CeilingSectorsDecide)
{
    struct Case {
        int covered;
        double up;
        std::int32_t kind;
    };
    // The pair 19 and 18 brackets the limit: half of the 36 sectors is not enough for indoor. In
    // the last case all sectors are covered, but at 20 m the returns are too far to count as a
    // ceiling.
    for (const Case& c : {Case{36, 4, kScanIndoor}, Case{19, 4, kScanIndoor}, Case{18, 4, kScanOutdoor},
                          Case{0, 4, kScanOutdoor}, Case{36, 20, kScanOutdoor}}) {
        const ScanKindResult result = classifyIndoorOutdoor(scan(c.covered, c.up), {1, 2, 3});
        EXPECT_EQ(result.kind, c.kind) << c.covered << " " << c.up;
        if (c.kind == kScanIndoor) {
            EXPECT_NEAR(result.ceilingRange, c.up, 1e-4);
        }
        EXPECT_NEAR(result.wallShare, 1, 1e-9);
        // The far range is horizontal. A 4 m ceiling leaves the 8 m returns farthest, while
        // returns at 20 m reach 20 * cos(35°), about 16.4 m.
        EXPECT_NEAR(result.farRange, c.up < 8 ? 8 : c.up * std::cos(35 * M_PI / 180), 0.5);
    }
}

TEST(ClassifyIndoorOutdoor, TooLittleOrNaNScannerIsUnknown)
{
    // Comparisons with NaN are false, so a NaN coordinate could slip past a plain range check.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<float> full = scan(36, 4);
    const std::vector<float> short999(full.begin(), full.begin() + 999 * 3);
    const std::vector<float> huddled(3 * 2000, 1.1f);  // all within 0.5 m of the scanner
    for (const auto& [xyz, scanner] : {std::pair{short999, std::array<double, 3>{1, 2, 3}},
                                       std::pair{full, std::array<double, 3>{1, nan, 3}},
                                       std::pair{huddled, std::array<double, 3>{1, 1, 1}}}) {
        const ScanKindResult result = classifyIndoorOutdoor(xyz, scanner);
        EXPECT_EQ(result.kind, kScanUnknown);
        // Without a decision the ceiling range stays at 1e9 instead of a usable distance.
        EXPECT_EQ(result.ceilingRange, 1e9);
    }
    EXPECT_STREQ(scanKindName(1), "indoor");
    EXPECT_STREQ(scanKindName(2), "outdoor");
    for (const int kind : {0, 3, -1}) EXPECT_STREQ(scanKindName(kind), "unknown");
}

}  // namespace
}  // namespace zelt

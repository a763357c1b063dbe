#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "registration/visibility_sphere.h"

namespace zelt {
namespace {

constexpr std::array<double, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The surfaces of a 6 x 8 x 3 m room around the scanner at `origin`, every 5 cm.
std::vector<float> roomAround(const std::array<double, 3>& origin)
{
    std::vector<float> xyz;
    auto add = [&](double x, double y, double z) {
        xyz.insert(xyz.end(), {float(origin[0] + x), float(origin[1] + y), float(origin[2] + z)});
    };
    for (double a = -3; a <= 3; a += 0.05)
        for (double b = -4; b <= 4; b += 0.05) add(a, b, -1.5), add(a, b, 1.5);
    for (double c = -1.5; c <= 1.5; c += 0.05) {
        for (double a = -3; a <= 3; a += 0.05) add(a, -4, c), add(a, 4, c);
        for (double b = -4; b <= 4; b += 0.05) add(-3, b, c), add(3, b, c);
    }
    return xyz;
}

TEST(VisibilitySphere, BinTable)
{
    struct Case {
        double degrees;
        int azimuth, elevation;
    };
    for (const Case& c : {Case{0.01, 7200, 3600}, Case{0.05, 7200, 3600}, Case{1, 360, 180}, Case{0.7, 514, 257},
                          Case{100, 16, 8}}) {
        VisibilitySphere sphere;
        sphere.buildFromXyz({}, {0, 0, 0}, c.degrees, 1000);
        EXPECT_EQ(sphere.azimuthBins, c.azimuth) << c.degrees;
        EXPECT_EQ(sphere.elevationBins, c.elevation) << c.degrees;
        EXPECT_FALSE(sphere.reliable);
    }
}

TEST(VisibilitySphere, NearPointsAndNaNOriginLeaveItEmpty)
{
    std::vector<float> near;
    for (int i = 0; i < 5000; ++i) near.insert(near.end(), {0.2f * std::cos(i * 0.01f), 0.2f * std::sin(i * 0.01f), 0.1f});
    VisibilitySphere sphere;
    sphere.buildFromXyz(near, {0, 0, 0}, 1, 100000);
    EXPECT_EQ(sphere.seenBins, 0u);
    const std::vector<float> room = roomAround({0, 0, 0});
    sphere.buildFromXyz(room, {0, std::numeric_limits<double>::quiet_NaN(), 0}, 1, 1000000);
    EXPECT_EQ(sphere.seenBins, 0u);
    EXPECT_EQ(freeSpaceViolation(sphere, room, kIdentity, 0.1, 0, 10000).share, -1);
}

TEST(VisibilitySphere, WallMovedIntoTheRoomViolatesFreeSpace)
{
    const std::array<double, 3> scanner{10, 20, 1.5};
    const std::vector<float> room = roomAround(scanner);
    VisibilitySphere sphere;
    sphere.buildFromXyz(room, scanner, 0.5, 1000000);
    ASSERT_TRUE(sphere.reliable);
    EXPECT_NEAR(sphere.rangeAround(0, 0, -1), 1.5f, 1e-4);
    // Azimuth wraps: just below 360 degrees sees the bin just above 0.
    EXPECT_NEAR(sphere.rangeAround(3, -1e-9, 0), 3.0f, 1e-3);
    float nearest = 0;
    bool match = false;
    int seen = 0;
    // Towards (1, 0, 1) the ceiling lies at 1.5 * sqrt(2) m.
    EXPECT_TRUE(sphere.probe(1, 0, 1, 2.14, 0.05, nearest, match, seen));
    EXPECT_TRUE(match);
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(sphere.probe(1, 0, 1, 1.0, 0.05, nearest, match, seen) && match);

    const FreeSpaceResult truth = freeSpaceViolation(sphere, room, kIdentity, 0.1, 0, 50000);
    EXPECT_GT(truth.tested, 10000);
    EXPECT_LT(truth.share, 0.01);
    std::array<double, 16> moved = kIdentity;
    moved[12] = 0.5;
    const FreeSpaceResult wrong = freeSpaceViolation(sphere, room, moved, 0.1, 0, 50000);
    EXPECT_GT(wrong.share, 0.05);
    EXPECT_EQ(wrong.share, double(wrong.violations) / wrong.tested);
}

// The share alone skips the directions of points beyond the farthest range the scanner saw; it must equal the
// full count's share wherever those points decide it: when nearer points break free space (the far ones still
// count as tested), when only far points are tested, and when none is.
TEST(VisibilitySphere, TheShareAloneEqualsTheFullCountsNearAndFarFromTheScanner)
{
    const std::array<double, 3> scanner{0, 0, 0};
    std::vector<float> openRoom;  // no ceiling: the scanner saw nothing straight up
    const std::vector<float> room = roomAround(scanner);
    for (std::size_t i = 0; i + 2 < room.size(); i += 3)
        if (room[i + 2] < 1.4f) openRoom.insert(openRoom.end(), {room[i], room[i + 1], room[i + 2]});
    VisibilitySphere sphere;
    sphere.buildFromXyz(openRoom, scanner, 0.5, 1000000);
    ASSERT_TRUE(sphere.reliable);
    EXPECT_NEAR(sphere.farthestSeen, std::sqrt(9 + 16 + 1.5 * 1.5), 0.05);
    const auto shifted = [](const std::vector<float>& xyz, float dx, float dz) {
        std::vector<float> out = xyz;
        for (std::size_t i = 0; i + 2 < out.size(); i += 3) out[i] += dx, out[i + 2] += dz;
        return out;
    };
    std::vector<float> movedAndFar = shifted(room, 0.5f, 0);
    const std::vector<float> far = shifted(room, 30, 0);
    movedAndFar.insert(movedAndFar.end(), far.begin(), far.end());
    struct Case {
        const char* name;
        std::vector<float> cloud;
        double margin;
        bool breaks;  // some of it lies in front of what the scanner saw
    };
    const Case cases[] = {
        {"the room where it was", room, 0.1, false},
        {"moved half a metre", shifted(room, 0.5f, 0), 0.1, true},
        {"moved half a metre, with a far copy", movedAndFar, 0.1, true},
        {"straddling the farthest range", shifted(room, 4, 0), 0.1, true},
        {"far beside the room", far, 0.1, false},
        {"far overhead, where it saw nothing", shifted(room, 0, 40), 0.1, false},
        {"a negative margin", shifted(room, 4, 0), -0.05, true},
    };
    for (const Case& c : cases) {
        const FreeSpaceResult full = freeSpaceViolation(sphere, c.cloud, kIdentity, c.margin, 0.01, 100000);
        EXPECT_EQ(freeSpaceShare(sphere, c.cloud, kIdentity, c.margin, 0.01, 100000), full.share) << c.name;
        EXPECT_EQ(full.violations > 0, c.breaks) << c.name;
    }
    EXPECT_EQ(freeSpaceShare(sphere, shifted(room, 0, 40), kIdentity, 0.1, 0.01, 100000), -1);
    EXPECT_EQ(freeSpaceShare(sphere, far, kIdentity, 0.1, 0.01, 100000), 0);
}

// A scanner 1.6 m above flat ground whose beams, every 0.25 deg, meet the ground at grazing angles, except in a
// patch of directions (azimuth 160-180, elevation -25 to -15 deg) where they stop 0.15 m out, on a branch beside
// it. Another scanner's ground points in that patch lie behind the branch: the scanner looked through none of that
// ground, so they break nothing, although the ground it saw just above the patch lies farther off (0.3 m a bin at
// these angles, more than the margin). Beside the patch, ground lifted half a metre still breaks its free space.
TEST(VisibilitySphere, ABeamStoppedBesideTheScannerEndsItsDirectionsFreeSpace)
{
    const double height = 1.6, toRad = M_PI / 180;
    const auto inPatch = [](double az, double el) { return az >= 160 && az <= 180 && el >= -25 && el <= -15; };
    const auto groundPoint = [&](double az, double el, double lift, std::vector<float>& xyz) {
        const double r = (height - lift) / std::sin(-el * toRad);
        xyz.insert(xyz.end(), {float(r * std::cos(el * toRad) * std::cos(az * toRad)),
                               float(r * std::cos(el * toRad) * std::sin(az * toRad)), float(lift - height)});
    };
    std::vector<float> scan;
    for (double az = 0; az < 360; az += 0.25)
        for (double el = -40; el <= -5; el += 0.25) {
            if (!inPatch(az, el)) {
                groundPoint(az, el, 0, scan);
                continue;
            }
            const double r = 0.15;
            scan.insert(scan.end(), {float(r * std::cos(el * toRad) * std::cos(az * toRad)),
                                     float(r * std::cos(el * toRad) * std::sin(az * toRad)), float(r * std::sin(el * toRad))});
        }
    VisibilitySphere sphere;
    sphere.buildFromXyz(scan, {0, 0, 0}, 0.5, 1000000);
    ASSERT_TRUE(sphere.reliable);

    std::vector<float> behindTheBranch, liftedBeside;
    for (double az = 161; az <= 179; az += 0.1)
        for (double el = -24.9; el <= -15.05; el += 0.1) {
            groundPoint(az, el, 0, behindTheBranch);
            groundPoint(az + 40, el, 0.5, liftedBeside);
        }
    const FreeSpaceResult behind = freeSpaceViolation(sphere, behindTheBranch, kIdentity, 0.1, 0.01, 100000);
    EXPECT_GT(behind.tested, 0);
    EXPECT_EQ(behind.violations, 0);
    EXPECT_GT(freeSpaceViolation(sphere, liftedBeside, kIdentity, 0.1, 0.01, 100000).share, 0.9);
}

// A scan grid of a 6 x 8 x 3 m room from its centre: column c at azimuth c * step, row r at elevation
// -60 + r * step degrees, each return on the first wall its beam meets.
struct GridScan {
    std::vector<float> xyz;
    std::vector<std::uint32_t> cells;
    int columns = 0, rows = 0;
};

GridScan gridScan(double step)
{
    GridScan scan;
    scan.columns = int(std::lround(360 / step));
    scan.rows = int(std::lround(140 / step));
    const double half[3] = {3, 4, 1.5};
    for (int r = 0; r < scan.rows; ++r)
        for (int c = 0; c < scan.columns; ++c) {
            const double az = c * step * M_PI / 180, el = (-60 + r * step) * M_PI / 180;
            const double d[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
            double t = 1e9;
            for (int k = 0; k < 3; ++k)
                if (std::fabs(d[k]) > 1e-12) t = std::min(t, half[k] / std::fabs(d[k]));
            scan.xyz.insert(scan.xyz.end(), {float(t * d[0]), float(t * d[1]), float(t * d[2])});
            scan.cells.push_back(std::uint32_t(r * scan.columns + c));
        }
    return scan;
}

TEST(VisibilitySphere, GridBuildFindsTheScanStepAndRefusesMovedWalls)
{
    const GridScan scan = gridScan(0.25);
    VisibilitySphere sphere;
    ASSERT_TRUE(sphere.buildFromGrid(scan.xyz.data(), scan.xyz.size() / 3, 12, scan.cells.data(), scan.columns,
                                     scan.rows, {0, 0, 0}, 1));
    EXPECT_NEAR(sphere.binDegrees, 0.25, 0.025);
    EXPECT_EQ(sphere.azimuthBins, scan.columns);
    EXPECT_NEAR(sphere.rangeAround(0, 1, 0), 4.0f, 1e-3);
    std::array<double, 16> moved = kIdentity;
    moved[12] = 0.5;
    EXPECT_LT(freeSpaceViolation(sphere, scan.xyz, kIdentity, 0.1, 0, 100000).share, 0.01);
    EXPECT_GT(freeSpaceViolation(sphere, scan.xyz, moved, 0.1, 0, 100000).share, 0.05);

    // Too small a grid, or a decimation leaving fewer than 4 x 2 bins, is refused.
    EXPECT_FALSE(sphere.buildFromGrid(scan.xyz.data(), 7, 12, scan.cells.data(), 7, 4, {0, 0, 0}, 1));
    EXPECT_FALSE(sphere.buildFromGrid(scan.xyz.data(), 32, 12, scan.cells.data(), 8, 4, {0, 0, 0}, 3));
}

// A scan's angular step is read from its points alone, wherever its scanner stands: beam grids as fine as the
// generator's scans of 100,000 and 200,000 points a station (0.71 and 0.50 deg) and a finer one, also thinned as
// the generator thins a scan to its point count (every 17th point dropped). Too few points, or no scanner, tell
// nothing.
TEST(ScanAngularStep, IsTheSpacingOfTheBeamGridSeenFromItsScanner)
{
    struct Case {
        const char* what;
        double step;
        std::array<double, 3> scanner;
        std::size_t dropEvery;  // 0: none dropped
        std::size_t keepPoints;  // 0: all
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"100,000 points a station", 0.71, {0, 0, 0}, 0, 0, 0.71},
        {"200,000 points a station", 0.5, {0, 0, 0}, 0, 0, 0.5},
        {"a finer grid", 0.3, {0, 0, 0}, 0, 0, 0.3},
        {"thinned to its point count", 0.71, {0, 0, 0}, 17, 0, 0.71},
        {"a scanner far from the origin", 0.71, {312.5, -48, 7}, 0, 0, 0.71},
        {"99 points", 0.71, {0, 0, 0}, 0, 99, 0},
        {"no scanner", 0.71, {nan, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const GridScan grid = gridScan(c.step);
        std::vector<float> xyz;
        for (std::size_t i = 0; i < grid.xyz.size() / 3; ++i) {
            if (c.dropEvery > 0 && i % c.dropEvery == 0) continue;
            if (c.keepPoints > 0 && xyz.size() / 3 == c.keepPoints) break;
            for (std::size_t k = 0; k < 3; ++k)
                xyz.push_back(float(grid.xyz[3 * i + k] + (std::isnan(c.scanner[k]) ? 0 : c.scanner[k])));
        }
        EXPECT_NEAR(scanAngularStepDegrees(xyz, c.scanner), c.expected, 0.02 * c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zelt

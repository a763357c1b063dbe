// Foliage detection: a scan made here (wall, floor, a car-sized box, a wire, a bush and a tree crown whose
// points fill their volume) with Open3D's normals packed into the 4-byte records; the cluster limits by range;
// scans passed over for want of normals; threads and cancel.
#include "analysis/foliage.h"
#include "cloud/octree/octree_format.h"
#include "cloud/outside_python.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace zelt {
namespace {

// points and foliage grow together in add(), so an index means the same point in both. normals is
// filled afterwards by the test, one for each point in the same order. The generator has a fixed
// seed and is shared by noise(), uniform() and scatteredNormals(), so adding or moving a draw
// changes the values of those that follow.
struct Scene {
    std::vector<OctPoint> points;
    std::vector<OctNormal> normals;
    std::vector<std::uint8_t> foliage;  // 1 for bush and crown points
    std::mt19937 rng{17};
    void add(double x, double y, double z, bool leaf)
    {
        OctPoint p;
        p.x = float(x), p.y = float(y), p.z = float(z);
        points.push_back(p);
        foliage.push_back(leaf);
    }
    double noise(double s) { return std::normal_distribution<double>(0, s)(rng); }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    // Draws from the cube -1..1 and rejects what falls outside the unit sphere, then scales by the
    // three radii, so the points fill the ellipsoid evenly instead of lying on its skin. About
    // half the draws are rejected (the sphere takes pi/6 of the cube), hence made counts only the
    // accepted ones and exactly n points are added.
    void ball(double cx, double cy, double cz, double rx, double ry, double rz, int n, bool leaf)
    {
        for (int made = 0; made < n;) {
            const double x = uniform(-1, 1), y = uniform(-1, 1), z = uniform(-1, 1);
            if (x * x + y * y + z * z > 1) continue;
            add(cx + rx * x, cy + ry * y, cz + rz * z, leaf);
            ++made;
        }
    }
    // The result holds bare pointers into this Scene's vectors. The Scene must outlive it, and a
    // later add() may reallocate and leave the pointers dangling. One count serves both arrays, so
    // normals must be as long as points before a scan with normals is taken.
    FoliageScan scan(bool withNormals = true) const
    {
        FoliageScan s;
        s.points = points.data();
        s.count = points.size();
        if (withNormals) s.normals = normals.data();
        s.scanner[0] = 0, s.scanner[1] = 0, s.scanner[2] = 1.5;
        return s;
    }
};

// Random unit normals, one a point (what leaves look like to a normal estimate).
void scatteredNormals(Scene& s)
{
    // Three independent Gaussian draws divided by their length favour no direction; uniform draws
    // would crowd towards the corners of a cube.
    std::normal_distribution<double> n(0, 1);
    s.normals.clear();
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        double v[3] = {n(s.rng), n(s.rng), n(s.rng)};
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        OctNormal o;
        // A component of -1..1 becomes -127..127, which fits the signed byte: 0.5 gives 63.5 and
        // is stored as 64.
        o.nx = std::int8_t(std::lround(v[0] / len * 127)), o.ny = std::int8_t(std::lround(v[1] / len * 127));
        o.nz = std::int8_t(std::lround(v[2] / len * 127)), o.valid = 1;
        s.normals.push_back(o);
    }
}

TEST(Foliage, FindsTheBushAndTheCrownAndLeavesSurfacesAndTheWire)
{
    Scene s;
    for (double y = -5; y <= 5; y += 0.03)  // wall
        for (double z = 0; z <= 3; z += 0.03) s.add(8 + s.noise(0.005), y, z, false);
    // The strip left out, x 3 to 7 and y 2 to 3.8, is the footprint of the box that the face()
    // calls build.
    for (double x = 0.5; x <= 8; x += 0.04)  // floor
        for (double y = -5; y <= 5; y += 0.04)
            if (x < 3 || x > 7 || y < 2 || y > 3.8) s.add(x, y, s.noise(0.005), false);  // not under the car
    // Lays a flat 3 cm lattice from the corner (x0, y0, z0) along the unit directions du and dv,
    // for lu and lv metres. The first call runs from (3, 2, 0) 4 m along x and 1.3 m up, so it
    // ends near (7, 2, 1.3).
    auto face = [&s](double x0, double y0, double z0, const double du[3], const double dv[3], double lu, double lv) {
        for (double u = 0; u <= lu; u += 0.03)
            for (double v = 0; v <= lv; v += 0.03)
                s.add(x0 + du[0] * u + dv[0] * v, y0 + du[1] * u + dv[1] * v, z0 + du[2] * u + dv[2] * v, false);
    };
    const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
    face(3, 2, 0, ex, ez, 4, 1.3);  // the car's side facing the scanner, its end and its roof
    face(3, 2, 0, ey, ez, 1.8, 1.3);
    face(3, 2, 1.3, ex, ey, 4, 1.8);
    for (double x = 2; x <= 6; x += 0.01) s.add(x, -4, 2.5 + s.noise(0.002), false);  // a wire
    s.ball(4, -2, 0.6, 0.7, 0.7, 0.5, 3500, true);                                     // a bush
    s.ball(5, 0.5, 4.5, 1.5, 1.5, 1.2, 9000, true);                                    // a crown

    // One line per point, in the order of points, because the normals are matched to the points by
    // position alone.
    std::ostringstream text;
    for (const OctPoint& p : s.points) text << p.x << ' ' << p.y << ' ' << p.z << '\n';
    std::string out;
    // The last three arguments repeat the scanner position that scan() sets; change both together.
    ZELT_RUN_OUTSIDE("knn_normals.py", (std::vector<std::string>{"16", "0", "0", "1.5"}), text.str(), out, "Open3D");
    std::istringstream in(out);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        double n[3];
        // Stops at the first missing or unreadable number. Going on would leave normals shorter
        // than points, while scan() hands over the count of points for both.
        ASSERT_TRUE(in >> n[0] >> n[1] >> n[2]) << "normal " << i;
        OctNormal o;
        o.nx = std::int8_t(std::lround(n[0] * 127)), o.ny = std::int8_t(std::lround(n[1] * 127));
        o.nz = std::int8_t(std::lround(n[2] * 127)), o.valid = 1;
        s.normals.push_back(o);
    }
    std::vector<FoliageScanResult> results;
    FoliageReport report;
    ASSERT_TRUE(detectFoliage({s.scan()}, FoliageParams{}, nullptr, nullptr, results, report));
    std::size_t leaves = 0, foundLeaves = 0, others = 0, foundOthers = 0;
    // The conditional picks which counter is incremented, so both totals come from one pass.
    for (const std::uint8_t f : s.foliage) (f ? leaves : others) += 1;
    // Results are indices into the scan's points, which lets them look up the known answer in
    // foliage directly.
    for (const std::uint32_t i : results[0].points) (s.foliage[i] ? foundLeaves : foundOthers) += 1;
    std::printf("foliage: %zu of %zu leaf points, %zu of %zu others, %llu clusters\n", foundLeaves, leaves, foundOthers,
                others, static_cast<unsigned long long>(results[0].clusters));
    // Bush and crown make 3500 + 9000 = 12500 leaf points, so at least 11250 must be found. The
    // next check allows at most one in a hundred of the wall, floor, car and wire points.
    EXPECT_GE(double(foundLeaves), 0.9 * double(leaves));
    EXPECT_LE(double(foundOthers), 0.01 * double(others));
    EXPECT_TRUE(std::is_sorted(results[0].points.begin(), results[0].points.end()));
    EXPECT_EQ(report.scansWithNormals, 1);
    EXPECT_EQ(report.points, s.points.size());
    EXPECT_EQ(report.foliagePoints, results[0].points.size());
}

// With every point voted foliage, what is left is the cluster limits: they fall with the square of the
// reference range over the median range.
TEST(Foliage, ClusterLimitsByRange)
{
    struct Case {
        double range;
        int points;
        double extent;
        bool kept;
    };
    // In each row the first case passes, the second has too few points and the third too small an
    // extent. At 24 m, 16 points over 0.3 m stay, 14 over 0.3 m go, and 40 go because they span
    // only 0.22 m.
    const Case cases[] = {
        {24, 16, 0.3, true}, {24, 14, 0.3, false}, {24, 40, 0.22, false},
        {3, 205, 0.6, true}, {3, 195, 0.6, false}, {3, 400, 0.48, false},
    };
    FoliageParams params;
    params.voteShare = 0;
    for (const Case& c : cases) {
        Scene s;
        const double x = c.range;
        // These two points pin the cluster's length along x to the case's extent. The random ones
        // fall between them and spread at most half as far in y and z, so the draws can't change
        // the largest extent.
        s.add(x, 0, 0, true);
        s.add(x + c.extent, 0, 0, true);
        for (int i = 2; i < c.points; ++i) s.add(x + s.uniform(0, c.extent), s.uniform(0, 0.5 * c.extent), s.uniform(0, 0.5 * c.extent), true);
        scatteredNormals(s);
        FoliageScan scan = s.scan();
        // The cluster lies near height 0. With the scanner left at 1.5 m, a case at 3 m would
        // really be about 3.35 m away.
        scan.scanner[2] = 0;
        std::vector<FoliageScanResult> results;
        FoliageReport report;
        ASSERT_TRUE(detectFoliage({scan}, params, nullptr, nullptr, results, report));
        EXPECT_EQ(results[0].clusters, c.kept ? 1u : 0u) << c.range << " m, " << c.points << " points, " << c.extent << " m";
        // Beyond the cluster count, this checks that a kept cluster holds all its points and a
        // refused one leaves none behind.
        EXPECT_EQ(results[0].points.size(), c.kept ? std::size_t(c.points) : 0u);
    }
}

TEST(Foliage, ScansWithoutNormalsArePassedOverAndThreadsGiveTheSameResult)
{
    Scene leafy;
    leafy.ball(4, 0, 1.5, 0.8, 0.8, 0.8, 4000, true);
    scatteredNormals(leafy);
    // Three incomplete scans: points without normals, normals without points, and a default one.
    // They become indices 1, 2 and 3 of the ten.
    FoliageScan noNormals = leafy.scan(false), normalsNoPoints = leafy.scan(), neither;
    normalsNoPoints.points = nullptr, normalsNoPoints.count = 0;
    std::vector<FoliageScan> scans{leafy.scan(), noNormals, normalsNoPoints, neither};
    for (int i = 0; i < 6; ++i) scans.push_back(leafy.scan());
    std::vector<FoliageScanResult> one, four;
    FoliageReport report;
    FoliageParams params;
    params.threads = 1;
    ASSERT_TRUE(detectFoliage(scans, params, nullptr, nullptr, one, report));
    params.threads = 4;
    std::atomic<float> progress{0};
    ASSERT_TRUE(detectFoliage(scans, params, nullptr, &progress, four, report));
    EXPECT_FLOAT_EQ(progress.load(), 1.0f);
    // A scan passed over still has its slot in the results, so results and scans share their
    // indices.
    ASSERT_EQ(four.size(), 10u);
    for (std::size_t g = 0; g < 10; ++g) EXPECT_EQ(four[g].points, one[g].points) << g;
    EXPECT_GE(four[0].points.size(), 3600u);
    EXPECT_TRUE(four[1].noNormals && four[1].points.empty());
    // Only a scan that has points but lacks normals is flagged; the two scans without points are
    // not.
    EXPECT_FALSE(four[2].noNormals || four[3].noNormals);
    EXPECT_EQ(report.scansWithoutNormals, 1);
    // Seven leafy scans plus the one with normals and a count of 0. The default scan is in neither
    // total, so the two add up to 9 of 10.
    EXPECT_EQ(report.scansWithNormals, 8);
    EXPECT_EQ(report.points, 7u * leafy.points.size());

    // The flag is set before the call, and report still holds the figures of the run above. The
    // zeros below therefore show that a cancelled run clears them.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(detectFoliage(scans, params, &cancel, nullptr, four, report));
    EXPECT_EQ(report.error, "cancelled");
    EXPECT_EQ(report.foliagePoints, 0u);
    EXPECT_EQ(report.seconds, 0.0);
}

TEST(Foliage, EigenvaluesOfASymmetricMatrixDescend)
{
    double l[3];
    // The six values are the upper triangle row by row: xx, xy, xz, yy, yz, zz. The block 2, 1, 1,
    // 2 has eigenvalues 3 and 1, and the lone 5 comes first in descending order.
    eigenvaluesSym3(2, 1, 0, 2, 0, 5, l);
    EXPECT_NEAR(l[0], 5, 1e-9);
    EXPECT_NEAR(l[1], 3, 1e-9);
    EXPECT_NEAR(l[2], 1, 1e-9);
    // A matrix that is already diagonal gives back its own entries, sorted: 1, 7, 3 becomes 7, 3,
    // 1. Hence the exact comparison.
    eigenvaluesSym3(1, 0, 0, 7, 0, 3, l);
    EXPECT_EQ(l[0], 7);
    EXPECT_EQ(l[2], 1);
}

}  // namespace
}  // namespace zelt

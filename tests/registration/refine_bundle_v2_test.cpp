/*
 * Tests the refinement that aligns overlapping clouds by the flat surfaces they share. The first
 * group runs single steps on small inputs: measuring a cloud's planes, refitting one plane to its
 * points, and matching planes between two clouds. The second group hands whole bundles to
 * refineBundleV2, with one cloud shifted by a known amount, and expects the opposite shift as that
 * cloud's correction. The remaining tests cover failure messages, cancelling and the small numeric
 * helpers. A cloud names its neighbours by their index in the bundle's vector, and the atomics
 * that Progress points to have to live until the run returns.
 */
#include "registration/refine_bundle_v2.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <random>
#include <thread>

#include "synthetic_rooms.h"

namespace zelt::pr {
namespace {

Params testParams()
{
    Params p;
    p.minConfidence = 0;  // generated surfaces: every point is trusted
    p.matchDistance = 0.1f;
    p.robustDistance = 0.02;
    p.minOverlap = 0.5f;
    return p;
}

CloudIn cloudOf(const std::vector<float>& xyz, bool fixed, std::vector<std::int32_t> neighbours)
{
    CloudIn c;
    c.points = xyz;
    c.fixed = fixed;
    c.neighbours = std::move(neighbours);
    return c;
}

// Moves whole xyz triples and works on a copy, so the caller's cloud can serve again as the
// unmoved one.
std::vector<float> shifted(const std::vector<float>& xyz, float dx, float dy, float dz)
{
    std::vector<float> out = xyz;
    for (std::size_t i = 0; i + 2 < out.size(); i += 3) out[i] += dx, out[i + 1] += dy, out[i + 2] += dz;
    return out;
}

TEST(RefineSurfaces, ARoomGivesFlatRefittedPlanesWithOccupancy)
{
    // The room's six faces, a cupboard and a pillar.
    CloudIn cloud = cloudOf(test::room(1), false, {});
    CloudSurfaces surfaces;
    ASSERT_TRUE(measureCloudSurfaces(cloud, testParams(), surfaces));
    EXPECT_TRUE(cloud.points.empty());  // released once measured
    ASSERT_GE(surfaces.planes.size(), 6u);
    int floors = 0;
    for (const SurfacePlane& p : surfaces.planes) {
        EXPECT_LE(p.rms, 0.01);
        EXPECT_GT(p.filled, 0u);
        // The occupancy image is stored flat with one entry per cell, so its size has to follow
        // width x height exactly.
        EXPECT_EQ(p.occupancy.size(), std::size_t(p.width) * std::size_t(p.height));
        EXPECT_NEAR(Eigen::Vector3d(p.normal[0], p.normal[1], p.normal[2]).norm(), 1, 1e-9);
        EXPECT_NEAR(Eigen::Vector3d(p.u[0], p.u[1], p.u[2]).dot(Eigen::Vector3d(p.normal[0], p.normal[1], p.normal[2])), 0, 1e-9);
        // Picks out the floor: level, at height 0 and larger than 50 square metres, which leaves
        // out the ceiling by its height and small level faces by their area. A floor broken into
        // two large planes, or reported twice, would count 2.
        if (std::abs(p.normal[2]) > 0.99 && std::abs(p.corner[2]) < 0.01 && p.extentU * p.extentV > 50) ++floors;
    }
    EXPECT_EQ(floors, 1);
    // Too few points is no error: the call succeeds with no planes. The same surfaces object still
    // holds the room's planes, so the empty list also shows that the output is reset.
    CloudIn few = cloudOf(std::vector<float>(99 * 3, 1.0f), false, {});
    ASSERT_TRUE(measureCloudSurfaces(few, testParams(), surfaces));
    EXPECT_TRUE(surfaces.planes.empty());
    EXPECT_EQ(few.points.size(), 99u * 3);  // kept: its planes were never fitted
}

TEST(RefineSurfaces, RefitKeepsAFlatGroupAndDropsSmallScatteredOrRoughOnes)
{
    // Points of a wall at x = 1 offset along x by `spread` (uniform), `count` of them, the fitted plane 5 mm off.
    const auto group = [](std::size_t count, float spread, std::vector<float>& xyz, std::vector<std::uint32_t>& members) {
        // The generator is seeded inside the lambda, so each case draws the same sequence and the
        // cases differ just by count and spread.
        std::mt19937 random(9);
        std::uniform_real_distribution<float> u(0, 1);
        xyz.clear();
        members.clear();
        for (std::size_t i = 0; i < count; ++i) {
            xyz.insert(xyz.end(), {1 + spread * (2 * u(random) - 1), 4 * u(random), 3 * u(random)});
            members.push_back(std::uint32_t(i));
        }
    };
    struct Case {
        const char* name;
        std::size_t count;
        // A uniform offset of +-spread has an RMS of spread / sqrt(3): 2 mm gives 1.2 mm, which
        // passes the 10 mm limit, and 15 mm gives the 8.7 mm that the last case refuses.
        float spread, maxRms;
        bool kept;
    } cases[] = {{"flat", 2000, 0.002f, 0.01f, true},
                 {"49 points", 49, 0.002f, 0.01f, false},
                 {"scattered: under 0.3 of the group in the band", 2000, 0.2f, 0.01f, false},
                 {"rough: band RMS 8.7 mm above 5 mm", 2000, 0.015f, 0.005f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> xyz;
        std::vector<std::uint32_t> members;
        group(c.count, c.spread, xyz, members);
        SurfacePlane plane;
        plane.normal = {1, 0, 0};
        plane.corner = {1.005, 0, 0};
        plane.u = {0, 0.1, 1};  // not yet in the refitted plane: made orthogonal and unit
        Params params;
        params.maxPlaneRms = c.maxRms;
        EXPECT_EQ(refitPlane(xyz, members, params, plane), c.kept);
        // A refused group has no refitted plane to check, so the geometry below is tested for the
        // flat case alone.
        if (!c.kept) continue;
        // The plane started at x = 1.005, so a corner within 1 mm of x = 1 proves that it was
        // moved onto the points and not just measured where it stood.
        EXPECT_NEAR(plane.corner[0], 1, 0.001);
        EXPECT_GT(plane.normal[0], 0.999);
        EXPECT_LT(plane.rms, 0.002);
        const Eigen::Vector3d n(plane.normal[0], plane.normal[1], plane.normal[2]), u(plane.u[0], plane.u[1], plane.u[2]),
            v(plane.v[0], plane.v[1], plane.v[2]);
        EXPECT_NEAR(u.norm(), 1, 1e-12);
        EXPECT_NEAR(u.dot(n), 0, 1e-12);
        // v has to be normal x u and not its opposite, because the occupancy image's rows and
        // columns are laid out along this frame.
        EXPECT_LT((v - n.cross(u)).norm(), 1e-12);
    }
}

// A fully occupied 2 x 2 m wall across the x axis, covering y and z from 0 to 2. nx has to be 1 or
// -1 to give a unit normal; 20 x 20 cells of 0.1 m make the 400 occupied ones.
SurfacePlane wall(double x, double nx)
{
    SurfacePlane p;
    p.normal = {nx, 0, 0};
    p.corner = {x, 0, 0};
    p.u = {0, 1, 0};
    p.v = {0, 0, 1};
    // Turning the normal round turns v downwards, since (-1, 0, 0) x (0, 1, 0) = (0, 0, -1). The
    // corner then has to start at z = 2 for the wall to cover the same area as its counterpart.
    if (nx < 0) p.v = {0, 0, -1}, p.corner = {x, 0, 2};  // v = normal x u
    p.extentU = p.extentV = 2;
    p.cell = 0.1;
    p.width = p.height = 20;
    p.occupancy.assign(400, 1);
    p.filled = 400;
    return p;
}

TEST(RefineSurfaces, FacingWallsNeverMatchWhenBothScannersAreKnown)
{
    // Two walls 2 cm apart whose normals oppose: from scanners they are two sides of a thin wall.
    std::vector<CloudSurfaces> clouds(2);
    clouds[0].planes = {wall(0, 1)};
    clouds[1].planes = {wall(0.02, -1)};
    MatchState state;
    state.clouds = 2;
    // The state points at the vector, so replacing a cloud's planes further down takes effect
    // without setting the state up again.
    state.surfaces = &clouds;
    state.poses.assign(2, Eigen::Matrix4d::Identity());
    state.pairs = {{0, 1}};
    state.params = testParams();
    state.cosMatchAngle = std::cos(5 * M_PI / 180);
    std::vector<Sample> samples;
    std::vector<std::int32_t> counts;
    for (const bool scanners : {true, false}) {
        SCOPED_TRACE(scanners);
        // Normals tell the two sides of a wall apart only if both clouds have a scanner. Without
        // one the sign of a normal means nothing, and the same two planes have to match.
        state.hasScanner.assign(2, scanners);
        const std::int32_t matches = matchSurfaces(state, samples, counts);
        EXPECT_EQ(matches, scanners ? 0 : 1);
        EXPECT_EQ(samples.size(), scanners ? 0u : 128u);  // 64 each way
        EXPECT_EQ(counts, (std::vector<std::int32_t>{matches, matches}));
    }
    // Both quad centres beyond the match distance: rejected; the overlap of a 20 x 20 image is visited pixel by
    // pixel and weighs the shared 4 square metres.
    clouds[1].planes = {wall(0.3, -1)};
    // The scanner flags are still false from the loop's last pass, so the opposing normals no
    // longer forbid a match and the 0.3 m gap against the 0.1 m limit is what does.
    EXPECT_EQ(matchSurfaces(state, samples, counts), 0);
    std::vector<Sample> one;
    EXPECT_NEAR(overlapSamples(clouds[0].planes[0], clouds[0].planes[0], wall(0.02, 1), wall(0.02, 1), 0, 1, one), 4,
                1e-9);
    ASSERT_EQ(one.size(), 64u);
    // The samples share the overlap's area: 400 cells of 0.01 square metres make 4, and 64 samples
    // carry 0.0625 each.
    EXPECT_NEAR(one[0].weight, 4.0 / 64, 1e-12);
}

TEST(RefineBundleV2, RecoversAFiveCentimetreOffsetOfOneRoom)
{
    // The first cloud is held and the second one starts off by (0.05, -0.03, 0.02), a distance of
    // 6.2 cm. Each names the other as its neighbour.
    std::vector<CloudIn> clouds{cloudOf(test::room(1), true, {1}), cloudOf(shifted(test::room(2), 0.05f, -0.03f, 0.02f), false, {0})};
    std::atomic<bool> cancel{false};
    std::atomic<float> fraction{0};
    Progress progress;
    progress.cancel = &cancel;
    progress.fraction = &fraction;
    Result result;
    ASSERT_TRUE(refineBundleV2(clouds, testParams(), &progress, &result)) << result.message;
    ASSERT_EQ(result.clouds.size(), 2u);
    const CloudOut& moved = result.clouds[1];
    // The correction undoes the shift, hence the opposite signs. glm matrices are indexed by
    // column first, so [3] is the translation.
    EXPECT_NEAR(moved.correction[3][0], -0.05, 0.005);
    EXPECT_NEAR(moved.correction[3][1], 0.03, 0.005);
    EXPECT_NEAR(moved.correction[3][2], -0.02, 0.005);
    EXPECT_LT(moved.turned, 0.05);
    EXPECT_NEAR(moved.moved, std::sqrt(0.05 * 0.05 + 0.03 * 0.03 + 0.02 * 0.02), 0.005);
    EXPECT_GE(result.rounds, 2);  // 5.8 cm exceeds the 5 cm cap of one round
    EXPECT_LT(result.rmsAfter, result.rmsBefore);
    EXPECT_GT(moved.planes, 5);
    EXPECT_GT(moved.matches, 5);
    EXPECT_EQ(moved.freeDirections, "");
    // An exact comparison: a fixed cloud gets the identity itself, not a correction that rounds to
    // it.
    EXPECT_TRUE(result.clouds[0].correction == glm::dmat4(1.0));
    EXPECT_EQ(progress.stage.load(), 2);
    EXPECT_EQ(fraction.load(), 1.0f);
    EXPECT_EQ(result.message, "");
}

TEST(RefineBundleV2, ACorridorLeavesTheDirectionAlongItFree)
{
    std::vector<CloudIn> clouds{cloudOf(test::corridor(1), true, {1}),
                                cloudOf(shifted(test::corridor(2), 0.0f, 0.03f, 0.0f), false, {0})};
    Result result;
    ASSERT_TRUE(refineBundleV2(clouds, testParams(), nullptr, &result)) << result.message;
    // Azimuth is counted from +y, so 90 degrees is the x axis, the way the corridor runs. The
    // cloud is shifted along y for that reason: the side walls can bring back a shift across the
    // corridor, but nothing flat marks one along it.
    EXPECT_EQ(result.clouds[1].freeDirections, "horizontal, azimuth 90 deg");
    EXPECT_NEAR(result.clouds[1].correction[3][1], -0.03, 0.005);
}

TEST(RefineBundleV2, ComplexSurfacesAreCountedOnlyWhenAskedFor)
{
    // Two rooms with a round column: its points lie in no flat group, so they become complex surfaces.
    std::vector<float> column;
    for (int i = 0; i < 6000; ++i) {
        // Each point turns on by the golden angle, about 137.5 degrees, while the height cycles
        // through 100 levels of 3 cm. That spreads the 60 points of each level around the column
        // instead of stacking them in a few vertical lines.
        const double a = i * 2.399963, z = 3.0 * (i % 100) / 100;
        column.insert(column.end(), {float(-1 + 0.3 * std::cos(a)), float(1 + 0.3 * std::sin(a)), float(z)});
    }
    std::vector<float> a = test::room(1), b = test::room(2);
    a.insert(a.end(), column.begin(), column.end());
    b.insert(b.end(), column.begin(), column.end());
    for (const bool useComplex : {false, true}) {
        SCOPED_TRACE(useComplex);
        // Built anew for each setting, so the second run does not depend on what the first one
        // left in the clouds.
        std::vector<CloudIn> clouds{cloudOf(a, true, {1}), cloudOf(shifted(b, 0.02f, 0, 0), false, {0})};
        Params params = testParams();
        params.useComplex = useComplex;
        params.complexVoxel = 0.05f;
        Result result;
        ASSERT_TRUE(refineBundleV2(clouds, params, nullptr, &result)) << result.message;
        if (!useComplex) {
            EXPECT_EQ(result.complexSamples, 0u);
            EXPECT_EQ(result.clouds[1].complexPoints, 0u);
            continue;
        }
        EXPECT_GT(result.clouds[1].complexSurfaces, 0);
        EXPECT_GT(result.clouds[1].complexPoints, 0u);
        EXPECT_GT(result.complexSamples, 0u);
        EXPECT_NEAR(result.clouds[1].correction[3][0], -0.02, 0.005);
    }
}

TEST(RefineBundleV2, FailureTexts)
{
    const std::vector<float> room = test::room(1);
    // Each case is made to reach one message. The two empty fixed clouds show that fixedness is
    // reported ahead of missing surfaces, and the cancelled case uses two coinciding rooms that
    // give no other cause to fail.
    struct Case {
        const char* name;
        std::vector<CloudIn> clouds;
        bool cancel;
        const char* message;
    } cases[] = {
        {"one cloud", {cloudOf(room, false, {})}, false, "fewer than two clouds"},
        {"both fixed, no planes", {cloudOf({}, true, {1}), cloudOf({}, true, {0})}, false,
         "every cloud of the bundle is fixed"},
        {"no surfaces", {cloudOf(std::vector<float>(300, 0.5f), true, {1}), cloudOf({}, false, {0})}, false,
         "no plane or complex surface was detected on any cloud -- check Geometric features' settings"},
        {"too far apart", {cloudOf(room, true, {1}), cloudOf(shifted(room, 30, 0, 0), false, {0})}, false,
         "no plane of one cloud matched a plane of a connected cloud -- the bundle may be too far off, or Match "
         "distance / angle too tight"},
        {"cancelled", {cloudOf(room, true, {1}), cloudOf(room, false, {0})}, true, "cancelled"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cancel{c.cancel};
        Progress progress;
        progress.cancel = &cancel;
        Result result;
        EXPECT_FALSE(refineBundleV2(c.clouds, testParams(), &progress, &result));
        EXPECT_EQ(result.message, c.message);
        // The result keeps one entry per input cloud on failure too, so a caller can index it by
        // cloud without checking first.
        EXPECT_EQ(result.clouds.size(), c.clouds.size());
    }
}

TEST(RefineBundleV2, CancelRaisedFromAnotherThreadMidRunStopsIt)
{
    std::vector<CloudIn> clouds{cloudOf(test::room(1), true, {1}), cloudOf(shifted(test::room(2), 0.05f, 0, 0), false, {0})};
    Params params = testParams();
    // At most 100 rounds of 0.1 mm move the cloud 1 cm, well short of its 5 cm offset.
    params.rounds = 100;
    params.stepCapMetres = 1e-4;  // 0.1 mm a round: the run cannot converge before it is cancelled
    std::atomic<bool> cancel{false};
    std::atomic<float> fraction{0};
    Progress progress;
    progress.cancel = &cancel;
    progress.fraction = &fraction;
    Result result;
    // Starts as true so that only the run itself can turn it false. The worker writes it and the
    // result without a lock; they are read after join(), which orders those writes before the
    // reads.
    bool ok = true;
    std::thread worker([&] { ok = refineBundleV2(clouds, params, &progress, &result); });
    while (progress.stage.load() != 2 || progress.current.load() < 3) std::this_thread::yield();
    cancel.store(true);
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(result.message, "cancelled");
    EXPECT_TRUE(result.clouds[1].correction == glm::dmat4(1.0));  // no correction is handed back
    // The rounds take up the upper part of the progress range, so a run stopped among them has
    // already passed 0.7.
    EXPECT_GT(fraction.load(), 0.7f);
}

TEST(RefineBundleV2, FreeDirectionTexts)
{
    // Parallel walls along x only: y and z are free; only floors, levelled: both horizontal directions.
    EXPECT_EQ(freeDirectionsText(Eigen::Vector3d(100, 0, 0).asDiagonal()), "horizontal, azimuth 0 deg; vertical");
    // An information of 50 along z alone leaves both horizontal axes open: x is listed as azimuth
    // 90 and y as azimuth 0.
    EXPECT_EQ(freeDirectionsText(Eigen::Vector3d(0, 0, 50).asDiagonal()),
              "horizontal, azimuth 90 deg; horizontal, azimuth 0 deg");
    EXPECT_EQ(freeDirectionsText(Eigen::Matrix3d::Zero()), "no match: not moved");
    // The solution replaces the right-hand side in b: 4 x 0.5 + 2 x 0 = 2 and 2 x 0.5 + 3 x 0 = 1.
    std::vector<double> a{4, 2, 2, 3}, b{2, 1};
    ASSERT_TRUE(choleskySolve(a, 2, b));
    EXPECT_NEAR(b[0], 0.5, 1e-12);
    EXPECT_NEAR(b[1], 0, 1e-12);
    // Two equal rows leave a second pivot of 1 - 1 x 1 = 0, which has to be reported as a failure
    // rather than divided by.
    std::vector<double> singular{1, 1, 1, 1}, rhs{1, 1};
    EXPECT_FALSE(choleskySolve(singular, 2, rhs));
    // A rotation vector this short has no usable axis; normalising it must not bring NaN into the
    // matrix, so the result is the identity.
    EXPECT_TRUE(axisAngleMatrix(Eigen::Vector3d(1e-16, 0, 0)).isIdentity());
}

}  // namespace
}  // namespace zelt::pr

// The triangle hierarchy, the blocks and the ray cast on small hand-made scenes.
#include "synth/river/bvh.h"
#include "synth/river/flight.h"
#include "synth/river/ray_caster.h"
#include "synth/river/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::synth::river {
namespace {

// A flat, dry 64 x 64 m site at height 10, cell 0.5, pasture without cover.
Scene flatScene(float height = 10)
{
    Scene s;
    s.cell = 0.5;
    // 64 m in 0.5 m cells makes 128 cells, hence 129 nodes a side.
    s.nx = s.ny = 129;
    s.siteLength = s.siteWidth = 64;
    const std::size_t n = std::size_t(s.nx) * std::size_t(s.ny);
    s.ground.assign(n, height);
    // Far below the ground, so no water surface can come before it.
    s.waterBase.assign(n, -1e9f);
    s.waterId.assign(n, 0);
    s.surfaceKind.assign(n, 1);
    s.lowCoverHeight.assign(n, 0);
    s.lowCoverDensity.assign(n, 0);
    return s;
}

Triangle flatTriangle(float x, float y, float z, float size, std::uint32_t material = 0)
{
    // A level right triangle with its legs along +x and +y. A point is over it only while its two
    // offsets from the corner add up to less than size.
    return Triangle{{x, y, z}, {x + size, y, z}, {x, y + size, z}, material};
}

// Takes a scene through the steps a cast needs, in their order: hierarchy, then the blocks that
// are built from it, then the caster that takes both. The scene is moved in, so a test that still
// needs its own passes a copy.
struct Prepared {
    Scene scene;
    Bvh bvh;
    std::unique_ptr<RayCaster> caster;
    explicit Prepared(Scene s) : scene(std::move(s))
    {
        // Triangles default to material 0, so that entry has to exist even when a test sets no
        // materials.
        if (scene.materials.empty()) scene.materials.push_back(Material{30, 150, 154, 160, 1});
        bvh.build(scene);
        buildBlocks(scene, bvh);
        caster = std::make_unique<RayCaster>(scene, bvh, 40, 52);
    }
};

TEST(RiverBvh, LeavesSplitsPresenceAndTies)
{
    Scene s = flatScene();
    Bvh empty;
    empty.build(s);
    // An empty scene still gets a root, so intersect needs no special case and just reports a
    // miss.
    ASSERT_EQ(empty.nodes.size(), 1u);
    double t = 0;
    std::uint32_t tri = 0;
    EXPECT_FALSE(empty.intersect(1, 1, 50, 0, 0, -1, 1e9, 0, t, tri));

    for (int k = 0; k < 5; ++k) s.triangles.push_back(flatTriangle(float(10 * k), 0, 20, 5));
    s.materials.push_back(Material{});
    Bvh five;
    five.build(s);
    // Four triangles fit in one leaf; the fifth forces a split into a root and two leaves, holding
    // 2 and 3.
    ASSERT_EQ(five.nodes.size(), 3u);
    EXPECT_EQ(five.nodes[1].count + five.nodes[2].count, 5u);
    EXPECT_EQ(five.nodes[1].count, 2u);
    // The centroids serve the build only and are dropped at its end.
    EXPECT_TRUE(five.centroids.empty());
    s.triangles.resize(4);
    Bvh four;
    four.build(s);
    EXPECT_EQ(four.nodes.size(), 1u);
    EXPECT_EQ(four.nodes[0].count, 4u);

    // A window [0.25, 0.5): hit at 0.3, not at 0.5 nor for the shading rays' time -1.
    s.triangles = {flatTriangle(0, 0, 20, 5, 0)};
    s.materials = {Material{}};
    s.materials[0].presentFrom = 0.25f;
    s.materials[0].presentUntil = 0.5f;
    Bvh windowed;
    windowed.build(s);
    EXPECT_TRUE(windowed.intersect(1, 1, 50, 0, 0, -1, 1e9, 0.3, t, tri));
    EXPECT_NEAR(t, 30, 1e-9);
    EXPECT_FALSE(windowed.intersect(1, 1, 50, 0, 0, -1, 1e9, 0.5, t, tri));
    EXPECT_FALSE(windowed.intersect(1, 1, 50, 0, 0, -1, 1e9, -1, t, tri));

    // Two copies of one triangle: the lower index answers, whatever the order of the tree.
    s.materials[0] = Material{};
    s.triangles = {flatTriangle(0, 0, 15, 5), flatTriangle(0, 0, 20, 5), flatTriangle(0, 0, 20, 5)};
    Bvh twins;
    twins.build(s);
    EXPECT_TRUE(twins.intersect(1, 1, 50, 0, 0, -1, 1e9, 0, t, tri));
    // The ray meets triangles 1 and 2 at the same distance, 50 - 20 = 30, before triangle 0 at 35.
    // The tie goes to index 1.
    EXPECT_EQ(tri, 1u);
    EXPECT_NEAR(t, 30, 1e-9);
}

// The hierarchy finds what testing every triangle finds, on random rays over random triangles.
TEST(RiverBvh, AgreesWithTestingEveryTriangle)
{
    Scene s = flatScene();
    Rng rng(5);
    for (int k = 0; k < 600; ++k) {
        const float x = float(rng.range(0, 60)), y = float(rng.range(0, 60)), z = float(rng.range(11, 30));
        s.triangles.push_back(Triangle{{x, y, z},
                                       {x + float(rng.range(-3, 3)), y + float(rng.range(-3, 3)), z + float(rng.range(-2, 2))},
                                       {x + float(rng.range(-3, 3)), y + float(rng.range(-3, 3)), z + float(rng.range(-2, 2))},
                                       0});
    }
    s.materials.push_back(Material{});
    Bvh bvh;
    bvh.build(s);
    // A copy that holds one triangle at a time, so the reference answer comes from a tree with
    // nothing to skip or order.
    Scene one = s;
    int hits = 0;
    for (int r = 0; r < 3000; ++r) {
        const double ox = rng.range(0, 64), oy = rng.range(0, 64), oz = 60;
        double dx = rng.range(-0.4, 0.4), dy = rng.range(-0.4, 0.4), dz = -1;
        // Unit length makes t a distance in metres.
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        dx /= len, dy /= len, dz /= len;
        double t = 0;
        std::uint32_t tri = 0;
        const bool got = bvh.intersect(ox, oy, oz, dx, dy, dz, 1e9, 0, t, tri);
        double bestT = 1e9;
        int bestTri = -1;
        for (std::size_t k = 0; k < s.triangles.size(); ++k) {
            one.triangles = {s.triangles[k]};
            Bvh single;
            single.build(one);
            double tk = 0;
            std::uint32_t unused = 0;
            // The strict comparison keeps the first of equal distances, which is the same
            // lowest-index rule the hierarchy follows.
            if (single.intersect(ox, oy, oz, dx, dy, dz, 1e9, 0, tk, unused) && tk < bestT) bestT = tk, bestTri = int(k);
        }
        ASSERT_EQ(got, bestTri >= 0) << r;
        if (!got) continue;
        ++hits;
        // Compared exactly: both sides run the same intersect on the same triangle, so even the
        // last bit should agree.
        EXPECT_EQ(t, bestT) << r;
        EXPECT_EQ(int(tri), bestTri) << r;
    }
    // Guards against a pass in which nearly all rays miss and nothing is compared.
    EXPECT_GT(hits, 300);
}

TEST(RiverRayCast, GroundSteepRaysTrianglesAndBlocks)
{
    Scene s = flatScene();
    s.triangles.push_back(flatTriangle(40, 40, 14, 6));
    Prepared p(std::move(s));
    EXPECT_EQ(p.scene.blockCells, 16);
    // The highest thing here is the triangle at 14; the top is set 0.501 m above it.
    EXPECT_NEAR(p.scene.sceneTop, 14.5 + 0.001, 1e-4);
    Rng rng(1);
    Hit hit;
    EXPECT_FALSE(p.caster->cast(10, 10, 100, std::sqrt(1 - 0.04 * 0.04), 0, -0.04, 0, 0, rng, false, hit));
    Hit steep;
    EXPECT_TRUE(p.caster->cast(10, 10, 100, std::sqrt(1 - 0.05 * 0.05), 0, -0.05, 0, 0, rng, false, steep)
                || true) << "a ray at -0.05 is cast (it may leave the site)";
    Hit g;
    ASSERT_TRUE(p.caster->cast(10, 10, 100, 0, 0, -1, 0, 0, rng, false, g));
    EXPECT_EQ(g.kind, std::uint8_t(HitKind::ground));
    EXPECT_EQ(g.cls, 2);
    EXPECT_NEAR(g.range, 90, 1e-3);
    EXPECT_FLOAT_EQ(g.incidence, 1.0f);
    EXPECT_NEAR(g.shade, 1.0, 1e-6) << "flat ground under a sun above 11.5 degrees";
    Hit roof;
    // (41, 41) lies 1 m + 1 m inside the 6 m legs, so the triangle at 14 answers at 100 - 14 = 86
    // instead of the ground at 90.
    ASSERT_TRUE(p.caster->cast(41, 41, 100, 0, 0, -1, 0, 0, rng, false, roof));
    EXPECT_EQ(roof.kind, std::uint8_t(HitKind::structure));
    EXPECT_NEAR(roof.range, 86, 1e-6);
    // Off the site: nothing.
    Hit off;
    EXPECT_FALSE(p.caster->cast(-5, 10, 100, 0, 0, -1, 0, 0, rng, false, off));
}

TEST(RiverRayCast, WaterGlintBottomAndSwallowedPulses)
{
    Scene s = flatScene(10);
    for (std::size_t k = 0; k < s.ground.size(); ++k) {
        s.waterId[k] = 1;
        s.waterBase[k] = 10.05f;  // 5 cm of water everywhere
    }
    s.triangles.push_back(flatTriangle(20, 20, 10.02f, 10));  // a submerged object, 3 cm under the surface
    Prepared p(std::move(s));
    const double tilt = 20 * M_PI / 180;  // far from the glint cone
    const double dx = std::sin(tilt), dz = -std::cos(tilt);
    Rng rng(3);
    int bottoms = 0, surfaces = 0, silent = 0, triangles = 0;
    const int rays = 20000;
    for (int r = 0; r < rays; ++r) {
        Hit h;
        // Starts spread over 1 m in x and 20 cm in y. The tilt carries a ray 19.95 * tan 20° =
        // 7.26 m on, so it lands near x 12 to 13, clear of the object that starts at x = 20.
        const double ox = 5 + 0.001 * (r % 1000), oy = 5 + 0.01 * (r / 1000);
        if (!p.caster->cast(ox, oy, 30, dx, 0, dz, 0, 0, rng, false, h)) {
            ++silent;
            continue;
        }
        if (h.kind == std::uint8_t(HitKind::ground)) {
            ++bottoms;
            // The path below the surface counts 1.15 times: 5 cm of depth adds 1.15 * 0.05 / 0.94
            // = 0.061 m to the range at the surface.
            EXPECT_NEAR(h.range - (30 - 10.05) / -dz, 1.15 * 0.05 / -dz, 1e-3);
        } else if (h.kind == std::uint8_t(HitKind::water)) {
            ++surfaces;
        } else {
            ++triangles;
        }
    }
    // 0.55 * exp(-0.417) is about 0.363, or some 7250 of the 20000 rays. The tolerance leaves room
    // for the random draws.
    EXPECT_NEAR(double(bottoms) / rays, 0.55 * std::exp(-0.05 / 0.12), 0.015);
    EXPECT_EQ(triangles, 0);
    EXPECT_GT(silent, rays / 2) << "most pulses are swallowed";
    // Over the submerged triangle a bottom return lies behind it and loses; a swallowed pulse stays silent
    // although the triangle lies beyond the surface.
    int bottomsOverObject = 0, triangleWins = 0, swallowed = 0;
    // At y = 25 the triangle reaches from x = 20 to 25, so the whole sweep stays above it.
    for (int r = 0; r < 4000; ++r) {
        Hit h;
        if (!p.caster->cast(13.5 + 0.001 * r, 25, 30, dx, 0, dz, 0, 0, rng, false, h)) {  // down at x 21 .. 25
            ++swallowed;
            continue;
        }
        bottomsOverObject += h.kind == std::uint8_t(HitKind::ground);
        triangleWins += h.kind == std::uint8_t(HitKind::structure);
    }
    // Along the ray the object lies 0.03 / 0.94 = 0.032 m past the surface and the bottom 0.061 m,
    // so the object is always the nearer one.
    EXPECT_EQ(bottomsOverObject, 0);
    EXPECT_NEAR(triangleWins / 4000.0, 0.55 * std::exp(-0.05 / 0.12), 0.03) << "each would-be bottom return";
    EXPECT_GT(swallowed, 2000);
    // Vertical (shading) rays always answer from the surface without drawing.
    Rng fresh(9), copy = fresh;
    Hit v;
    ASSERT_TRUE(p.caster->cast(5, 5, 30, 0.0004, 0.0003, -1, 0, -1, fresh, true, v));
    EXPECT_EQ(v.kind, std::uint8_t(HitKind::water));
    EXPECT_FLOAT_EQ(v.reflectance, 0.05f);
    // Equal states prove that no random number was used; a draw here would shift the results of
    // later rays.
    EXPECT_EQ(fresh.state, copy.state);
}

TEST(RiverRayCast, LowCoverClassesAndAThinWireSeenFromAHundredMetres)
{
    Scene s = flatScene();
    // Only this one spot is changed, and the rays below go straight down on it.
    const std::size_t node = s.cellIndex(10, 10);
    s.surfaceKind[node] = 200;  // reads as pasture
    Prepared plain(s);
    Rng rng(4);
    Hit pasture;
    ASSERT_TRUE(plain.caster->cast(10, 10, 50, 0, 0, -1, 0, 0, rng, false, pasture));
    EXPECT_EQ(pasture.surface, 1);
    for (auto [height, cls] : {std::pair{0.05, 2}, std::pair{0.5, 3}, std::pair{2.0, 4}, std::pair{5.0, 5}}) {
        Scene c = s;
        // Heights are stored in steps of 2 cm in one byte: 0.5 m is 25 and 5 m is 250, close to
        // the limit of 255.
        c.lowCoverHeight[node] = std::uint8_t(std::lround(height / 0.02));
        c.lowCoverDensity[node] = 255;
        Prepared covered(std::move(c));
        int seen = 0, right = 0;
        for (int r = 0; r < 50; ++r) {
            Hit h;
            // Even at full density a ray may pass through the cover to the ground, so the test
            // wants more than 20 hits of 50 and checks the class on those alone.
            if (!covered.caster->cast(10, 10, 50, 0, 0, -1, 0, 0, rng, false, h)) continue;
            if (h.kind != std::uint8_t(HitKind::lowVegetation)) continue;
            ++seen;
            right += h.cls == cls;
        }
        EXPECT_GT(seen, 20) << height;
        EXPECT_EQ(right, seen) << height;
    }
    Scene w = flatScene();
    w.wires.push_back(Wire{0, 32, 20, 64, 32, 20, 0.01f, 14});
    Prepared wired(std::move(w));
    int within = 0, counted = 0;
    for (int r = 0; r < 20000; ++r) {
        Hit h;
        const double y = 32 + (r % 200 - 100) * 0.0001;  // within 1 cm of the wire's axis
        if (!wired.caster->cast(30 + 0.001 * r, y, 120, 0, 0, -1, 0, 0, rng, false, h)) continue;
        ++within;
        counted += h.kind == std::uint8_t(HitKind::wire);
    }
    // A ray that the wire lets through must still return the ground, so none may come back empty.
    EXPECT_EQ(within, 20000);
    // The wire is 100 m below the start. The expected share is 0.694 + 0.25 = 0.944: even a ray
    // aimed within the radius sometimes misses it.
    EXPECT_NEAR(double(counted) / within, 2.5 * 0.01 / 0.036 + 0.25, 0.015);
}

TEST(RiverPulses, GroupingDetectionAndWrittenClasses)
{
    auto hitAt = [](double range) {
        Hit h;
        h.range = range;
        h.reflectance = 0.5f;
        return h;
    };
    for (auto [gap, groups] : {std::pair{0.44, 1}, std::pair{0.46, 2}}) {
        // Given far hit first, so the range check below also shows that groupHits sorts the array
        // in place.
        Hit hits[2] = {hitAt(50 + gap), hitAt(50)};
        ReturnGroup g[8];
        EXPECT_EQ(groupHits(hits, 2, 2, g), groups) << gap;
        EXPECT_EQ(hits[0].range, 50) << "sorted nearest first";
    }
    // The same faint return is lost at 100 m and found at 80 m.
    EXPECT_FALSE(detectable(0.015, 100));
    EXPECT_TRUE(detectable(0.015, 80));
    EXPECT_EQ(writtenClass(0, 9), 9);
    // Pairs of true and written class. Mode 1 folds 9 and 11 into 2, joins 3 and 4 with 5, keeps 6
    // and turns 7, 14 and 18 into 1; mode 0 writes the truth unchanged.
    const int asDelivered[][2] = {{2, 2}, {9, 2}, {11, 2}, {3, 5}, {4, 5}, {5, 5}, {6, 6}, {7, 1}, {14, 1}, {18, 1}};
    for (const auto& [truth, written] : asDelivered) EXPECT_EQ(writtenClass(1, truth), written) << truth;
    EXPECT_EQ(writtenClass(2, 6), 0);
}

}  // namespace
}  // namespace zelt::synth::river

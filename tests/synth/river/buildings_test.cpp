// The building kit (outlines from the union of wings, roofs, footprints, site tools) and the farms and
// warehouses built with it.
#include "synth/river/builder.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

namespace zelt::synth::river {
namespace {

// Shoelace sum over the closed ring: positive when the corners run counter-clockwise, negative
// when clockwise. The tests use the sign to tell an outer outline from a courtyard.
double signedArea(const std::vector<Vec2>& ring)
{
    double a = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const Vec2 p = ring[k], q = ring[(k + 1) % ring.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

TEST(RiverBuildingKit, UnionOutlinesOfLShapesCourtyardsAndApartWings)
{
    const std::vector<Rect> single{{0, 0, 10, 6}};
    // The two wings overlap and share the edge x = 10, so their union is an L with 6 corners.
    const std::vector<Rect> ell{{0, 0, 10, 4}, {6, 0, 10, 9}};
    const std::vector<Rect> yard{{0, 0, 20, 4}, {0, 16, 20, 20}, {0, 0, 4, 20}, {16, 0, 20, 20}};
    const std::vector<Rect> apart{{0, 0, 4, 4}, {10, 0, 14, 4}};
    // The wings are 0.05 mm apart. The outline has to bridge that, giving one ring of 4 corners
    // and not two rectangles.
    const std::vector<Rect> sliver{{0, 0, 10, 4}, {10.00005, 0, 16, 4}};
    auto u = unionOutlines(single);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].size(), 4u);
    EXPECT_NEAR(signedArea(u[0]), 60, 1e-9);
    u = unionOutlines(ell);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].size(), 6u);
    u = unionOutlines(yard);
    ASSERT_EQ(u.size(), 2u);
    // The outer ring comes first, 20 by 20. The courtyard runs from 4 to 16 both ways, 12 by 12,
    // and is wound the other way, hence -144.
    EXPECT_NEAR(signedArea(u[0]), 400, 1e-9);
    EXPECT_NEAR(signedArea(u[1]), -144, 1e-9);
    EXPECT_EQ(unionOutlines(apart).size(), 2u);
    u = unionOutlines(sliver);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].size(), 4u);
    EXPECT_TRUE(unionOutlines({}).empty());

    // Placed after the checks above, so a machine without shapely still runs those and skips only
    // the comparison below.
    if (std::system("/usr/bin/python3 -c 'import shapely' 2>/dev/null") != 0) GTEST_SKIP() << "no shapely";
    test::TempDir dir;
    const std::vector<Rect> many{{0, 0, 30, 5}, {0, 0, 5, 30}, {25, 0, 30, 22}, {10, 18, 30, 22}, {40, 0, 50, 8},
                                 {44, 6, 47, 15}, {12, 8, 16, 12}};
    for (const auto* set : {&single, &ell, &yard, &apart, &many}) {
        {
            // The stream lives in its own block so that the file is flushed and closed before the
            // script opens it. Each R line is an input rectangle, each P line one ring as x y
            // pairs.
            std::ofstream f(dir / "outline.txt");
            f.precision(12);
            for (const Rect& r : *set) f << "R " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1 << "\n";
            for (const auto& ring : unionOutlines(*set)) {
                f << "P";
                for (const Vec2& p : ring) f << " " << p.x << " " << p.y;
                f << "\n";
            }
        }
        FILE* pipe = popen(("/usr/bin/python3 " ZELT_SOURCE_DIR "/tests/synth/river/outline_check.py '" +
                            (dir / "outline.txt").string() + "' 2>&1")
                               .c_str(),
                           "r");
        ASSERT_TRUE(pipe);
        std::string verdict;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) verdict += buffer;
        pclose(pipe);
        // The script's error output is merged into the pipe, so a Python traceback would show up
        // in the failure message.
        EXPECT_EQ(verdict.rfind("ok ", 0), 0u) << verdict;
    }
}

// A flat 100 by 100 site at height 20, filled in by hand so that the kit can be tested without
// generating a valley. Cells of 0.5 give 201 nodes a side, and the footprint grid, one node per
// metre, has 101. The scene is declared before the builder because the builder is constructed from
// it.
struct KitSite {
    Scene s;
    Builder b{s, nullptr};
    KitSite()
    {
        s.params = clampParams(Params{});
        b.siteLength = s.siteLength = 100;
        b.siteWidth = s.siteWidth = 100;
        b.cell = s.cell = 0.5;
        b.nx = s.nx = b.ny = s.ny = 201;
        s.ground.assign(201u * 201u, 20);
        s.surfaceKind.assign(201u * 201u, 255);
        b.footprintNx = b.footprintNy = 101;
        b.footprint.assign(101u * 101u, 0);
    }
    int ridges() const
    {
        int n = 0;
        for (const TruthLine& l : s.truthLines) n += l.layer == "ROOF_RIDGES_TRUTH";
        return n;
    }
};

TEST(RiverBuildingKit, RoofsRidgesMaterialsAndOutlines)
{
    KitSite k;
    const Wing hip = k.b.addWing({50, 50}, 0.3, 3, 5, 20, 3, RoofKind::hip, 30, 0.5, 21, 0);
    // The wing was given half sizes 3 and 5. The longer one becomes the half length, and the angle
    // turns by a quarter to keep the wing in place.
    EXPECT_NEAR(hip.angle, 0.3 + M_PI / 2, 1e-12);
    EXPECT_EQ(hip.halfLength, 5);
    EXPECT_EQ(hip.halfWidth, 3);
    EXPECT_EQ(k.ridges(), 1);
    EXPECT_EQ(k.s.materials.size(), 1u);
    k.b.addWing({20, 20}, 0, 4, 4, 20, 3, RoofKind::hip, 30, 0.5, 21, 0);  // a pyramid
    k.b.addWing({20, 80}, 0, 4.3, 4, 20, 3, RoofKind::hip, 30, 0.5, 22, 0);  // ridge of 0.3 m
    // Neither the square hip roof nor the nearly square one adds a ridge line, so the count is
    // still that of the first wing.
    EXPECT_EQ(k.ridges(), 1);
    const Wing gable = k.b.addWing({80, 20}, 0, 6, 3, 20, 3, RoofKind::gable, 30, 0.5, 23, 0);
    EXPECT_EQ(k.ridges(), 2);
    // A gable's ridge runs the full roof length, overhang included: half length 6 plus 0.5 puts
    // its start at x = 73.5.
    EXPECT_NEAR(k.s.truthLines.back().points[0].x, 80 - 6.5, 1e-12);
    const Wing flat = k.b.addWing({80, 80}, 0, 6, 3, 20, 3, RoofKind::flat, 0, 0.5, 24, 0);
    EXPECT_EQ(flat.overhang, 0);
    EXPECT_EQ(k.s.materials.size(), 5u);
    EXPECT_EQ(k.b.roofWings, 5);
    for (const Material& m : k.s.materials) EXPECT_EQ(m.cls, 6);

    // An L of the gable wing and a turned one: 6 corners on both layers, walls inside the roof outline.
    Building b;
    b.kind = "test";
    b.ground = 20;
    // Turned by 90 degrees, the second wing covers x 82 to 86 and y 21 to 31, the gable wing x 74
    // to 86 and y 17 to 23. Their right edges line up, with or without the overhang of 0.5, which
    // is what leaves 6 corners.
    b.wings = {gable, k.b.addWing({84, 26}, M_PI / 2, 5, 2, 20, 3, RoofKind::gable, 30, 0.5, 23, 0)};
    // Taken after both wings are added, so that their ridge lines do not count among the two
    // outline layers expected from addBuilding.
    const std::size_t before = k.s.truthLines.size();
    k.b.addBuilding(b);
    ASSERT_EQ(k.s.buildings.size(), 1u);
    EXPECT_EQ(k.s.buildings[0].id, 1);
    ASSERT_EQ(k.s.truthLines.size(), before + 2);
    EXPECT_EQ(k.s.truthLines[before].layer, "BUILDINGS_TRUTH");
    EXPECT_EQ(k.s.truthLines[before + 1].layer, "BUILDINGS_WALLS_TRUTH");
    EXPECT_EQ(k.s.truthLines[before].points.size(), 6u);
    EXPECT_EQ(k.s.truthLines[before + 1].points.size(), 6u);
    EXPECT_GT(signedArea(k.s.buildings[0].outline[0]), 0);
    // Row 20, column 80 of the 101-wide grid is the gable wing's centre.
    EXPECT_EQ(k.b.footprint[std::size_t(20) * 101 + 80], 2);
    k.b.stampFootprint({80, 20}, 0, 2, 2, 1);
    EXPECT_EQ(k.b.footprint[std::size_t(20) * 101 + 80], 2);  // a stamp never lowers a node
    Building none;
    // A building without wings is ignored and takes no place in the list.
    k.b.addBuilding(none);
    EXPECT_EQ(k.s.buildings.size(), 1u);

    Rng r(5);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(r.rangeInt(0, 8));
    // Both ends of the range can be drawn; the fixed seed makes the 2000 draws the same on every
    // run.
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RiverFarms, TheDefaultValleyHasFarmsWithPondsAndYards)
{
    Params p;
    p.cell = 1;
    Scene s;
    s.params = clampParams(p);
    Builder b(s, nullptr);
    b.makeValleyAndWater();
    b.makeRoads();
    b.cutRoads();
    b.makeBridge();
    b.makeWarehouse();
    b.makeFarms();
    int farmhouses = 0, barns = 0, warehouses = 0;
    for (const Building& bd : s.buildings) {
        farmhouses += bd.kind == "farmhouse";
        barns += bd.kind == "barn";
        warehouses += bd.kind == "warehouse";
        EXPECT_FALSE(bd.outline.empty());
    }
    EXPECT_EQ(farmhouses, barns);
    EXPECT_GT(farmhouses + warehouses, 0);
    int farmYards = 0;
    for (const Yard& y : b.yards) farmYards += y.kind == 1;
    // Yards of kind 1 match the farmhouses one for one, as the barns do above.
    EXPECT_EQ(farmYards, farmhouses);
    std::set<int> ponds;
    for (const WaterBody& w : s.waterBodies) {
        if (w.name.rfind("farm pond ", 0) != 0) continue;
        // The prefix is 10 characters long, so "farm pond 3" leaves "3". The number counts from 1
        // up to the number of farm sites.
        const int n = std::stoi(w.name.substr(10));
        EXPECT_GE(n, 1);
        EXPECT_LE(n, int(b.farmSites.size()));
        ponds.insert(n);
    }
    int pondNodes = 0;
    for (std::uint8_t id : s.waterId) pondNodes += id == 5;
    // Grid nodes marked 5 must exist exactly when a farm pond is listed, so the water grid and the
    // list of water bodies cannot drift apart.
    EXPECT_EQ(pondNodes > 0, !ponds.empty());
    EXPECT_EQ(b.buildings, int(s.buildings.size()));
}

}  // namespace
}  // namespace zelt::synth::river

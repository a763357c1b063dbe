// Trees and bushes of rods and crowns, and the valley's planting.
#include "synth/river/builder.h"
#include "synth/river/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zelt::synth::river {
namespace {

// A flat site at 50 m with 201 x 201 nodes, 1 m apart. The ground array is the one filled by hand,
// and the builder comes after the scene it is made from.
struct PlantSite {
    Scene s;
    Builder b{s, nullptr};

    PlantSite()
    {
        s.params = clampParams(Params{});
        b.siteLength = s.siteLength = 200;
        b.siteWidth = s.siteWidth = 200;
        b.cell = s.cell = 1;
        b.nx = s.nx = 201;
        b.ny = s.ny = 201;
        s.ground.assign(201u * 201u, 50);
    }
};

TEST(RiverPlants, TheSiteTestClassesAndCounts)
{
    PlantSite p;
    // Both positions are inside the site but only half a metre from a border, and such plants are
    // dropped without being counted.
    p.b.addPlant(0.5, 100, 0, 10, {0, 0});
    p.b.addPlant(199.5, 100, 0, 10, {0, 0});
    EXPECT_TRUE(p.s.plants.empty());
    EXPECT_EQ(p.b.trees + p.b.bushes, 0);
    // Height and expected class. A height equal to a limit belongs to the upper class: 0.9 is
    // class 3, 1.0 is already 4 and 3.0 is already 5.
    const double cases[][2] = {{0.9, 3}, {1.0, 4}, {2.99, 4}, {3.0, 5}};
    for (const auto& c : cases) {
        p.b.addPlant(50, 50, 6, c[0], {0, 0});
        EXPECT_EQ(p.s.plants.back().cls, c[1]) << c[0];
        EXPECT_EQ(p.s.crowns.back().cls, c[1]);
    }
    // Species 6 counts as a bush at any of these heights, even at 3 m with class 5.
    EXPECT_EQ(p.b.bushes, 4);
    p.b.addPlant(60, 60, 11, 9, {0, 0});
    EXPECT_EQ(p.b.trees, 1);
    EXPECT_EQ(p.s.plants.back().species, 11);
    EXPECT_STREQ(plantSpeciesName(p.s.plants.back().species), "dead_tree");
    // The dead tree has a fixed crown radius that does not grow with its 9 m of height.
    EXPECT_EQ(p.s.plants.back().crownRadius, 0.5f);
}

TEST(RiverPlants, ABushOfHalfAMetreAndItsPrivateDraws)
{
    PlantSite p;
    p.b.addPlant(100.01, 40, 6, 0.5, {0, 0});
    const Crown c = p.s.crowns.back();
    const Plant q = p.s.plants.back();
    EXPECT_GE(q.crownRadius, 0.35f);
    EXPECT_LT(q.crownRadius, 0.4f);
    // The crown's centre lies a little below half the height and its vertical radius is half the
    // height, so it reaches from about 0.01 m under the ground to 0.49 m.
    EXPECT_NEAR(c.cz - 50, 0.24, 1e-5);
    EXPECT_FLOAT_EQ(c.radiusV, 0.25f);
    // The crown's seed is the low 32 bits of the generator's raw output after the clump draw.
    Rng r(hashCorner(1000, 400, p.s.params.seed + 601));
    // These four draws stand for those that addPlant makes before the clump. Adding, removing or
    // moving a draw there shifts the clump and the seed of each such plant.
    r.uniform();
    r.uniform();
    r.uniform();
    r.uniform();
    EXPECT_FLOAT_EQ(c.clump, float(r.range(0.45, 0.8)));
    EXPECT_EQ(c.seed, std::uint32_t(r.next()));
    // The same 0.1 m cell gives the same plant; the caller's source is untouched.
    const std::uint64_t state = p.b.rng.state;
    // 100.04 falls into cell 1000 as well, so the shape repeats, but the crown stands at the exact
    // position given, 0.03 m further on.
    p.b.addPlant(100.04, 40, 6, 0.5, {0, 0});
    EXPECT_EQ(p.b.rng.state, state);
    const Crown d = p.s.crowns.back();
    EXPECT_EQ(d.seed, c.seed);
    EXPECT_EQ(d.radiusH, c.radiusH);
    EXPECT_NEAR(d.cx - c.cx, 0.03, 1e-5);
}

TEST(RiverPlants, ShadeTreesStayInTheirRadiusAndOnlySomeSpeciesLean)
{
    PlantSite p;
    for (int k = 0; k < 40; ++k) {
        // Heights run from 2 to 41 m, so both ends of the radius range are put to the test.
        p.b.addPlant(10 + 4 * k, 20, 3, 2 + k, {0, 0});
        EXPECT_GE(p.s.plants.back().crownRadius, 4.0f);
        EXPECT_LE(p.s.plants.back().crownRadius, 8.5f);
    }
    for (int species = 0; species <= 8; ++species) {
        PlantSite upright, leaning;
        // Both plants stand at the same place and so make the same private draws; a difference in
        // their rods or crowns can then come from the lean alone.
        upright.b.addPlant(80, 80, species, 12, {0, 0});
        leaning.b.addPlant(80, 80, species, 12, {2, 1});
        const bool leans = species == 0 || species == 1 || species == 2 || species == 8;
        ASSERT_FALSE(upright.s.rods.empty() && upright.s.crowns.empty());
        const bool moved = std::memcmp(upright.s.rods.data(), leaning.s.rods.data(),
                                       sizeof(Rod) * std::min(upright.s.rods.size(), leaning.s.rods.size())) != 0 ||
                           std::memcmp(upright.s.crowns.data(), leaning.s.crowns.data(),
                                       sizeof(Crown) * upright.s.crowns.size()) != 0;
        EXPECT_EQ(moved, leans) << species;
    }
}

TEST(RiverVegetation, NoVegetationPlantsNothingAndTreesKeepOffThePowerLine)
{
    for (double vegetation : {0.0, 1.0}) {
        Params p;
        p.siteLength = 800;
        p.siteWidth = 400;
        p.cell = 1;
        p.vegetation = vegetation;
        Scene s;
        s.params = clampParams(p);
        Builder b(s, nullptr);
        b.makeValleyAndWater();
        b.makeRoads();
        b.cutRoads();
        b.makeBridge();
        b.makeWarehouse();
        b.makeFarms();
        b.makeLandUse();
        // makeFarms has planted trees by now, so the checks below look at what makeVegetation
        // adds, and with vegetation 0 it must add nothing.
        const std::size_t before = s.plants.size(), crowns = s.crowns.size();  // the farm trees
        b.makeVegetation();
        if (vegetation == 0) {
            EXPECT_EQ(s.plants.size(), before);
            EXPECT_EQ(s.crowns.size(), crowns);
            continue;
        }
        ASSERT_GT(s.plants.size(), before + 100);
        int trees = 0;
        // The power line runs from (28, -6) to (100, 406), past both borders of the 400 m wide
        // site.
        const Vec2 a{0.035 * 800, -6}, ab = Vec2{0.125 * 800, 406} - a;
        for (std::size_t k = before; k < s.plants.size(); ++k) {
            const Plant& q = s.plants[k];
            trees += q.species != 6;
            // Plants below 4.5 m may stand under the line.
            if (q.height < 4.5) continue;
            const double t = std::clamp(dot(Vec2{q.x, q.y} - a, ab) / dot(ab, ab), 0.0, 1.0);
            // The roundabout's trees are exempt from the distance and are known here by species
            // and exact height. If that height changes in the planting, this test has to follow.
            const bool roundabout = q.species == 4 && std::abs(q.height - 6.5f) < 1e-6f;
            if (!roundabout) { EXPECT_GE(length(Vec2{q.x, q.y} - (a + t * ab)), 14 - 1e-4) << q.x << " " << q.y; }
        }
        EXPECT_GT(trees, 10);
        // The builder's counters take in the farm trees too, so their sum is compared with the
        // whole list and not with the part added here.
        EXPECT_EQ(b.trees + b.bushes, int(s.plants.size()));
    }
}

}  // namespace
}  // namespace zelt::synth::river

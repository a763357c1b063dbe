// The town's blocks and lots, and the port yard and pitch outside the grid.
#include "synth/river/builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace zelt::synth::river {
namespace {

std::map<std::string, int> kindsAfterTheTown(double townDensity, Builder*& out, Scene& s)
{
    Params p;
    p.cell = 1;
    p.townDensity = townDensity;
    s.params = clampParams(p);
    out = new Builder(s, nullptr);
    Builder& b = *out;
    b.makeValleyAndWater();
    b.makeRoads();
    b.cutRoads();
    b.makeBridge();
    b.makeTownCentre();
    std::map<std::string, int> kinds;
    for (const Building& bd : s.buildings) ++kinds[bd.kind];
    return kinds;
}

TEST(RiverTown, BlocksFillWithLotsAndTheChurchAndTheOpenSitesComeLast)
{
    Scene s;
    Builder* b = nullptr;
    auto kinds = kindsAfterTheTown(1, b, s);
    EXPECT_GT(kinds["house"], 20);
    EXPECT_GT(kinds["commercial"], 3);
    EXPECT_LE(kinds["church"], 1);
    EXPECT_LE(kinds["school"], 1);
    if (kinds["church"] == 1) {
        int ridges = 0;
        for (const TruthLine& l : s.truthLines) ridges += l.layer == "ROOF_RIDGES_TRUTH";
        EXPECT_GT(ridges, 0);
    }
    for (const Building& bd : s.buildings) {
        if (bd.kind != "commercial") continue;
        // Commercial buildings: 12 to 22 m deep, a flat slab roof or a metal gable.
        const Wing& w = bd.wings.front();
        EXPECT_GE(2 * w.halfWidth, 12 - 1e-9);
        EXPECT_LE(2 * w.halfWidth, 22 + 1e-9);
        EXPECT_TRUE(w.roof == RoofKind::flat || w.roof == RoofKind::gable);
    }
    // A garden pool is a basin of water id 4 at least 3.6 m by 6.8 m.
    int pools = 0;
    for (std::uint8_t id : s.waterId) pools += id == 4;
    EXPECT_TRUE(pools == 0 || pools >= 20) << pools;
    delete b;

    Scene bare;
    kinds = kindsAfterTheTown(0, b, bare);
    EXPECT_TRUE(kinds.empty()) << "no town without density";
    for (const Yard& y : b->yards) EXPECT_EQ(y.kind, 2);  // only the port's goods yard
    EXPECT_LE(b->yards.size(), 1u);
    delete b;
}


// The valley with its roads cut, ready for the town; the town itself is left to the test.
std::unique_ptr<Builder> valleyWithStreets(Scene& s, double townDensity = 1)
{
    Params p;
    p.cell = 1;
    p.townDensity = townDensity;
    s.params = clampParams(p);
    auto b = std::make_unique<Builder>(s, nullptr);
    b->makeValleyAndWater();
    b->makeRoads();
    b->cutRoads();
    b->makeBridge();
    return b;
}

Vec2 townPoint(const Builder& b, double s, double t) { return b.avenueStart + s * b.avenueDir + t * b.avenueNormal; }

TEST(RiverTown, ALotOnAStreetStaysEmptyByTheTownDensitysChance)
{
    Scene s;
    auto b = valleyWithStreets(s);
    ASSERT_FALSE(b->crossStations.empty());
    // A house lot on the street north of the avenue's first row, too narrow for a building (frontage 4 m): every
    // lot that passes the empty-lot draw makes its wall material and then stops, so the draw alone decides
    // whether the lot adds anything.
    const double sLow = b->crossStations[0] + 5.7, tLow = 62 + 5.7;
    const Vec2 onStreet = townPoint(*b, sLow, tLow), inland = townPoint(*b, sLow, tLow + 20);
    struct Case {
        double townDensity, emptyChance;
    };
    const Case cases[] = {{1, 0.07}, {0.5, 0.535}, {0.05, 0.9535}, {2, 0.03}, {0, 1}};
    const int trials = 20000;
    for (const Case& c : cases) {
        s.params.townDensity = c.townDensity;
        int reached = 0, empty = 0;
        for (int seed = 1; seed <= trials; ++seed) {
            b->rng = Rng(std::uint64_t(seed));
            Rng oneDraw = b->rng;
            oneDraw.uniform();
            const std::uint64_t before = b->rng.state;
            const std::size_t materials = s.materials.size(), buildings = s.buildings.size();
            bool attach = false;
            double setback = 0;
            b->buildTownLot(onStreet, b->avenueDir, b->avenueNormal, 4, 25, 0, attach, setback);
            ASSERT_EQ(s.buildings.size(), buildings) << "a 4 m frontage holds no building";
            if (b->rng.state == before) continue;
            ++reached;
            if (s.materials.size() == materials) {
                ++empty;
                EXPECT_EQ(b->rng.state, oneDraw.state) << "an empty lot takes the one draw and no more";
            }
        }
        ASSERT_EQ(reached, trials) << "every lot on the street reaches the draw";
        // Five standard errors of the binomial estimate; the seeds are fixed, so the count never changes.
        const double estimate = double(empty) / reached;
        const double bound = 5 * std::sqrt(c.emptyChance * (1 - c.emptyChance) / reached) + 1e-12;
        EXPECT_NEAR(estimate, c.emptyChance, bound) << "townDensity " << c.townDensity;
    }
    // A lot whose front does not meet an urban street takes no draw at all.
    s.params.townDensity = 1;
    const std::uint64_t before = b->rng.state;
    bool attach = false;
    double setback = 0;
    b->buildTownLot(inland, b->avenueDir, b->avenueNormal, 4, 25, 0, attach, setback);
    EXPECT_EQ(b->rng.state, before);
}

}  // namespace
}  // namespace zelt::synth::river

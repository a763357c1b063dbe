// The town's blocks and lots, and the port yard and pitch outside the grid.
#include "synth/river/builder.h"

#include <gtest/gtest.h>

#include <map>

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

}  // namespace
}  // namespace zelt::synth::river

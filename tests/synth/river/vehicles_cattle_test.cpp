// Vehicles, boats, fences and cattle: their presence spans, their draws and where they may stand.
#include "synth/river/builder.h"
#include "synth/river/land_use.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::synth::river {
namespace {

TEST(RiverVehicles, PresenceSpansAndBoatsOnlyOnWater)
{
    Scene s;
    s.params = clampParams(Params{});
    Builder b(s, nullptr);
    for (int k = 0; k < 200; ++k) {
        const Rng before = b.rng;
        float from = 0, until = 0;
        b.pickPresence(from, until);
        Rng probe = before;
        const bool always = probe.uniform() >= 0.35;
        if (always) {
            EXPECT_EQ(from, -1e30f);
            EXPECT_EQ(until, 1e30f);
            EXPECT_EQ(b.rng.state, probe.state);  // one draw
        } else {
            probe.uniform();
            probe.uniform();
            EXPECT_EQ(b.rng.state, probe.state);  // three draws
            EXPECT_TRUE((from == -1e30f) != (until == 1e30f));
        }
    }
    // A boat over dry ground makes nothing and draws nothing.
    b.siteLength = s.siteLength = b.siteWidth = s.siteWidth = 50;
    b.nx = s.nx = b.ny = s.ny = 51;
    b.cell = s.cell = 1;
    s.ground.assign(51u * 51u, 5);
    s.waterBase.assign(51u * 51u, 0);
    s.waterId.assign(51u * 51u, 0);
    const std::uint64_t state = b.rng.state;
    b.addBoat({25, 25}, 0, 3, 1, true, true);
    EXPECT_EQ(b.rng.state, state);
    EXPECT_TRUE(s.triangles.empty());
    s.waterId[s.node(25, 25)] = 1;
    s.waterBase[s.node(25, 25)] = 6;
    b.addBoat({25, 25}, 0, 3, 1, true, false);
    EXPECT_EQ(s.triangles.size(), 20u);
    EXPECT_EQ(s.materials.back().kind, 39);
    b.addVehicle({20, 20}, 0, 0.5f - 0.004f, 0.5f + 0.004f, 2);
    EXPECT_EQ(b.vehicles, 1);
    ASSERT_EQ(s.materials.size(), 3u);  // the boat, the truck's cab and its cargo box
    EXPECT_NEAR(s.materials[1].presentUntil - s.materials[1].presentFrom, 0.008, 1e-6);
    EXPECT_EQ(s.materials[2].r, 214);
    EXPECT_EQ(s.materials[2].presentFrom, s.materials[1].presentFrom);
}

TEST(RiverVehicles, TheWholeValleyHasVehiclesCattleAndFences)
{
    for (double town : {1.0, 0.0}) {
        Params p;
        p.cell = 1;
        p.townDensity = town;
        Scene s;
        s.params = clampParams(p);
        std::string error;
        ASSERT_TRUE(buildScene(s, nullptr, &error)) << error;
        int moving = 0, cows = 0, posts = 0;
        for (const Material& m : s.materials) {
            if (m.kind == 31 && std::abs((m.presentUntil - m.presentFrom) - 0.008f) < 1e-5f) ++moving;
            if (m.kind == 38) ++cows;
            if (m.kind == 41 && m.r == 120) ++posts;
        }
        EXPECT_GT(moving, 0) << town;
        EXPECT_GT(cows, 0) << town;
        EXPECT_EQ(posts, 1);
        EXPECT_EQ(s.summary.find(" 0 vehicles"), std::string::npos) << s.summary;
        EXPECT_EQ(s.summary.find(" 0 cattle"), std::string::npos) << s.summary;
        EXPECT_EQ(s.summary.find(" 0 poles"), std::string::npos) << s.summary;
    }
}

}  // namespace
}  // namespace zelt::synth::river

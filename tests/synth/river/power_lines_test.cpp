// Pole lines along the roads and the transmission line across the site.
#include "synth/river/builder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::synth::river {
namespace {

// Checks the pole lines and the transmission line by counting the poles, wires, rods and truth
// lines they leave in the scene. The struct fills scene and builder by hand with level, dry ground
// and empty clearance and footprint grids, so that makePoleLines and addWire can run without the
// earlier steps. The transmission line test runs those steps for real, up to cutRoads, before
// makeTransmissionLine. Output piles up in the scene, so the blocks of the first test each take a
// new site.
struct LineSite {
    Scene s;
    Builder b{s, nullptr};
    LineSite()
    {
        s.params = clampParams(Params{});
        b.siteLength = s.siteLength = 200;
        b.siteWidth = s.siteWidth = 100;
        b.cell = s.cell = 1;
        b.nx = s.nx = 201;
        b.ny = s.ny = 101;
        const std::size_t n = 201u * 101u;
        s.ground.assign(n, 10);
        s.waterBase.assign(n, 0);
        s.waterId.assign(n, 0);
        b.roadClearance.assign(n, 1e9f);
        b.footprintNx = 201;
        b.footprintNy = 101;
        b.footprint.assign(201u * 101u, 0);
    }
    void roadOf(int points)
    {
        Road r;
        r.name = "test road";
        r.kind = RoadKind::paved;
        r.halfWidth = 3;
        // Points lie 1 m apart from x = 20 along y = 50, so a count of points is also a length in
        // metres.
        for (int i = 0; i < points; ++i) r.centre.push_back({20.0 + i, 50});
        b.roads = {r};
    }
    int truth() const
    {
        int n = 0;
        for (const TruthLine& l : s.truthLines) n += l.layer == "POWERLINES_TRUTH";
        return n;
    }
};

TEST(RiverPowerLines, PolesEveryThirtyFourPointsAndSpansBetweenThem)
{
    {
        LineSite l;
        // The points end at x = 63, one short of the second pole's place at x = 64, so a lone pole
        // stands without wire or truth.
        l.roadOf(44);
        l.b.makePoleLines();
        EXPECT_EQ(l.b.poles, 1);
        EXPECT_TRUE(l.s.wires.empty());
        EXPECT_EQ(l.truth(), 0);
        EXPECT_EQ(l.s.materials.size(), 1u);
        EXPECT_EQ(l.s.materials[0].cls, 15);
    }
    {
        LineSite l;
        l.roadOf(50);
        l.b.makePoleLines();
        EXPECT_EQ(l.b.poles, 2);
        ASSERT_EQ(l.truth(), 1);
        // A 34 m span: 5 pieces per wire, three conductors and the lower cable.
        EXPECT_EQ(l.s.wires.size(), 4u * 5u);
        const TruthLine& t = l.s.truthLines.back();
        ASSERT_EQ(t.points.size(), 6u);
        EXPECT_NEAR(t.points.front().y, 50 + 4.7, 1e-9);  // left of the road, halfWidth + 1.7
        EXPECT_NEAR(t.points.front().z, 18.25, 1e-6);
        // Point 2 of 5 pieces is at 0.4 of the span; a 0.35 m sag lowers it by 4 * 0.35 * 0.4 *
        // 0.6 = 0.336 m.
        EXPECT_NEAR(t.points[2].z, 18.25 - 4 * 0.35 * 0.4 * 0.6, 1e-6);
    }
    {
        LineSite l;  // a refused pole in the middle breaks the chain
        l.roadOf(120);
        // Row 54, column 64 holds the second of four places (x = 30, 64, 98, 132). Only the last
        // two poles are neighbours, which leaves one span.
        l.b.footprint[std::size_t(54) * 201 + 64] = 2;
        l.b.makePoleLines();
        EXPECT_EQ(l.b.poles, 3);
        EXPECT_EQ(l.truth(), 1);
    }
    {
        LineSite l;
        l.b.addWire({0, 0, 10}, {20, 0, 10}, 1, 0.01f, nullptr);
        EXPECT_EQ(l.s.wires.size(), 4u);
        l.b.addWire({0, 0, 10}, {60, 0, 10}, 1, 0.01f, nullptr);
        // The list grows: 4 pieces from the 20 m wire and 10 from the 60 m one.
        EXPECT_EQ(l.s.wires.size(), 14u);
    }
}

TEST(RiverPowerLines, TheDefaultTransmissionLine)
{
    Params p;
    p.cell = 1;
    Scene s;
    s.params = clampParams(p);
    Builder b(s, nullptr);
    b.makeValleyAndWater();
    b.makeRoads();
    b.cutRoads();
    ASSERT_TRUE(b.powerLine.present);
    EXPECT_NEAR(length(b.powerLine.to - b.powerLine.from), 823, 1);
    // The earlier steps may have filled these lists, so only the growth is checked.
    const std::size_t rods = s.rods.size(), before = s.truthLines.size();
    b.makeTransmissionLine();
    EXPECT_EQ(b.poles, 3);
    EXPECT_EQ(s.rods.size() - rods, 3u * 14u);
    ASSERT_EQ(s.truthLines.size() - before, 4u);
    for (std::size_t k = before; k < s.truthLines.size(); ++k) {
        const TruthLine& t = s.truthLines[k];
        EXPECT_EQ(t.layer, "POWERLINES_TRUTH");
        // Four spans, each listing its start again.
        int starts = 0;
        for (std::size_t q = 1; q < t.points.size(); ++q)
            starts += std::abs(t.points[q].x - t.points[q - 1].x) < 1e-9 &&
                      std::abs(t.points[q].y - t.points[q - 1].y) < 1e-9 &&
                      std::abs(t.points[q].z - t.points[q - 1].z) < 1e-9;
        // Four spans meet at three joints, and each joint appears as two equal points in a row.
        EXPECT_EQ(starts, 3);
    }
}

}  // namespace
}  // namespace zelt::synth::river

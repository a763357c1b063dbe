// Shore merging on hand-made results: which old segments the new water replaces, trims or keeps, which chains
// go with them, which ends are joined and where, and the list rebuilt from the merge.
#include "analysis/water_merge.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelt {
namespace {

using Ends = std::array<std::array<double, 3>, 2>;

Ends seg(double x0, double y0, double x1, double y1) { return {{{x0, y0, 5}, {x1, y1, 5}}}; }

// A result over the world's 0..40 m square (origin 0) at a 0.5 m cell, water where x < 20.
water::Result westWater()
{
    water::Result r;
    r.cell = 0.5;
    r.gridCols = r.gridRows = 80;
    r.cellKinds.assign(80 * 80, 2);
    for (int row = 0; row < 80; ++row)
        for (int c = 0; c < 40; ++c) r.cellKinds[std::size_t(row) * 80 + std::size_t(c)] = 4 + 1;
    return r;
}

water::ShoreLine openLine(std::vector<std::array<double, 3>> pts)
{
    water::ShoreLine l;
    l.closed = false;
    l.points = std::move(pts);
    l.confidence.assign(l.points.size() - 1, 1.0f);
    return l;
}

const std::array<double, 3> kOrigin{0, 0, 0};
const std::array<double, 2> kLo{0, 0}, kHi{40, 40};

bool has(const std::vector<std::size_t>& v, std::size_t i) { return std::find(v.begin(), v.end(), i) != v.end(); }

TEST(WaterMerge, OldSegmentsReplacedTrimmedChainedOrKept)
{
    const water::Result result = westWater();
    const std::vector<Ends> old = {
        seg(20, 5, 20, 15),   // 0: on the new water's edge, inside: replaced
        seg(0, 30, 50, 30),   // 1: crosses the east side, its inside part mostly near water: trimmed
        seg(35, 5, 35, 15),   // 2: inside, far from the water: kept
        seg(20, 15, 30, 15),  // 3: a stub touching 0, inside: goes with it
        seg(30, 15, 36, 15),  // 4: chained to 3, inside: goes too
        seg(70, 5, 70, 15),   // 5: outside the area: kept
    };
    ShoreMerge m;
    water::mergeShoreLines(old, result, kOrigin, kLo, kHi, m);
    EXPECT_TRUE(has(m.removed, 0) && has(m.removed, 1) && has(m.removed, 3) && has(m.removed, 4));
    EXPECT_FALSE(has(m.removed, 2) || has(m.removed, 5));
    EXPECT_EQ(m.replaced, 4u);
    ASSERT_EQ(m.trimmed, 1u);
    ASSERT_EQ(m.added.size(), 1u) << "only the kept part: the result has no lines";
    EXPECT_EQ(m.addedFrom[0], 1);
    EXPECT_EQ(m.addedConfidence[0], -2);
    EXPECT_NEAR(m.added[0][0][0], 40, 1e-9);
    EXPECT_NEAR(m.added[0][1][0], 50, 1e-9);

    water::Result noGrid;  // every old segment reaching into the area is replaced
    water::mergeShoreLines(old, noGrid, kOrigin, kLo, kHi, m);
    EXPECT_EQ(m.replaced, 5u);
    EXPECT_FALSE(has(m.removed, 5));
}

TEST(WaterMerge, EndsJoinNearOrAlongTheSameSideAndClosedLinesNever)
{
    struct Case {
        const char* what;
        std::vector<Ends> old;
        std::vector<water::ShoreLine> lines;
        std::uint64_t joined;
        std::array<double, 2> firstEnd;  // where the first new line's first point ends up
    };
    water::ShoreLine island;
    island.points = {{5, 5, 5}, {8, 5, 5}, {8, 8, 5}};
    island.confidence = {1, 1, 1};
    const std::vector<Case> cases = {
        {"2 m from a loose old end", {seg(-10, 22, 0, 22)}, {openLine({{2, 22, 5}, {10, 22, 5}})}, 1, {0, 22}},
        {"10 m apart along the east side, facing the same way", {},
         {openLine({{39.8, 10, 5}, {30, 10, 5}}), openLine({{39.8, 20, 5}, {30, 20, 5}})}, 1, {39.8, 15}},
        {"16 m apart along it", {}, {openLine({{39.8, 10, 5}, {30, 10, 5}}), openLine({{39.8, 26, 5}, {30, 26, 5}})}, 0,
         {39.8, 10}},
        {"an island", {seg(3, 5, 5, 5)}, {island}, 0, {5, 5}},
    };
    for (const Case& c : cases) {
        water::Result r = westWater();
        r.lines = c.lines;
        ShoreMerge m;
        water::mergeShoreLines(c.old, r, kOrigin, {-100, 0}, kHi, m);
        EXPECT_EQ(m.joined, c.joined) << c.what;
        ASSERT_FALSE(m.added.empty()) << c.what;
        std::size_t firstNew = 0;
        while (m.addedFrom[firstNew] != -1) ++firstNew;
        EXPECT_NEAR(m.added[firstNew][0][0], c.firstEnd[0], 1e-12) << c.what;
        EXPECT_NEAR(m.added[firstNew][0][1], c.firstEnd[1], 1e-12) << c.what;
    }
    water::Result r = westWater();
    r.lines = {island};
    ShoreMerge m;
    water::mergeShoreLines({}, r, kOrigin, kLo, kHi, m);
    EXPECT_EQ(m.added.size(), 3u) << "the closing segment too";
    EXPECT_EQ(m.looseNew, 0u);
}

TEST(WaterMerge, AnEndInTwoPairsJoinsTheNearer)
{
    water::Result r = westWater();
    r.lines = {openLine({{2, 22, 5}, {10, 22, 5}})};
    ShoreMerge m;
    water::mergeShoreLines({seg(-10, 22, 0, 22), seg(-10, 23, 1, 23)}, r, kOrigin, {-100, 0}, kHi, m);
    EXPECT_EQ(m.joined, 1u);
    EXPECT_EQ(m.added.back()[0][0], 1);
    EXPECT_EQ(m.added.back()[0][1], 23);
}

TEST(WaterMerge, TheListIsRebuiltWithTheOldLinesColourSources)
{
    std::vector<WaterSegment> list(3);
    for (int i = 0; i < 3; ++i) list[std::size_t(i)].oldIndex = i, list[std::size_t(i)].drawn = true, list[std::size_t(i)].confidence = -2;
    ShoreMerge m;
    m.removed = {1, 7};
    m.added = {seg(0, 0, 1, 0), seg(1, 0, 2, 0)};
    m.addedFrom = {1, -1};
    m.addedConfidence = {-2, 0.6f};
    water::applyShoreMerge(list, m);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].drawn && list[1].drawn);
    EXPECT_EQ(list[1].oldIndex, 2);
    EXPECT_EQ(list[2].oldIndex, 1) << "a kept part stands for its old line";
    EXPECT_EQ(list[2].confidence, -2);
    EXPECT_FALSE(list[2].drawn);
    EXPECT_EQ(list[3].oldIndex, -1);
    EXPECT_FLOAT_EQ(list[3].confidence, 0.6f);
}

TEST(WaterMerge, EndKeysHoldSurveyCoordinates)
{
    EXPECT_EQ(water::endKey(512345.6781, 5800000.1232), water::endKey(512345.6784, 5800000.1234));
    EXPECT_NE(water::endKey(512345.678, 5800000.123), water::endKey(512345.678, 5800000.124));
    EXPECT_NE(water::endKey(512345.678, 5800000.123), water::endKey(512345.679, 5800000.123));
}

}  // namespace
}  // namespace zelt

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "model/resample.h"

namespace zelt {
namespace {

struct Cloud {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> flags;
    void add(float x, float y, float z, std::uint8_t grey = 100)
    {
        OctPoint p;
        p.x = x, p.y = y, p.z = z, p.r = p.g = p.b = grey, p.a = 255;
        points.push_back(p);
        flags.push_back(1);
    }
    // n x n points per cell over the cells [i0, i1) x [j0, j1) at spacing s, height h(x, y).
    template <class H>
    void grid(int i0, int i1, int j0, int j1, float s, int n, H h)
    {
        for (int i = i0; i < i1; ++i)
            for (int j = j0; j < j1; ++j)
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b) {
                        const float x = (float(i) + (float(a) + 0.5f) / float(n)) * s;
                        const float y = (float(j) + (float(b) + 0.5f) / float(n)) * s;
                        add(x, y, h(x, y));
                    }
    }
    std::vector<ResPoint> run(const ResParams& p, JobProgress* progress = nullptr, unsigned threads = 0,
                              std::function<std::uint64_t()> freeRam = {}) const
    {
        ResampleSource src;
        src.points = &points;
        src.flags = &flags;
        src.threads = threads;
        src.freeRamBytes = std::move(freeRam);
        std::vector<ResPoint> out;
        resampleSelection(src, p, progress, out);
        return out;
    }
};

const ResPoint* cellSample(const std::vector<ResPoint>& out, std::int64_t i, std::int64_t j)
{
    for (const auto& r : out)
        if (r.cellI == i && r.cellJ == j && !r.isTopEdge) return &r;
    return nullptr;
}

TEST(Resample, BinningRules)
{
    ResParams p;
    p.placeAt = kPlaceCalculated;
    {
        Cloud c;  // spacing 0.005 works as 0.01
        c.add(0.015f, 0.002f, 0);
        p.spacing = 0.005f;
        const auto out = c.run(p);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].cellI, 1);
    }
    p.spacing = 1.0f;
    {
        Cloud c;  // deleted points and points beyond the flags are never binned
        c.add(0.5f, 0.5f, 0);
        c.add(NAN, 2.5f, 0);
        c.add(4.5f, 0.5f, 0);
        c.flags.pop_back();
        EXPECT_EQ(c.run(p).size(), 1u);
    }
    {
        Cloud c;  // negative cells sort after positive ones, and still find their neighbours
        c.grid(-3, 3, -3, 3, 1.0f, 2, [](float, float) { return 0.0f; });
        c.add(-1.5f, -1.5f, 9.0f);  // a stray point in a ground cell of its own block
        const auto out = c.run(p);
        EXPECT_EQ(out.size(), 36u);
        EXPECT_NEAR(cellSample(out, -2, -2)->z, 0.0f, 1e-6f);
    }
}

TEST(Resample, OutliersAndVerticalCells)
{
    ResParams p;
    p.spacing = 0.5f;
    p.placeAt = kPlaceCalculated;
    {
        Cloud c;  // a lone stray point in its own cell, surrounded by ground cells, emits nothing
        c.grid(0, 5, 0, 5, 0.5f, 3, [](float, float) { return 0.0f; });
        c.points.erase(std::remove_if(c.points.begin(), c.points.end(),
                                      [](const OctPoint& q) { return int(q.x / 0.5f) == 2 && int(q.y / 0.5f) == 2; }),
                       c.points.end());
        c.flags.resize(c.points.size());
        c.add(1.25f, 1.25f, 3.0f);
        EXPECT_EQ(c.run(p).size(), 24u);
    }
    // A dam wall: one column of cells 6 m tall beside flat ground.
    Cloud dam;
    dam.grid(0, 6, 0, 6, 0.5f, 3, [](float, float) { return 0.0f; });
    for (int k = 0; k < 120; ++k) dam.add(1.6f, 1.3f + 0.001f * float(k % 7), 0.05f * float(k));
    for (bool preserve : {false, true}) {
        p.preserveVertical = preserve;
        const auto out = dam.run(p);
        const ResPoint* wall = cellSample(out, 3, 2);
        ASSERT_TRUE(wall) << preserve;
        EXPECT_EQ(wall->isVertical, preserve ? 1 : 0);
    }
    // The top edge of the wall: keep Lowest, Edges (robust), a second sample on its top sheet.
    p.preserveVertical = true;
    p.sampleTopEdge = true;
    p.keep = 1;
    p.placeAt = kPlaceEdgesRobust;
    auto tops = [&](const Cloud& c) {
        JobProgress progress;
        const auto out = c.run(p, &progress);
        return progress.topEdgeSamples;
    };
    Cloud wall = dam;
    for (int k = 0; k < 60; ++k) wall.add(1.7f + 0.003f * float(k % 9), 1.4f, 6.0f);  // the top sheet
    EXPECT_EQ(tops(wall), 1u);
    Cloud low;  // a sheet 1 m above the toe at s = 0.5: not more than 2s
    low.grid(0, 6, 0, 6, 0.5f, 3, [](float, float) { return 0.0f; });
    for (int k = 0; k < 60; ++k) low.add(1.6f + 0.003f * float(k % 9), 1.3f, 0.02f * float(k % 50));
    for (int k = 0; k < 30; ++k) low.add(1.7f, 1.4f, 1.0f);
    EXPECT_EQ(tops(low), 0u);
}

// A fold: floor z = 0 for x < 5, a wall rising at `angle` degrees beyond, cells of 1 m with 16 points each.
Cloud fold(float angleDeg)
{
    Cloud c;
    const float t = std::tan(angleDeg * float(M_PI) / 180.0f);
    c.grid(0, 10, 0, 6, 1.0f, 4, [t](float x, float) { return x < 5.0f ? 0.0f : (x - 5.0f) * t; });
    return c;
}

TEST(Resample, FitsAndCreases)
{
    ResParams p;
    p.spacing = 1.0f;
    p.rejectOutliers = false;
    {
        Cloud flat;  // Eigenvalue puts the samples on the fitted plane at their cell centres
        flat.grid(0, 6, 0, 6, 1.0f, 3, [](float x, float y) { return 0.1f * x + 0.2f * y + 0.01f * std::sin(9 * x); });
        p.placeAt = kPlaceEigen;
        const ResPoint* r = cellSample(flat.run(p), 2, 3);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->x, 2.5f, 1e-4f);
        EXPECT_NEAR(r->y, 3.5f, 1e-4f);
        EXPECT_NEAR(r->z, 0.25f + 0.7f, 0.03f);
    }
    p.placeAt = kPlaceEdges;
    p.minNeighbours = 12;
    struct Case {
        const char* what;
        float angle, minCrease;
        bool edge;
    };
    for (const Case& c : {Case{"a 45 degree fold", 45, 15, true}, Case{"the same, min crease 89", 45, 89, false}}) {
        p.minCreaseAngleDeg = c.minCrease;
        const auto out = fold(c.angle).run(p);
        const ResPoint* r = cellSample(out, 5, 3);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->isEdge, c.edge ? 1 : 0) << c.what;
    }
    {
        Cloud bush;  // both halves rough: the wings are not flat, no crease
        std::mt19937 rng(4);
        std::uniform_real_distribution<float> z(0.0f, 0.8f);
        bush.grid(0, 10, 0, 6, 1.0f, 4, [&](float, float) { return z(rng); });
        p.minCreaseAngleDeg = 15;
        for (const auto& r : bush.run(p)) EXPECT_EQ(r.isEdge, 0);
    }
}

TEST(Resample, RimsAndMerges)
{
    ResParams p;
    p.spacing = 1.0f;
    p.placeAt = kPlaceEdgesRobust;
    p.detectHoles = true;
    p.rimSensitivity = 3;
    Cloud holey;  // a 6 x 6 hole in a 16 x 16 patch
    holey.grid(0, 16, 0, 16, 1.0f, 2, [](float, float) { return 0.0f; });
    holey.points.erase(std::remove_if(holey.points.begin(), holey.points.end(),
                                      [](const OctPoint& q) { return q.x > 5 && q.x < 11 && q.y > 5 && q.y < 11; }),
                       holey.points.end());
    holey.flags.resize(holey.points.size());
    JobProgress progress;
    const auto out = holey.run(p, &progress);
    const ResPoint* straight = cellSample(out, 8, 4);  // on the straight edge of the hole: 3 of 8 empty
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->isRim, 1);
    EXPECT_GT(progress.rimCells, 0u);
    // Merging: a radius below half a cell pulls nothing from the neighbouring cell centres.
    p.mergeToEdges = true;
    for (const auto& [radius, some] : {std::pair{0.4f, false}, std::pair{1.5f, true}}) {
        p.mergeRadius = radius;
        JobProgress merged;
        holey.run(p, &merged);
        EXPECT_EQ(merged.pulledToEdge > 0, some) << radius;
    }
}

TEST(Resample, FitsGiveTheSameBitsWithOneAndManyThreads)
{
    Cloud c;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> n(-0.02f, 0.02f);
    c.grid(0, 110, 0, 110, 0.5f, 2, [&](float x, float y) { return std::fabs(x - 27) * 0.5f + 0.1f * y + n(rng); });
    for (int mode : {kPlaceEdgesRobust, kPlaceAdaptive}) {
        ResParams p;
        p.spacing = 0.5f;
        p.placeAt = mode;
        p.detectHoles = true;
        const auto one = c.run(p, nullptr, 1), many = c.run(p, nullptr, 15);
        ASSERT_EQ(one.size(), many.size());
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(ResPoint)), 0) << mode;
    }
}

TEST(ResampleFill, HolesFillByTheirRules)
{
    ResParams p;
    p.spacing = 1.0f;
    p.placeAt = kPlaceCalculated;
    p.interpolateEmpty = true;
    p.recoverRejected = false;
    auto flat = [](float, float) { return 2.0f; };
    auto count = [](const std::vector<ResPoint>& out, auto pred) { return std::count_if(out.begin(), out.end(), pred); };
    auto filled = [&](const std::vector<ResPoint>& out) { return count(out, [](const ResPoint& r) { return r.isInterpolated; }); };
    {
        Cloud ring;  // a 3 x 3 gap inside a ring of measured cells; nothing outside the ring is filled
        ring.grid(0, 7, 0, 7, 1.0f, 1, flat);
        ring.points.erase(std::remove_if(ring.points.begin(), ring.points.end(),
                                         [](const OctPoint& q) { return q.x > 2 && q.x < 5 && q.y > 2 && q.y < 5; }),
                          ring.points.end());
        ring.flags.resize(ring.points.size());
        EXPECT_EQ(filled(ring.run(p)), 9);
        Cloud open = ring;  // the gap opened to the outside
        open.points.erase(std::remove_if(open.points.begin(), open.points.end(),
                                         [](const OctPoint& q) { return q.x > 3 && q.x < 4 && q.y < 3; }),
                          open.points.end());
        open.flags.resize(open.points.size());
        EXPECT_EQ(filled(open.run(p)), 0);
    }
    Cloud occlusion;  // a gap 20 cells wide across a 40 x 10 patch, closed at both ends
    occlusion.grid(0, 40, 0, 10, 1.0f, 1, flat);
    occlusion.points.erase(std::remove_if(occlusion.points.begin(), occlusion.points.end(),
                                          [](const OctPoint& q) { return q.x > 10 && q.x < 30 && q.y > 1 && q.y < 9; }),
                           occlusion.points.end());
    occlusion.flags.resize(occlusion.points.size());
    p.maxFillDistance = 3;
    const auto near = occlusion.run(p);
    EXPECT_TRUE(cellSample(near, 12, 5));
    EXPECT_FALSE(cellSample(near, 20, 5));
    p.maxFillDistance = 0;
    EXPECT_EQ(filled(occlusion.run(p)), 20 * 8);

    // A lake of 100 cells with a level shore; the same with min area 200; a small hole with a 7-cell shore.
    Cloud lake;
    lake.grid(0, 14, 0, 14, 1.0f, 1, [](float x, float y) { return 5.0f + 0.01f * float((int(x) + int(y)) % 3); });
    lake.points.erase(std::remove_if(lake.points.begin(), lake.points.end(),
                                     [](const OctPoint& q) { return q.x > 2 && q.x < 12 && q.y > 2 && q.y < 12; }),
                      lake.points.end());
    lake.flags.resize(lake.points.size());
    p.detectWater = true;
    p.minWaterArea = 40;
    JobProgress progress;
    const auto wet = lake.run(p, &progress);
    EXPECT_EQ(count(wet, [](const ResPoint& r) { return r.isWater; }), 100);
    EXPECT_EQ(progress.waterBodies, 1u);
    EXPECT_EQ(progress.interpolatedPoints, 100u);
    p.minWaterArea = 200;
    EXPECT_EQ(count(lake.run(p), [](const ResPoint& r) { return r.isWater; }), 0);
    p.minWaterArea = 4;
    Cloud small;  // a hole of 4 cells in the clipped corner of a level patch: its shore has 7 cells
    small.grid(0, 6, 0, 6, 1.0f, 1, flat);
    small.points.erase(std::remove_if(small.points.begin(), small.points.end(),
                                      [](const OctPoint& q) {
                                          const int i = int(q.x), j = int(q.y);
                                          return (i == 0 && j <= 2) || (i == 1 && j == 1);
                                      }),
                       small.points.end());
    small.flags.resize(small.points.size());
    ResClip clip;
    clip.insideCell = [](std::int64_t i, std::int64_t j) { return i >= 0 && j >= 0; };
    ResampleSource src;
    src.points = &small.points;
    src.flags = &small.flags;
    src.clip = &clip;
    std::vector<ResPoint> out;
    resampleSelection(src, p, nullptr, out);
    EXPECT_EQ(count(out, [](const ResPoint& r) { return r.isWater; }), 0);
    EXPECT_EQ(filled(out), 4);
}

TEST(ResampleFill, AGridBeyondFreeMemoryIsRefusedWithItsText)
{
    Cloud c;  // 10 km x 10 km at 0.01 m: about 1e12 cells
    c.add(0, 0, 0);
    c.add(10000, 0, 0);
    c.add(0, 10000, 0);
    c.add(10000, 10000, 0);
    ResParams p;
    p.spacing = 0.01f;
    p.interpolateEmpty = true;
    JobProgress progress;
    const auto out = c.run(p, &progress, 0, [] { return std::uint64_t(8) << 30; });
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(progress.interpolatedPoints, 0u);
    EXPECT_EQ(progress.text,
              "Empty-cell interpolation skipped: the selection spans a 1000003x1000003 cell grid (~1000006 M cells, "
              "~12000.1 GB to walk; 8.6 GB free). Use a coarser spacing, select a smaller area, or free memory.");
}

TEST(ResampleLines, LimitLinesAreBoundariesOrEdges)
{
    Cloud c;
    c.grid(0, 8, 0, 8, 1.0f, 2, [](float, float) { return 0.0f; });
    auto run = [&](int placeAt, std::vector<LimitSegment> lines, bool merge) {
        ResParams p;
        p.spacing = 1.0f;
        p.placeAt = placeAt;
        p.mergeToEdges = merge;
        ResampleSource src;
        src.points = &c.points;
        src.flags = &c.flags;
        src.limits = std::move(lines);
        std::vector<ResPoint> out;
        resampleSelection(src, p, nullptr, out);
        return out;
    };
    const std::vector<LimitSegment> triangle = {{{1, 1, 0}, {6, 1, 0}}, {{6, 1, 0}, {3, 6, 0}}, {{3, 6, 0}, {1, 1, 0}}};
    const std::vector<LimitSegment> open = {{{1, 1.2f, 0}, {6, 1.2f, 0}}, {{6, 1.2f, 0}, {6, 6, 0}}};
    struct Case {
        const char* what;
        int placeAt;
        std::vector<LimitSegment> lines;
        bool edges, snapped;
    };
    for (const Case& k : {Case{"open lines, Eigenvalue", kPlaceEigen, open, false, false},
                          Case{"a closed triangle, Edges (robust)", kPlaceEdgesRobust, triangle, false, false},
                          Case{"open lines, Edges (robust)", kPlaceEdgesRobust, open, true, true}}) {
        const auto out = run(k.placeAt, k.lines, true);
        const auto limit = std::count_if(out.begin(), out.end(), [](const ResPoint& r) { return r.isLimit; });
        const auto edge = std::count_if(out.begin(), out.end(), [](const ResPoint& r) { return r.isEdge; });
        EXPECT_EQ(limit > 0, !k.edges) << k.what;
        EXPECT_EQ(edge > 0, k.edges) << k.what;
        const ResPoint* moved = cellSample(out, 3, 1);
        ASSERT_TRUE(moved) << k.what;
        EXPECT_EQ(std::fabs(moved->y - 1.2f) < 1e-5f, k.snapped) << k.what;
    }
}

TEST(ResampleSupport, ClosedLoopsAndCellLookups)
{
    const std::vector<LimitSegment> triangle = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 0}}};
    EXPECT_TRUE(linesFormClosedLoop(triangle));
    EXPECT_FALSE(linesFormClosedLoop({triangle[0], triangle[1]}));
    EXPECT_FALSE(linesFormClosedLoop({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {0, 1, 0}},
                                      {{0, 1, 0}, {0, 0.5f, 0}}}));
    const std::vector<std::uint64_t> keys = {5, 9, 40};
    struct Case {
        std::uint64_t key;
        std::int64_t at;
    };
    for (const Case& c : {Case{1, -1}, Case{99, -1}, Case{10, -1}, Case{9, 1}, Case{40, 2}})
        EXPECT_EQ(findCellIndex(keys, c.key), c.at) << c.key;
    EXPECT_EQ(findCellIndex({}, 3), -1);
}

}  // namespace
}  // namespace zelt

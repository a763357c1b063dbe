// Vegetation classes by plant height on generated plants over generated ground: a tree high down to its lowest
// branches, a lone bush medium, grass low (also under a crown across a gap), a hedge that climbs to its top, the
// ground carried in and its 5 m fallback; the blocks' ownership of their edges and a cancel between blocks.
#include "analysis/vegetation/veg_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace zelt {
namespace {

// Points with a tag each, so a test can ask for the classes one plant's points ended in.
struct Scene {
    std::vector<OctPoint> points;
    std::vector<std::uint8_t> classes;
    std::vector<std::string> tags;
    void add(double x, double y, double z, std::uint8_t cls, const std::string& tag)
    {
        points.push_back({float(x), float(y), float(z)});
        classes.push_back(cls);
        tags.push_back(tag);
    }
    void ground(double x0, double y0, double x1, double y1, double z = 0, std::uint8_t cls = 2)
    {
        for (double x = x0; x <= x1; x += 0.5)
            for (double y = y0; y <= y1; y += 0.5) add(x, y, z, cls, "ground");
    }
    // An upright ellipsoid (radius r, heights from bottom to top) filled every 0.2 m; vegetation of class 3.
    void crown(double cx, double cy, double r, double bottom, double top, const std::string& tag)
    {
        const double mid = (bottom + top) / 2, half = (top - bottom) / 2;
        for (double x = -r; x <= r; x += 0.2)
            for (double y = -r; y <= r; y += 0.2)
                for (double z = bottom; z <= top; z += 0.2) {
                    const double q = (x * x + y * y) / (r * r) + (z - mid) * (z - mid) / (half * half);
                    if (q <= 1) add(cx + x, cy + y, z, 3, tag);
                }
    }
    // Every class the points of one tag ended in, with its count.
    std::map<int, int> classesOf(const std::vector<std::uint8_t>& now, const std::string& tag) const
    {
        std::map<int, int> out;
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (tags[i] == tag) ++out[now[i]];
        return out;
    }
};

std::vector<std::uint8_t> run(const Scene& s, const VegSettings& settings = {}, std::vector<std::uint8_t>* noGround = nullptr)
{
    std::vector<std::uint8_t> now;
    vegHeightClasses(s.points.data(), s.classes.data(), s.points.size(), settings, now, noGround);
    return now;
}

std::map<int, int> only(int cls, int n) { return {{cls, n}}; }
int countOf(const Scene& s, const std::string& tag) { return int(std::count(s.tags.begin(), s.tags.end(), tag)); }

TEST(VegHeightClasses, PlantsTakeTheClassOfTheirOwnHeight)
{
    Scene s;
    s.ground(-20, -20, 40, 20);
    s.crown(0, 0, 3, 4, 12, "tree");
    for (double z = 0.1; z < 4.2; z += 0.1) s.add(0, 0, z, 3, "tree");  // the trunk up into the crown
    // Grass under the crown where its bottom is about 5 m up: more than 1 m of empty space above it.
    for (double x = 1.2; x <= 2.0; x += 0.2)
        for (double z = 0.05; z <= 0.4; z += 0.1) s.add(x, 0.1, z, 3, "grass under the crown");
    s.crown(15, 0, 1, 0.1, 2.0, "bush");
    for (double x = 25; x <= 27; x += 0.2)
        for (double y = 10; y <= 12; y += 0.2) s.add(x, y, 0.5, 4, "grass");
    // A hedge 1 m wide whose top rises from 1.5 m to 2.5 m along 10 m.
    for (double x = 20; x <= 30; x += 0.2)
        for (double y = -10; y <= -9; y += 0.2)
            for (double z = 0.2; z <= 1.5 + (x - 20) / 10; z += 0.2) s.add(x, y, z, 5, "hedge");
    const std::vector<std::uint8_t> now = run(s);
    EXPECT_EQ(s.classesOf(now, "tree"), only(5, countOf(s, "tree"))) << "down to its lowest branches";
    EXPECT_EQ(s.classesOf(now, "grass under the crown"), only(3, countOf(s, "grass under the crown")));
    EXPECT_EQ(s.classesOf(now, "bush"), only(4, countOf(s, "bush")));
    EXPECT_EQ(s.classesOf(now, "grass"), only(3, countOf(s, "grass")));
    EXPECT_EQ(s.classesOf(now, "hedge"), only(4, countOf(s, "hedge")));
    EXPECT_EQ(s.classesOf(now, "ground"), only(2, countOf(s, "ground"))) << "other classes stay";

    VegSettings crossed;
    crossed.lowMax = 3, crossed.medMax = 1;
    const std::vector<std::uint8_t> noMedium = run(s, crossed);
    EXPECT_EQ(s.classesOf(noMedium, "bush"), only(3, countOf(s, "bush"))) << "medium is raised to low";
    EXPECT_EQ(s.classesOf(noMedium, "tree"), only(5, countOf(s, "tree")));
    EXPECT_EQ(std::count(noMedium.begin(), noMedium.end(), 4), 0);
}

TEST(VegHeightClasses, GroundIsCarriedThirtyMetresThenTheLowestPointWithinFiveMetres)
{
    Scene s;
    s.ground(0, 0, 10, 10);                // Ground at 0 m
    s.ground(44, 0, 56, 10, 10.0, 1);      // unclassified points at 10 m, 34 m and more from any Ground point
    s.crown(50, 5, 1, 10.1, 12.0, "far bush");
    s.crown(30, 5, 1, 10.1, 12.0, "near bush");  // the Ground carried in (0 m) reaches it: a 12 m plant
    std::vector<std::uint8_t> noGround;
    const std::vector<std::uint8_t> now = run(s, {}, &noGround);
    EXPECT_EQ(s.classesOf(now, "far bush"), only(4, countOf(s, "far bush")));
    EXPECT_EQ(s.classesOf(now, "near bush"), only(5, countOf(s, "near bush")));
    EXPECT_EQ(std::count(noGround.begin(), noGround.end(), 1), 0);

    Scene alone;  // vegetation with nothing under it but itself: its own lowest point is the ground
    alone.crown(0, 0, 1, 5, 7, "bush");
    EXPECT_EQ(alone.classesOf(run(alone), "bush"), only(4, countOf(alone, "bush")));
}

// A reader over a list of points, ids their positions; counts its calls and may set the cancel on one.
struct ListReader {
    const Scene* scene;
    int calls = 0;
    int cancelOnCall = 0;
    veg::Progress* progress = nullptr;
    bool operator()(const double* lo, const double* hi, std::vector<OctPoint>* out, std::vector<std::uint8_t>* cls,
                    std::vector<std::uint64_t>* ids, std::string*)
    {
        if (++calls == cancelOnCall && progress) progress->cancel.store(true);
        for (std::size_t i = 0; i < scene->points.size(); ++i) {
            const OctPoint& p = scene->points[i];
            if (p.x < lo[0] || p.x > hi[0] || p.y < lo[1] || p.y > hi[1]) continue;
            out->push_back(p), cls->push_back(scene->classes[i]), ids->push_back(i);
        }
        return true;
    }
};

TEST(VegClassify, BlocksOwnTheirPointsOnceAndListTheChangesById)
{
    Scene s;
    s.ground(0, 0, 30, 10);
    // Grass (class 5, so it changes) on the block edges x = 10 and 20 and on the far edge x = 30.
    for (double x : {0.0, 10.0, 20.0, 30.0})
        for (double y = 1; y <= 9; y += 1) s.add(x, y, 0.3, 5, "grass");
    ListReader reader{&s};
    VegResult r;
    veg::Progress progress;
    std::string error;
    const double lo[2] = {0, 0}, hi[2] = {30, 10};
    ASSERT_TRUE(vegClassify(lo, hi, 10, 3, std::ref(reader), nullptr, {}, r, &progress, &error)) << error;
    EXPECT_EQ(progress.total.load(), 3);
    EXPECT_EQ(progress.done.load(), 3);
    EXPECT_EQ(r.total, 36u) << "each point once, the far edge in the last column";
    EXPECT_EQ(r.low, 36u);
    ASSERT_EQ(r.ids[0].size(), 36u);
    EXPECT_TRUE(std::is_sorted(r.ids[0].begin(), r.ids[0].end()));
    EXPECT_EQ(r.oldClasses[0], std::vector<std::uint8_t>(36, 5));
    EXPECT_TRUE(r.ids[1].empty() && r.ids[2].empty());

    // The filter leaves the middle block out: it is neither read nor counted.
    ListReader second{&s};
    auto notMiddle = [](const double* a, const double*) { return a[0] != 10.0; };
    ASSERT_TRUE(vegClassify(lo, hi, 10, 3, std::ref(second), notMiddle, {}, r, &progress, &error));
    EXPECT_EQ(second.calls, 2);
    EXPECT_EQ(progress.total.load(), 2);
    EXPECT_EQ(r.total, 27u);
}

TEST(VegClassify, ACancelStopsAtTheNextBlockWithNoChangesAndTheCountsSoFar)
{
    Scene s;
    for (int b = 0; b < 10; ++b) {
        s.ground(b * 10 + 1, 1, b * 10 + 9, 9);
        s.add(b * 10 + 5, 5, 0.3, 5, "grass");
    }
    veg::Progress progress;
    ListReader reader{&s, 0, 3, &progress};  // asked to stop while the third block is read
    VegResult r;
    const double lo[2] = {0, 0}, hi[2] = {100, 10};
    ASSERT_TRUE(vegClassify(lo, hi, 10, 0, std::ref(reader), nullptr, {}, r, &progress, nullptr));
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(progress.total.load(), 10);
    EXPECT_EQ(progress.done.load(), 3) << "the block being read is finished";
    EXPECT_EQ(r.total, 3u);
    for (const auto& ids : r.ids) EXPECT_TRUE(ids.empty());

    // A reader that fails, and one whose lists disagree.
    auto failing = [](const double*, const double*, std::vector<OctPoint>*, std::vector<std::uint8_t>*,
                      std::vector<std::uint64_t>*, std::string* e) { return *e = "reading the points: gone", false; };
    std::string error;
    EXPECT_FALSE(vegClassify(lo, hi, 10, 0, failing, nullptr, {}, r, nullptr, &error));
    EXPECT_EQ(error, "reading the points: gone");
    auto uneven = [](const double*, const double*, std::vector<OctPoint>* p, std::vector<std::uint8_t>*,
                     std::vector<std::uint64_t>*, std::string*) { return p->push_back({}), true; };
    EXPECT_FALSE(vegClassify(lo, hi, 10, 0, uneven, nullptr, {}, r, nullptr, &error));
    EXPECT_EQ(error, "the cloud's classes could not be read");
}

}  // namespace
}  // namespace zelt

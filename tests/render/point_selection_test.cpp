// Selecting and picking cloud points on screen, neighbourhood queries, plane fitting and the work plane, against
// references computed here point by point.
#include "render/nearest_visible.h"
#include "render/point_neighbourhood.h"
#include "render/screen_selection.h"
#include "render/work_plane.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zelt {
namespace {

// Builds small synthetic clouds, runs the selection, brush, pick, neighbourhood and plane
// functions on them, and compares the outcome with masks, counts and points worked out by plain
// scans. The screen tests share one view, in which world x, y equal pixels, and one grid with its
// points at pixel centres, so a polygon in pixels can be checked by arithmetic on p.x and p.y.
// State passes through a VrShared: locks and a region box go in, and the mask, count, generation
// and status text are read back. A region box is tied to one cloud by address, so it has to be
// published for the cloud under test.
constexpr float kW = 100, kH = 100;

// World x, y map straight to pixels (y down the screen), depth from z.
ScreenProjection pixelView()
{
    // The matrix undoes the step from clip space to pixels: clip x = 2 * x / 100 - 1, and (clip x
    // * 0.5 + 0.5) * 100 gives x again. World x = 25 becomes clip -0.5 and then pixel 25.
    ScreenProjection v;
    v.width = kW;
    v.height = kH;
    v.mvp = glm::mat4(1.0f);
    v.mvp[0][0] = 2.0f / kW;
    v.mvp[1][1] = 2.0f / kH;
    // Depth is 0.5 - 0.01 * z, so z = 0 lands in the middle of the 0 .. 1 range and a higher point
    // is nearer. w stays 1, so there is no perspective. glm indexes the column first, which makes
    // mvp[3] the translation.
    v.mvp[2][2] = -0.01f;
    v.mvp[3] = glm::vec4(-1.0f, -1.0f, 0.5f, 1.0f);
    return v;
}

// A 100 x 100 grid of points at the pixel centres, split into 16 nodes of 25 x 25 points.
std::shared_ptr<LoadedOctree> gridCloud()
{
    auto c = std::make_shared<LoadedOctree>();
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            LoadedNode node;
            // Points are appended node by node, so a node owns the unbroken run that starts at
            // first. Indices follow the nodes and not the screen rows: index 25 is the point (0.5,
            // 1.5), and the node to the right starts at 625.
            node.first = std::uint32_t(c->points.size());
            for (int y = by * 25; y < by * 25 + 25; ++y)
                for (int x = bx * 25; x < bx * 25 + 25; ++x) {
                    OctPoint p;
                    p.x = float(x) + 0.5f;
                    p.y = float(y) + 0.5f;
                    p.z = 0.0f;
                    c->points.push_back(p);
                }
            node.count = std::uint32_t(c->points.size()) - node.first;
            node.min[0] = float(bx * 25);
            node.min[1] = float(by * 25);
            // The cube spans z = -1 to 24, which puts the flat points at z = 0 inside it and not
            // on a face.
            node.min[2] = -1.0f;
            node.size = 25.0f;
            c->loadedNodes.push_back(node);
        }
    return c;
}

// Gives one byte per point in the cloud's own order, so the result compares directly with
// pointSelectionMask. Comparisons with NaN are false, so a predicate made of plain comparisons
// gives 0 for a point whose x is NaN.
std::vector<std::uint8_t> maskWhere(const LoadedOctree& c, const std::function<bool(float, float)>& f)
{
    std::vector<std::uint8_t> m;
    for (const OctPoint& p : c.points) m.push_back(f(p.x, p.y) ? 1 : 0);
    return m;
}

TEST(ScreenSelection, CombineModesByShapeGiveExactSets)
{
    auto cloud = gridCloud();
    const auto inBox = [](float x, float y) { return x > 20 && x < 60 && y > 10 && y < 50; };
    // The last term is the slanted edge from (40, 30) to (102, 90). A width of 62 against a height
    // of 60 keeps pixel centres off that edge: with half-pixel coordinates a tie would need 30a =
    // 31b for odd a and b, which is impossible. The result therefore does not hang on how an edge
    // tie is decided.
    const auto inTriangle = [](float x, float y) { return y > 30 && y < 90 && x > 40 && (x - 40) * 60 < (y - 30) * 62; };
    const std::vector<glm::vec2> box{{20, 10}, {60, 10}, {60, 50}, {20, 50}};
    const std::vector<glm::vec2> triangle{{40, 30}, {40, 90}, {102, 90}};
    struct Case {
        int mode;
        std::function<bool(float, float)> expect;
    };
    const std::vector<Case> cases = {
        {kSelectReplace, inTriangle},
        {kSelectAdd, [&](float x, float y) { return inBox(x, y) || inTriangle(x, y); }},
        {kSelectSubtract, [&](float x, float y) { return inBox(x, y) && !inTriangle(x, y); }},
        {kSelectIntersect, [&](float x, float y) { return inBox(x, y) && inTriangle(x, y); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh state that already holds the box, so Replace has something
        // to discard and the other modes have a first operand.
        VrShared shared;
        selectInScreenPolygon(shared, *cloud, pixelView(), {}, box, kSelectReplace);
        EXPECT_EQ(shared.pointSelectionMask, maskWhere(*cloud, inBox));
        selectInScreenPolygon(shared, *cloud, pixelView(), {}, triangle, c.mode);
        const auto expected = maskWhere(*cloud, c.expect);
        EXPECT_EQ(shared.pointSelectionMask, expected) << "mode " << c.mode;
        EXPECT_EQ(shared.selectedPointCount, std::count(expected.begin(), expected.end(), 1)) << "mode " << c.mode;
        // One step for the box and one for the triangle.
        EXPECT_EQ(shared.selectionGeneration, 2u);
    }
}

TEST(ScreenSelection, HiddenPointsSectionsAndLockedClassesStayUnselected)
{
    auto cloud = gridCloud();
    // NaN in x is what marks a point as hidden.
    cloud->points[0].x = std::nanf("");
    cloud->classes.assign(cloud->points.size(), 2);
    // Only the point at index 1 gets the locked class. The lock table and the number of locked
    // classes below are set by hand and have to agree.
    cloud->classes[1] = 7;
    VrShared shared;
    shared.classLocks[7] = 1;
    shared.lockedClassCount = 1;
    PointSection section;
    section.slabs.push_back({glm::vec3(1, 0, 0), 50.0f, 10.0f});  // x 40 .. 60, and the points where x is NaN
    const std::vector<glm::vec2> all{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    selectInScreenPolygon(shared, *cloud, pixelView(), {}, all, kSelectReplace);
    EXPECT_EQ(shared.pointSelectionMask[0], 0) << "a hidden point";
    EXPECT_EQ(shared.pointSelectionMask[1], 0) << "a locked class";
    EXPECT_EQ(shared.selectedPointCount, 10000 - 2);
    selectInScreenPolygon(shared, *cloud, pixelView(), section, all, kSelectReplace);
    // The slab keeps |x - 50| <= 10, which is 20 columns of 100 points. The reference is false for
    // the NaN point, so that one must stay out with a section too. Replace also has to drop what
    // the first call selected outside the slab.
    EXPECT_EQ(shared.pointSelectionMask, maskWhere(*cloud, [](float x, float) { return std::fabs(x - 50) <= 10; }));
}

TEST(ScreenSelection, TheBrushSelectsACapsuleAndErases)
{
    auto cloud = gridCloud();
    // Reference for a brush stroke: the pixels within r of the segment a-b. t is the nearest
    // position along the segment, clamped to its ends, which gives the round caps. When a equals
    // b, l is 0, and choosing t = 0 avoids 0 / 0 and leaves a disc.
    const auto capsule = [](glm::vec2 a, glm::vec2 b, float r) {
        return [=](float x, float y) {
            const glm::vec2 s(x, y), d = b - a;
            const float l = glm::dot(d, d);
            const float t = l > 0 ? std::clamp(glm::dot(s - a, d) / l, 0.0f, 1.0f) : 0.0f;
            return glm::distance(s, a + t * d) <= r;
        };
    };
    // Both values of the flag have to give the same selection and the same counts.
    for (const bool resampled : {false, true}) {
        VrShared shared;
        std::vector<std::uint32_t> changed;
        const std::uint64_t n =
            brushSelect(shared, *cloud, pixelView(), {}, {10, 10}, {80, 40}, 6.0f, false, resampled, &changed);
        const auto expected = maskWhere(*cloud, capsule({10, 10}, {80, 40}, 6.0f));
        EXPECT_EQ(shared.pointSelectionMask, expected);
        EXPECT_EQ(n, std::uint64_t(std::count(expected.begin(), expected.end(), 1)));
        // The list of changed indices has to agree with the returned count. Nothing was selected
        // before, so both equal the size of the capsule.
        EXPECT_EQ(changed.size(), n);
        EXPECT_EQ(shared.selectedPointCount, std::int32_t(n));
        // A click without moving is a disc; erasing takes it out again.
        const std::uint64_t erased = brushSelect(shared, *cloud, pixelView(), {}, {80, 40}, {80, 40}, 6.0f, true, resampled, nullptr);
        const auto disc = maskWhere(*cloud, capsule({80, 40}, {80, 40}, 6.0f));
        // The disc has the stroke's radius and sits on its end, so it lies wholly inside the
        // capsule. Each of its points was selected, and the number erased is therefore the full
        // disc.
        EXPECT_EQ(erased, std::uint64_t(std::count(disc.begin(), disc.end(), 1)));
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(shared.pointSelectionMask[i], expected[i] && !disc[i]);
        // A brush of radius 0 changes nothing and reports 0.
        EXPECT_EQ(brushSelect(shared, *cloud, pixelView(), {}, {5, 5}, {5, 5}, 0.0f, false, resampled, nullptr), 0u);
    }
}

TEST(ScreenSelection, TheSelectedCountIsCappedRatherThanWrapped)
{
    EXPECT_EQ(cappedSelectedCount(5), 5);
    EXPECT_EQ(cappedSelectedCount(2147483647ull), 2147483647);
    // Narrowing 5000000000 to 32 bits would give 705032704, a believable but wrong count, so
    // anything above the int32 maximum has to stop at 2147483647.
    EXPECT_EQ(cappedSelectedCount(5000000000ull), 2147483647);
}

// The full-detail region of the grid cloud: x and y from 10 to 30 in the cloud's coordinates, stated in a
// region frame shifted by (10, 10) — 20 x 20 points inside.
SharedRegionBox gridRegion(const LoadedOctree& cloud)
{
    SharedRegionBox box;
    box.active = 1;
    // The address identifies the cloud the box belongs to, so the cloud has to outlive the box.
    box.cloud = &cloud;
    // The bounds below are in the region's frame: a point at x = 10.5 becomes 0.5 and one at 29.5
    // becomes 19.5, both inside 0 .. 20.
    box.worldToRegion = glm::translate(glm::mat4(1.0f), glm::vec3(-10.0f, -10.0f, 0.0f));
    box.min = glm::vec3(0.0f, 0.0f, -1.0f);
    box.max = glm::vec3(20.0f, 20.0f, 1.0f);
    return box;
}

// The same region in the cloud's coordinates. Grid points lie at half pixels, so none sits on a
// bound and it makes no difference that the bounds are inclusive.
bool inGridRegion(float x, float y) { return x >= 10 && x <= 30 && y >= 10 && y <= 30; }

// Builds the expected status word for word. The count carries its own noun, because "1 point" and
// "3 points" differ, and the default second sentence is the plural one for points beside the
// region.
std::string outsideText(const char* count, const std::string& where = "They lie beside the region: move the region or widen Size (m)'s X and Y.")
{
    return std::string(count) +
           " outside the full-detail editable region left out: only its points can be selected (Point cloud edit > "
           "Full detail editable region). " + where;
}

TEST(ScreenSelection, OnlyPointsInsideTheLoadedRegionAreSelectedAndTheOnesLeftOutAreCounted)
{
    auto cloud = gridCloud();
    struct Case {
        std::vector<glm::vec2> polygon;
        std::int32_t selected;
        std::string status;  // empty: the rule says nothing
    };
    // Expected counts come from the pixel centres. The whole view has 10000 points, of which 400
    // are in the region and 9600 are left out. The strip x 7 .. 11, y 10 .. 11 covers the centres
    // 7.5, 8.5, 9.5 and 10.5, so three are left out and one is selected. The last square lies
    // inside the region, and the status stays empty.
    const std::vector<Case> cases = {
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 400, outsideText("9600 points")},
        {{{9, 10}, {11, 10}, {11, 11}, {9, 11}}, 1,
         outsideText("1 point", "It lies beside the region: move the region or widen Size (m)'s X and Y.")},
        {{{7, 10}, {11, 10}, {11, 11}, {7, 11}}, 1, outsideText("3 points")},
        {{{12, 12}, {28, 12}, {28, 28}, {12, 28}}, 16 * 16, ""},
    };
    for (const Case& c : cases) {
        VrShared shared;
        shared.publishRegionBox(gridRegion(*cloud));
        const bool reported = selectInScreenPolygon(shared, *cloud, pixelView(), {}, c.polygon, kSelectReplace);
        EXPECT_EQ(shared.selectedPointCount, c.selected) << c.status;
        EXPECT_EQ(shared.statusText(), c.status);
        // The return value is true exactly when a status was written.
        EXPECT_EQ(reported, !c.status.empty());
        for (std::size_t i = 0; i < cloud->points.size(); ++i)
            if (shared.pointSelectionMask[i]) {
                ASSERT_TRUE(inGridRegion(cloud->points[i].x, cloud->points[i].y)) << i;
            }
    }

    // A box published for another cloud does not apply to this one.
    LoadedOctree other;
    VrShared shared;
    shared.publishRegionBox(gridRegion(other));
    EXPECT_FALSE(selectInScreenPolygon(shared, *cloud, pixelView(), {}, cases[0].polygon, kSelectReplace));
    // The erasing stroke below relies on this: with the whole cloud selected, the number erased
    // equals the number of points under the brush.
    EXPECT_EQ(shared.selectedPointCount, 10000);

    // The brush adds only inside the region; erasing is not held to it.
    const glm::vec2 a{5, 20}, b{40, 20};
    // The stroke is level, so clamping x between its ends gives the nearest point on the segment.
    const auto inStroke = [&](const OctPoint& p) {
        const float x = std::clamp(p.x, a.x, b.x);
        return glm::distance(glm::vec2(p.x, p.y), glm::vec2(x, a.y)) <= 3.0f;
    };
    const auto stroke = std::count_if(cloud->points.begin(), cloud->points.end(), inStroke);
    const auto strokeInRegion = std::count_if(cloud->points.begin(), cloud->points.end(),
                                              [&](const OctPoint& p) { return inStroke(p) && inGridRegion(p.x, p.y); });
    // Guards the setup: if hardly any of the stroke lay outside the region, the adding and erasing
    // counts below could not be told apart. Inside the region it covers 20 columns by 6 rows, 120
    // points.
    ASSERT_GT(stroke, strokeInRegion + 50);
    shared.publishRegionBox(gridRegion(*cloud));
    EXPECT_EQ(brushSelect(shared, *cloud, pixelView(), {}, a, b, 3.0f, true, false, nullptr), std::uint64_t(stroke))
        << "erases the whole stroke, outside the region too";
    VrShared fresh;
    fresh.publishRegionBox(gridRegion(*cloud));
    std::vector<std::uint32_t> changed;
    const std::uint64_t added = brushSelect(fresh, *cloud, pixelView(), {}, a, b, 3.0f, false, false, &changed);
    EXPECT_EQ(added, std::uint64_t(strokeInRegion));
    for (std::uint32_t i : changed) EXPECT_TRUE(inGridRegion(cloud->points[i].x, cloud->points[i].y)) << i;
    // Unlike the polygon, the brush says nothing about the points it passes over outside the
    // region.
    EXPECT_EQ(fresh.statusText(), "");
}

// The flat grid (z 0, the cloud's origin 340 m up) against a region above or below it: the sentence after the
// count says where the points left out lie and, for a height, the region's heights as the panels show them.
TEST(ScreenSelection, TheStatusSaysWhetherThePointsLeftOutLieBelowAboveOrBesideTheRegion)
{
    auto cloud = gridCloud();
    // Heights in the status include the cloud's origin: a region from 8.3 to 28.3 in the cloud's
    // coordinates is shown as 348.3-368.3.
    cloud->cloudMin[2] = 340;
    const std::vector<glm::vec2> overRegion{{12, 12}, {28, 12}, {28, 28}, {12, 28}};
    const std::vector<glm::vec2> acrossItsEdge{{5, 12}, {28, 12}, {28, 28}, {5, 28}};
    struct Case {
        float low, high;  // the region's z, in the cloud's coordinates
        std::vector<glm::vec2> polygon;
        std::string status;
    };
    const std::string raise = ": raise Size (m)'s Z or move the region.";
    // acrossItsEdge holds 23 x 16 = 368 points: 18 columns under the region's footprint (288
    // points) and 5 columns beside it (80 points), hence "Most of them" below. With the region at
    // -1 .. 1 only those 80 are left out. In the last case all 10000 points are below the height
    // range, yet 9600 are also outside in x or y. The expected text says beside, so position in
    // the plane counts before height.
    const std::vector<Case> cases = {
        {8.3f, 28.3f, overRegion, outsideText("256 points", "They lie below the region (its height runs 348.3-368.3 m)" + raise)},
        {-30, -10, overRegion, outsideText("256 points", "They lie above the region (its height runs 310.0-330.0 m)" + raise)},
        {8.3f, 28.3f, acrossItsEdge,
         outsideText("368 points", "Most of them lie below the region (its height runs 348.3-368.3 m)" + raise)},
        {-1, 1, acrossItsEdge, outsideText("80 points")},
        {8.3f, 28.3f, {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
         outsideText("10000 points", "Most of them lie beside the region: move the region or widen Size (m)'s X and Y.")},
    };
    for (const Case& c : cases) {
        SharedRegionBox box = gridRegion(*cloud);
        box.min.z = c.low;
        box.max.z = c.high;
        VrShared shared;
        shared.publishRegionBox(box);
        EXPECT_TRUE(selectInScreenPolygon(shared, *cloud, pixelView(), {}, c.polygon, kSelectReplace));
        EXPECT_EQ(shared.statusText(), c.status);
    }
}

TEST(ScreenSelection, AnOverviewAloneCannotBeSelectedButItsSelectionCanBeErased)
{
    auto cloud = gridCloud();
    SharedRegionBox overview;
    overview.active = 1;
    overview.overviewOnly = 1;
    overview.cloud = cloud.get();
    // min above max makes a box that contains no point, so a plain bounds test against it would
    // reject everything.
    overview.min = glm::vec3(1.0f);
    overview.max = glm::vec3(0.0f);
    const std::vector<glm::vec2> all{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (const int mode : {kSelectReplace, kSelectAdd}) {
        VrShared shared;
        shared.publishRegionBox(overview);
        EXPECT_TRUE(selectInScreenPolygon(shared, *cloud, pixelView(), {}, all, mode));
        EXPECT_EQ(shared.selectedPointCount, 0) << mode;
        // The count and the mask are checked separately. std::count gives 0 for an empty mask as
        // well as for one filled with zeros.
        EXPECT_EQ(std::count(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), 1), 0) << mode;
        EXPECT_EQ(shared.statusText(), kNoRegionSelectText) << mode;
    }
    VrShared shared;
    shared.publishRegionBox(overview);
    EXPECT_EQ(brushSelect(shared, *cloud, pixelView(), {}, {50, 50}, {60, 50}, 5.0f, false, false, nullptr), 0u);
    EXPECT_EQ(shared.statusText(), kNoRegionSelectText) << "adding with the brush is refused at once";
    EXPECT_EQ(shared.selectionGeneration, 0u) << "nothing changed";

    // A selection made before (say, with the region loaded) is erased without a word.
    {
        // Mask and count are written together under the mutex, because they have to agree: the
        // erase below is checked against 10000 minus what it took out. The lock ends with the
        // block, before the next calls on shared.
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(cloud->points.size(), 1);
        shared.selectedPointCount = 10000;
    }
    // Clears the refusal left by the brush above, so the last check sees only what the erase
    // itself writes.
    shared.setStatus("");
    const std::uint64_t erased = brushSelect(shared, *cloud, pixelView(), {}, {50, 50}, {50, 50}, 5.0f, true, false, nullptr);
    EXPECT_GT(erased, 0u);
    EXPECT_EQ(shared.selectedPointCount, std::int32_t(10000 - erased));
    EXPECT_EQ(shared.statusText(), "");
}

TEST(PointNeighbourhood, QueriesMatchAScanOfEveryPointInNodeOrder)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    auto cloud = std::make_shared<LoadedOctree>();
    // 8 nodes of 50,000 points each: enough for several threads.
    for (int k = 0; k < 8; ++k) {
        // Eight cubes of edge 10 fill the space from 0 to 20 on each axis. Each holds points
        // scattered inside its own bounds.
        LoadedNode node;
        node.first = std::uint32_t(cloud->points.size());
        node.count = 50000;
        node.min[0] = float(k % 2) * 10;
        node.min[1] = float((k / 2) % 2) * 10;
        node.min[2] = float(k / 4) * 10;
        node.size = 10;
        for (int i = 0; i < 50000; ++i) {
            OctPoint p;
            p.x = node.min[0] + u(rng);
            p.y = node.min[1] + u(rng);
            p.z = node.min[2] + u(rng);
            cloud->points.push_back(p);
        }
        cloud->loadedNodes.push_back(node);
    }
    // A hidden point: its distance is NaN and fails the <= test of the reference, so the query has
    // to leave it out too.
    cloud->points[7].x = std::nanf("");
    // Close to the corner (10, 10, 10) where the eight nodes meet, so a radius of 3 reaches into
    // each of them and the result has to be joined across nodes.
    const glm::vec3 centre(9.5f, 10.2f, 9.9f);
    std::vector<std::uint32_t> got, all;
    pointsWithinRadius(*cloud, centre, 3.0f, got, kMaxNeighbourhoodPoints);
    for (std::uint32_t i = 0; i < cloud->points.size(); ++i) {
        const OctPoint& p = cloud->points[i];
        if (glm::distance(glm::vec3(p.x, p.y, p.z), centre) <= 3.0f) all.push_back(i);
    }
    ASSERT_GT(all.size(), 1000u);
    // Compares order as well as content: the indices have to come out ascending, however the work
    // is divided.
    EXPECT_EQ(got, all);
    pointsWithinRadius(*cloud, centre, 3.0f, got, 100);
    EXPECT_EQ(got, std::vector<std::uint32_t>(all.begin(), all.begin() + 100)) << "the first matches in node order";
    pointsWithinRadius(*cloud, centre, 0.0f, got, 100);
    // got still held 100 indices from the call before, so a query has to replace the vector's
    // contents even when it finds nothing.
    EXPECT_TRUE(got.empty());
    // A node whose range runs past the points is read only up to them.
    cloud->loadedNodes.back().count = 60000;
    pointsWithinRadius(*cloud, {15, 15, 15}, 100.0f, got, kMaxNeighbourhoodPoints);
    // The farthest corner is about 26 from (15, 15, 15), so a radius of 100 takes in the whole
    // cloud. Only the NaN point is missing, and the last node's overlong range adds nothing.
    EXPECT_EQ(got.size(), cloud->points.size() - 1);
    // A point exactly at the radius matches; a cloud without nodes is one run.
    LoadedOctree two;
    two.points.resize(2);
    two.points[1].x = 2.0f;
    pointsWithinRadius(two, {0, 0, 0}, 2.0f, got, 10);
    EXPECT_EQ(got, (std::vector<std::uint32_t>{0, 1}));
}

TEST(PointNeighbourhood, PlaneFitAndEigenDecomposition)
{
    std::vector<glm::vec3> pts;
    // Two rows of four points on the plane z = 0.5 * x, whose normal is along (-0.5, 0, 1).
    for (int i = 0; i < 8; ++i) pts.push_back({float(i % 4), float(i / 4), 0.5f * float(i % 4)});
    glm::vec3 c, n;
    EXPECT_FALSE(fitPlane(std::span(pts).first(7), c, n)) << "seven points never give a plane";
    ASSERT_TRUE(fitPlane(pts, c, n));
    EXPECT_NEAR(glm::length(n), 1.0f, 1e-6f);
    // A fitted normal may point to either side of the plane, so only its direction up to sign is
    // compared.
    EXPECT_NEAR(std::fabs(glm::dot(n, glm::normalize(glm::vec3(-0.5f, 0, 1)))), 1.0f, 1e-5f);
    std::vector<glm::vec3> line;
    for (int i = 0; i < 10; ++i) line.push_back({float(i), 2.0f * float(i), 0});
    // Infinitely many planes contain a line, so the fit has to fail and not return an arbitrary
    // normal.
    EXPECT_FALSE(fitPlane(line, c, n)) << "points on one line";
    // The six numbers are the upper triangle row by row, so this is the diagonal matrix 3, 1, 2.
    // The values come back ascending, and vectors[i] belongs to values[i]: y for the value 1, x
    // for the value 3. The sign of an eigenvector is free, hence the fabs.
    const SymmetricEigen e = symmetricEigen3({3, 0, 0, 1, 0, 2});
    EXPECT_EQ(e.values, (std::array<double, 3>{1, 2, 3}));
    EXPECT_NEAR(std::fabs(e.vectors[0][1]), 1.0, 1e-12);
    EXPECT_NEAR(std::fabs(e.vectors[2][0]), 1.0, 1e-12);
}

// The rule of the pick computed over every point.
bool brutePick(const LoadedOctree& c, const PickInput& in, glm::vec3& out)
{
    // h is the squared distance to the cursor in pixels, and cam is the distance to the eye in
    // space.
    struct K {
        float h, cam;
        glm::vec3 p;
    };
    std::vector<K> ks;
    for (const OctPoint& p : c.points) {
        const glm::vec3 q(p.x, p.y, p.z);
        if (std::isnan(p.x) || !in.section.contains(q)) continue;
        const glm::vec4 clip = in.view.mvp * glm::vec4(q, 1);
        // Points behind the camera or in its plane have no usable screen position. Written as a
        // negation, the test also drops a NaN w.
        if (!(clip.w > 1e-5f)) continue;
        const glm::vec2 s((clip.x / clip.w * 0.5f + 0.5f) * in.view.width, (clip.y / clip.w * 0.5f + 0.5f) * in.view.height);
        const float h = glm::dot(s - in.cursor, s - in.cursor);
        if (h > in.radius * in.radius) continue;
        ks.push_back({h, glm::length(glm::vec3(in.model * glm::vec4(q, 1)) - in.eye), q});
    }
    if (ks.empty()) return false;
    // Depth decides first, then closeness to the cursor. Points count as the front surface when
    // they are at most 0.05 or 2 % of the nearest distance behind the nearest one: at 1 m the
    // limit is 1.05, at 5 m it is 5.1. Among those the smallest h wins, and on a tie the earlier
    // point stays because the comparison is strict.
    float e = 1e30f;
    for (const K& k : ks) e = std::min(e, k.cam);
    const K* best = nullptr;
    for (const K& k : ks)
        if (k.cam <= e + std::max(0.05f, 0.02f * e) && (!best || k.h < best->h)) best = &k;
    out = best->p;
    return true;
}

TEST(NearestVisible, AgreesWithAScanOfEveryPointOnRandomViews)
{
    // A wall at y = 2 in front of a slab of ground, in nodes of 1 m cubes, plus streamed detail behind.
    auto cloud = std::make_shared<LoadedOctree>();
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // Scatters n points over one unit cube. The callback turns two random numbers in 0 .. 1 into a
    // position, which has to stay inside the cube given by min.
    auto addNode = [&](glm::vec3 min, int n, const std::function<glm::vec3(float, float)>& at) {
        LoadedNode node;
        node.first = std::uint32_t(cloud->points.size());
        node.count = std::uint32_t(n);
        node.min[0] = min.x;
        node.min[1] = min.y;
        node.min[2] = min.z;
        node.size = 1;
        for (int i = 0; i < n; ++i) {
            const glm::vec3 p = at(u(rng), u(rng));
            OctPoint o;
            o.x = p.x;
            o.y = p.y;
            o.z = p.z;
            cloud->points.push_back(o);
        }
        cloud->loadedNodes.push_back(node);
    };
    for (int x = -3; x < 3; ++x)
        for (int z = 0; z < 3; ++z)
            addNode({float(x), 2, float(z)}, 400, [&](float a, float b) { return glm::vec3(float(x) + a, 2.0f, float(z) + b); });
    for (int x = -4; x < 4; ++x)
        for (int y = 0; y < 8; ++y)
            addNode({float(x), float(y), -0.5f}, 300, [&](float a, float b) { return glm::vec3(float(x) + a, float(y) + b, 0.0f); });
    std::vector<OctPoint> streamed(2000);
    for (OctPoint& p : streamed) {
        p.x = -1 + 2 * u(rng);
        p.y = 6 + u(rng);
        p.z = 1 + u(rng);
    }
    OctNode streamedNode;
    streamedNode.min[0] = -1;
    streamedNode.min[1] = 6;
    streamedNode.min[2] = 1;
    streamedNode.size = 2;

    std::uniform_real_distribution<float> eyeX(-2, 2), eyeZ(0.2f, 3.0f), cursor(10, 90);
    int found = 0;
    for (int trial = 0; trial < 60; ++trial) {
        // Most eyes stand at y = -2 and look through the wall. Each tenth stands at y = 2.3,
        // inside a wall node, where the node surrounds the camera and has no nearest face in front
        // of it.
        const glm::vec3 eye(eyeX(rng), trial % 10 == 0 ? 2.3f : -2.0f, eyeZ(rng));  // some eyes stand in a node
        const glm::vec3 target(0, 4, 0.5f);
        PickInput in;
        in.view.width = kW;
        in.view.height = kH;
        in.view.mvp = glm::perspectiveRH_ZO(1.2f, 1.0f, 0.05f, 100.0f) * glm::lookAtRH(eye, target, glm::vec3(0, 0, 1));
        in.eye = eye;
        in.cursor = {cursor(rng), cursor(rng)};
        in.radius = 4.0f;
        // Keeps z within 0.05 of 0. That removes the upper wall and the streamed points, so the
        // pick has to reach what they would otherwise cover.
        if (trial % 3 == 0) in.section.slabs.push_back({glm::vec3(0, 0, 1), 0.0f, 0.05f});  // the ground only
        in.hasStreamed = true;
        in.forEachStreamed = [&](const std::function<void(const OctNode&, const std::vector<OctPoint>&)>& visit) {
            visit(streamedNode, streamed);
        };
        glm::vec3 got(-99), want(-99);
        // The reference sees the streamed points as part of the cloud.
        LoadedOctree whole;
        // Streamed points follow the cloud's own, so a tie in the reference goes to the loaded
        // cloud.
        whole.points = cloud->points;
        whole.points.insert(whole.points.end(), streamed.begin(), streamed.end());
        const bool g = nearestVisibleCloudPoint(*cloud, in, got);
        const bool w = brutePick(whole, in, want);
        // Finding nothing has to agree as well. The positions are compared only when both found a
        // point.
        ASSERT_EQ(g, w) << "trial " << trial;
        if (g) {
            EXPECT_EQ(got, want) << "trial " << trial;
            ++found;
        }
    }
    // Guards against a run in which both sides agree merely because the cursor hit nothing.
    EXPECT_GT(found, 20);
}

TEST(WorkPlane, OrientationRulesAndRefinement)
{
    VrShared shared;
    EXPECT_FALSE(setWorkPlane(shared, {0, 0, 0}, {0, 0, -1}, false));
    // A normal that points straight down is turned to face up.
    EXPECT_EQ(shared.workPlaneNormal, (std::array<float, 3>{0, 0, 1}));
    // Switches the plane off, so the facing of the one just set has no say in the next call.
    shared.workPlaneOn = 0;
    setWorkPlane(shared, {0, 0, 0}, {0, -1, 0}, false);
    EXPECT_EQ(shared.workPlaneNormal, (std::array<float, 3>{0, 1, 0}));
    EXPECT_FLOAT_EQ(shared.workPlaneRoll, 180.0f);
    // Within about 26 degrees of the active plane's reverse: the old facing stays.
    setWorkPlane(shared, {0, 0, 0}, {0.3f, -1, 0}, false);
    // (0.3, -1, 0) is about 17 degrees from the reverse of the active normal (0, 1, 0), so it is
    // turned to the side the plane already faced.
    EXPECT_GT(shared.workPlaneNormal[1], 0.0f);

    // A tilted patch with a few points off it: refinement finds its plane; too few points fail.
    LoadedOctree patch;
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0, 0.003f);
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) {
            OctPoint p;
            p.x = float(i) * 0.05f;
            p.y = float(j) * 0.05f;
            p.z = 0.2f * p.x + noise(rng);
            patch.points.push_back(p);
        }
    // A deliberately poor start: the surface is at z = 0.3 here, so the origin is 0.05 too high,
    // and the normal is about 11 degrees off.
    glm::vec3 o(1.5f, 1.5f, 0.35f), n(0, 0, 1);
    ASSERT_TRUE(refinePlaneToPoints(shared, patch, o, n, 0.0f, 0.2f));
    // No fabs this time: the refined normal has to keep the side of the one passed in.
    EXPECT_NEAR(glm::dot(n, glm::normalize(glm::vec3(-0.2f, 0, 1))), 1.0f, 1e-4f);
    glm::vec3 o2(1.5f, 1.5f, 0.3f), n2(0, 0, 1);
    EXPECT_FALSE(refinePlaneToPoints(shared, patch, o2, n2, 0.1f, 0.01f)) << "49 points or fewer in the band";
    // After a failed refinement the caller's normal is unchanged.
    EXPECT_EQ(n2, glm::vec3(0, 0, 1));
    // The tool: a level plane through the sample point, a plumb one from the camera over level ground.
    ASSERT_TRUE(workPlaneFromPointsAround(shared, patch, {1.5f, 1.5f, 0.3f}, 0.5f, kPlaneLevel, {}, {0, 1, 0}));
    // The patch slopes by 0.2, yet a level plane takes only its position from the points and keeps
    // a vertical normal.
    EXPECT_EQ(shared.workPlaneNormal, (std::array<float, 3>{0, 0, 1}));
    LoadedOctree level = patch;
    for (OctPoint& p : level.points) p.z = 0;
    shared.workPlaneOn = 0;
    // Level ground has a vertical normal and so gives no horizontal direction. The plumb plane has
    // to take it from the view direction (0, -1, 0), which puts its normal along y.
    ASSERT_TRUE(workPlaneFromPointsAround(shared, level, {1.5f, 1.5f, 0}, 0.5f, kPlanePlumb, {}, {0, -1, 0}));
    EXPECT_NEAR(std::fabs(shared.workPlaneNormal[1]), 1.0f, 1e-6f);
    // Points are 0.05 apart, so a sphere of radius 0.01 holds at most one of them.
    EXPECT_FALSE(workPlaneFromPointsAround(shared, level, {1.5f, 1.5f, 0}, 0.01f, kPlaneFree, {}, {0, 1, 0}))
        << "a sphere with too few points sets nothing";
}

}  // namespace
}  // namespace zelt

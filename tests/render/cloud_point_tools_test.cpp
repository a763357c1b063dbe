// The point tools that find shapes in the cloud: object select on synthetic ground with an object standing on
// it, the plane island on coplanar walls with a gap, the auto plane against a known noisy plane, and the points
// inside an outline of lines, each against sets computed here point by point.
#include "render/object_select.h"
#include "render/plane_island.h"
#include "render/points_from_lines.h"

#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace zelt {
namespace {

// One node round every point, so neighbourhood queries find them all.
std::shared_ptr<LoadedOctree> cloudOf(const std::vector<glm::vec3>& points)
{
    auto c = std::make_shared<LoadedOctree>();
    for (const glm::vec3& p : points) {
        OctPoint q;
        q.x = p.x, q.y = p.y, q.z = p.z;
        c->points.push_back(q);
    }
    LoadedNode node;
    node.count = std::uint32_t(points.size());
    node.min[0] = node.min[1] = node.min[2] = -500.0f;
    node.size = 1000.0f;
    c->loadedNodes.push_back(node);
    return c;
}

std::vector<std::uint8_t> maskOf(VrShared& shared)
{
    std::lock_guard lock(shared.pointSelectionMutex);
    return shared.pointSelectionMask;
}

std::int32_t selectedCount(VrShared& shared)
{
    std::lock_guard lock(shared.pointSelectionMutex);
    return shared.selectedPointCount;
}

// A 10 m x 10 m ground sloping 10 % along x with 1 cm noise, and a 1.6 x 1.2 m box ("a car") standing on it in
// the middle: its body from 0.3 m up, below it four posts (the wheels) down to a foot 9.5 cm above the ground,
// inside "Min height" but above the ground band.
struct SlopeScene {
    std::vector<glm::vec3> points;
    std::vector<bool> object;
    static float groundZ(float x) { return 0.1f * x; }
    SlopeScene()
    {
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (int i = 0; i < 200; ++i)
            for (int j = 0; j < 200; ++j) {
                const float x = -5.0f + 0.05f * float(i), y = -5.0f + 0.05f * float(j);
                points.push_back({x, y, groundZ(x) + noise(rng)});
                object.push_back(false);
            }
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 30; ++j) {
                const float x = -0.8f + 0.04f * float(i), y = -0.6f + 0.04f * float(j);
                const bool post = std::fabs(std::fabs(x) - 0.7f) < 0.05f && std::fabs(std::fabs(y) - 0.5f) < 0.05f;
                for (float h : {0.095f, 0.15f, 0.2f, 0.25f, 0.3f, 0.8f, 1.4f}) {
                    if (h < 0.3f && !post) continue;
                    points.push_back({x, y, groundZ(x) + h});
                    object.push_back(true);
                }
            }
    }
};

TEST(ObjectSelect, TakesTheObjectOnASlopeWithItsFootAndLeavesTheGround)
{
    SlopeScene scene;
    auto cloud = cloudOf(scene.points);
    VrShared shared;
    ObjectSelectLive live;
    const std::string status = objectSelect(shared, *cloud, {}, {}, kSelectReplace, live, 1.0);
    EXPECT_NE(status.find("relative to the detected ground"), std::string::npos) << status;
    EXPECT_NE(status.find("Del removes them."), std::string::npos) << status;
    const std::vector<std::uint8_t> mask = maskOf(shared);
    std::size_t objectTaken = 0, objectTotal = 0, groundTaken = 0, footTaken = 0, footTotal = 0;
    for (std::size_t i = 0; i < scene.points.size(); ++i) {
        const float h = scene.points[i].z - SlopeScene::groundZ(scene.points[i].x);
        if (scene.object[i]) {
            ++objectTotal;
            objectTaken += mask[i];
            if (h < 0.1f) {
                ++footTotal;
                footTaken += mask[i];
            }
        } else {
            groundTaken += mask[i];
        }
    }
    EXPECT_EQ(objectTaken, objectTotal);
    EXPECT_GT(footTotal, 0u);
    EXPECT_EQ(footTaken, footTotal) << "the wheels' lowest points join through the voxels";
    EXPECT_EQ(groundTaken, 0u);
    EXPECT_EQ(selectedCount(shared), std::int32_t(objectTotal));
    EXPECT_NE(status.find("grown down to the surface"), std::string::npos);
    EXPECT_EQ(status.find("(0 grown"), std::string::npos) << "the foot is grown, not strong: " << status;
    EXPECT_TRUE(live.live);

    // A second run on the same view gives the same set.
    ObjectSelectLive again;
    objectSelect(shared, *cloud, {}, {}, kSelectReplace, again, 2.0);
    EXPECT_EQ(maskOf(shared), mask);
}

TEST(ObjectSelect, ALevelWorkPlaneIsTheReferenceAndTheRefusalsLeaveTheSelection)
{
    SlopeScene scene;
    // Level ground for the work plane case.
    for (glm::vec3& p : scene.points) p.z -= SlopeScene::groundZ(p.x);
    auto cloud = cloudOf(scene.points);
    VrShared shared;
    shared.workPlaneOn = 1;
    shared.workPlaneNormal = {0, 0, -1};  // facing down: turned up by the points' side
    ObjectSelectLive live;
    const std::string status = objectSelect(shared, *cloud, {}, {}, kSelectReplace, live, 0.0);
    EXPECT_NE(status.find("relative to the WORK PLANE"), std::string::npos) << status;
    EXPECT_NE(status.find("tilt 0 deg"), std::string::npos) << status;

    struct Case {
        std::size_t points, visible;
        const char* begins;
    };
    const std::vector<Case> cases = {
        {0, 0, "Object select: no cloud."},
        {300000, 400, "Object select: too few visible points (400)"},
        {5000, 499, "Object select: too few visible points (499)"},
        // Only a fifth of the 600 visible points falls on the stride, then all are gathered.
        {1000000, 600, "Object: "},
    };
    for (const Case& c : cases) {
        std::vector<glm::vec3> pts(c.points, glm::vec3(NAN));
        // The visible points: a level ground patch spread over the array.
        for (std::size_t k = 0; k < c.visible; ++k)
            pts[k * (c.points / c.visible)] = {float(k % 25) * 0.1f, float(k / 25) * 0.1f, 0.0f};
        auto big = cloudOf(pts);
        VrShared s;
        s.workPlaneOn = 1;
        {
            std::lock_guard lock(s.pointSelectionMutex);
            s.pointSelectionMask.assign(c.points, 0);
            if (c.points) s.pointSelectionMask[0] = 1;
            s.selectedPointCount = c.points ? 1 : 0;
        }
        ObjectSelectLive l;
        const std::string text = objectSelect(s, *big, {}, {}, kSelectReplace, l, 0.0);
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
        if (std::string(c.begins) != "Object: ") {
            EXPECT_EQ(selectedCount(s), c.points ? 1 : 0) << "a refusal leaves the selection";
            EXPECT_FALSE(l.live);
        }
    }
}

TEST(ObjectSelect, NoGroundInAWallOnlyViewSaysSoWithTheInlierShare)
{
    // Points scattered through a cube: no plane holds enough of them.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    std::vector<glm::vec3> pts;
    for (int i = 0; i < 3000; ++i) pts.push_back({u(rng), u(rng), u(rng)});
    auto cloud = cloudOf(pts);
    VrShared shared;
    ObjectSelectLive live;
    const std::string text = objectSelect(shared, *cloud, {}, {}, kSelectReplace, live, 0.0);
    EXPECT_EQ(text.rfind("Object select: no ground plane found in the visible points (", 0), 0u) << text;
    EXPECT_NE(text.find("% inliers). Crop so the ground around the object is included"), std::string::npos) << text;
    EXPECT_EQ(selectedCount(shared), 0);
}

TEST(ObjectSelect, LiveRerunsReplaceTheirOwnChangesAndEndWhenTheSelectionMovesOn)
{
    SlopeScene scene;
    auto cloud = cloudOf(scene.points);
    VrShared shared;
    {
        // One ground point selected beforehand; the object is added to it.
        std::lock_guard lock(shared.pointSelectionMutex);
        shared.pointSelectionMask.assign(scene.points.size(), 0);
        shared.pointSelectionMask[0] = 1;
        shared.selectedPointCount = 1;
    }
    ObjectSelectLive live;
    objectSelect(shared, *cloud, {}, {}, kSelectAdd, live, 10.0);
    const std::int32_t withObject = selectedCount(shared);
    ASSERT_GT(withObject, 1000);

    // A very high min height takes only the roof: the re-run first puts back what the add changed.
    ObjectSelectSettings roof;
    roof.minHeight = 1.2f;
    live.redetectRequest = true;
    EXPECT_TRUE(redetectObject(shared, *cloud, {}, roof, live, 10.0 + 1e-4).empty()) << "throttled";
    EXPECT_FALSE(redetectObject(shared, *cloud, {}, roof, live, 11.0).empty());
    EXPECT_FALSE(live.redetectRequest);
    const std::int32_t roofOnly = selectedCount(shared);
    EXPECT_LT(roofOnly, withObject);
    EXPECT_GT(roofOnly, 1);
    EXPECT_EQ(maskOf(shared)[0], 1) << "the earlier selection stays";

    // Someone else edits the selection: live ends and nothing re-runs.
    {
        std::lock_guard lock(shared.pointSelectionMutex);
        std::fill(shared.pointSelectionMask.begin(), shared.pointSelectionMask.end(), std::uint8_t(0));
        shared.selectedPointCount = 0;
        ++shared.selectionGeneration;
    }
    live.redetectRequest = true;
    EXPECT_TRUE(redetectObject(shared, *cloud, {}, {}, live, 20.0).empty());
    EXPECT_FALSE(live.live);
    EXPECT_EQ(selectedCount(shared), 0);
}

TEST(ObjectSelect, VoxelKeysPackTwentyOneBitsAndAliasBeyondThem)
{
    struct Case {
        std::int32_t a[3], b[3];
        bool same;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}, true},
        {{1, 0, 0}, {0, 1, 0}, false},
        {{0, 0, -1}, {0, 0, 1}, false},
        {{-(1 << 20), 5, 5}, {-(1 << 20) + 1, 5, 5}, false},
        {{(1 << 20), 0, 0}, {-(1 << 20), 0, 0}, true},  // 2^21 apart: the same key
        {{0, 0, (1 << 21) + 3}, {0, 0, 3}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(objectVoxelKey(c.a[0], c.a[1], c.a[2]) == objectVoxelKey(c.b[0], c.b[1], c.b[2]), c.same)
            << c.a[0] << " " << c.a[1] << " " << c.a[2];
}

// Two 2 m walls in the plane x = 0, apart along y by the gap, points 5 cm apart; a stray slab point at
// (0, -1, -1) far from both fixes the island grid's corner, so every 10 cm cell holds 2 x 2 wall points and no
// point lies on a cell border.
std::vector<glm::vec3> twoWalls(float gap)
{
    std::vector<glm::vec3> pts;
    for (int wall = 0; wall < 2; ++wall)
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j)
                pts.push_back({0.0f, 0.025f + 0.05f * float(i) + float(wall) * (1.95f + gap), 0.025f + 0.05f * float(j)});
    pts.push_back({0.0f, -1.0f, -1.0f});
    pts.push_back({0.3f, 1.0f, 1.0f});  // off the slab
    return pts;
}

TEST(PlaneIsland, OnlyTheClickedWallAndTheEdgeTrimByLayers)
{
    auto cloud = cloudOf(twoWalls(0.5f));
    const std::size_t perWall = 40 * 40;
    struct Case {
        float trim;
        std::size_t expect;
    };
    // 10 cm cells hold two points a side: the outermost cell layer is 2 points deep.
    const std::vector<Case> cases = {
        {0.0f, perWall}, {0.05f, perWall}, {0.10f, perWall}, {0.11f, 36 * 36}, {0.25f, 32 * 32},
    };
    for (const Case& c : cases) {
        VrShared shared;
        ASSERT_TRUE(selectPlaneIsland(shared, *cloud, {2, 0, 0}, {0, 1.0f, 1.0f}, 0.1f, 0.1f, kSelectReplace, c.trim));
        const auto mask = maskOf(shared);
        std::size_t first = 0, second = 0;
        for (std::size_t i = 0; i < perWall; ++i) first += mask[i];
        for (std::size_t i = perWall; i < 2 * perWall; ++i) second += mask[i];
        EXPECT_EQ(first, c.expect) << "trim " << c.trim;
        EXPECT_EQ(second, 0u) << "the coplanar wall beyond the gap";
        EXPECT_EQ(mask[2 * perWall], 0) << "the stray point is an island of its own";
        EXPECT_EQ(mask.back(), 0);
        EXPECT_EQ(selectedCount(shared), std::int32_t(c.expect));
    }
    // A gap narrower than a cell joins the walls.
    auto joined = cloudOf(twoWalls(0.06f));
    VrShared shared;
    selectPlaneIsland(shared, *joined, {1, 0, 0}, {0, 1.0f, 1.0f}, 0.1f, 0.1f, kSelectReplace, 0.0f);
    EXPECT_EQ(selectedCount(shared), std::int32_t(2 * perWall));
}

TEST(PlaneIsland, ModesSlabAndSeedRules)
{
    std::vector<glm::vec3> pts;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) pts.push_back({i * 0.05f, j * 0.05f, 0.0f});
    pts.push_back({0.5f, 0.5f, 0.004f});  // inside the 5 mm half band of a zero thickness
    pts.push_back({0.5f, 0.5f, 0.006f});  // outside it
    auto cloud = cloudOf(pts);
    const std::size_t n = pts.size();
    auto run = [&](VrShared& s, int mode, const glm::vec3& origin, float thickness) {
        return selectPlaneIsland(s, *cloud, {0, 0, 1}, origin, 0.1f, thickness, mode, 0.0f);
    };
    {
        VrShared s;
        ASSERT_TRUE(run(s, kSelectReplace, {0.5f, 0.5f, 0.0f}, 0.0f));
        EXPECT_EQ(selectedCount(s), std::int32_t(n - 1));
        EXPECT_EQ(maskOf(s)[n - 1], 0);
    }
    {
        // Intersect adds here; Subtract clears the island again.
        VrShared s;
        {
            std::lock_guard lock(s.pointSelectionMutex);
            s.pointSelectionMask.assign(n, 0);
            s.pointSelectionMask[n - 1] = 1;
        }
        run(s, kSelectIntersect, {0.5f, 0.5f, 0.0f}, 0.0f);
        EXPECT_EQ(selectedCount(s), std::int32_t(n));
        run(s, kSelectSubtract, {0.5f, 0.5f, 0.0f}, 0.0f);
        EXPECT_EQ(selectedCount(s), 1);
    }
    {
        // The seed is searched four cells round the origin, no further; beyond, nothing changes.
        VrShared s;
        EXPECT_TRUE(run(s, kSelectReplace, {1.3f, 0.5f, 0.0f}, 0.1f));
        EXPECT_EQ(selectedCount(s), std::int32_t(n));
        VrShared t;
        EXPECT_FALSE(run(t, kSelectReplace, {1.5f, 0.5f, 0.0f}, 0.1f));
        EXPECT_FALSE(run(t, kSelectReplace, {0.5f, 0.5f, 3.0f}, 0.1f)) << "an empty slab";
        EXPECT_FALSE(selectPlaneIsland(t, *cloud, {0, 0, 0}, {0, 0, 0}, 0.1f, 0.1f, kSelectReplace, 0.0f));
        EXPECT_TRUE(maskOf(t).empty());
    }
}

TEST(AutoPlane, FitsAKnownNoisyPlaneAsTheWorkPlaneAndSelectsItsIsland)
{
    // A plane tilted 30 degrees about x with 3 mm noise, and a box of clutter off it.
    const glm::vec3 normal = glm::normalize(glm::vec3(0.0f, -std::sin(0.5236f), std::cos(0.5236f)));
    const glm::vec3 e1(1, 0, 0), e2 = glm::cross(normal, e1);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    std::vector<glm::vec3> pts;
    for (float a = -1.5f; a <= 1.5f; a += 0.02f)
        for (float b = -1.5f; b <= 1.5f; b += 0.02f) pts.push_back(a * e1 + b * e2 + noise(rng) * normal);
    const std::size_t onPlane = pts.size();
    for (int i = 0; i < 500; ++i) pts.push_back(glm::vec3(0.2f, 0.2f, 0.0f) + normal * (0.6f + 0.001f * float(i)));
    auto cloud = cloudOf(pts);
    VrShared shared;
    shared.planeSampleRadius = 0.15f;
    shared.sectionThickness = 0.05f;
    ASSERT_TRUE(autoPlaneSelect(shared, *cloud, pts[onPlane / 2], kSelectReplace, {}, false));
    ASSERT_TRUE(shared.workPlaneOn.load());
    EXPECT_EQ(shared.newSavedPlaneRequested.load(), 1) << "the frame loop saves it as a new plane";
    const glm::vec3 n(shared.workPlaneNormal[0], shared.workPlaneNormal[1], shared.workPlaneNormal[2]);
    const float degrees = std::acos(std::min(1.0f, std::fabs(glm::dot(glm::normalize(n), normal)))) * 57.2958f;
    EXPECT_LT(degrees, 1.0f);
    EXPECT_GT(n.z, 0.0f) << "the work plane faces up";
    const auto mask = maskOf(shared);
    std::size_t planeTaken = 0, clutterTaken = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) (i < onPlane ? planeTaken : clutterTaken) += mask[i];
    EXPECT_GT(planeTaken, onPlane * 99 / 100);
    EXPECT_EQ(clutterTaken, 0u);

    // Too few points in the sphere for a plane: nothing changes.
    VrShared empty;
    EXPECT_FALSE(autoPlaneSelect(empty, *cloud, {9, 9, 9}, kSelectReplace, {}, false));
    EXPECT_FALSE(empty.workPlaneOn.load());
}

// World x, y map straight to pixels of a 100 x 100 view (y down), depth from z.
ScreenProjection pixelView()
{
    ScreenProjection v;
    v.width = 100;
    v.height = 100;
    v.mvp = glm::mat4(1.0f);
    v.mvp[0][0] = 2.0f / 100;
    v.mvp[1][1] = 2.0f / 100;
    v.mvp[2][2] = -0.01f;
    v.mvp[3] = glm::vec4(-1.0f, -1.0f, 0.5f, 1.0f);
    return v;
}

TEST(PointsFromLines, TheOutlineSelectsThePointsInsideOrSaysWhyNot)
{
    std::vector<glm::vec3> pts;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) pts.push_back({x + 0.5f, y + 0.5f, 0.0f});
    auto cloud = cloudOf(pts);
    const double origin[3] = {1000.0, 2000.0, 0.0};
    using Lines = std::vector<std::pair<glm::dvec3, glm::dvec3>>;
    auto world = [&](double x, double y) { return glm::dvec3(x + origin[0], y + origin[1], 0.0); };
    const Lines square = {{world(10, 10), world(30, 10)}, {world(30, 10), world(30, 30)},
                          {world(30, 30), world(10, 30)}, {world(10, 30), world(10, 10)}};
    // Three sides of the square: the open chain is closed end to end.
    const Lines chain(square.begin(), square.begin() + 3);
    const Lines empty = {{world(10.1, 10.1), world(10.4, 10.1)}, {world(10.4, 10.1), world(10.4, 10.4)},
                         {world(10.4, 10.4), world(10.1, 10.1)}};
    struct Case {
        Lines lines;
        int mode;
        std::string status;
        int selected;
    };
    const std::vector<Case> cases = {
        {square, kSelectReplace, "Points from lines: 400 selected (replaced).", 400},
        {chain, kSelectAdd, "Points from lines: 401 selected (added).", 401},
        {{square[0]}, kSelectReplace, "Points from lines: select at least 2 lines forming a loop or chain.", 1},
        {empty, kSelectReplace, "Points from lines: 0 selected (replaced).", 0},
    };
    for (const Case& c : cases) {
        VrShared shared;
        {
            std::lock_guard lock(shared.pointSelectionMutex);
            shared.pointSelectionMask.assign(pts.size(), 0);
            shared.pointSelectionMask[99 * 100 + 99] = 1;  // one point far outside
            shared.selectedPointCount = 1;
        }
        {
            std::lock_guard edit(shared.editMutex);
            std::lock_guard state(shared.stateMutex);
            for (const auto& [a, b] : c.lines) {
                LineRecord r;
                r.a = a;
                r.b = b;
                shared.selectedLines.push_back(std::int32_t(shared.lines.size()));
                shared.lines.push_back(r);
            }
            shared.selectedLines.push_back(99);  // an index past the records is passed over
        }
        EXPECT_EQ(pointsFromLines(shared, *cloud, pixelView(), {}, origin, c.mode), c.status);
        EXPECT_EQ(selectedCount(shared), c.selected) << c.status;
    }

    // A perspective whose eye plane lies at z = 100: a corner there refuses the whole outline.
    ScreenProjection perspective = pixelView();
    perspective.mvp[2][3] = -0.01f;
    VrShared shared;
    {
        std::lock_guard edit(shared.editMutex);
        std::lock_guard state(shared.stateMutex);
        for (auto [a, b] : square) {
            if (a == world(10, 10)) a.z = 100.0;
            if (b == world(10, 10)) b.z = 100.0;
            LineRecord r;
            r.a = a;
            r.b = b;
            shared.selectedLines.push_back(std::int32_t(shared.lines.size()));
            shared.lines.push_back(r);
        }
    }
    EXPECT_EQ(pointsFromLines(shared, *cloud, perspective, {}, origin, kSelectReplace),
              "Points from lines: part of the loop is behind the camera -- orbit so the whole outline is in view.");
    EXPECT_EQ(selectedCount(shared), 0);
}

}  // namespace
}  // namespace zelt

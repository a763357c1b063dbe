// Where the right tip lands: a table of snapping cases over one drawing, guides and a small cloud; the ortho
// locks; the plane fit against numpy's SVD and the radius query against Open3D's k-d tree.
#include "cloud/loaded_octree.h"
#include "scene/drawing.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "vr/session_record.h"
#include "vr/snapping.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <set>

namespace zelt {
namespace {

// World offset of the session's local frame. The drawing and the guides are stored in world
// coordinates, while the tip, the cloud points and every expected result below are local, so a
// snap that forgot the offset would miss by hundreds of units.
const glm::dvec3 kOrigin(100.0, 200.0, 10.0);

// Takes local points and stores them in the world frame. Nonzero pointFlags are OR-ed into every
// point of the drawing, those of earlier shapes included, not just into the points of the new
// shape.
void addShape(VrShared& shared, int kind, const std::vector<glm::dvec3>& localPoints, std::uint8_t pointFlags = 0)
{
    std::vector<glm::dvec3> world;
    for (const glm::dvec3& p : localPoints) world.push_back(p + kOrigin);
    shared.editDrawing([&](draw::Drawing& d) {
        const int added = draw::addShapeFromPositions(d, kind, world, glm::dvec3(0, 0, 1), "0", nullptr);
        if (pointFlags)
            for (draw::DrawPoint& p : d.points) p.f |= pointFlags;
        // The lambda tells editDrawing whether anything was added; a refused shape reports false.
        return added > 0;
    });
}

// Targets stand far enough apart that a tip beside one is out of the 0.05 reach of the others. The
// one deliberate overlap is the guide at y = 2.01, which passes 0.01 from the drawn point at (0,
// 2, 0) so that the two compete.
struct SnapFixture : ::testing::Test {
    VrShared shared;
    VrSession s;
    LoadedOctree cloud;

    void SetUp() override
    {
        s.shared = &shared;
        s.cloudOrigin = kOrigin;
        s.handValid = {true, true};
        s.frameScale = 1.0f;  // snap radius 0.05
        addShape(shared, draw::ShapeLine, {{0, 0, 0}, {1, 0, 0}});
        addShape(shared, draw::ShapeCircle3P, {{3, 0, 0}, {4, 1, 0}, {5, 0, 0}});
        addShape(shared, draw::ShapePoint, {{0, 2, 0}});
        {
            std::lock_guard lock(shared.guideMutex);
            shared.guides.push_back({glm::dvec3(-1, 5, 0) + kOrigin, glm::dvec3(1, 5, 0) + kOrigin});
            shared.guides.push_back({glm::dvec3(-1, 2.01, 0) + kOrigin, glm::dvec3(1, 2.01, 0) + kOrigin});
        }
        // A plane of points at z = 0.1 around (10, 10), and one lone point at (20, 20, 0).
        for (int i = -6; i <= 6; ++i)
            for (int j = -6; j <= 6; ++j)
                cloud.points.push_back(OctPoint{10 + 0.01f * float(i), 10 + 0.01f * float(j), 0.1f, 0, 0, 0, 255});
        // Its closest neighbours are more than ten units away, so a tip here finds a single point,
        // too few to fit a plane through.
        cloud.points.push_back(OctPoint{20, 20, 0, 0, 0, 0, 255});
        // Built last so that the grid covers all the points pushed above. The cell size equals the
        // snap radius.
        buildPointGrid(s.pointGrid, cloud, 0.05f);
    }

    // snapRightTip works in place on tipWorld[1], the right hand. The tip therefore has to be
    // written afresh before each call, and when nothing snaps the value returned is the tip passed
    // in.
    glm::vec3 snapAt(const glm::vec3& tip)
    {
        s.tipWorld[1] = tip;
        snapRightTip(s);
        return s.tipWorld[1];
    }
};

TEST_F(SnapFixture, EachTargetWinsWhereTheRankingSaysSo)
{
    const struct Case {
        const char* what;
        int mode;
        glm::vec3 tip, want;
        bool snapped;
    } cases[] = {
        {"vertex", 1, {0.01f, 0.02f, 0}, {0, 0, 0}, true},
        {"a strictly nearer line point beats the vertex", 1 | 2, {0.03f, 0.01f, 0}, {0.03f, 0, 0}, true},
        {"midpoint", 4, {0.52f, 0.01f, 0}, {0.5f, 0, 0}, true},
        {"the exact curve, not its tessellation", 2, {4.0f, 1.03f, 0}, {4, 1, 0}, true},
        {"circle centre is a vertex", 1, {4.01f, 0.01f, 0}, {4, 0, 0}, true},
        {"a guide when no vertex won", 1, {0.5f, 5.01f, 0}, {0.5f, 5, 0}, true},
        {"no guide once a vertex won, though nearer", 1, {0, 2.02f, 0}, {0, 2, 0}, true},
        {"cloud: plane fitted to the points near the tip", 8, {10.01f, 10.0f, 0.13f}, {10.01f, 10, 0.1f}, true},
        {"cloud: the nearest point where too few for a plane", 8, {20.02f, 20, 0}, {20, 20, 0}, true},
        {"nothing in reach", 1 | 2 | 4 | 8, {50, 50, 50}, {50, 50, 50}, false},
        {"snapping off", 0, {0.01f, 0.02f, 0}, {0.01f, 0.02f, 0}, false},
    };
    for (const Case& c : cases) {
        shared.snapMode.store(c.mode);
        const glm::vec3 got = snapAt(c.tip);
        EXPECT_LT(glm::length(got - c.want), 1e-5f) << c.what << ": " << got.x << " " << got.y << " " << got.z;
        // The flag is checked apart from the position because a tip that stays put could also come
        // from a target lying exactly under it.
        EXPECT_EQ(s.snap.snapped, c.snapped) << c.what;
    }
}

TEST_F(SnapFixture, PlacedPointsCancelASnapButTheChainStartSnapsOnceTheChainMovedAway)
{
    shared.snapMode.store(1);
    // The vertex at the origin is within reach of the tip but only 0.01 from this placed point,
    // less than r = 0.05, so the snap is dropped. Exact equality below holds because a cancelled
    // snap leaves the tip untouched.
    s.snap.placedPoints = {{0, 0, 0.01f}};
    EXPECT_EQ(snapAt({0.01f, 0.02f, 0}), glm::vec3(0.01f, 0.02f, 0)) << "the vertex lies within r of a placed point";
    EXPECT_FALSE(s.snap.snapped);

    // The chain's start is a target of its own: no drawn shape lies near (7, 7, 0). It counts only
    // when the last placed point is at least about 1.5 r = 0.075 away from it. At 7.06 the gap is
    // 0.06 and the tip stays free; at 8 the gap is 1 and the tip goes to the start, which lets a
    // chain be closed.
    s.snap.continuousMode = s.snap.chainStartSet = true;
    s.snap.chainStart = {7, 7, 0};
    s.snap.placedPoints = {{7.06f, 7, 0}};
    EXPECT_EQ(snapAt({7.05f, 7, 0}), glm::vec3(7.05f, 7, 0)) << "the chain has not moved 1.5 r away yet";
    s.snap.placedPoints = {{8, 7, 0}};
    EXPECT_EQ(snapAt({7.05f, 7, 0}), glm::vec3(7, 7, 0));
    EXPECT_TRUE(s.snap.snapped);
}

TEST_F(SnapFixture, TheWorkPlaneTakesTheTipUnlessTheNormalLockDrawsAlongIt)
{
    shared.snapMode.store(16);
    s.plane.workPlaneActive = true;
    s.plane.workPlaneOrigin = {0, 0, 0.5f};
    s.plane.workPlaneNormal = {0, 0, 1};
    // The tip is 0.5 above the plane, ten times the snap radius, and is still projected: the plane
    // is not limited by reach as the other targets are.
    EXPECT_LT(glm::length(snapAt({30, 30, 1}) - glm::vec3(30, 30, 0.5f)), 1e-6f);

    shared.orthoMode.store(2);
    s.snap.orthoNormalLock = true;
    s.snap.placedPoints = {{30, 30, 0.5f}};
    // With the lock on, x and y come from the placed point and z from the tip. If the work plane
    // still took the tip, z would fall back to 0.5 and nothing could be drawn along the normal.
    EXPECT_LT(glm::length(snapAt({30.2f, 30.1f, 1.5f}) - glm::vec3(30, 30, 1.5f)), 1e-5f);
    EXPECT_EQ(s.snap.orthoAxisShown, 2);
}

TEST(VrOrthoLocks, WorldAxesAndFifteenDegreeSteps)
{
    // Starts at a value that is no axis, so the checks show that the lock writes it.
    int axis = -1;
    // The offset from the last point is (0.1, 0.2, 1). Its largest component, z, is kept and the
    // other two are set back to the last point's values.
    EXPECT_EQ(orthoWorldLock(std::nullopt, {0, 0, 0}, {0.1f, 0.2f, 1}, axis), glm::vec3(0, 0, 1));
    EXPECT_EQ(axis, 2);
    EXPECT_EQ(orthoWorldLock(std::nullopt, {1, 1, 1}, {1.5f, 1.5f, 1}, axis), glm::vec3(1.5f, 1, 1))
        << "equal components: the first axis wins";
    EXPECT_EQ(axis, 0);

    const float deg = 3.14159265f / 180.0f;
    // Tips and expected points all lie at distance 1 from the origin: the lock turns the direction
    // and keeps the length. Projecting 20 degrees onto 15 would shorten it to about 0.996, far
    // outside the tolerance. In the third row 52 degrees is 7 from the 45 step but 8 from the
    // reference at 60; the result of 60 shows that two references replace the 15-degree steps.
    struct Case {
        const char* what;
        std::vector<glm::vec3> refs;
        glm::vec3 tip, want;
    } cases[] = {
        {"no reference: 20 degrees becomes 15", {}, {std::cos(20 * deg), 0, std::sin(20 * deg)},
         {std::cos(15 * deg), 0, std::sin(15 * deg)}},
        {"elevation out of the plane in 15-degree steps", {}, {std::cos(40 * deg), -std::sin(40 * deg), 0},
         {std::cos(45 * deg), -std::sin(45 * deg), 0}},
        {"two references: the nearest of their parallels and perpendiculars",
         {{1, 0, 0}, {std::cos(60 * deg), std::sin(60 * deg), 0}}, {std::cos(52 * deg), std::sin(52 * deg), 0},
         {std::cos(60 * deg), std::sin(60 * deg), 0}},
        {"two references: a perpendicular of the second", {{1, 0, 0}, {std::cos(60 * deg), std::sin(60 * deg), 0}},
         {std::cos(145 * deg), std::sin(145 * deg), 0}, {std::cos(150 * deg), std::sin(150 * deg), 0}},
    };
    for (const Case& c : cases) {
        glm::vec3 u, v;
        float angle = 0, span = 0;
        const glm::vec3 got = orthoLocalLock(std::nullopt, {0, 0, 0}, c.tip, c.refs, u, v, angle, span);
        EXPECT_LT(glm::length(got - c.want), 1e-5f) << c.what << ": " << got.x << " " << got.y << " " << got.z;
    }
}

// Runs a shell command and collects the numbers it prints, stopping at the first word that is not
// a number. Error output is discarded and the exit status is not looked at, so a missing
// interpreter or module shows up as an empty vector, which the callers use to skip.
std::vector<double> numbersFrom(const std::string& command)
{
    std::vector<double> values;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        double v;
        while (std::fscanf(p, "%lf", &v) == 1) values.push_back(v);
        pclose(p);
    }
    return values;
}

TEST(VrPlaneFit, NormalsAgreeWithNumpysSvdOnNoiseFreePlanes)
{
    // A fixed seed repeats the same planes on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const test::TempDir dir;
    for (int plane = 0; plane < 6; ++plane) {
        const glm::vec3 n = glm::normalize(glm::vec3(u(random), u(random), u(random)));
        // a and b are perpendicular unit vectors spanning the plane. The helper vector only has to
        // be non-parallel to n, since the cross product would otherwise have no length to
        // normalize.
        const glm::vec3 a = glm::normalize(glm::cross(n, glm::vec3(0.3f, 0.5f, 0.8f))), b = glm::cross(n, a);
        const glm::vec3 centre(u(random) * 10, u(random) * 10, u(random) * 10);
        std::vector<glm::vec3> points;
        const std::string path = (dir.path() / "p.txt").string();
        std::ofstream out(path);
        // Nine significant digits bring a float back exactly, so numpy fits the same points as
        // fitPlane.
        out.precision(9);
        for (int i = 0; i < 40; ++i) {
            points.push_back(centre + a * u(random) + b * (0.5f * u(random)));
            out << points.back().x << ' ' << points.back().y << ' ' << points.back().z << '\n';
        }
        // Flushes the file before the other process reads it.
        out.close();
        // Element 2 of the SVD result holds the right singular vectors as rows, ordered by falling
        // singular value. The last row is the direction in which the centred points spread least,
        // which is the plane's normal.
        const std::vector<double> svd = numbersFrom(
            "/usr/bin/python3 -c \"import numpy as np; p=np.loadtxt('" + path +
            "'); print(*np.linalg.svd(p-p.mean(0))[2][2])\"");
        if (svd.size() != 3) GTEST_SKIP() << "python3 with numpy is needed";
        glm::vec3 centroid, normal;
        ASSERT_TRUE(fitPlane(points, centroid, normal));
        // The angle from the cross product: acos of a cosine near 1 would only measure float rounding.
        const glm::dvec3 ours(normal), theirs = glm::normalize(glm::dvec3(svd[0], svd[1], svd[2]));
        // A plane's normal has no preferred sign, so the absolute dot product makes n and -n count
        // as the same answer.
        const double angle = std::atan2(glm::length(glm::cross(ours, theirs)), std::fabs(glm::dot(ours, theirs)));
        EXPECT_LT(angle * 180.0 / 3.14159265358979, 0.01) << plane;
    }
    glm::vec3 c, n;
    EXPECT_FALSE(fitPlane({{0, 0, 0}, {1, 1, 1}}, c, n));
    EXPECT_FALSE(fitPlane({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, c, n)) << "collinear points give no plane";
}

TEST(VrGridQuery, PointsInRadiusEqualOpen3dsKdTreeSearch)
{
    // Probed up front: without the module each query would give an empty reference set, and the
    // comparison would fail instead of being skipped.
    if (numbersFrom("/usr/bin/python3 -c \"import open3d; print(1)\"").empty())
        GTEST_SKIP() << "python3 with open3d is needed";
    LoadedOctree cloud;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const test::TempDir dir;
    const std::string path = (dir.path() / "c.txt").string();
    std::ofstream out(path);
    out.precision(9);
    for (int i = 0; i < 5000; ++i) {
        cloud.points.push_back(OctPoint{u(random), u(random), 0.3f * u(random), 0, 0, 0, 255});
        out << cloud.points.back().x << ' ' << cloud.points.back().y << ' ' << cloud.points.back().z << '\n';
    }
    out.close();
    VrPointGrid grid;
    buildPointGrid(grid, cloud, 0.2f);
    // One radius is below the 0.2 cell size, the others span several cells. The last centre sits
    // near a corner of the cloud, so its sphere reaches past the outermost points.
    const struct {
        glm::vec3 centre;
        float r;
    } queries[] = {{{0, 0, 0}, 0.15f}, {{0.5f, -0.3f, 0.1f}, 0.3f}, {{1.9f, 1.9f, 0}, 0.7f}};
    for (const auto& q : queries) {
        char command[512];
        // The search returns the count, the indices and the squared distances; [1] prints only the
        // indices, which follow the order in which the points were written.
        std::snprintf(command, sizeof command,
                      "/usr/bin/python3 -c \"import numpy as np, open3d as o; p=o.geometry.PointCloud(); "
                      "p.points=o.utility.Vector3dVector(np.loadtxt('%s')); t=o.geometry.KDTreeFlann(p); "
                      "print(*t.search_radius_vector_3d([%.9g,%.9g,%.9g], %.9g)[1])\"",
                      path.c_str(), q.centre.x, q.centre.y, q.centre.z, q.r);
        // The grid returns positions and Open3D indices, in no common order. Both become sets of x
        // and y in units of 1e-5, so 1.23456 becomes 123456.
        std::set<std::pair<int, int>> theirs, ours;
        for (double index : numbersFrom(command)) {
            const OctPoint& p = cloud.points[std::size_t(index)];
            theirs.insert({int(std::lround(p.x * 1e5)), int(std::lround(p.y * 1e5))});
        }
        std::vector<glm::vec3> found;
        gridPointsInRadius(grid, q.centre, q.r, found, 1u << 20);
        for (const glm::vec3& p : found) ours.insert({int(std::lround(p.x * 1e5)), int(std::lround(p.y * 1e5))});
        EXPECT_EQ(ours, theirs) << q.r;
        // Two empty sets would compare equal and prove nothing.
        EXPECT_FALSE(ours.empty());
    }
}

}  // namespace
}  // namespace zelt

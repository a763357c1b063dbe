// The Edge Finder's requests and steps on the session state: the step cases, and the generated floor traced by
// each outline method into CAD lines with one undo step.
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "vr/edge_finder.h"
#include "vr/session_record.h"

#include "generated_floor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace zelt {
namespace {

// The steps use 1 to 5, so 0 and the negative numbers are free for the other requests, and a test
// case can list them all as plain numbers.
constexpr int kCommit = -1, kClear = -2, kRefine = -3, kAuto = 0;

// A session without a headset: the shared state, a cloud and a locked work plane.
struct EdgeRig {
    VrShared shared;
    VrSession s;
    // The session points at this cloud and at the shared state next to it, so a rig must stay
    // where it was made and not be copied.
    LoadedOctree cloud;
    EdgeRig()
    {
        s.shared = &shared;
        s.cloud = &cloud;
        lockPlane({0, 0, 0}, {0, 0, 1});
    }
    // Puts a plane in force directly and scales the normal to length 1. The plane's version is
    // left alone, so a version other than 0 shows later that the Edge Finder itself set the plane.
    void lockPlane(const glm::vec3& origin, const glm::vec3& normal)
    {
        s.plane.workPlaneActive = true;
        s.plane.workPlaneOrigin = origin;
        s.plane.workPlaneNormal = glm::normalize(normal);
    }
    // One request per frame: a step number (1..5), the automatic run, a commit or a clear.
    void request(int what)
    {
        // Raises exactly one request and then runs one frame, so the outcome can be read on
        // return. For a numbered step the step is stored before the counter rises, because the
        // counter is what announces it.
        if (what == kAuto) shared.autoEdgeRequests.fetch_add(1);
        else if (what == kCommit) shared.edgeCommitRequests.fetch_add(1);
        else if (what == kClear) shared.edgeClearRequests.fetch_add(1);
        else if (what == kRefine) s.edgeRefineRequest = true;  // a plane fitted from selected points
        else shared.betaStep.store(what), shared.edgeStepRequests.fetch_add(1);
        edgeFinderFrame(s);
    }
    std::size_t entities()
    {
        std::lock_guard lock(shared.stateMutex);
        return shared.drawing.entities.size();
    }
    // Counts the queued headset edits. The tests read this as the number of undo steps.
    std::size_t undoSteps()
    {
        std::lock_guard lock(shared.vrEditMutex);
        return shared.vrEdits.size();
    }
    // Returns the drawing's lines seen from above. Dropping z is enough for comparing them with
    // the floor's outline.
    std::vector<std::pair<glm::dvec2, glm::dvec2>> lines()
    {
        std::lock_guard lock(shared.stateMutex);
        std::vector<std::pair<glm::dvec2, glm::dvec2>> out;
        for (const LineRecord& l : shared.lines) out.push_back({glm::dvec2(l.a), glm::dvec2(l.b)});
        return out;
    }
};

std::vector<OctPoint> patch(float x0, float y0, float side, float spacing, float z = 0)
{
    std::vector<OctPoint> out;
    // Rounded and not cut off, because a quotient such as 0.6 / 0.1 may come out just under 6.
    // Both ends are included, so side 0.6 at spacing 0.1 gives 7 * 7 = 49 points and side 1 at
    // 0.02 gives 51 * 51 = 2601.
    const int n = int(std::lround(side / spacing));
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) out.push_back({x0 + i * spacing, y0 + j * spacing, z, 200, 200, 200, 255});
    return out;
}
std::vector<OctPoint> join(std::vector<OctPoint> a, const std::vector<OctPoint>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One run of the Edge Finder: the points, the settings, the requests in order, one per frame, and
// the state expected after the last of them. A projected count of -1 means that there is no
// projection, which differs from one with 0 points.
struct StepCase {
    const char* name;
    std::vector<OctPoint> points;
    std::function<void(VrShared&)> settings;
    std::vector<int> requests;
    std::string toast;  // the last toast contains it
    int projected, preview;
    std::size_t entities;
    bool planeMoved;
};

TEST(VrEdgeFinder, StepCases)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 49 points on the plane and one 0.3 m off: the first pass fits 50, the second finds 49 in its band.
    std::vector<OctPoint> fortyNine = patch(-0.3f, -0.3f, 0.6f, 0.1f);
    fortyNine.push_back({0.0f, 0.05f, 0.3f, 0, 0, 0, 255});
    std::vector<OctPoint> fifty = patch(-0.3f, -0.3f, 0.6f, 0.1f);
    // Brings the points on the plane to 50, the smallest count the refinement accepts. The point
    // after it lies 0.6 m off and must not be counted.
    fifty.push_back({0.05f, 0.05f, 0.0f, 0, 0, 0, 255});
    fifty.push_back({0.0f, 0.05f, 0.6f, 0, 0, 0, 255});  // outside every band
    // A thin slab: 49 points on the plane, one 8 mm off (inside the first pass's 0.01 m), ten 12 mm off (inside
    // the later passes' 0.015 m).
    std::vector<OctPoint> thin = patch(-0.3f, -0.3f, 0.6f, 0.1f);
    thin.push_back({0.05f, 0.05f, 0.008f, 0, 0, 0, 255});
    for (int i = 0; i < 10; ++i) thin.push_back({0.01f * float(i), -0.05f, 0.012f, 0, 0, 0, 255});
    const auto on = [](VrShared& sh) { sh.betaEdgeFinder.store(1); };
    const auto squared = [](VrShared& sh) {
        sh.betaEdgeFinder.store(1), sh.betaSimpTol.store(0.05f), sh.betaSimpOrtho.store(1);
    };
    // The expected counts follow from the patches. The speck case has 2601 points and a small
    // patch of 6 * 6 = 36, 2637 together. With a slab of 0 m the point at 0.004 m is within the
    // 0.005 m that is always searched, and the one at 0.006 m is not. The diagonal island keeps
    // its four close points and the one touching at a corner, 5 of 8.
    const std::vector<StepCase> cases = {
        {"a single step with the flag off is consumed", patch(-0.5f, -0.5f, 1, 0.02f), [](VrShared&) {}, {2}, "", -1, 0,
         0, false},
        {"the automatic run does not need the flag", patch(-0.5f, -0.5f, 1, 0.02f),
         [](VrShared& sh) { sh.betaSimpTol.store(0.05f), sh.betaSimpOrtho.store(1); }, {kAuto},
         "Auto Edge Finder: committed 4 CAD lines", -1, 0, 4, true},
        {"49 points in the second pass", fortyNine, on, {1},
         "Edge Finder 1: not enough points near the plane to refine",         -1, 0, 0, false},
        {"50 points in every pass", fifty, on, {1},
         "Edge Finder 1: plane refined (tilt 0.00 deg, shift 0.000 m, 50 pts)",         -1, 0, 0, true},
        {"a thin slab searches 0.01 m first and 0.015 m later", thin,
         [](VrShared& sh) { sh.betaEdgeFinder.store(1), sh.sectionThickness.store(0.01f); }, {1}, "60 pts)", -1, 0, 0,
         true},
        {"a plane from selected points is refined in the next frame", fifty, [](VrShared&) {}, {kRefine},
         "Edge Finder 1: plane refined", -1, 0, 0, true},
        {"a slab of 0 m still takes 0.005 m",
         {{0, 0, 0.004f, 1, 1, 1, 255}, {0, 0, 0.006f, 1, 1, 1, 255}, {nan, nan, nan}},
         [](VrShared& sh) { sh.betaEdgeFinder.store(1), sh.sectionThickness.store(0); }, {2},
         "Edge Finder 2: projected 1 pts (slab 0.01 m)", 1, 0, 0, false},
        {"step 3 before step 2", patch(0, 0, 1, 0.1f), on, {3}, "Edge Finder: run step 2 first", -1, 0, 0, false},
        {"an island 3 cells off diagonally, and one touching it at a corner",
         {{-1.05f, -1.05f, 0}, {-1.0f, -1.05f, 0}, {-1.05f, -1.0f, 0}, {0.33f, 0.33f, 0}, {0.34f, 0.33f, 0},
          {0.33f, 0.34f, 0}, {0.34f, 0.34f, 0}, {0.43f, 0.43f, 0}},
         on, {2, 3}, "Edge Finder 3: island kept 5 of 8 pts", 5, 0, 0, false},
        {"no island within 4 cells", {{1.0f, 1.0f, 0}, {1.01f, 1.0f, 0}}, on, {2, 3},
         "Edge Finder 3: no points near the plane centre", 2, 0, 0, false},
        {"step 5 without a preview", {}, on, {5}, "Edge Finder: trace edges (step 4) first", -1, 0, 0, false},
        {"one speck", join(patch(-0.5f, -0.5f, 1, 0.02f), patch(2, 2, 0.1f, 0.02f)),
         [](VrShared& sh) { sh.betaEdgeFinder.store(1), sh.betaSimpTol.store(0.05f), sh.betaSimpMinLen.store(0.5f); },
         {2, 4, 5}, "(1 speck dropped)", 2637, 4, 0, false},
        {"a clear empties both lists", patch(-0.5f, -0.5f, 1, 0.02f), on, {2, 4, kClear}, "Edge Finder 4:", -1, 0, 0,
         false},
        {"a commit of an empty preview shows nothing", patch(-0.5f, -0.5f, 1, 0.02f), on, {2, kCommit},
         "Edge Finder 2: projected 2601 pts", 2601, 0, 0, false},
        {"the same preview committed twice", patch(-0.5f, -0.5f, 1, 0.02f), squared, {2, 4, 5, kCommit, kCommit},
         "Edge Finder: committed 4 CAD lines", 2601, 4, 8, false},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh rig, so no message, projection or plane carries over from the
        // case before.
        EdgeRig f;
        f.cloud.points = c.points;
        c.settings(f.shared);
        for (int r : c.requests) f.request(r);
        if (c.toast.empty())
            EXPECT_EQ(f.s.hudToast, "");
        else
            EXPECT_NE(f.s.hudToast.find(c.toast), std::string::npos) << f.s.hudToast;
        EXPECT_EQ(f.shared.edgeProjectedCount.load(), c.projected);
        EXPECT_EQ(f.shared.edgePreviewCount.load(), c.preview);
        EXPECT_EQ(f.entities(), c.entities);
        // Each commit makes one undo step, however many lines it adds. 8 entities come from two
        // commits of 4 lines, so they need two steps.
        EXPECT_EQ(f.undoSteps(), c.entities == 8 ? 2u : c.entities ? 1u : 0u);
        const bool moved = f.s.plane.workPlaneNormal != glm::vec3(0, 0, 1) || f.s.plane.workPlaneOrigin != glm::vec3(0);
        // A refined plane can come out exactly where it was, as with the 50 points that are
        // already level. The version then still shows that the plane was set anew.
        EXPECT_EQ(moved || f.s.plane.workPlaneVersion != 0, c.planeMoved);
    }
}

TEST(VrEdgeFinder, SlabPointsAreColouredByTheirDistanceAndDeletedPointsAreLeftOut)
{
    EdgeRig f;
    auto& s = f.s;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The slab reaches 0.5 m to either side: 0.5 is still inside and 0.51 is out. The last point
    // has a NaN only in y and is left out as well, so 3 of the 6 remain.
    f.cloud.points = {{0, 0, 0}, {0.1f, 0, 0.5f}, {0.2f, 0, -0.25f}, {0.3f, 0, 0.51f}, {nan, nan, nan}, {0.4f, nan, 0}};
    f.shared.betaEdgeFinder.store(1);
    f.request(2);
    ASSERT_EQ(s.edgeProjected.size(), 3u);
    const auto colour = [&](std::size_t i) {
        const OctPoint& p = s.edgeProjected[i];
        return std::array<int, 4>{p.r, p.g, p.b, p.a};
    };
    EXPECT_EQ(colour(0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(colour(1), (std::array<int, 4>{255, 0, 0, 255}));
    // The colour goes from white on the plane to red at the slab's edge. At 0.25 of 0.5 m green
    // and blue are at half, 127.5, rounded to 128. The sign of the distance makes no difference.
    EXPECT_EQ(colour(2), (std::array<int, 4>{255, 128, 128, 255}));
    EXPECT_FLOAT_EQ(s.edgeProjected[1].z, 0.0f) << "flattened onto the plane";
    EXPECT_EQ(s.edgeProjectedDrawCount, 3);
}

TEST(VrEdgeFinder, WithoutAPlaneEveryRequestAsksForOne)
{
    EdgeRig f;
    auto& s = f.s;
    s.plane.workPlaneActive = false;
    // With the flag on, the missing plane is the only reason left for the refusal.
    f.shared.betaEdgeFinder.store(1);
    f.request(2);
    EXPECT_EQ(s.hudToast, "Edge Finder: lock a work plane first (PLAN)");
    f.request(kAuto);
    EXPECT_EQ(s.hudToast, "Auto Edge Finder: lock a work plane first (PLAN)");
    EXPECT_EQ(f.shared.edgeProjectedCount.load(), -1);
}

// The distance in metres that a committed line's ends may lie from the true outline. Algorithm 2
// is allowed twice as much as algorithm 0.
struct FloorRun {
    int algorithm;
    bool snap;
    double endTolerance;  // of the true outline
};

TEST(VrEdgeFinder, TheGeneratedFloorBecomesFourSquareWallsOrLinesOnItsOutline)
{
    const std::vector<FloorRun> runs = {{0, true, 0.1}, {0, false, 0.1}, {2, false, 0.2}};
    const std::vector<OctPoint> floor = test::generatedFloor();
    for (const FloorRun& run : runs) {
        SCOPED_TRACE("algorithm " + std::to_string(run.algorithm) + (run.snap ? " with the snap" : ""));
        EdgeRig f;
        f.cloud.points = floor;
        // The plane starts 0.04 m above the origin and tilted by about 1.7 degrees, so the checks
        // after the run pass only if the run refined it.
        f.lockPlane({0.2f, -0.1f, 0.04f}, {0.0f, 0.03f, 1.0f});
        f.shared.betaEdgeAlgo.store(run.algorithm);
        f.shared.betaAlphaM.store(0.05f);
        f.shared.betaCellM.store(0.1f);
        f.shared.betaSimpTol.store(0.05f);
        f.shared.betaSimpMinLen.store(0.5f);
        f.shared.betaSimpOrtho.store(run.snap ? 1 : 0);
        f.request(kAuto);
        EXPECT_NEAR(f.s.plane.workPlaneOrigin.z, 0.0f, 0.002f);
        // The normal has length 1, so its z is the cosine of the tilt. A value above cos(0.1
        // degrees) means less than 0.1 degrees of tilt, and pointing up, not down.
        EXPECT_GT(f.s.plane.workPlaneNormal.z, std::cos(0.1 * M_PI / 180));
        const auto committed = f.lines();
        ASSERT_FALSE(committed.empty()) << f.s.hudToast;
        EXPECT_EQ(f.undoSteps(), 1u) << "one automatic run, one undo step";
        // The automatic run clears its projection and preview when it has committed, so nothing
        // stays drawn over the new lines.
        EXPECT_EQ(f.shared.edgeProjectedCount.load(), -1);
        EXPECT_EQ(f.shared.edgePreviewCount.load(), 0);
        for (const auto& [a, b] : committed) {
            EXPECT_LT(test::distanceToOutline(a), run.endTolerance);
            EXPECT_LT(test::distanceToOutline(b), run.endTolerance);
        }
        // Without the snap the number of lines and their angles are not fixed, so only the
        // distance to the outline is checked for those runs.
        if (!run.snap) continue;
        ASSERT_EQ(f.s.hudToast, "Auto Edge Finder: committed 4 CAD lines");
        ASSERT_EQ(committed.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            const glm::dvec2 d = committed[i].second - committed[i].first;
            // The modulo pairs the last line with the first, so all four corners are checked. This
            // relies on the lines being committed in order around the outline.
            const glm::dvec2 next = committed[(i + 1) % 4].second - committed[(i + 1) % 4].first;
            EXPECT_NEAR(std::abs(glm::dot(glm::normalize(d), glm::normalize(next))), 0.0, 1e-6) << "a right angle";
            // The straightened walls' chords carry the notches of deleted corner points and the chamfer cut
            // into the top wall, a few cm over 6 m; the direction fitted to the floor's points along the walls
            // does not.
            const double turn = std::remainder(std::atan2(d.y, d.x) * 180 / M_PI - test::kFloorTurnDegrees, 90.0);
            EXPECT_NEAR(turn, 0.0, 0.1);
            double nearest = INFINITY;
            for (const glm::dvec2& corner : test::floorCorners())
                nearest = std::min(nearest, glm::length(committed[i].first - corner));
            // A right direction alone could still belong to a wall that is shifted, so each line
            // must also start within 0.1 m of a true corner.
            EXPECT_LT(nearest, 2 * 0.05);
        }
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// The angle asked for, a closed polygon, and how many segments and diagonals step 5 should leave.
// Both angles lie outside 1 to 44 degrees on purpose.
struct AngleCase {
    float degrees;
    std::vector<glm::vec3> polygon;
    std::size_t segments, diagonals;
};

TEST(VrEdgeFinder, TheRightAngleSnapsToleranceIsTakenWithinOneTo44Degrees)
{
    // The sideways offset over 1 m of height that gives a lean of 0.5 degrees, about 0.0087 m.
    const float lean = std::tan(glm::radians(0.5f));
    const std::vector<AngleCase> cases = {
        // A right wall leaning 0.5 degrees: at 0 degrees every wall would be diagonal; at 1 all are squared.
        {0, {{0, 0, 0}, {2, 0, 0}, {2 + lean, 1, 0}, {0, 1, 0}}, 4, 0},
        // A long 45-degree wall: at 60 degrees it would count as horizontal; at 44 it stays a diagonal.
        {60, {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {2, 3, 0}, {0, 3, 0}}, 5, 1},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.degrees);
        EdgeRig f;
        f.shared.betaEdgeFinder.store(1);
        f.shared.betaSimpOrtho.store(1);
        f.shared.betaSimpOrthoDeg.store(c.degrees);
        f.shared.betaSimpTol.store(0.001f);
        // Fills the preview directly, because step 5 works on the preview and needs no cloud or
        // earlier step. The modulo joins the last corner to the first, so the outline is closed.
        for (std::size_t i = 0; i < c.polygon.size(); ++i)
            f.s.edgePreview.push_back({c.polygon[i], c.polygon[(i + 1) % c.polygon.size()]});
        f.request(5);
        const std::vector<EdgeSegment>& out = f.s.edgePreview;
        ASSERT_EQ(out.size(), c.segments) << f.s.hudToast;
        const auto direction = [&](std::size_t i) {
            // Wraps the index, so asking for the segment after the last one gives the first.
            const EdgeSegment& segment = out[i % out.size()];
            return glm::normalize(segment[1] - segment[0]);
        };
        // At 45 degrees x is 0.7071 or -0.7071, so the outer abs allows a small deviation and the
        // inner one accepts both directions of travel.
        const auto diagonal = [&](std::size_t i) { return std::abs(std::abs(direction(i).x) - 0.7071f) < 0.05f; };
        std::size_t diagonals = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            diagonals += diagonal(i);
            // Corners next to a diagonal are no right angles and are passed over. In the second
            // polygon that leaves 3 of the 5 corners to check, in the first all 4.
            if (!diagonal(i) && !diagonal(i + 1)) {
                EXPECT_NEAR(glm::dot(direction(i), direction(i + 1)), 0.0f, 1e-5f);
            }
        }
        EXPECT_EQ(diagonals, c.diagonals);
    }
}

}  // namespace
}  // namespace zelt

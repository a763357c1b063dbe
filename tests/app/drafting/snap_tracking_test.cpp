// The 3D view's object snaps as the drafting commands see them: which target wins where several are near (a
// table by cursor), the cloud snap landing on the picked point, and tracking points acquired and dropped by
// resting the cursor, timed with a stepped clock, with the crossing of their rays; construction guides, and the
// parallel reference taken from a line rested on.
#include <cmath>
#include <imgui.h>
#include <cstring>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/drafting/cad_view.h"
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

constexpr int kWidth = 800, kHeight = 600;

// Looking down -z at the xy plane from 10 m (without a cloud render space is world space).
CameraFrame topCamera()
{
    CameraSettings cam;
    cam.orbitDistance = 10.0f;
    cam.framed = true;
    return buildCameraFrame(cam, nullptr, false, VrPoses{}, float(kWidth) / float(kHeight));
}

// Snap flags in the status table's order, all off.
SnapState noSnaps() { return SnapState{}; }
SnapState defaultSnaps()
{
    return SnapState{{true, true, true, true, false, true, true, false, false, true, false, false, true, true, true, false}};
}

struct Snaps : ::testing::Test {
    VrShared shared;
    AppCadView view{shared};
    SnapState snaps = defaultSnaps();
    std::vector<ClipSlab> clipSlabsForTest;
    double now = 0.0;
    void SetUp() override
    {
        view.setCamera(topCamera(), kWidth, kHeight, nullptr, glm::vec3(0.0f));
        view.snaps = &snaps;
        view.clock = [this] { return now; };
    }
    void addLine(const glm::dvec3& a, const glm::dvec3& b)
    {
        shared.editDrawing([&](draw::Drawing& d) {
            d.addLine(d.weldPoint(a, 1e-9, "0"), d.weldPoint(b, 1e-9, "0"), "0");
            return true;
        });
    }
    void addCircle(const glm::dvec3& centre, double radius)
    {
        shared.editDrawing([&](draw::Drawing& d) {
            d.addCircle(d.weldPoint(centre, 1e-9, "0"), radius, glm::dvec3(0, 0, 1), "0");
            return true;
        });
    }
    ScreenPoint screenOf(const glm::dvec3& p)
    {
        ScreenPoint s{};
        EXPECT_TRUE(view.worldToScreen(p, s));
        return s;
    }
    double pixelsPerMetre() { return double(screenOf({1, 0, 0}).x - screenOf({0, 0, 0}).x); }
};

TEST_F(Snaps, PrecedenceByCursor)
{
    const double m = 1.0 / pixelsPerMetre();  // one pixel in metres at z = 0
    // A line 16 px long: its end and its middle 8 px apart.
    addLine({0, 0, 0}, {16 * m, 0, 0});
    addCircle({0, 3, 0}, 0.5);
    // Two lines crossing on screen, one 1 m nearer the eye.
    addLine({-3, -2, 0}, {-1, -2, 0});
    addLine({-2, -3, 1}, {-2, -1, 1});
    struct Case {
        const char* name;
        ScreenPoint at{};
        int kind;
        glm::dvec3 point;
    };
    const ScreenPoint end = screenOf({16 * m, 0, 0});
    const ScreenPoint centre = screenOf({0, 3, 0});
    // Line 2 is nearer the eye, so it shows 10/9 larger: it crosses line 1 on screen at y = -1.8.
    const ScreenPoint crossing = screenOf({-2, -1.8, 1});
    const std::vector<Case> cases = {
        // 5 px from the end, 3 px from the middle: the end search runs first.
        {"end before mid", ScreenPoint(end.x - 5, end.y), kSnapKindEnd, {16 * m, 0, 0}},
        {"centre is CEN, never END", centre, kSnapKindCentre, {0, 3, 0}},
        {"screen crossing on the nearer line", ScreenPoint(crossing.x + 1, crossing.y + 1), kSnapKindInt, {-2, -1.8, 1}},
    };
    for (const Case& c : cases) {
        glm::dvec3 p;
        int kind = -1;
        ASSERT_TRUE(view.snapCursor(c.at, p, kind)) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_LT(glm::length(p - c.point), 0.02) << c.name << ": " << p.x << " " << p.y << " " << p.z;
    }
    // Without CEN the circle's centre offers nothing (its first point is not an end).
    snaps.on[kSnapCentre] = false;
    snaps.on[kSnapCloud] = false;
    glm::dvec3 p;
    int kind = -1;
    EXPECT_FALSE(view.snapCursor(centre, p, kind)) << kind;
}

TEST_F(Snaps, TheCloudSnapLandsOnThePickedPointAndComesLast)
{
    const glm::dvec3 picked(0.25, -0.5, 0.125);
    int asked = 0;
    view.cloudPoint = [&](const ScreenPoint&, glm::dvec3& world) {
        ++asked;
        world = picked;
        return true;
    };
    glm::dvec3 p;
    int kind = -1;
    ASSERT_TRUE(view.snapCursor(ScreenPoint(400, 300), p, kind));
    EXPECT_EQ(kind, kSnapKindCloud);
    EXPECT_EQ(p, picked);
    // A line end under the cursor wins over the cloud behind it.
    addLine({0, 0, 0}, {1, 0, 0});
    ASSERT_TRUE(view.snapCursor(screenOf({0, 0, 0}), p, kind));
    EXPECT_EQ(kind, kSnapKindEnd);
    snaps = noSnaps();
    EXPECT_FALSE(view.snapCursor(ScreenPoint(400, 300), p, kind));
    EXPECT_EQ(asked, 1);
}

TEST_F(Snaps, TrackingAcquiresByRestingTogglesAndCrossesItsRays)
{
    CadConsole console;
    CadCtx ctx;
    ctx.view = &view;
    ctx.shared = &shared;
    ctx.console = &console;
    view.drafting = &console;
    std::vector<glm::dvec3> ends;
    for (int i = 0; i < 8; ++i) ends.push_back({-3.5 + i, 2.0, 0.0});
    for (int i = 0; i < 8; ++i) addLine(ends[std::size_t(i)], ends[std::size_t(i)] + glm::dvec3(0.0, 0.5, 0.0));
    console.run(ctx, "LINE");
    ASSERT_TRUE(console.running);

    auto hoverAt = [&](const glm::dvec3& p, double t) {
        now = t;
        glm::dvec3 w;
        int kind = -1;
        view.snapCursor(screenOf(p), w, kind);
    };
    // Resting on an end: nothing before 0.45 s, acquired after, once.
    struct Step {
        double t;
        std::size_t tracked;
    };
    const std::vector<Step> steps = {{0.0, 0}, {0.3, 0}, {0.44, 0}, {0.5, 1}, {0.9, 1}};
    for (const Step& s : steps) {
        hoverAt(ends[0], s.t);
        EXPECT_EQ(view.tracking.trackedPoints.size(), s.tracked) << "at " << s.t;
    }
    // Leaving over empty space and resting again drops it.
    hoverAt({0, -4, 0}, 1.0);
    hoverAt(ends[0], 1.1);
    hoverAt(ends[0], 1.6);
    EXPECT_TRUE(view.tracking.trackedPoints.empty());

    // Eight acquisitions keep the newest seven.
    double t = 2.0;
    for (const glm::dvec3& e : ends) {
        hoverAt(e, t);
        hoverAt(e, t + 0.5);
        t += 1.0;
    }
    ASSERT_EQ(view.tracking.trackedPoints.size(), 7u);
    EXPECT_EQ(view.tracking.trackedPoints.front(), ends[1]);
    EXPECT_EQ(view.tracking.trackedPoints.back(), ends[7]);

    // The horizontal ray of one tracked point and the vertical of another cross under the cursor.
    view.tracking.trackedPoints = {ends[0], ends[3]};
    const glm::dvec3 corner(ends[3].x, ends[0].y - 3.0, 0.0);
    view.tracking.trackedPoints = {corner + glm::dvec3(-2.0, 0.0, 0.0), corner + glm::dvec3(0.0, 2.5, 0.0)};
    glm::dvec3 w;
    int kind = -1;
    const ScreenPoint near = screenOf(corner);
    ASSERT_TRUE(view.snapCursor(ScreenPoint(near.x + 3, near.y - 2), w, kind));
    EXPECT_EQ(kind, kSnapKindTrack);
    EXPECT_LT(glm::length(w - corner), 1e-6);
    EXPECT_EQ(view.tracking.guides.size(), 2u);
    // Along one ray only: its foot.
    const glm::dvec3 along = corner + glm::dvec3(-1.0, 0.0, 0.0);
    const ScreenPoint a = screenOf(along);
    ASSERT_TRUE(view.snapCursor(ScreenPoint(a.x, a.y + 4), w, kind));
    EXPECT_EQ(kind, kSnapKindTrack);
    EXPECT_LT(glm::length(w - along), 1e-3);
    EXPECT_EQ(view.tracking.guides.size(), 1u);
}

TEST_F(Snaps, ATrackedLineEndExtendsTheLineWithTrackingOff)
{
    CadConsole console;
    console.otrackOn = false;
    CadCtx ctx;
    ctx.view = &view;
    ctx.shared = &shared;
    ctx.console = &console;
    view.drafting = &console;
    addLine({0, 0, 0}, {1, 1, 0});
    console.run(ctx, "LINE");
    ASSERT_TRUE(console.running);
    view.tracking.trackedPoints = {{1, 1, 0}};
    const glm::dvec3 beyond(2, 2, 0);
    const ScreenPoint s = screenOf(beyond);
    glm::dvec3 w;
    int kind = -1;
    ASSERT_TRUE(view.snapCursor(ScreenPoint(s.x + 3, s.y), w, kind));
    EXPECT_EQ(kind, kSnapKindExtension);
    EXPECT_LT(glm::length(w - beyond), 0.05);
    // Without the EXT target nothing tracks the end.
    snaps.on[kSnapExtension] = false;
    snaps.on[kSnapCloud] = false;
    EXPECT_FALSE(view.snapCursor(ScreenPoint(s.x + 3, s.y), w, kind));
}

TEST_F(Snaps, SurfacePointsComeAfterEndsAndBeforeMidpoints)
{
    const double m = 1.0 / pixelsPerMetre();
    // A line 40 px long; a surface vertex 3 px beside its middle and another 3 px beside its first end.
    addLine({0, 0, 0}, {40 * m, 0, 0});
    Surface3d s;
    s.vertices = {{20 * m, 3 * m, 0}, {0, -3 * m, 0}, {-30 * m, 0, 0}};
    s.triangles = {{0, 1, 2}};
    shared.surfaces = {s};
    snaps.on[kSnapCloud] = false;
    snaps.on[kSnapSurface] = true;
    std::vector<ClipSlab> slabs;
    view.clipSlabs = [&] { return slabs; };
    struct Case {
        const char* name;
        glm::dvec3 cursor;
        int kind;
        glm::dvec3 point;
    };
    // 1 px from the middle and 2 px from the vertex beside it: the surface search runs first.
    const glm::dvec3 byMiddle(20 * m, 1 * m, 0), byEnd(0, -1 * m, 0);
    const std::vector<Case> on = {
        {"surface vertex before the midpoint", byMiddle, kSnapKindSurface, {20 * m, 3 * m, 0}},
        {"an end before the surface vertex", byEnd, kSnapKindEnd, {0, 0, 0}},
    };
    for (const Case& c : on) {
        glm::dvec3 p;
        int kind = -1;
        ASSERT_TRUE(view.snapCursor(screenOf(c.cursor), p, kind)) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_LT(glm::length(p - c.point), 1e-9) << c.name;
    }
    // What keeps the vertex out: SRF off, the surface hidden, its layer hidden, the section cutting it away.
    struct Off {
        const char* name;
        void (*change)(Snaps&);
    };
    const std::vector<Off> off = {
        {"SRF off", [](Snaps& t) { t.snaps.on[kSnapSurface] = false; }},
        {"surface hidden", [](Snaps& t) { t.shared.surfaces[0].hidden = true; }},
        {"layer hidden", [](Snaps& t) {
             Layer hidden;
             std::strcpy(hidden.name, "Hidden");
             hidden.visible = 0;
             std::lock_guard lock(t.shared.layersMutex);
             t.shared.layers = {hidden};
         }},
        {"cut by the section", [](Snaps& t) { t.clipSlabsForTest = {{{0, 1, 0}, 0.0f, 0.001f}}; }},
    };
    for (const Off& c : off) {
        shared.surfaces = {s};
        snaps.on[kSnapSurface] = true;
        clipSlabsForTest.clear();
        {
            std::lock_guard lock(shared.layersMutex);
            shared.layers.clear();
        }
        c.change(*this);
        slabs = clipSlabsForTest;
        glm::dvec3 p;
        int kind = -1;
        ASSERT_TRUE(view.snapCursor(screenOf(byMiddle), p, kind)) << c.name;
        EXPECT_EQ(kind, kSnapKindMid) << c.name;
    }
}

TEST_F(Snaps, GuidesCrossEachOtherAndLinesAndCatchTheCursorAlongThem)
{
    std::vector<GuideLine> guides = {{{-3, 0, 0}, {3, 0, 0}}, {{1, -3, 0}, {1, 3, 0}}};
    view.guides = &guides;
    addLine({-2, -1, 0}, {-2, 2, 0});
    snaps.on[kSnapCloud] = false;
    struct Case {
        const char* name;
        glm::dvec3 near;
        int kind;
        glm::dvec3 point;
    };
    const std::vector<Case> cases = {
        {"two guides cross", {1.03, 0.02, 0}, kSnapKindInt, {1, 0, 0}},
        {"a guide crosses a line", {-2.02, 0.03, 0}, kSnapKindInt, {-2, 0, 0}},
        {"along a guide", {2.5, 0.05, 0}, kSnapKindGuide, {2.5, 0, 0}},
    };
    for (const Case& c : cases) {
        glm::dvec3 p;
        int kind = -1;
        ASSERT_TRUE(view.snapCursor(screenOf(c.near), p, kind)) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_LT(glm::length(p - c.point), 0.02) << c.name;
    }
    snaps.on[kSnapGuide] = false;
    glm::dvec3 p;
    int kind = -1;
    EXPECT_FALSE(view.snapCursor(screenOf({2.5, 0.05, 0}), p, kind)) << kind;
}

TEST_F(Snaps, RestingOnALineMakesItTheParallelReferenceForRaysFromTheBase)
{
    CadConsole console;
    console.otrackOn = false;
    console.polarOn = false;
    CadCtx ctx;
    ctx.view = &view;
    ctx.shared = &shared;
    ctx.console = &console;
    view.drafting = &console;
    snaps.on[kSnapParallel] = true;
    snaps.on[kSnapCloud] = false;
    addLine({0, 2, 0}, {2, 3, 0});  // the reference, at a slope of 1 in 2
    console.run(ctx, "LINE");
    ASSERT_TRUE(console.running);
    const ScreenPoint onLine = screenOf({1.0, 2.5, 0.0});
    glm::dvec3 w;
    int kind = -1;
    struct Step {
        double t;
        std::uint32_t reference;  // 0: none yet
    };
    for (const Step& s : {Step{0.0, 0}, Step{0.3, 0}, Step{0.5, 1}}) {
        now = s.t;
        view.snapCursor(onLine, w, kind);
        EXPECT_EQ(view.parallelRef.entity != 0, s.reference != 0) << "at " << s.t;
    }
    // From a base point, the cursor near the parallel through it snaps onto it.
    view.setTrackingBase(glm::dvec3(-2, -2, 0), true);
    const glm::dvec3 on(0, -1, 0);  // base + (2, 1)
    const ScreenPoint a = screenOf(on);
    now = 1.0;
    ASSERT_TRUE(view.snapCursor(ScreenPoint(a.x + 2, a.y + 3), w, kind));
    EXPECT_EQ(kind, kSnapKindParallel);
    EXPECT_LT(glm::length(w - on), 0.05);
}

}  // namespace
}  // namespace zelt

// The work plane's one coordinate convention through the running program's callers (the Work plane panel, the
// view's tools and the frame loop's copy of the live plane), the handles' press rules and frame, and the view's
// draw mode committing what it places.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/desk_panels.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/vr/bridge.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "app/view/tools/work_plane_tools.h"
#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/work_plane.h"
#include "scene/work_plane_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace zelt {
namespace {

// Which of the cloud-relative heights the plane slabs keep.
std::vector<bool> keptHeights(VrShared& shared, const std::vector<float>& z)
{
    const std::vector<ClipSlab> slabs = collectClipSlabs(shared);
    std::vector<bool> kept;
    for (float h : z) {
        bool in = false;
        for (const ClipSlab& s : slabs) in = in || std::fabs(glm::dot(s.normal, glm::vec3(3.0f, -2.0f, h)) - s.offset) <= s.halfThickness;
        kept.push_back(in);
    }
    return kept;
}

struct PlaneApp : ::testing::Test {
    App app;
    void SetUp() override
    {
        auto cloud = std::make_shared<LoadedOctree>();
        const double origin[3] = {651200.0, 4123400.0, -2.0};  // world z 0 lies 2 m above the cloud's origin
        for (int a = 0; a < 3; ++a) cloud->cloudMin[a] = origin[a];
        app.cloudList.current = cloud;
        app.shared.sectionEnabled = 1;
        app.shared.sectionRelPlane = 1;
        app.shared.sectionThickness = 1.0f;
        std::lock_guard lock(app.shared.workPlanesMutex);
        app.shared.workPlanes.clear();
        app.shared.activePlane = -1;
    }
    // Only the active plane cuts: its slab is the one in use.
    std::vector<bool> clipped() { return keptHeights(app.shared, {1.4f, 1.6f, 2.0f, 2.4f, 2.6f, 0.0f}); }
};

TEST_F(PlaneApp, APlaneFromThePanelTheViewToolAndTheLivePlaneClipTheSamePoints)
{
    const std::vector<bool> worldZeroSlab = {false, true, true, true, false, false};  // |z - 2| <= 0.5

    // The panel's "New": level at the world origin.
    app.deskPanels.workPlane.newLevelPlane();
    EXPECT_EQ(clipped(), worldZeroSlab);

    // The view's "Move active work plane to here" at a world point of height 0, elsewhere in X and Y.
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        app.shared.workPlanes.front().frame[12] = 40.0;  // moved away first, so the tool must move it back
        app.shared.workPlanes.front().frame[14] = 9.0;
    }
    ASSERT_NE(clipped(), worldZeroSlab);
    app.viewTools.workPlane.movePlaneHere({651190.0, 4123405.0, 0.0});
    app.vr.carryOutVrRequests();  // the frame loop copies the live plane into the saved one
    EXPECT_EQ(clipped(), worldZeroSlab);
    EXPECT_EQ(app.shared.workPlanes.size(), 1u) << "the active plane moved, no new one";

    // A live plane set directly (as the VR session and the fits do), with no saved plane active: a new one.
    resetWorkPlane(app.shared);
    setWorkPlane(app.shared, glm::vec3(-5.0f, 1.0f, 2.0f), glm::vec3(0, 0, 1), false);
    app.vr.carryOutVrRequests();
    ASSERT_EQ(app.shared.workPlanes.size(), 2u);
    EXPECT_EQ(app.shared.workPlanes[1].name, "Plane 2");
    EXPECT_EQ(app.shared.activePlane, 1);
    EXPECT_EQ(clipped(), worldZeroSlab);
}

TEST_F(PlaneApp, TheLivePlaneIsCopiedOnceAndALockedOrRequestedPlaneGetsANewEntry)
{
    struct Case {
        const char* what;
        bool locked, requestNew;
        std::size_t planesAfter;
    };
    for (const Case& c : {Case{"an editable active plane is overwritten", false, false, 1},
                          Case{"a locked plane keeps its pose", true, false, 2},
                          Case{"a tool asked for a plane of its own", false, true, 2}}) {
        {
            std::lock_guard lock(app.shared.workPlanesMutex);
            app.shared.workPlanes.assign(1, WorkPlane{});
            app.shared.workPlanes[0].name = "ORIGIN";
            app.shared.workPlanes[0].locked = c.locked;
            app.shared.activePlane = 0;
        }
        app.shared.newSavedPlaneRequested = c.requestNew;
        setWorkPlane(app.shared, glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(1, 0, 0), false);
        app.vr.carryOutVrRequests();
        app.vr.carryOutVrRequests();  // the mark is cleared: nothing is appended twice
        ASSERT_EQ(app.shared.workPlanes.size(), c.planesAfter) << c.what;
        const WorkPlane& written = app.shared.workPlanes[std::size_t(app.shared.activePlane)];
        EXPECT_NEAR(planeNormal(written).x, 1.0, 1e-9) << c.what;
        EXPECT_NEAR(planeCentre(written).z, 3.0, 1e-6) << c.what;
        EXPECT_EQ(app.shared.workPlanes[0].frame[14], c.locked || c.requestNew ? 0.0 : 3.0) << c.what;
    }
}

TEST_F(PlaneApp, LinesGiveAWorkPlaneOfTheirOwnOrSayWhyNot)
{
    // Lines given relative to the cloud's far origin; the plane is kept cloud-relative.
    const glm::dvec3 o(651200.0, 4123400.0, -2.0);
    app.shared.editDrawing([&](draw::Drawing& d) {
        auto line = [&](glm::dvec3 a, glm::dvec3 b) { d.addLine(d.weldPoint(o + a, 1e-9, "0"), d.weldPoint(o + b, 1e-9, "0"), "0"); };
        line({0, 0, 1}, {4, 0, 1});   // 0
        line({0, 3, 3}, {4, 3, 3});   // 1: parallel to 0, a tilted plane through both
        line({6, 0, 1}, {9, 0, 1});   // 2: on the line of 0
        return true;
    });
    {
        std::lock_guard lock(app.shared.workPlanesMutex);
        app.shared.workPlanes.assign(1, WorkPlane{});
        app.shared.workPlanes[0].name = "ORIGIN";
        app.shared.activePlane = 0;
    }
    auto select = [&](std::vector<std::int32_t> lines) {
        std::lock_guard lock(app.shared.editMutex);
        app.shared.selectedLines = std::move(lines);
    };
    struct Case {
        std::vector<std::int32_t> lines;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {{0}, false, "Select at least 2 lines to define a plane."},
        {{0, 77, -1}, false, "Select at least 2 lines to define a plane."},
        {{0, 2}, false, "Selected lines are collinear -- can't define a plane."},
        {{0, 1}, true, "Work plane set from the selected lines."},
    };
    for (const Case& c : cases) {
        select(c.lines);
        std::string message;
        EXPECT_EQ(app.viewTools.workPlane.workPlaneFromLines(&message), c.ok) << c.message;
        EXPECT_EQ(message, c.message);
    }
    // The frame loop files it as a new saved plane; the one active before keeps its pose.
    app.vr.carryOutVrRequests();
    ASSERT_EQ(app.shared.workPlanes.size(), 2u);
    EXPECT_EQ(app.shared.activePlane, 1);
    EXPECT_EQ(app.shared.workPlanes[0].frame[14], 0.0);
    const glm::dvec3 n = planeNormal(app.shared.workPlanes[1]);
    EXPECT_NEAR(glm::dot(n, glm::normalize(glm::dvec3(0, -2, 3))), 1.0, 1e-4) << "through both lines, facing up";
    EXPECT_NEAR(planeCentre(app.shared.workPlanes[1]).z, 2.0, 1e-3) << "cloud-relative, halfway up";
    EXPECT_NEAR(planeCentre(app.shared.workPlanes[1]).x, 2.0, 1e-3);

    // The VR session's request runs the same fit, without a message.
    select({0, 2});
    app.shared.reqWorkPlaneFromLines.fetch_add(1);
    app.shared.setStatus("kept");
    app.vr.carryOutVrRequests();
    EXPECT_EQ(app.shared.statusText(), "kept");
    EXPECT_EQ(app.shared.workPlanes.size(), 2u);
}

TEST_F(PlaneApp, TheGizmoIsOnScreenOnlyWithAPlaneInFrontOfTheCamera)
{
    app.view.camera.orbitDistance = 10.0f;
    app.view.frame = buildCameraFrame(app.view.camera, app.cloudList.current.get(), false, VrPoses{}, 800.0f / 600.0f);
    const glm::dvec3 origin(app.cloudList.current->cloudMin[0], app.cloudList.current->cloudMin[1], app.cloudList.current->cloudMin[2]);
    const glm::dvec3 eye = renderToWorld(app.view.frame, app.cloudList.current.get(), app.view.frame.eye) - origin;
    const glm::dvec3 centre = renderToWorld(app.view.frame, app.cloudList.current.get(), app.view.camera.orbitCentre) - origin;
    glm::vec2 o;
    std::array<glm::vec2, 3> tips;
    WorkPlaneTools& tools = app.viewTools.workPlane;
    EXPECT_FALSE(tools.workPlaneGizmoScreen(o, tips)) << "no plane active";
    struct Case {
        const char* what;
        glm::dvec3 at;
        bool onScreen;
    } cases[] = {
        {"at the orbit centre", centre, true},
        {"as far behind the eye", eye + (eye - centre), false},
        {"a hair behind the eye", eye + (eye - centre) * 1e-3, false},
    };
    for (const Case& c : cases) {
        setWorkPlane(app.shared, glm::vec3(c.at), glm::vec3(0, 0, 1), false);
        EXPECT_EQ(tools.workPlaneGizmoScreen(o, tips), c.onScreen) << c.what;
    }
}

TEST_F(PlaneApp, DeactivatingDropsTheCurrentPlaneAndAnyDragOfIt)
{
    app.deskPanels.workPlane.newLevelPlane();
    app.viewTools.workPlane.handles.axis = 2;  // a drag under way
    app.viewTools.workPlane.sphere.armed = true;
    app.vr.deactivateWorkPlane();
    EXPECT_EQ(app.shared.workPlaneOn.load(), 0);
    EXPECT_EQ(app.shared.activePlane, -1);
    EXPECT_EQ(app.shared.workPlanes.size(), 1u) << "the saved plane stays";
    EXPECT_FALSE(app.viewTools.workPlane.busy());
}

TEST(WorkPlaneHandles, APressTogglesOnTheOriginAndDragsTheNearestShownAxis)
{
    const glm::vec2 o(100, 100);
    const std::array<glm::vec2, 3> ends = {glm::vec2(200, 100), glm::vec2(100, 0), glm::vec2(100, 100)};  // Z end-on
    struct Case {
        glm::vec2 mouse;
        bool shown, toggle;
        int axis;
    } cases[] = {
        {{104, 103}, true, true, -1},    // on the origin: toggles, never a drag in the same press
        {{104, 103}, false, true, -1},
        {{150, 106}, true, false, 0},    // near X
        {{150, 106}, false, false, -1},  // hidden handles do not drag
        {{105, 40}, true, false, 1},     // near Y
        {{150, 120}, true, false, -1},   // too far from any
        {{230, 100}, true, false, -1},   // beyond the X handle's end
    };
    for (const Case& c : cases) {
        const HandlePress p = pressOnHandles(o, ends, c.shown, c.mouse);
        EXPECT_EQ(p.toggle, c.toggle) << c.mouse.x << "," << c.mouse.y;
        EXPECT_EQ(p.axis, c.axis) << c.mouse.x << "," << c.mouse.y;
    }
    PlaneHandles h;
    h.start = {1, 2, 3};
    EXPECT_EQ(draggedOrigin(h, {0, 0, 1}, 7.0), glm::dvec3(1, 2, 3)) << "the first frame only records t0";
    EXPECT_EQ(draggedOrigin(h, {0, 0, 1}, 9.5), glm::dvec3(1, 2, 5.5));
    EXPECT_EQ(matchRadiusFor(0.01f), kMatchMinRadius);
    EXPECT_EQ(matchRadiusFor(1.5f), 1.5f);
}

TEST(WorkPlaneGizmo, TheHandlesKeepAReadableSizeAndTheFrameIsASquareWithItsMidLines)
{
    EXPECT_DOUBLE_EQ(planeHandleSize(1.0), 0.5) << "close up it stays half a metre";
    EXPECT_DOUBLE_EQ(planeHandleSize(100.0), 13.0);

    const struct {
        float thickness;
        bool shown;
        float side, middle;
        ImU32 sideColour, middleColour;
    } cases[] = {
        {3.0f, false, 3.0f, 1.5f, IM_COL32(120, 180, 255, 220), IM_COL32(120, 180, 255, 102)},
        {3.0f, true, 3.0f, 1.5f, IM_COL32(255, 190, 90, 235), IM_COL32(255, 190, 90, 102)},
        {0.2f, false, 1.0f, 1.0f, IM_COL32(120, 180, 255, 220), IM_COL32(120, 180, 255, 102)},
        {20.0f, true, 8.0f, 4.0f, IM_COL32(255, 190, 90, 235), IM_COL32(255, 190, 90, 102)},
    };
    const glm::dvec3 origin(5, -2, 1), x(0, 1, 0), y(0, 0, 1);  // a plumb plane facing +X
    for (const auto& c : cases) {
        const std::vector<PlaneFrameLine> lines = workPlaneFrame(origin, x, y, 2.0, c.thickness, c.shown);
        ASSERT_EQ(lines.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            const PlaneFrameLine& l = lines[i];
            const bool side = i < 4;
            EXPECT_EQ(l.width, side ? c.side : c.middle) << c.thickness << " line " << i;
            EXPECT_EQ(l.colour, side ? c.sideColour : c.middleColour) << c.thickness << " line " << i;
            EXPECT_NEAR(l.a.x, 5.0, 1e-12) << "in the plane";
            EXPECT_NEAR(l.b.x, 5.0, 1e-12);
            EXPECT_NEAR(glm::length(l.b - l.a), 3.4, 1e-12) << "sides and mid-lines span 2 x 0.85 h";
            const glm::dvec3 middle = (l.a + l.b) * 0.5 - origin;
            // A side's middle lies 0.85 h out along one axis; a mid-line crosses the origin.
            EXPECT_NEAR(glm::length(middle), side ? 1.7 : 0.0, 1e-12) << "line " << i;
        }
        EXPECT_NEAR(glm::length(lines[0].a - (origin + (x + y) * 1.7)), 0.0, 1e-12) << "a corner at origin + (X + Y) 0.85 h";
    }
}

TEST(WorkPlaneGizmo, TheGridIsHeldToItsLimitsAndFadesWithDistance)
{
    const glm::dvec3 origin(0, 0, 3), x(1, 0, 0), y(0, 1, 0);
    const struct {
        float spacing, size;
        bool fade;
        std::size_t pieces;
        const char* why;
    } cases[] = {
        {1.0f, 4.0f, false, 10, "5 lines each way, one piece each"},
        {0.001f, 1.0f, false, 102, "spacing held to 0.02 m: 51 lines each way over 1 m"},
        {1.0f, 4.0f, true, 20, "faded over 2 m: each line in ceil(2) pieces, none far enough to vanish"},
    };
    for (const auto& c : cases) {
        const std::vector<PlaneFrameLine> grid = workPlaneGrid(origin, x, y, c.spacing, c.size, 0.1f, c.fade);
        EXPECT_EQ(grid.size(), c.pieces) << c.why;
        for (const PlaneFrameLine& l : grid) {
            EXPECT_EQ(l.width, 0.5f) << "the width is held to 0.5..8 px";
            EXPECT_NEAR(l.a.z, 3.0, 1e-12);
            if (!c.fade) {
                EXPECT_EQ(l.colour, IM_COL32(70, 140, 230, 150));
            }
        }
    }
    // 1000 m is held to 200 m: 201 lines each way, 64 pieces each, the pieces 50 m or more from the origin left
    // out and the alpha falling with the distance.
    const std::vector<PlaneFrameLine> wide = workPlaneGrid(origin, x, y, 1.0f, 1000.0f, 1.0f, true);
    ASSERT_FALSE(wide.empty());
    EXPECT_LT(wide.size(), 402u * 64u);
    double furthest = 0.0;
    for (const PlaneFrameLine& l : wide) {
        const double m = glm::length((l.a + l.b) * 0.5 - origin);
        furthest = std::max(furthest, m);
        EXPECT_EQ(int(l.colour >> IM_COL32_A_SHIFT), int(150.0 * (1.0 - m / 50.0))) << m;
        EXPECT_LE(std::max({std::fabs(l.a.x), std::fabs(l.b.x), std::fabs(l.a.y), std::fabs(l.b.y)}), 100.0 + 1e-9);
    }
    EXPECT_LT(furthest, 50.0);
}

TEST(ViewDrawMode, TheLineToolChainsSegmentsAndThePolylineCommitsWhenFinished)
{
    App app;
    ViewDrawMode& draw = app.viewTools.draw;
    draw.toggle();
    ASSERT_TRUE(app.commands.cadView.drawingToolActive()) << "typing goes to the draw tool, not the command line";
    auto lineCount = [&] {
        std::lock_guard lock(app.shared.stateMutex);
        return app.shared.drawing.entities.size();
    };
    draw.drawToolPoint(draw.state, {0, 0, 0}, false);
    EXPECT_EQ(lineCount(), 0u) << "the first click only starts the line";
    draw.drawToolPoint(draw.state, {3, 4, 0}, false);
    draw.drawToolPoint(draw.state, {3, 4, 2}, false);
    ASSERT_EQ(lineCount(), 2u);
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        EXPECT_NEAR(d.entityLength(d.entities[0]), 5.0, 1e-9);
        EXPECT_NEAR(d.entityLength(d.entities[1]), 2.0, 1e-9);
        EXPECT_EQ(d.entities[0].pts[1], d.entities[1].pts[0]) << "the chain shares its point";
    }

    // Typed coordinates go through the same placing: "@" is relative to the chain point.
    DrawToolKeys typed;
    typed.characters = U"@1,0,0";
    runDrawToolKeys(draw.state, typed, draw);
    DrawToolKeys enter;
    enter.enter = true;
    runDrawToolKeys(draw.state, enter, draw);
    EXPECT_EQ(lineCount(), 3u);
    EXPECT_EQ(draw.state.lastPlaced, glm::dvec3(4, 4, 2));

    draw.state.cancelTool();
    draw.state.drawMode = kDrawPolyline;
    for (const glm::dvec3& p : {glm::dvec3(10, 0, 0), glm::dvec3(11, 0, 0), glm::dvec3(11, 1, 0)})
        draw.drawToolPoint(draw.state, p, false);
    EXPECT_EQ(lineCount(), 3u) << "nothing is committed before the polyline is finished";
    runDrawToolKeys(draw.state, enter, draw);  // Enter with nothing typed finishes it
    ASSERT_EQ(lineCount(), 4u);
    {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::Entity& polyline = app.shared.drawing.entities.back();
        EXPECT_EQ(polyline.k, draw::KindPolyline) << "one polyline through the points, as the command line draws it";
        EXPECT_EQ(polyline.pts.size(), 3u);
    }
    EXPECT_TRUE(draw.state.drawPoints.empty());

    app.commands.cadView.stopDrawingTool();  // a command that starts puts the draw mode away
    EXPECT_FALSE(draw.state.drawModeOn);
}

}  // namespace
}  // namespace zelt

// The 3D view's shell services in an App without a window: what counts as a selection, framing the selected
// lines, the turntable, first-person flight, F and Shift+F, and the instant section's plane, slab and extra view.
#include <cmath>
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <cstring>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "app/view/input/keys.h"

namespace zelt {
namespace {

// Builds a cloud in memory without reading a file: four points at x = 0 to 3 in one loaded node,
// with filePoints equal to the points held, so it counts as loaded whole.
std::shared_ptr<LoadedOctree> smallCloud()
{
    auto c = std::make_shared<LoadedOctree>();
    for (int i = 0; i < 4; ++i) c->points.push_back(OctPoint{float(i), 0, 0, 10, 20, 30, 0});
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) c->boundsMax[a] = 3;
    c->loadedNodes.push_back(LoadedNode{0, 4, {0, 0, 0}, 4.0f, 0, 1, 0.5f, 0});
    return c;
}

struct ViewShellTest : test::AppFixture {
    // Lines are numbered from 0 in the order of these calls, and those numbers are what
    // selectLines takes. Both ends go through weldPoint, so that lines given the same corner can
    // share it, as the triangle in the Shift+F test needs.
    void addLine(const glm::dvec3& a, const glm::dvec3& b)
    {
        app->shared.editDrawing([&](draw::Drawing& d) {
            d.addLine(d.weldPoint(a, 1e-9, "0"), d.weldPoint(b, 1e-9, "0"), "0");
            return true;
        });
    }
    // Replaces the whole selection instead of adding to it; an empty list clears it.
    void selectLines(std::vector<std::int32_t> lines)
    {
        std::lock_guard lock(app->shared.editMutex);
        app->shared.selectedLines = std::move(lines);
    }
    std::string status() { return app->shared.statusText(); }
    std::size_t faceCount()
    {
        std::lock_guard lock(app->shared.facesMutex);
        return app->shared.faces.size();
    }
};

TEST_F(ViewShellTest, LinesDrawingPointsADimensionOrFacesCountAsTheViewsSelection)
{
    struct Row {
        bool lines, points, dimension, faces;
    };
    // One row has nothing, four have a single kind, and the last has all. A kind that
    // viewHasSelection overlooked would fail in the row where it stands alone.
    const Row rows[] = {{false, false, false, false}, {true, false, false, false}, {false, true, false, false},
                        {false, false, true, false},  {false, false, false, true}, {true, true, true, true}};
    addLine({0, 0, 0}, {1, 0, 0});
    for (const Row& r : rows) {
        selectLines(r.lines ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
        app->commands.cadView.selectedPointIds() = r.points ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{};
        // -1 means no dimension, so index 0 is a real selection and a plain test for non-zero
        // would miss it.
        app->commands.cadView.selectedDimension = r.dimension ? 0 : -1;
        app->viewObjects.selectedFaces = r.faces ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{};
        const bool any = r.lines || r.points || r.dimension || r.faces;
        const std::string row = std::to_string(r.lines) + std::to_string(r.points) + std::to_string(r.dimension) +
                                std::to_string(r.faces);
        EXPECT_EQ(app->view.viewHasSelection(), any) << row;
        // Clearing runs on the empty row too, so it has to cope with nothing being selected.
        app->view.clearViewSelection();
        EXPECT_FALSE(app->view.viewHasSelection()) << row;
    }
}

TEST_F(ViewShellTest, ViewSelectedFramesTheSelectedLinesAndRefusesWithNone)
{
    addLine({10, 0, 0}, {14, 0, 0});
    // A centre away from the origin makes it visible if a refused framing still moved the camera.
    app->view.camera.orbitCentre = {1, 2, 3};
    EXPECT_FALSE(app->view.frameSelection());
    EXPECT_EQ(app->view.camera.orbitCentre, glm::vec3(1, 2, 3));
    selectLines({0});
    ASSERT_TRUE(app->view.frameSelection());
    // Without a cloud render space is world space turned Y up: the middle of the line, at a distance that shows it.
    EXPECT_NEAR(app->view.camera.orbitCentre.x, 12.0f, 1e-4f);
    // The line runs from x = 10 to 14, so its middle is 12 and the distance must be at least its
    // length of 4.
    EXPECT_GE(app->view.camera.orbitDistance, 4.0f);
}

TEST_F(ViewShellTest, TheTurntableTurnsTheMainViewAtItsSpeedUnlessPausedOrFlying)
{
    CameraSettings& cam = app->view.camera;
    app->view.autoOrbit = true;
    const float start = cam.yaw;
    app->view.turntableStepBy(0.05f, 10.0);
    EXPECT_EQ(cam.yaw, start) << "no cloud: nothing turns";
    list->addLoadedCloud(smallCloud(), "/d/a.las");
    ASSERT_TRUE(app->cloudList.current);
    struct Row {
        float speed, dt;
        double sinceDrag;
        bool flying;
        float turn;  // radians
    };
    // The speed is in degrees a second and 0.017453292 is one degree in radians: 10 for 0.05 s
    // turns half a degree, about 0.0087. The 2 s frame is cut to 0.1 s and turns one degree.
    const Row rows[] = {
        {10, 0.05f, 5, false, 10 * 0.017453292f * 0.05f},
        {-20, 0.05f, 5, false, -20 * 0.017453292f * 0.05f},  // negative speed reverses
        {10, 2.0f, 5, false, 10 * 0.017453292f * 0.1f},      // a long frame counts as 0.1 s
        {10, 0.05f, 0.2, false, 0},                          // a drag a moment ago pauses it
        {10, 0.05f, 5, true, 0},                             // first person takes priority
    };
    for (const Row& r : rows) {
        // Each row starts from the same yaw, so turns do not add up and a paused row must still
        // read 1.
        cam.yaw = 1.0f;
        cam.freeFly = r.flying;
        app->view.orbitSpeed = r.speed;
        // The pause is judged by the time since lastZoomTime: with the clock at 100, a value of
        // 99.8 holds the turntable and 95 lets it turn.
        app->viewTools.lastZoomTime = 100.0 - r.sinceDrag;
        app->view.turntableStepBy(r.dt, 100.0);
        EXPECT_NEAR(cam.yaw, 1.0f + r.turn, 1e-6f) << r.speed << " " << r.dt << " " << r.sinceDrag;
    }
    // The last row left the camera flying, which would stop the turntable and let the wrap check
    // pass without a turn.
    cam.freeFly = false;
    cam.yaw = 6.28f;
    // 90 degrees a second for 0.1 s adds about 0.157, which takes 6.28 to 6.437, past a full turn
    // of 6.283. One turn less is about 0.154.
    app->view.orbitSpeed = 90;
    app->view.turntableStepBy(0.1f, 100.0);
    EXPECT_LT(cam.yaw, 6.2831855f) << "kept within one turn";
    app->view.autoOrbit = false;
    cam.yaw = 1.0f;
    app->view.turntableStepBy(0.1f, 100.0);
    EXPECT_EQ(cam.yaw, 1.0f);
}

TEST_F(ViewShellTest, FirstPersonStartsAtTheOrbitEyeAndLeavesWithTheTargetInFront)
{
    CameraSettings& cam = app->view.camera;
    cam.orbitCentre = {1, 2, 3};
    cam.orbitDistance = 5;
    cam.yaw = 0.7f;
    cam.pitch = 0.4f;
    // Taken before the switch, because the orbit eye follows from centre, distance and angles,
    // while in flight the eye is a stored position of its own.
    const CameraView before = cameraView(cam);
    app->view.setFirstPerson(true);
    ASSERT_TRUE(cam.freeFly);
    const CameraView flying = cameraView(cam);
    EXPECT_LT(glm::length(flying.eye - before.eye), 1e-4f);
    // The same picture: the orbit centre lies straight ahead.
    const glm::vec3 ahead = flying.eye + viewDirection(cam.yaw, cam.pitch) * 5.0f;
    // The 5 is the orbit distance set above, so walking that far along the view must arrive at the
    // old centre.
    EXPECT_LT(glm::length(ahead - glm::vec3(1, 2, 3)), 1e-3f);

    // Mouse-look with Y inverted, pitch held to 1.5, the wheel's speed and flight forward.
    app->view.invertLookY = true;
    cam.flySpeed = 2.0f;
    FlyInput in;
    in.dy = -10000;  // inverted: up the screen looks down
    in.wheel = 1;
    app->view.flyStep(in);
    EXPECT_FLOAT_EQ(cam.pitch, -1.5f);
    EXPECT_NEAR(cam.flySpeed, 2.3f, 1e-5f);
    cam.pitch = 0;
    const glm::vec3 eye = cam.freeFlyEye;
    FlyInput fly;
    fly.forward = 1;
    fly.dt = 0.1f;
    fly.slow = true;
    app->view.flyStep(fly);
    // The way flown is speed times time times the slow factor: 2.3 * 0.1 * 0.3 = 0.069. The 2.3 is
    // the speed that the wheel step above left behind.
    EXPECT_NEAR(glm::length(cam.freeFlyEye - eye), 2.3f * 0.1f * 0.3f, 1e-4f);

    FlyInput leave;
    leave.leave = true;
    // Eye and direction are copied before the step that ends the flight, since that step rewrites
    // the camera. The orbit distance of 5 has outlasted the flight and places the new centre that
    // far ahead of the eye.
    const glm::vec3 eyeAtLeave = cam.freeFlyEye, look = viewDirection(cam.yaw, cam.pitch);
    app->view.flyStep(leave);
    EXPECT_FALSE(cam.freeFly);
    EXPECT_LT(glm::length(cameraView(cam).eye - eyeAtLeave), 1e-3f);
    EXPECT_LT(glm::length(cam.orbitCentre - (eyeAtLeave + look * 5.0f)), 1e-3f);
}

TEST_F(ViewShellTest, ShiftFFliesInTheMainViewOnlyAndMakesAFaceOfTwoOrMoreSelectedLines)
{
    CameraSettings& cam = app->view.camera;
    addLine({0, 0, 0}, {1, 0, 0});
    addLine({1, 0, 0}, {1, 1, 0});
    addLine({1, 1, 0}, {0, 0, 0});
    selectLines({0});
    // The second argument is the view, 0 for the main one. With one line selected the key is about
    // first person, which view 1 refuses with a status text; with three lines it makes a face
    // before the view matters.
    shiftF(*app, 1);
    EXPECT_FALSE(cam.freeFly) << "an extra view stays in orbit";
    EXPECT_EQ(status(), kFirstPersonMainViewOnly);
    shiftF(*app, 0);
    EXPECT_TRUE(cam.freeFly) << "one line: first person";
    shiftF(*app, 0);
    EXPECT_FALSE(cam.freeFly) << "again: back to the orbit";
    EXPECT_EQ(faceCount(), 0u);

    selectLines({0, 1, 2});
    shiftF(*app, 1);
    EXPECT_EQ(faceCount(), 1u) << "a face, in any view";
    EXPECT_FALSE(cam.freeFly);
}

TEST_F(ViewShellTest, FFramesTheSelectedLinesElseTheCloudsAndEndsTheShiftBanner)
{
    CameraSettings& cam = app->view.camera;
    cam.framed = true;
    app->cloudList.landingTime = 5.0;
    frameKey(*app);
    EXPECT_TRUE(cam.framed) << "no cloud: F does nothing";
    EXPECT_EQ(app->cloudList.landingTime, 5.0);

    // The cloud is set directly and not through the list's addLoadedCloud, so the framed flag and
    // landing time set above are still in place when the key comes.
    app->cloudList.current = smallCloud();
    frameKey(*app);
    EXPECT_FALSE(cam.framed) << "nothing selected, only the main cloud: the view frames it again by its own rule";
    EXPECT_EQ(app->cloudList.landingTime, -100.0) << "the global-shift banner ends";

    addLine({0, 0, 0}, {4, 0, 0});
    selectLines({0});
    // The press before cleared the flag, so it is set again: with a selection the camera is moved
    // at once and the flag must stay.
    cam.framed = true;
    frameKey(*app);
    EXPECT_TRUE(cam.framed);
    EXPECT_NEAR(cam.orbitCentre.x, 2.0f, 1e-4f) << "the middle of the selected line";
}

TEST_F(ViewShellTest, ACloudThatCannotBeEditedPutsTheGizmoAwayAndNoCloudResetsTheTransformTool)
{
    CloudGizmoState& g = app->viewTools.gizmo;
    g.armed = true;
    g.setPivotArmed = true;
    // A mode other than 0 stands for a gesture under way. disarmCloudTools clears the two armed
    // flags but leaves the mode, and only resetGizmoState brings it back to 0.
    g.mode = 2;
    app->view.disarmCloudTools();
    EXPECT_FALSE(g.armed);
    EXPECT_FALSE(g.setPivotArmed);
    EXPECT_TRUE(app->view.cloudGestureRunning()) << "a turn under way is ended by its own keys";
    app->view.resetGizmoState();
    EXPECT_FALSE(app->view.cloudGestureRunning());
    EXPECT_EQ(g.mode, 0);
}

struct InstantSection : ViewShellTest {
    void SetUp() override
    {
        // The base SetUp has to run first, because the list and the App used here come from it.
        ViewShellTest::SetUp();
        list->addLoadedCloud(smallCloud(), "/d/a.las");
        app->shared.sectionThickness.store(0.25f);
    }
    // Returns a copy made under the lock, so a test can look through the planes without holding
    // the mutex.
    std::vector<WorkPlane> planes()
    {
        std::lock_guard lock(app->shared.workPlanesMutex);
        return app->shared.workPlanes;
    }
    // app->view.camera is the camera of the selected window, so the slot is selected, read, and
    // the main view selected again. Checks after a call rely on window 0 being the current one.
    float extraViewDistance(int slot)
    {
        app->view.selectWindow(slot);
        const float d = app->view.camera.orbitDistance;
        app->view.selectWindow(0);
        return d;
    }
};

TEST_F(InstantSection, StartingPutsTheMainViewTopDownAndArmsTheFirstClick)
{
    // Both flags are switched on first, so finding them off shows that starting the tool clears
    // them.
    app->viewTools.viewsRelativeToWorkPlane = true;
    app->viewObjects.autoPlaneArmed = true;
    app->view.startInstantSection();
    EXPECT_EQ(app->view.instantSectionStep, 1);
    EXPECT_TRUE(app->view.viewToolActive());
    EXPECT_TRUE(app->view.camera.orthographic);
    EXPECT_FALSE(app->viewTools.viewsRelativeToWorkPlane);
    EXPECT_FALSE(app->viewObjects.autoPlaneArmed);
    EXPECT_NEAR(viewDirection(app->view.camera.yaw, app->view.camera.pitch).y, 1.0f, 1e-4f) << "looking down";
    EXPECT_EQ(status(), "Instant section: click the section line's FIRST point in the top view (Esc cancels).");
}

TEST_F(InstantSection, TwoPointsOnTopOfEachOtherAreRefusedAndTheToolWaits)
{
    app->view.startInstantSection();
    // The step is set by hand to 2, the wait for the second point, so no first click has to be
    // played.
    app->view.instantSectionStep = 2;
    // The points lie 4 apart in height but only about 0.0004 apart on the level. Height does not
    // count for a section line, so they are taken as the same point.
    EXPECT_FALSE(app->view.instantSectionClick({0, 0, 0}, {0.0003f, 4.0f, 0.0003f}));
    EXPECT_EQ(app->view.instantSectionStep, 2);
    EXPECT_TRUE(planes().empty());
    EXPECT_EQ(status(), "Instant section: the two points are on top of each other -- click the second point further "
                        "away (Esc cancels).");
}

TEST_F(InstantSection, ALineMakesAVerticalSavedPlaneWithItsSlabAndAnExtraViewFacingIt)
{
    // Four planes are there beforehand, so the new one becomes the fifth: its name ends in 5 and
    // its index is 4. The lock is released at the end of each pass and is not held during the
    // click.
    for (int i = 0; i < 4; ++i) {
        std::lock_guard lock(app->shared.workPlanesMutex);
        app->shared.workPlanes.push_back(WorkPlane{"Plane " + std::to_string(i + 1)});
    }
    const CameraSettings mainBefore = app->view.camera;
    app->view.instantSectionStep = 2;
    ASSERT_TRUE(app->view.instantSectionClick({-5, 0, 1}, {5, 0, 1}));
    EXPECT_EQ(app->view.instantSectionStep, 0);
    const std::vector<WorkPlane> saved = planes();
    ASSERT_EQ(saved.size(), 5u);
    const WorkPlane& p = saved.back();
    EXPECT_EQ(p.name, "Section 5");
    EXPECT_EQ(p.slabOn, 1);
    EXPECT_FLOAT_EQ(p.slabThick, 0.25f);
    EXPECT_EQ(p.slabOffset, 0.0f);
    EXPECT_NEAR(p.frame[10], 0.0, 1e-6) << "the normal is level: the plane stands upright";
    // Element 9 of the frame is the normal's part along world y and element 10 its upright part.
    // The line runs along x, so the normal may point either way along y and only its size is
    // checked.
    EXPECT_NEAR(std::fabs(p.frame[9]), 1.0, 1e-6) << "across a line along render x, which is world x";
    EXPECT_EQ(app->shared.activePlane, 4);
    EXPECT_TRUE(app->shared.sectionEnabled.load());
    EXPECT_TRUE(app->shared.sectionRelPlane.load());
    EXPECT_TRUE(app->viewTools.viewsRelativeToWorkPlane);
    // The extra view shows the slab; the main view keeps its camera and shows the whole cloud.
    EXPECT_TRUE(app->view.windowOpen[1]);
    // This flag belongs to the selected window: off here for the main view, on below once window 1
    // is selected.
    EXPECT_FALSE(app->view.sectionClipsThisView);
    EXPECT_EQ(app->view.camera.orbitDistance, mainBefore.orbitDistance);
    // A line of 10 opens its view at 12, so the whole line fits with some room.
    EXPECT_FLOAT_EQ(extraViewDistance(1), 12.0f);
    app->view.selectWindow(1);
    EXPECT_TRUE(app->view.sectionClipsThisView);
    EXPECT_TRUE(app->view.camera.orthographic);
    EXPECT_LT(glm::length(app->view.camera.orbitCentre - glm::vec3(0, 0, 1)), 1e-5f);
    app->view.selectWindow(0);
    EXPECT_NE(status().find("'Section 5' created (10.0 m line, slab 0.25 m thick)"), std::string::npos) << status();

    // A short line opens the next view at 1 m.
    ASSERT_TRUE(app->view.instantSectionClick({0, 0, 0}, {0.4f, 0, 0}));
    // At the same proportion a line of 0.4 would open at 0.48, so the least distance of 1 takes
    // over. The slot is 2 because the first section's view still holds slot 1.
    EXPECT_FLOAT_EQ(extraViewDistance(2), 1.0f);
}

TEST_F(InstantSection, WithEveryExtraViewOpenThePlaneAndSlabStillComeAndTheMainViewShowsTheSlab)
{
    // Three windows fill every extra slot, so the section finds none free.
    for (int i = 0; i < 3; ++i) app->view.openViewWindow();
    // Set beforehand to show that it stays on: with no extra view to show the slab, the main view
    // must keep clipping, unlike the case above where it was switched off.
    app->view.sectionClipsThisView = true;
    app->view.instantSectionStep = 2;
    ASSERT_TRUE(app->view.instantSectionClick({0, 0, -3}, {0, 0, 3}));
    EXPECT_EQ(app->view.instantSectionStep, 0);
    EXPECT_EQ(planes().size(), 1u);
    EXPECT_TRUE(app->view.sectionClipsThisView);
    EXPECT_EQ(status(), "Instant section: plane + slab created, but all extra 3D views are in use -- close one (or "
                        "work in the main view).");
}

}  // namespace
}  // namespace zelt

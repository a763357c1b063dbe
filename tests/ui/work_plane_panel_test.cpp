/*
 * Checks that edits of the saved work planes reach the state shared with drafting, and that a
 * plane's tilt and azimuth can be read back from its frame. The panel and the free edit functions
 * change the same VrShared, so the tests act through either and then look at its plane list,
 * active index and on flag. The last test covers the mouse buttons chosen in the controls panel.
 */
#include "ui/work_plane_panel.h"

#include "cad/cad_context.h"
#include "cad/cad_console.h"
#include "scene/work_plane_edits.h"
#include "scene/vr_shared.h"
#include "ui/settings_panels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::ui {
namespace {

// Stands in for the program around the panel: a cloud is always open and its origin is fixed. The
// origin is captured by value, so the callback stays valid after this function returns.
WorkPlanePanelHost hostAt(glm::dvec3 origin)
{
    WorkPlanePanelHost h;
    h.cloudOpen = [] { return true; };
    h.cloudOrigin = [origin] { return origin; };
    return h;
}

// Builds a new CadCtx at each call, so the normal reflects what vr holds now.
glm::dvec3 draftingNormal(VrShared& vr)
{
    CadCtx ctx;
    ctx.shared = &vr;
    return ctx.planeNormal();
}

TEST(WorkPlanePanel, NewSetsALevelPlaneAtTheWorldOriginAndDraftingFollowsItsPose)
{
    VrShared vr;
    WorkPlanePanel panel(vr, hostAt({100, 200, 10}));
    panel.newLevelPlane();
    ASSERT_EQ(vr.workPlanes.size(), 1u);
    EXPECT_EQ(vr.workPlanes[0].name, "Plane 1");
    EXPECT_EQ(vr.activePlane, 0);
    EXPECT_EQ(vr.workPlaneOn.load(), 1);
    // Cloud coordinates are world coordinates less the cloud's origin: 0 - 100, 0 - 200 and 0 -
    // 10.
    EXPECT_EQ(planeCentre(vr.workPlanes[0]), glm::dvec3(-100, -200, -10)) << "the world origin in cloud coordinates";
    EXPECT_EQ(vr.statusText(), "New work plane at the origin (0, 0, 0), level.");

    ASSERT_TRUE(setWorkPlanePose(vr, {0, 0, 0}, 90.0, 0.0));
    const glm::dvec3 n = draftingNormal(vr);
    EXPECT_NEAR(n.x, 0.0, 1e-9);
    EXPECT_NEAR(n.y, -1.0, 1e-9) << "vertical, facing -Y, with Y up";
    EXPECT_NEAR(n.z, 0.0, 1e-9);
    EXPECT_NEAR(planeTilt(vr.workPlanes[0]), 90.0, 1e-9);

    resetWorkPlane(vr);
    EXPECT_EQ(vr.workPlaneOn.load(), 0);
    EXPECT_EQ(draftingNormal(vr), glm::dvec3(0, 0, 1)) << "without a work plane the drafting is level";
}

TEST(WorkPlanePanel, PlaneNamesAreCountedAndADeleteKeepsTheActivePlane)
{
    VrShared vr;
    WorkPlanePanel panel(vr, hostAt({0, 0, 0}));
    panel.newLevelPlane();
    panel.newLevelPlane();
    panel.newLevelPlane();  // Plane 3 is active
    // Removing index 0 moves Plane 3 from index 2 to 1, so the active index has to move with it.
    panel.deletePlane(0);
    EXPECT_EQ(vr.activePlane, 1) << "the same plane stays active after one above it went";
    EXPECT_EQ(vr.workPlanes[std::size_t(vr.activePlane)].name, "Plane 3");
    // Two planes are left, so the next name counts to 3 although a Plane 3 already exists.
    panel.newLevelPlane();
    EXPECT_EQ(vr.workPlanes.back().name, "Plane 3") << "names are counted, not unique";
    panel.deletePlane(2);  // the active one
    EXPECT_EQ(vr.activePlane, -1);
    EXPECT_EQ(vr.workPlaneOn.load(), 0);
}

TEST(WorkPlanePanel, ADeleteOfAPlaneTheListNoLongerHoldsThereRemovesNothing)
{
    VrShared vr;
    WorkPlanePanel panel(vr, hostAt({0, 0, 0}));
    panel.newLevelPlane();
    panel.newLevelPlane();
    // The key is made from the plane and its index. After the erase the second plane sits at index
    // 0, and the old key must not match it.
    const SavedPlaneKey key = savedPlaneKey(vr.workPlanes[0], 0);
    vr.workPlanes.erase(vr.workPlanes.begin());  // the other thread removed it first
    EXPECT_FALSE(deleteSavedPlane(vr, key));
    EXPECT_EQ(vr.workPlanes.size(), 1u) << "the plane now at that index is not the one the user meant";
    vr.workPlanes[0].locked = 1;
    // This key is fresh and fits the plane, so the lock alone causes the refusal.
    EXPECT_FALSE(deleteSavedPlane(vr, savedPlaneKey(vr.workPlanes[0], 0))) << "a locked plane stays";
}

TEST(WorkPlanePanel, TiltAndAzimuthReadBackFromTheFrame)
{
    struct Case {
        // A tilt of 200 is limited to 180 and an azimuth of 360 comes back as 0. At tilt 180 the
        // normal is vertical and holds no azimuth, yet 30 reads back, so it must come from the
        // frame's other axes.
        double tilt, azimuth, tiltBack, azimuthBack;
    } cases[] = {{0, 0, 0, 0}, {45, 90, 45, 90}, {200, 30, 180, 30}, {10, 360, 10, 0}, {90, 270, 90, 270}};
    for (const Case& c : cases) {
        WorkPlane p;
        p.frame = planeFrame({1, 2, 3}, c.tilt, c.azimuth);
        EXPECT_NEAR(planeTilt(p), c.tiltBack, 1e-9) << c.tilt;
        EXPECT_NEAR(planeAzimuth(p), c.azimuthBack, 1e-9) << c.azimuth;
        EXPECT_EQ(planeCentre(p), glm::dvec3(1, 2, 3));
    }
}

TEST(ControlsPanel, ChoosingTheOtherButtonSwapsThem)
{
    VrShared vr;
    CadConsole console;
    ControlsPanel panel(vr, console);
    EXPECT_EQ(vr.spec2dOrbitBtn.load(), 0);
    EXPECT_EQ(vr.spec2dPanBtn.load(), 2);
    // Orbit takes button 2 from pan, and pan gets orbit's former 0. The next choice, 1 for pan, is
    // held by neither, so orbit keeps its 2.
    panel.chooseButton(true, 2);
    EXPECT_EQ(vr.spec2dOrbitBtn.load(), 2);
    EXPECT_EQ(vr.spec2dPanBtn.load(), 0);
    panel.chooseButton(false, 1);
    EXPECT_EQ(vr.spec2dOrbitBtn.load(), 2);
    EXPECT_EQ(vr.spec2dPanBtn.load(), 1);
}

}  // namespace
}  // namespace zelt::ui

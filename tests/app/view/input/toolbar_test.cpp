// The view toolbar: the axis ends follow the camera, a click on overlapping ends takes the one facing the
// viewer, the look-along lands where the ball says, ISO looks along X + Y + Z, leaving orthographic projection
// restores perspective sizing, and a view record's window slots swap their cameras without a GPU.
#include <cmath>
#include "scene/work_plane.h"
#include <imgui.h>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/common/camera_ops.h"
#include "app/view/input/toolbar.h"
#include "render/desktop_view.h"

namespace zelt {
namespace {

// Runs the toolbar's geometry as plain calculation: a camera and the three axes give a layout, a
// point in that layout gives a hit or a look request, and lookAlong turns the request back into a
// camera. A layout describes the camera it was made from, so the tests lay the bar out again after
// each turn. The last two tests leave the layout aside and check the projection switch and the
// camera kept per window slot. This matrix has a zero offset, and the axes of the toolbar tests
// are taken through it.
const glm::mat4 kWorldToRender = cloudBaseMatrix(std::array<float, 3>{0, 0, 0}.data());

// The view's corner is at (100, 50) and its size is 800 x 600; expected positions below follow
// from these. The axes are the world's, never a work plane's.
ViewToolbar barFor(const CameraSettings& cam, bool sect = false)
{
    return layoutViewToolbar(ImVec2(100, 50), ImVec2(800, 600), 0.0f, cam, orientationAxes(kWorldToRender, false, nullptr),
                             sect, 19.0f, 40.0f);
}

TEST(ViewToolbar, TheWorldAxesInRenderSpaceAndThoseOfTheWorkPlane)
{
    const auto axes = orientationAxes(kWorldToRender, false, nullptr);
    EXPECT_NEAR(glm::length(axes[2] - glm::vec3(0, 1, 0)), 0.0f, 1e-6f) << "the world's Z is up in render space";
    EXPECT_NEAR(glm::length(axes[0] - glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
    // A quarter turn about Z: the plane's X is the world's Y, so the first turned axis must equal
    // the world's second.
    const glm::dvec3 plane[3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const auto turned = orientationAxes(kWorldToRender, true, plane);
    EXPECT_NEAR(glm::length(turned[0] - axes[1]), 0.0f, 1e-6f);
    // Axes of zero length have no direction to normalise, so the world's axes are expected
    // instead.
    const glm::dvec3 degenerate[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_NEAR(glm::length(orientationAxes(kWorldToRender, true, degenerate)[0] - axes[0]), 0.0f, 1e-6f);
}

TEST(ViewToolbar, LayoutAndHits)
{
    CameraSettings cam;
    const ViewToolbar bar = barFor(cam);
    // The ball sits 48 in from the view's top right corner, at (852, 98), and the ISO button
    // starts 50 below that, at y = 148.
    EXPECT_FLOAT_EQ(bar.centre.x, 100 + 800 - 48);
    EXPECT_FLOAT_EQ(bar.centre.y, 50 + 48);
    EXPECT_FLOAT_EQ(bar.isoMin.y, bar.centre.y + 50);
    EXPECT_FLOAT_EQ(bar.wpMin.y, bar.isoMax.y + 4);
    EXPECT_FLOAT_EQ(bar.isoMax.x - bar.isoMin.x, 56.0f);
    EXPECT_FALSE(bar.sectShown);
    EXPECT_EQ(toolbarHit(bar, ImVec2(bar.centre.x, bar.orthoMin.y + 2)), ToolbarHit::Ortho);
    EXPECT_EQ(toolbarHit(bar, ImVec2(bar.centre.x, bar.wpMax.y)), ToolbarHit::WorkPlane) << "edges count";
    EXPECT_EQ(toolbarHit(bar, ImVec2(bar.centre.x + 40, bar.centre.y)), ToolbarHit::Ball);
    EXPECT_EQ(toolbarHit(bar, ImVec2(bar.centre.x, bar.orthoMax.y + 10)), ToolbarHit::None) << "no SECT while the slab is off";
    // The same spot, 10 below the ORTHO button, hit nothing without the section flag.
    const ViewToolbar withSect = barFor(cam, true);
    EXPECT_EQ(toolbarHit(withSect, ImVec2(withSect.centre.x, withSect.orthoMax.y + 10)), ToolbarHit::Section);
}

TEST(ViewToolbar, ClickingAnEndLooksFromItAndOverlappingEndsGoToTheOneFacingTheViewer)
{
    CameraSettings cam;
    // An oblique view, in which no axis points straight at the viewer, so each end can be clicked
    // on its own.
    cam.yaw = 0.7f;
    cam.pitch = 0.4f;
    const auto axes = orientationAxes(kWorldToRender, false, nullptr);
    for (int end = 0; end < 6; ++end) {
        // A fresh copy for each end, so every click starts from the same oblique view and not from
        // where the last one landed.
        CameraSettings c = cam;
        const ViewToolbar bar = barFor(c);
        const AxisEnd& e = bar.ends[std::size_t(end)];
        const LookRequest look = toolbarLook(bar, e.at, axes);
        // The X axis is handed over only when the request asks for it. Looking straight along the
        // vertical, the direction alone does not settle the heading.
        lookAlong(c, look.direction, look.useReference ? &axes[0] : nullptr);
        // Afterwards the clicked end points at the viewer and sits on the ball's centre.
        const ViewToolbar after = barFor(c);
        EXPECT_NEAR(after.ends[std::size_t(end)].depth, 1.0f, 1e-4f) << end;
        EXPECT_NEAR(after.ends[std::size_t(end)].at.x, after.centre.x, 1e-3f) << end;
        EXPECT_NEAR(after.ends[std::size_t(end)].at.y, after.centre.y, 1e-3f) << end;
    }
    // Looking down Z the ends of Z overlap at the centre: a click there takes the one facing the viewer.
    CameraSettings top = cam;
    // The direction runs from the scene towards the viewer, so passing +Z gives the view from
    // above.
    const glm::vec3 down = axes[2];
    lookAlong(top, down, &axes[0]);
    const ViewToolbar bar = barFor(top);
    EXPECT_NEAR(bar.ends[4].at.x, bar.ends[5].at.x, 1e-3f);
    const LookRequest look = toolbarLook(bar, bar.centre, axes);
    EXPECT_NEAR(glm::length(look.direction - axes[2]), 0.0f, 1e-5f);
    EXPECT_GT(bar.ends[0].at.x, bar.centre.x + 29.0f) << "the heading follows X: X points right in the top view";
    // Between ends (and on ISO) the view looks along X + Y + Z.
    const LookRequest iso = toolbarLook(bar, ImVec2(bar.centre.x, bar.isoMin.y + 3), axes);
    EXPECT_FALSE(iso.useReference);
    EXPECT_NEAR(glm::length(glm::normalize(iso.direction) - glm::normalize(axes[0] + axes[1] + axes[2])), 0.0f, 1e-6f);
}

TEST(ViewToolbar, LeavingOrthographicRestoresPerspectiveSizing)
{
    CameraSettings cam;
    bool bigger = false;
    // Starts away from 8 so that the reset on leaving orthographic shows.
    float base = 3.0f;
    setOrtho(cam, bigger, base, true);
    EXPECT_TRUE(cam.orthographic);
    EXPECT_FALSE(bigger) << "entering changes nothing else";
    setOrtho(cam, bigger, base, false);
    EXPECT_FALSE(cam.orthographic);
    EXPECT_TRUE(bigger);
    EXPECT_FLOAT_EQ(base, 8.0f);
    // Cleared so that a second write would be seen: the camera is already in perspective, and only
    // the change from orthographic may set the flag.
    bigger = false;
    setOrtho(cam, bigger, base, false);
    EXPECT_FALSE(bigger) << "staying in perspective changes nothing";
}

TEST(ViewWindowSlots, EachSlotKeepsItsCameraAndSectionFlagWithoutAGpu)
{
    SpectatorView view;
    view.camera.yaw = 0.25f;
    ASSERT_EQ(view.openViewWindow(), 1);
    view.selectWindow(1);
    EXPECT_FLOAT_EQ(view.camera.yaw, 0.25f) << "a new window starts from the main camera";
    // Camera and section flag are edited in place while slot 1 is active; selecting another slot
    // has to store them first.
    view.camera.yaw = 1.5f;
    view.sectionClipsThisView = false;
    // Loading a stored camera here would throw away the 1.5 just set.
    view.selectWindow(1);
    EXPECT_FLOAT_EQ(view.camera.yaw, 1.5f) << "selecting the drawn window again changes nothing";
    view.selectWindow(0);
    EXPECT_FLOAT_EQ(view.camera.yaw, 0.25f);
    EXPECT_TRUE(view.sectionClipsThisView);
    view.selectWindow(1);
    EXPECT_FLOAT_EQ(view.camera.yaw, 1.5f);
    EXPECT_FALSE(view.sectionClipsThisView);
    // Slot 1 is the active one, so closing it must fall back to slot 0 and bring back the main
    // camera's 0.25.
    view.closeViewWindow(1);
    EXPECT_EQ(view.activeWindow(), 0);
    EXPECT_FLOAT_EQ(view.camera.yaw, 0.25f);
    view.closeWindows();
    EXPECT_FALSE(view.windowClosed[1]);
    view.shutdown();
}

}  // namespace
}  // namespace zelt

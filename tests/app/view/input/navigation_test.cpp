// Mouse navigation of the 3D view: which drag orbits, pans or zooms under both schemes, the orbit's pitch stop,
// a pan that follows the mouse, and the wheel's table of sizes with its clamps and hints.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "app/view/input/navigation.h"
#include "render/view_camera.h"

namespace zelt {
namespace {

TEST(ViewNavigation, TheDragsOfBothSchemes)
{
    // The fields are, in order: the Blender scheme, Alt+left standing in for the middle button,
    // the orbit button and the pan button. Buttons count 0 left, 1 right, 2 middle, so `swapped`
    // orbits with the right and pans with the left.
    NavigationScheme plain;
    NavigationScheme blender{true, true, 0, 2};
    NavigationScheme swapped{false, false, 1, 0};
    struct Case {
        const char* what;
        const NavigationScheme* scheme;
        // The six flags are left, right, middle, Shift, Ctrl and Alt, in that order.
        DragButtons drag;
        // True while the drag is already moving a cloud. The same Ctrl+middle drag that zooms in
        // the row before then gives None.
        bool cloudDrag;
        ViewDrag expected;
    } cases[] = {
        {"left orbits", &plain, {true, false, false, false, false, false}, false, ViewDrag::Orbit},
        {"middle pans", &plain, {false, false, true, false, false, false}, false, ViewDrag::Pan},
        {"modifiers keep the button's meaning", &plain, {false, false, true, true, true, false}, false, ViewDrag::Pan},
        {"right does nothing", &plain, {false, true, false, false, false, false}, false, ViewDrag::None},
        {"the chosen buttons", &swapped, {false, true, false, false, false, false}, false, ViewDrag::Orbit},
        {"the chosen pan button", &swapped, {true, false, false, false, false, false}, false, ViewDrag::Pan},
        {"blender middle orbits", &blender, {false, false, true, false, false, false}, false, ViewDrag::Orbit},
        {"blender shift pans", &blender, {false, false, true, true, false, false}, false, ViewDrag::Pan},
        {"blender ctrl zooms", &blender, {false, false, true, false, true, false}, false, ViewDrag::Zoom},
        {"no zoom under a cloud drag", &blender, {false, false, true, false, true, false}, true, ViewDrag::None},
        {"alt+left emulates the middle", &blender, {true, false, false, false, false, true}, false, ViewDrag::Orbit},
        {"blender left boxes", &blender, {true, false, false, false, false, false}, false, ViewDrag::SelectionBox},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseViewDrag(*c.scheme, c.drag, c.cloudDrag), c.expected) << c.what;
    // The same Alt+left drag as in the table, with the emulation off: Alt no longer turns it into
    // a middle drag, so it draws a selection box as a plain left drag does.
    NavigationScheme noEmulation{true, false, 0, 2};
    EXPECT_EQ(chooseViewDrag(noEmulation, {true, false, false, false, false, true}, false), ViewDrag::SelectionBox);
}

TEST(ViewNavigation, OrbitStopsAtTheVerticalAndFineIsTenTimesSlower)
{
    CameraSettings cam;
    cam.yaw = 0.7f;
    cam.pitch = 0.4f;
    // Ten pixels at 0.01 rad each take the yaw from 0.7 to 0.6; the fine drag below uses 0.001 rad
    // a pixel and takes it on to 0.59.
    orbitCamera(cam, 10.0f, 0.0f, false);
    EXPECT_NEAR(cam.yaw, 0.6f, 1e-6f);
    orbitCamera(cam, 10.0f, 0.0f, true);
    EXPECT_NEAR(cam.yaw, 0.59f, 1e-6f);
    // A drag far past the vertical must stop at a quarter turn exactly, not wrap over the top. The
    // next drag starts from that stop and has to reach the opposite one.
    orbitCamera(cam, 0.0f, 100000.0f, false);
    EXPECT_FLOAT_EQ(cam.pitch, 1.57079632679f);
    orbitCamera(cam, 0.0f, -100000.0f, false);
    EXPECT_FLOAT_EQ(cam.pitch, -1.57079632679f);
}

TEST(ViewNavigation, PanMovesTheCentreAgainstTheMouseSoTheSceneFollowsIt)
{
    CameraSettings cam;
    cam.yaw = 0.3f;
    cam.pitch = 0.5f;
    cam.orbitDistance = 100.0f;
    // The check below reads the centre itself, so it relies on the default centre having no part
    // along the camera's right.
    panCamera(cam, 10.0f, 0.0f, false);
    // Ten pixels to the right move the centre 10 x 100 x 0.0018 = 1.8 m to the camera's left.
    EXPECT_NEAR(glm::dot(cam.orbitCentre, directionFromYaw(cam.yaw)), -1.8f, 1e-4f);
    // The first pan has already moved the centre, so the second is measured as a difference. It is
    // a fine pan: 10 x 100 x 0.0018 / 10 = 0.18 m.
    const glm::vec3 before = cam.orbitCentre;
    panCamera(cam, 0.0f, 10.0f, true);
    EXPECT_NEAR(glm::dot(cam.orbitCentre - before, directionFromYawPitch(cam.yaw, cam.pitch)), 0.18f, 1e-4f);
    // A huge positive drag moves the eye outwards and must end at the upper limit.
    zoomCameraByDrag(cam, 1e6f);
    EXPECT_FLOAT_EQ(cam.orbitDistance, kMaxOrbitDistance);
}

TEST(ViewNavigation, TheWheelTable)
{
    struct Case {
        const char* what;
        WheelState state;
        float w;
        bool shift, ctrl, alt;
        WheelChange expected;
        const char* hint;
    };
    WheelState plain;
    WheelState brush = plain;
    // The shape number decides what a plain wheel turn does: 3 resizes the brush, 2 leaves the
    // view unzoomed.
    brush.selectShape = 3;
    WheelState polygon = plain;
    polygon.selectShape = 2;
    WheelState smooth = plain;
    smooth.smoothEdit = true;
    WheelState plane = plain;
    plane.autoPlaneArmed = true;
    WheelState planeInFeet = plane;
    planeInFeet.lengths = {LengthUnit::foot};
    WheelState guided = plain;
    guided.guidedRegistration = true;
    WheelState proportional = plain;
    proportional.meshGrabProportional = true;
    WheelState sized = plain;
    sized.biggerWhenClose = true;
    // One step multiplies by 1.1: 36.374 x 1.1 = 40.011, which is cut to 40.0 and earns the "max"
    // hint. The extra 0.01 keeps rounding from leaving the result just short of the top.
    sized.baseDistance = 40.0f / 1.1f + 0.01f;  // one step below the top
    // Some rows fix which setting wins when several could apply: a proportional mesh grab takes
    // the wheel even with Shift and Ctrl held, and guided registration widens Shift+wheel from one
    // point size to that of every cloud.
    const Case cases[] = {
        {"no modifier zooms", plain, 1, false, false, false, WheelChange::Zoom, ""},
        {"ctrl without smooth edit zooms", plain, 1, false, true, false, WheelChange::Zoom, ""},
        {"ctrl with smooth edit", smooth, 1, false, true, false, WheelChange::SculptRadius, ""},
        {"the brush radius", brush, 1, false, false, false, WheelChange::BrushRadius, ""},
        {"alt leaves the brush and zooms", brush, 1, false, false, true, WheelChange::Zoom, ""},
        {"the polygon tool keeps the zoom", polygon, 1, false, false, false, WheelChange::None, ""},
        {"the plane sample radius", plane, 1, true, false, false, WheelChange::PlaneSampleRadius,
         "Plane sample radius 0.55 m"},
        {"the plane sample radius in feet", planeInFeet, 1, true, false, false, WheelChange::PlaneSampleRadius,
         "Plane sample radius 0.55 ft"},
        {"every cloud's point size", guided, 1, true, false, false, WheelChange::PointSizeEveryCloud,
         "Point size 2.8 px  (every cloud)"},
        {"the point size without sizing", plain, 1, true, false, false, WheelChange::PointSize, "Point size 2.8 px"},
        {"the base distance reaches its top", sized, 1, true, false, false, WheelChange::BaseDistance,
         "Base distance 40.0 m  (max - now Point size)"},
        {"proportional size first", proportional, 1, true, true, false, WheelChange::ProportionalSize, ""},
    };
    for (const Case& c : cases) {
        // applyWheel changes the state it is given and the row is const, so it works on a copy.
        WheelState s = c.state;
        const WheelOutcome out = applyWheel(s, c.w, c.shift, c.ctrl, c.alt);
        EXPECT_EQ(out.change, c.expected) << c.what;
        EXPECT_EQ(out.hint, c.hint) << c.what;
    }
}

TEST(ViewNavigation, WheelClampsAndHandOvers)
{
    WheelState s;
    applyWheel(s, 1, false, false, false);
    EXPECT_NEAR(s.orbitDistance, 9.0f, 1e-5f) << "wheel up comes closer";
    // Far more turns than needed, so the distance must rest on the lower limit instead of reaching
    // zero or passing it.
    for (int i = 0; i < 200; ++i) applyWheel(s, 5, false, false, false);
    EXPECT_FLOAT_EQ(s.orbitDistance, kMinOrbitDistance);

    WheelState p;
    p.meshGrabProportional = true;
    // Wheel up shrinks the proportional size, down to 0.001; the negative turns below grow it to
    // 10000. The size is reported through `status`, not `hint`.
    for (int i = 0; i < 500; ++i) applyWheel(p, 10, false, false, false);
    EXPECT_DOUBLE_EQ(p.proportionalSize, 0.001);
    WheelOutcome out;
    for (int i = 0; i < 500; ++i) out = applyWheel(p, -10, false, false, false);
    EXPECT_DOUBLE_EQ(p.proportionalSize, 10000.0);
    EXPECT_EQ(out.status, "Proportional size 10000.000 m");
    // Changing the unit leaves the number at 10000.000 and alters just the suffix, so the limit is
    // the same figure in feet as in metres.
    p.lengths = {LengthUnit::usSurveyFoot};
    EXPECT_EQ(applyWheel(p, -10, false, false, false).status, "Proportional size 10000.000 ft");

    // With perspective sizing the base distance goes first, then the point size takes over at its top.
    WheelState sized;
    sized.biggerWhenClose = true;
    // Close enough to 40 to count as the top, so this step goes to the point size rather than
    // creeping the last millimetre.
    sized.baseDistance = 39.999f;
    out = applyWheel(sized, 1, true, false, false);
    EXPECT_EQ(out.change, WheelChange::PointSize);
    EXPECT_EQ(out.hint, "Point size 2.8 px");
    // One step down from 1.05 would pass the minimum and is held at 1.0. The hint announces the
    // hand-over, and the next step down then changes the base distance.
    sized.pointSize = 1.05f;
    out = applyWheel(sized, -1, true, false, false);
    EXPECT_EQ(out.hint, "Point size 1.0 px  (min - back to Base distance)");
    out = applyWheel(sized, -1, true, false, false);
    EXPECT_EQ(out.change, WheelChange::BaseDistance) << "below the minimum point size the distance comes down";
    // The base distance has just come down from its top, so in perspective a turn up would go
    // there first. An orthographic view skips it: the point size changes at once, and its "max"
    // hint does not mention the base distance.
    WheelState ortho = sized;
    ortho.orthographic = true;
    ortho.pointSize = 7.5f;
    out = applyWheel(ortho, 3, true, false, false);
    EXPECT_EQ(out.hint, "Point size 8.0 px  (max)");
    WheelState none;
    // A wheel value that is not a number must be dropped, since it would spread into the distance
    // and pass through comparisons against the limits.
    EXPECT_EQ(applyWheel(none, NAN, false, false, false).change, WheelChange::None);
}

}  // namespace
}  // namespace zelt

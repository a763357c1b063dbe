#pragma once
// View commands of the 3D view: looking along an axis (Numpad 1, 3, 7 and the search's "View:" entries).
// The direction handed to the orbit camera is the one from the orbit centre to the eye, so "Top" (+Z) puts the
// eye above the cloud looking down.
#include "render/view_camera.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct CloudDisplay;

// The world direction (Z up) from the target to the eye for axis 0 X, 1 Y, 2 Z and the front or opposite side:
// Right +X, Left -X, Front -Y, Back +Y, Top +Z, Bottom -Z.
glm::vec3 viewAxisTowardsEye(int axis, bool opposite);
// "Right", "Left", "Front", "Back", "Top", "Bottom".
const char* viewSideName(int axis, bool opposite);

// Turns the orbit camera so that the eye lies along towardsEye from the orbit centre (render space, Y up). When
// it looks straight up or down the heading comes from the reference, which then points to the screen's right.
void lookAlong(CameraSettings& camera, glm::vec3 towardsEye, glm::vec3 reference);
// The orbit camera looks along a world axis from its front or opposite side (as viewAxisTowardsEye).
void lookAlongAxis(CameraSettings& camera, int axis, bool opposite);

// The numpad's orbit steps: 15 degrees of yaw or pitch (pitch held within -90 .. +90 degrees), the distance
// times 0.8 (never below 0.05 m) or 1.25 (never beyond 5000 m), and the view from the other side.
enum class CameraStep { YawLeft, YawRight, PitchUp, PitchDown, Closer, Farther, OtherSide };
void stepCamera(CameraSettings& camera, CameraStep step);

// Orthographic on or off; back to perspective the points grow when close again, from 8 m.
void toggleOrthographic(CameraSettings& camera, CloudDisplay& display);


}  // namespace zelt

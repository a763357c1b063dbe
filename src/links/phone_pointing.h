#pragma once
// The phone as a pointer: the 3D cursor moved by turning and rolling the phone, aim moving the mouse cursor over
// the main view, and the fixed views the phone's buttons ask for. Pure camera arithmetic; the program applies
// the results.
#include "links/phone_protocol.h"
#include "render/view_camera.h"

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

namespace zelt::links {

// Cursor3d in progress: what it started from.
struct PhoneCursorPass {
    bool active = false;
    glm::vec3 start{0.0f}, right0{0.0f}, up0{0.0f}, back0{0.0f};
    float heading0 = 0, pitch0 = 0, side0 = 0, scale = 0;
};

// One frame of Cursor3d. At its start a hidden cursor goes to the orbit centre and is shown. Turning the phone
// by the aim reach moves the cursor by half the orbit distance; rolling pushes it along the view. Returns the
// point before the roll offset (what a snap projects); rollOffset receives the offset it added.
glm::vec3 applyPhoneCursor(PhoneCursorPass& pass, const PhoneState& state, const CameraSettings& camera,
                           float aimReachDegrees, glm::vec3& cursor, bool& shown, glm::vec3& rollOffset);

// Aim in progress.
struct PhoneAimPass {
    bool active = false;
    glm::vec2 start{0.0f};
    float heading0 = 0, pitch0 = 0;
};
// The view rectangle in UI coordinates.
struct PhoneViewRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};
// One frame of aim: the target in UI coordinates, never on the view's outermost pixel rows or columns. At its
// start it begins from the mouse cursor when that is over the view (and useCursor), else from the view's centre.
glm::vec2 phoneAimTarget(PhoneAimPass& pass, const PhoneState& state, const PhoneViewRect& rect, float aimReachDegrees,
                         glm::vec2 mouse, bool useCursor);

// Turns the camera to look from azimuth and elevation (degrees) of the cloud's frame, with M the rotation from
// the cloud's frame (z up) to render space: elevation 90 looks straight down, azimuth 0 puts the eye on +y.
void phoneViewFromAngles(CameraSettings& camera, const glm::mat3& cloudToRender, float azimuthDegrees,
                         float elevationDegrees);

}  // namespace zelt::links

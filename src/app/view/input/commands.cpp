/*
 * Turns view commands into changes of the orbit camera's angles and distance. An axis and side
 * become a world direction with Z up, which is turned into the Y-up render space and then into yaw
 * and pitch. The functions keep no state of their own: they change the settings passed in.
 */
#include "app/view/input/commands.h"

#include "app/app.h"
#include "app/common/camera_ops.h"
#include "app/view/shell.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// World Z up to the view's Y-up render space (the cloud base matrix's rotation).
glm::vec3 toRender(glm::vec3 w) { return {w.x, w.z, -w.y}; }

}  // namespace

glm::vec3 viewAxisTowardsEye(int axis, bool opposite)
{
    glm::vec3 d(0.0f);
    d[std::clamp(axis, 0, 2)] = 1.0f;
    // Y runs the other way round because its front is the negative side: axis 1 with opposite
    // false gives (0, -1, 0).
    const bool negate = axis == 1 ? !opposite : opposite;
    return negate ? -d : d;
}

const char* viewSideName(int axis, bool opposite)
{
    static const char* const names[3][2] = {{"Right", "Left"}, {"Front", "Back"}, {"Top", "Bottom"}};
    return names[std::clamp(axis, 0, 2)][opposite ? 1 : 0];
}

void lookAlong(CameraSettings& camera, glm::vec3 towardsEye, glm::vec3 reference)
{
    const float len = glm::length(towardsEye);
    // Written as a negated test so that a NaN length is refused as well as zero; the camera then
    // stays as it was.
    if (!(len > 0)) return;
    const glm::vec3 d = towardsEye / len;
    camera.pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    if (horizontal > 1e-5f)
        camera.yaw = std::atan2(d.x, d.z);
    else
        camera.yaw = std::atan2(-reference.z, reference.x);  // the camera's right vector is (cos a, 0, -sin a)
    camera.roll = 0.0f;
    camera.freeFly = false;
}

void stepCamera(CameraSettings& camera, CameraStep step)
{
    const float degree = 3.14159265358979f / 180.0f;
    const float quarter = 90.0f * degree;
    switch (step) {
    case CameraStep::YawLeft: camera.yaw -= 15.0f * degree; break;
    case CameraStep::YawRight: camera.yaw += 15.0f * degree; break;
    case CameraStep::PitchUp: camera.pitch = std::clamp(camera.pitch - 15.0f * degree, -quarter, quarter); break;
    case CameraStep::PitchDown: camera.pitch = std::clamp(camera.pitch + 15.0f * degree, -quarter, quarter); break;
    case CameraStep::Closer: camera.orbitDistance = std::max(camera.orbitDistance * 0.8f, 0.05f); break;
    case CameraStep::Farther: camera.orbitDistance = std::min(camera.orbitDistance * 1.25f, 5000.0f); break;
    case CameraStep::OtherSide:
        camera.yaw += 180.0f * degree;
        camera.pitch = -camera.pitch;
        break;
    }
}

void toggleOrthographic(CameraSettings& camera, CloudDisplay& display)
{
    const bool wasOn = camera.orthographic;
    camera.orthographic = !wasOn;
    if (wasOn) {
        display.biggerWhenClose = true;
        display.referenceDistance = 8.0f;
    }
}

// For Top, (0, 0, 1) becomes (0, 1, 0) in render space: pitch is 90 degrees and no horizontal part
// is left, so the reference (1, 0, 0) gives yaw 0 and keeps world +X on the right.
void lookAlongAxis(CameraSettings& camera, int axis, bool opposite)
{
    lookAlong(camera, toRender(viewAxisTowardsEye(axis, opposite)), toRender(viewAxisTowardsEye(0, false)));
}

}  // namespace zelt

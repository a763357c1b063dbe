#pragma once
// Window mode of the phone: a reduced copy of the loaded cloud in chunks for the phone, the 86-byte geometry
// that says how it sits in the camera's frame and where the view and the marker are on the screen, and the
// head offset that shifts the view as the user's eye moves.
#include "links/phone_window.h"
#include "render/view_camera.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelt {
struct LoadedOctree;
}

namespace zelt::links {

inline constexpr std::size_t kPreviewChunkPoints = 150;
inline constexpr std::size_t kPreviewMaxPoints = 120000;

struct PhonePreview {
    const void* cloud = nullptr;  // identity of the cloud it was built from
    std::size_t cloudPoints = 0;
    float centre[3] = {0, 0, 0};  // in the cloud's own frame
    float halfExtent = 0.001f;
    std::uint32_t listId = 0;
    std::uint32_t chunkCount = 0;
    std::uint32_t pointCount = 0;
};

// Rebuilds the preview when the cloud object or its point count changed (or none was built): at most about
// 120,000 points at a fixed stride, deleted (NaN) points skipped, in chunks of up to 150 points. True when it
// built; chunks then holds the new chunks. nowMs mixes into the new list id.
bool buildPhonePreview(PhonePreview& preview, const LoadedOctree& cloud, std::uint64_t nowMs,
                       std::vector<std::string>& chunks);

// The body of "G": the preview list, three rows of the preview axes and centre in camera axes (in units of the
// orbit distance), the view's width and centre and the marker's corner (screen pixels) and module size.
std::string phoneWindowPayload(const PhonePreview& preview, const glm::mat4& cloudTransform, const CameraSettings& camera,
                               float viewWidth, float viewCentreX, float viewCentreY, const PhoneMarkerRect& markerOnScreen);

// Head tracking between frames.
struct PhoneHeadState {
    bool active = false;
    glm::vec3 reference{0.0f}, smoothed{0.0f};
    float mmPerPixel = 0.25f;
};
// One eye sample (millimetres) after dt seconds: the view's head offset in render units.
glm::vec3 phoneHeadOffset(PhoneHeadState& head, const glm::vec3& eye, double dt, float orbitDistance, float viewHeight,
                          float windowStrength);

}  // namespace zelt::links

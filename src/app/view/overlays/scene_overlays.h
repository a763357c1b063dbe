#pragma once
// What the 3D view draws over its image of the scene that the point renderer does not: a hatch inside the
// selected faces, the edges and contour lines (with height labels) of the 3D surfaces, and the cube of points
// hidden around the headset in "Follow headset". Geometry is worked out here in image pixels; the App part
// gathers the inputs each frame and draws the result on the view window's draw list.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <imgui.h>

#include "render/face_geometry_surface.h"
#include "render/section_slab.h"
#include "scene/face.h"
#include "scene/surface3d.h"

namespace zelt {

class App;

inline constexpr std::size_t kMaxHatchedFaces = 400;
inline constexpr float kLabelSecondEndPixels = 24.0f;

using Segment2d = std::array<glm::vec2, 2>;

// Even-odd hatch of a polygon in pixels: lines along `angleDegrees` every `spacing` px (at least 2), at whole
// multiples of the spacing across them.
std::vector<Segment2d> hatchLines(const std::vector<glm::vec2>& polygon, float angleDegrees, float spacing);

// A render-space segment in pixels of a `size` image: an end behind the eye (w below 0.001) is moved along the
// segment to w = 0.001, then the segment is clipped to the image grown by twice its larger side on every side.
// False when nothing of it is left.
bool clippedSegment(const glm::mat4& viewProjection, const glm::vec2& size, const glm::vec3& a, const glm::vec3& b,
                    Segment2d& out);

// The VR avatar in render space: the headset's box and view frustum and each valid controller's axes and pointer,
// scaled by k = max(0.16 x the orbit distance, 0.05) so it stays visible at any zoom. The poses are
// orthonormalised first (each axis normalised; a zero axis stays zero). `fov` holds the angles left, right, up,
// down (radians); a null controller is not drawn.
struct AvatarSegment {
    glm::vec3 a{0.0f}, b{0.0f};
    ImU32 colour = 0;
    float width = 1.0f;
};
struct VrAvatar {
    std::vector<AvatarSegment> segments;
    std::vector<glm::vec3> controllerDots;
};
VrAvatar vrAvatar(const glm::mat4& headset, const glm::vec4& fov, const glm::mat4* left, const glm::mat4* right,
                  float orbitDistance);

// The 12 edges of a box whose corners are numbered by bits (1 x, 2 y, 4 z).
inline constexpr std::array<std::array<int, 2>, 12> kBoxEdges = {{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                                                  {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

// A world point to pixels of the view image; false behind the eye.
using WorldToImage = std::function<bool(const glm::dvec3& world, glm::vec2& at)>;

struct OverlayPolyline {
    std::vector<glm::vec2> points;
    ImU32 colour = 0;
    float width = 1.0f;
};
struct OverlayLabel {
    glm::vec2 at{0.0f};
    std::string text;
};

// The selected faces' hatch: nothing for more than 400 faces; a face with a corner behind the eye is left out.
std::vector<Segment2d> faceHatch(const std::vector<Face>& faces, const std::vector<std::int32_t>& selected,
                                 float angleDegrees, float spacing, const WorldToImage& project);

struct SurfaceOverlayInputs {
    const std::vector<Surface3d>* surfaces = nullptr;
    const std::vector<std::vector<SurfaceContourPolyline>>* contours = nullptr;  // per surface index
    const std::vector<LayerInfo>* layers = nullptr;
    ObjectVisibility visibility;
    const std::vector<int>* selected = nullptr;  // surface indices
    const std::vector<ClipSlab>* slabs = nullptr;
    glm::dvec3 cloudOrigin{0.0};                 // slabs are tested relative to it
    WorldToImage project;
    bool contoursByRenderer = false;             // line eye-dome lighting and shaded contours: labels only
};
struct SurfaceOverlay {
    std::vector<OverlayPolyline> lines;  // edges (two points each) and contour runs, in drawing order
    std::vector<OverlayLabel> labels;
};
SurfaceOverlay surfaceOverlay(const SurfaceOverlayInputs& in);

// The frame's overlays over the view image at `imageMin`, before the tools' own overlays.
void drawSceneOverlays(App& app, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize);

}  // namespace zelt

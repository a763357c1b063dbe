#pragma once
// The 3D view's toolbar: the axis ball at the top right of the image with its six axis ends, and under it the
// ISO, WP, ORTHO and SECT boxes. Layout, hit tests and the look-along a click asks for are plain functions; the
// drawing goes to an ImGui draw list.
#include <array>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "render/view_camera.h"

namespace zelt {

struct AxisEnd {
    ImVec2 at{0, 0};
    float depth = 0.0f;  // along the direction from the orbit centre to the eye: larger faces the viewer more
    glm::vec3 direction{0.0f};
    ImU32 colour = 0;
    char label = 'X';
    bool positive = true;
};

struct ViewToolbar {
    bool laidOut = false;
    ImVec2 centre{0, 0};
    std::array<AxisEnd, 6> ends{};
    ImVec2 isoMin, isoMax, wpMin, wpMax, orthoMin, orthoMax, sectMin, sectMax;
    bool sectShown = false;
};

inline constexpr float kAxisBallRadius = 43.0f;
inline constexpr float kAxisEndPickRadius = 11.0f;

// The view image's corner and size, the width panels floating over its right edge take, the three orientation
// axes (render space), the frame height and the widest of the three button labels.
ViewToolbar layoutViewToolbar(const ImVec2& imageMin, const ImVec2& imageSize, float rightInset,
                              const CameraSettings& camera, const std::array<glm::vec3, 3>& axes, bool sectShown,
                              float frameHeight, float widestLabel);

enum class ToolbarHit { None, Ball, Iso, WorkPlane, Ortho, Section };
ToolbarHit toolbarHit(const ViewToolbar& bar, const ImVec2& mouse);

// The direction a click on the ball or ISO asks the view to look along (from the orbit centre to the eye), and
// whether the heading follows the X axis: the end nearest the viewer within reach, else X + Y + Z.
struct LookRequest {
    glm::vec3 direction{0.0f};
    bool useReference = false;
};
LookRequest toolbarLook(const ViewToolbar& bar, const ImVec2& mouse, const std::array<glm::vec3, 3>& axes);

// The three axes the toolbar and the draw tools orient by: the world's X, Y and Z in render space, or the
// active work plane's when the views follow it.
std::array<glm::vec3, 3> orientationAxes(const glm::mat4& worldToRender, bool relativeToWorkPlane,
                                         const glm::dvec3* workPlaneAxes);

// Leaving orthographic projection turns perspective sizing back on at its standard base distance.
void setOrtho(CameraSettings& camera, bool& biggerWhenClose, float& baseDistance, bool on);

void drawAxisBall(ImDrawList* list, const ViewToolbar& bar, const ImVec2& mouse);
// A toolbar toggle: true while the mouse lies inside the rectangle (edges included).
bool drawViewToggleButton(ImDrawList* list, const ImVec2& min, const ImVec2& max, const char* label, bool on,
                          ImU32 onFill, ImU32 onFrame, ImU32 onText, const ImVec2& mouse);

}  // namespace zelt

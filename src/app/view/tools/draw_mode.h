#pragma once
// "Draw with the mouse" in the 3D view (D): clicks and typed coordinates place the draw tool's points, and the
// tool commits them through the drawing's shape and dimension operations the command line uses, one undo step
// each. Line chains segments; rectangle, circles and arc commit when their clicks are complete; polyline and
// spline when finished; dimension and point info add dimension records; Measure and Area leave their readings
// on screen.
#include <string>

#include <glm/vec3.hpp>

#include "app/view/tools/draw_tool_input.h"
#include "core/length_text.h"

struct ImDrawList;
struct ImVec2;

namespace zelt {

class App;

// The prompt line of a draw tool.
const char* drawToolPrompt(int tool);

// The readouts beside the cursor, their lengths in the project's unit. A dimension's length with its offset (as
// typed while one is typed, else the cursor's; axisTag names a locked axis or is ""):
std::string dimensionReadout(const LengthText& lengths, double length, const std::string& typed, double offset,
                             const char* axisTag);
// A segment's length being typed, and the segment to the cursor (d) with its azimuth and elevation.
std::string typedLengthReadout(const LengthText& lengths, const std::string& typed);
std::string segmentReadout(const LengthText& lengths, const glm::dvec3& d, bool ortho);

class ViewDrawMode final : public DrawToolServices {
public:
    explicit ViewDrawMode(App& owner);
    DrawToolState state;

    // D and the panel's checkbox turn it on and off: off cancels the running tool.
    void toggle();
    // The panel's tool choice: a different tool first cancels the running one.
    void chooseTool(int tool);
    // One frame's keys and clicks while the pointer is over the view; true when it took the mouse.
    bool runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy);
    // A left click at a view pixel: the axis-locked point, else the snapped point, goes to the tool.
    bool placeClick(float x, float y, bool shift);
    // A right-click: finishes a polyline, spline or area, then ends the tool (the area tool keeps running).
    void rightClick();
    void drawOverlay(ImDrawList* list, const ImVec2& imageMin);
    // The Draw / Edit panel's rows: "Draw with the mouse" and the tool choice with its hint.
    void drawPanelRows();

    void drawToolPoint(DrawToolState& s, const glm::dvec3& point, bool constrain) override;
    void finishDrawTool(DrawToolState& s) override;
    void addToolDimension(const glm::dvec3& first, const glm::dvec3& second, const glm::dvec3& offset) override;
    bool dimensionOffsetDirection(const DrawToolState& s, glm::dvec3& direction) override;
    void setStatus(const std::string& text) override;

    // The unit direction of the work plane's X, Y or normal (world axes without an active plane).
    glm::dvec3 workAxis(int axis);

private:
    App& app_;
    bool leftPressInView_ = false, rightPressInView_ = false;
    float pressX_ = 0, pressY_ = 0, rightX_ = 0, rightY_ = 0;
    // The snapped point under a view pixel: the drawing's snaps and the work plane, else the cloud point there.
    bool pointUnder(float x, float y, glm::dvec3& world, int* kind = nullptr);
    // The frame's cursor point: the axis-locked point, else the snapped one (Shift: in direction steps).
    void updateCursor(float x, float y, bool hovered, bool shift);
    bool snapComputed_ = false, snapFound_ = false, cursorLocked_ = false;
    float snapAtX_ = 0, snapAtY_ = 0;
    glm::dvec3 snapPoint_{0.0};
    int snapKind_ = -1;
    // The point on the locked axis through the tool's previous point; false without a lock or a previous point.
    bool lockedToolPoint(float x, float y, glm::dvec3& world);
    // The shape of the tool from its points, as one drawing edit; false when nothing was drawn.
    bool commitShape(int tool, const std::vector<glm::dvec3>& points);
    // A centre+radius circle's plane: the work plane, else facing the camera.
    glm::dvec3 circleNormal(const glm::dvec3& centre);
    void addPointInfo(const glm::dvec3& point, const glm::dvec3& box);
};

}  // namespace zelt

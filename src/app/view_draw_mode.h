#pragma once
// "Draw with the mouse" in the 3D view (D): clicks and typed coordinates place the draw tool's points, and the
// tool commits them to the drawing with an undo step. The Line tool chains segments from the last point; the
// Polyline tool collects points and commits them as joined lines when finished; the Point tool places drawing
// points. The other tools are offered by the command line in this view.
#include <string>

#include <glm/vec3.hpp>

#include "app/draw_tool_input.h"

struct ImDrawList;
struct ImVec2;

namespace zelt {

class App;

// Whether the tool collects points in this view.
bool drawToolPlacesPoints(int tool);

class ViewDrawMode final : public DrawToolServices {
public:
    explicit ViewDrawMode(App& owner);
    DrawToolState state;

    // D turns it on and off: off cancels the running tool.
    void toggle();
    // One frame's keys and clicks while the pointer is over the view; true when it took the mouse.
    bool runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy);
    void drawOverlay(ImDrawList* list, const ImVec2& imageMin);

    void drawToolPoint(DrawToolState& s, const glm::dvec3& point, bool constrain) override;
    void finishDrawTool(DrawToolState& s) override;
    void addToolDimension(const glm::dvec3& first, const glm::dvec3& second, const glm::dvec3& offset) override;
    bool dimensionOffsetDirection(const DrawToolState& s, glm::dvec3& direction) override;
    void setStatus(const std::string& text) override;

private:
    App& app_;
    bool leftPressInView_ = false, rightPressInView_ = false;
    float pressX_ = 0, pressY_ = 0, rightX_ = 0, rightY_ = 0;
    // The snapped point under a view pixel: the drawing's snaps and the work plane, else the cloud point there.
    bool pointUnder(float x, float y, glm::dvec3& world);
    bool commitLines(const std::vector<glm::dvec3>& points);
};

}  // namespace zelt

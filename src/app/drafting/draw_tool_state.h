#pragma once
// The state of the 3D view's draw tools: the active tool, its points so far, the typed text and the axis lock.
// The view's draw tools change it (app/view/tools/draw_tool_input.h); the drafting view reads whether a tool
// runs and ends it.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

enum DrawTool {
    kDrawLine = 0, kDrawRectangle, kDrawCircle3, kDrawCircleRadius, kDrawArc, kDrawDimension, kDrawPolyline,
    kDrawSpline, kDrawMeasure, kDrawPointInfo, kDrawPoint, kDrawArea
};

struct DrawToolState {
    bool drawModeOn = false;
    int drawMode = kDrawLine;
    std::vector<glm::dvec3> drawPoints;
    bool chainSet = false;
    glm::dvec3 chainPoint{0.0};
    bool lastPlacedSet = false;
    glm::dvec3 lastPlaced{0.0};
    bool cursorValid = false;
    glm::dvec3 cursorPoint{0.0};
    std::string drawTyped;
    int drawAxisLock = -1;  // -1 none, 0 X, 1 Y, 2 Z

    // The chain point of the Line tool when set, else the last tool point; null when the tool has none.
    const glm::dvec3* previousToolPoint() const;
    // Where relative input starts: the previous tool point, else the last placed point.
    const glm::dvec3* basePoint() const;
    bool coordinateMode() const { return !drawTyped.empty() && (drawTyped[0] == '=' || drawTyped[0] == '@'); }
    // Empties the tool's points and text and releases the axis lock; the tool and the last placed point stay.
    void cancelTool();
};

}  // namespace zelt

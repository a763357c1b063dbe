#pragma once
// The slide tool (Shift+V over the 3D view): the selected vertex, or the selected lines, ride a line connected
// to them (a rail) live under the mouse. Snaps pull the point to exact places on the rail, faces on the moved
// points follow every frame, a click places it with one undo step, and Shift+V again, Esc or a right click put
// everything back as it was.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>
#include <imgui.h>

#include "scene/face.h"

namespace zelt {

class App;
struct LineRecord;
namespace draw {
struct Drawing;
}

struct SlideRail {
    glm::dvec3 start{0.0};
    glm::dvec3 direction{1.0, 0.0, 0.0};  // unit
};

// Appends a rail from p along every line with an end within 1 mm of p, pointing from that end to the other
// (lines of 1e-9 or less give none); `skip` leaves lines out by index.
void appendRailsAt(const glm::dvec3& p, const std::vector<LineRecord>& lines,
                   const std::function<bool(std::size_t)>& skip, std::vector<SlideRail>& rails);

// The rail whose target lies nearest the cursor on screen, its target written out; -1 when none projects. The
// target is the snapped point dropped onto the rail's infinite line when there is one, else the point of that
// line nearest the cursor ray.
int nearestRailTarget(const std::vector<SlideRail>& rails, const glm::dvec3* snapped, const glm::dvec3& rayOrigin,
                      const glm::dvec3& rayDirection, const std::function<bool(const glm::dvec3&, ImVec2&)>& project,
                      const ImVec2& cursor, glm::dvec3& target);

// A face corner that rides a slid point: the face and corner by index, checked against where the slide last put
// it, so a face the headset changed or removed meanwhile is left alone.
struct SlidFaceCorner {
    std::size_t face = 0, corner = 0;
    glm::dvec3 start{0.0};   // the corner when the slide began
    glm::dvec3 point{0.0};   // the slid point's start it follows
    glm::dvec3 placed{0.0};  // where the slide last put it
};

struct SlideState {
    bool active = false;
    bool lineMode = false;              // whole lines slide, else one vertex
    glm::dvec3 anchor{0.0};             // the first rail's start
    glm::dvec3 currentDir{1.0, 0.0, 0.0};
    glm::dvec3 currentPoint{0.0};
    glm::dvec3 offset{0.0};             // added to every moved point's start position
    int shownKind = -1;                 // the snap kind at the current point, -1 unsnapped
    std::vector<std::uint32_t> movedIds;
    std::vector<glm::dvec3> startPositions;
    std::vector<std::uint32_t> selectedEntityIds, touchedEntityIds;
    std::vector<SlideRail> rails;
    std::shared_ptr<const draw::Drawing> drawingBefore;
    std::vector<SlidFaceCorner> faceCorners;
};

struct ViewSlideTool {
    explicit ViewSlideTool(App& owner);
    App& app;
    SlideState slide;

    // Starts sliding the selected vertex (all selected vertices at one place) or the selected lines; false with
    // the reason on the status line (or silently when there is no rail).
    bool start();
    // Every frame while sliding, with the cursor in view pixels.
    void follow(const ImVec2& at);
    // The click: the slid geometry stays, one undo step.
    void commit();
    // Ends the slide, putting the drawing and the faces back when asked.
    void end(bool restore);
    // Shift+V, Esc, the clicks and the following over the view; true while the tool owns the frame's mouse.
    bool runInput(const ImVec2& imageMin, bool hovered, bool overControls);
    // The rail from its start to the current point, the snap glyph (a dot when unsnapped) and the hint.
    void draw(ImDrawList* list, const ImVec2& imageMin);

private:
    void rememberFaceCorners();
    void excludeTouchedLines();
    void moveTo(const glm::dvec3& offset);
};

}  // namespace zelt

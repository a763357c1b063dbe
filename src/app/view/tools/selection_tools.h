#pragma once
// The 3D view's shape tools as a state machine: a box, a polygon or a brush, aimed at the drawing, a crop of
// the current cloud or the cloud's point selection. Arming (with its refusals), the keys that arm them, the box
// drag, the polygon's clicks, the brush stroke and applying the finished shape. The view, the cloud and the
// drawing are reached through ShapeToolServices, so the machine runs headless.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "app/common/shape_tools.h"

namespace zelt {

struct ShapeToolState {
    int selectShape = kShapeNone;
    int selectTarget = kTargetDrawing;
    float brushRadius = 40.0f;  // pixels
    bool brushPainting = false;
    glm::vec2 brushLast{0.0f};
    bool boxDragging = false;
    glm::vec2 boxStart{0.0f}, boxEnd{0.0f};  // pixels of the view image
    std::vector<glm::vec2> polygonPoints;
    bool polygonPressed = false;  // a left press under way that may place the first polygon point
    glm::vec2 polygonPressAt{0.0f};
    bool lassoClosed = false;     // a double-click closed the polygon in this frame
    bool cropInside = false;      // a crop hides the points inside the shape (else outside)
    bool stickyAdd = false;       // selections add without Shift
    int gestureCombine = 0;       // the point gestures' own mode: 0 replace, 1 add, 2 remove, 3 intersect
    bool armed() const { return selectShape != kShapeNone; }
    // Orbiting stays free only with no tool, or a polygon that has no point yet.
    bool blocksOrbit() const { return armed() && !(selectShape == kShapePolygon && polygonPoints.empty()); }
};

class ShapeToolServices {
public:
    virtual ~ShapeToolServices() = default;
    virtual bool cloudLoaded() = 0;
    // The selected cloud is shown and in the picture, and whether its layer is locked.
    virtual bool cloudUsable() = 0;
    virtual bool cloudLayerLocked() = 0;
    virtual bool pickAdd() = 0;             // the drafting setting: plain picks add, modifiers remove
    virtual bool drawingSelected() = 0;     // lines, drawing points or line ends are selected
    virtual void applyCrop(const std::vector<glm::vec2>& polygon, bool hideInside) = 0;
    // True when the selection rule already told the status line why points were left out.
    virtual bool selectPoints(const std::vector<glm::vec2>& polygon, int mode) = 0;
    // A box dragged right to left selects what it touches; any other shape what lies inside it.
    virtual void selectDrawingCrossing(const glm::vec2& a, const glm::vec2& b, int mode) = 0;
    virtual void selectDrawingInside(const std::vector<glm::vec2>& polygon, int mode) = 0;
    // The mesh edit mode's selection inside the shape; false (nothing done) while edit mode is off.
    virtual bool selectMeshInShape(const std::vector<glm::vec2>& polygon, int mode) = 0;
    // With 3D surfaces selected a drawing shape takes their points instead: how many lay inside.
    virtual bool surfacesSelected() = 0;
    virtual int selectSurfacePointsInShape(const std::vector<glm::vec2>& polygon, int mode) = 0;
    virtual std::size_t selectedSurfacePointCount() = 0;
    // The points under the brush swept from a to b join (or with erase leave) the selection; how many changed.
    virtual std::uint64_t brushStroke(const glm::vec2& a, const glm::vec2& b, float radius, bool erase) = 0;
    virtual void brushStrokeEnded() = 0;  // the selection's generation moves on
    virtual std::int64_t selectedPointCount() = 0;
    virtual void undoLastCrop() = 0;
    // Shift+C's other use: picking the selected control point; false when it does not apply now.
    virtual bool pickControlPointByKey() = 0;
    virtual void clearCrops() = 0;
    virtual void invertSelection() = 0;
    virtual void clearPointSelection() = 0;
    virtual void repeatLast() = 0;
    virtual void setStatus(const std::string& text) = 0;
};

// One frame's keys for the tools: pressed this frame, with the modifiers held.
struct ShapeToolKeys {
    bool b = false, p = false, c = false, v = false, u = false, i = false, x = false, l = false, r = false;
    bool escape = false, enter = false;
    bool shift = false, ctrl = false, alt = false;
    bool textFocus = false;     // a text field has the keyboard
    bool otherToolBusy = false; // a grab, cloud transform, draw mode, two-point tool or the armed pivot gizmo
    bool meshEditMode = false;
};

// One frame's mouse over the view image (pixels of the image).
struct ShapeToolMouse {
    glm::vec2 at{0.0f};
    bool hovered = false;
    bool leftPressed = false, leftDown = false, leftReleased = false, leftDoubleClicked = false;
    bool rightClicked = false;
    bool shift = false, ctrl = false;
};

// The texts the tools show.
inline constexpr const char* kPointToolLockedText =
    "The selected cloud's layer is locked -- unlock the layer to crop or select its points.";
inline constexpr const char* kPointToolHiddenText =
    "The selected cloud is hidden -- show it (or click a visible cloud) to crop or select its points.";
inline constexpr const char* kShapeLockedText = "The selected cloud's layer is locked -- nothing cropped or selected.";
inline constexpr const char* kShapeHiddenText = "The selected cloud is hidden -- nothing cropped or selected.";
inline constexpr const char* kPointEditLockedText =
    "The selected cloud's layer is locked -- unlock the layer to edit its points.";
inline constexpr const char* kPointEditHiddenText =
    "The selected cloud is hidden -- show it (or click a visible cloud) to edit its points.";

// 0, 1 or 2: with pickAdd a held Shift or Ctrl removes and none adds; otherwise Shift adds, Ctrl removes and
// none gives the tool's default, which sticky selections turn from replace into add.
int shapeCombineMode(bool shift, bool ctrl, int toolDefault, bool pickAdd, bool sticky);

// Arms a shape for a target; the same shape and target again disarm it. A point tool on a hidden or locked
// cloud is refused with a status line, unless it switches off the armed shape.
void armSelectionTool(ShapeToolState& st, int shape, int target, ShapeToolServices& s);
// The finished shape (view pixels) applied to the armed target with the held modifiers.
void applySelectionShape(ShapeToolState& st, const std::vector<glm::vec2>& polygon, bool shift, bool ctrl,
                         ShapeToolServices& s);
// Esc: the tool put away, its unfinished shape dropped.
void disarmShapeTool(ShapeToolState& st);
// The point edits next to the tools are refused on a hidden or locked cloud; true (and why) when refused.
bool refusePointEdit(ShapeToolServices& s);

// The selection and crop keys of one frame; true when a key was used.
bool runShapeToolKeys(ShapeToolState& st, const ShapeToolKeys& keys, ShapeToolServices& s);
// The armed tool's mouse of one frame; true when it took the frame's click (a swallowed right-click too).
bool runShapeToolMouse(ShapeToolState& st, const ShapeToolMouse& mouse, ShapeToolServices& s);

// A left drag on empty space in Blender navigation: the drawing's box armed and dragged from where the press was.
void startBoxFromDrag(ShapeToolState& st, const glm::vec2& pressAt, const glm::vec2& mouse);

// The +/- badge at the cursor: 1 add, 2 remove, 0 none (also for the crop).
int shapeBadgeMode(const ShapeToolState& st, bool shift, bool ctrl, bool pickAdd);
// The prompt line of the armed tool; empty when none is armed.
std::string shapeToolPrompt(const ShapeToolState& st);

}  // namespace zelt

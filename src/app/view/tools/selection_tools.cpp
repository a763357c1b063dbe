/*
 * Turns key presses and per-frame mouse state into box, polygon and brush gestures, and passes
 * each result to the selection or crop service that fits its target. The gesture lives in the
 * ShapeToolState the caller passes in, and the cloud, drawing and status line are reached through
 * ShapeToolServices. Arming sets a shape and a target, the mouse function then advances the
 * gesture frame by frame, and a closed box or polygon goes through applySelectionShape, which
 * settles the combine mode. Box and polygon disarm when they finish, while the brush selects
 * during the drag and stays armed. The mouse function must also run on the release frame, since
 * that is where a drag ends.
 */
#include "app/view/tools/selection_tools.h"

#include <cmath>
#include <cstdio>

namespace zelt {
namespace {

constexpr float kPolygonClickSlop = 4.0f;  // a release that moved less than this places the first point

// True for tools that work on cloud points and so need a usable, unlocked cloud. The brush counts
// whatever its target.
bool pointTool(int shape, int target) { return target != kTargetDrawing || shape == kShapeBrush; }

// Drops a half-made gesture but leaves the shape and target, so callers decide separately whether
// the tool stays armed.
void clearGesture(ShapeToolState& st)
{
    st.boxDragging = false;
    st.brushPainting = false;
    st.polygonPoints.clear();
    st.polygonPressed = false;
}

// The press corner is index 0 and the release corner index 2. applySelectionShape compares their
// x, so this order must stay: a drag from x 300 to x 100 counts as right to left.
std::vector<glm::vec2> boxCorners(const glm::vec2& a, const glm::vec2& b)
{
    return {a, {b.x, a.y}, b, {a.x, b.y}};
}

void finishPolygon(ShapeToolState& st, bool shift, bool ctrl, ShapeToolServices& s)
{
    // The points are taken out and the tool is disarmed before the shape is applied. selectTarget
    // is kept, because applySelectionShape still reads it. The clear is needed since a moved-from
    // vector has no guaranteed content.
    const std::vector<glm::vec2> polygon = std::move(st.polygonPoints);
    st.polygonPoints.clear();
    st.polygonPressed = false;
    st.selectShape = kShapeNone;
    applySelectionShape(st, polygon, shift, ctrl, s);
}

}  // namespace

// Returns 0 replace, 1 add, 2 subtract or 3 intersect. pickAdd outranks everything: plain adds,
// and either key subtracts. Otherwise Shift beats Ctrl when both are held, and sticky only turns
// replace into add, so a default of 3 stays 3.
int shapeCombineMode(bool shift, bool ctrl, int toolDefault, bool pickAdd, bool sticky)
{
    if (pickAdd) return shift || ctrl ? 2 : 1;
    if (shift) return 1;
    if (ctrl) return 2;
    return sticky && toolDefault == 0 ? 1 : toolDefault;
}

void armSelectionTool(ShapeToolState& st, int shape, int target, ShapeToolServices& s)
{
    if (pointTool(shape, target) && shape != st.selectShape && (!s.cloudUsable() || s.cloudLayerLocked())) {
        s.setStatus(s.cloudUsable() ? kPointToolLockedText : kPointToolHiddenText);
        return;
    }
    // Asking for the armed shape and target again puts the tool away, so pressing B twice ends
    // with none. The target must be stored after this comparison, or it would always match.
    st.selectShape = shape == st.selectShape && target == st.selectTarget ? kShapeNone : shape;
    st.selectTarget = target;
    clearGesture(st);
}

void disarmShapeTool(ShapeToolState& st)
{
    st.selectShape = kShapeNone;
    clearGesture(st);
}

// Returns true when the edit is refused, with the reason already on the status line.
bool refusePointEdit(ShapeToolServices& s)
{
    if (s.cloudUsable() && !s.cloudLayerLocked()) return false;
    s.setStatus(s.cloudUsable() ? kPointEditLockedText : kPointEditHiddenText);
    return true;
}

void applySelectionShape(ShapeToolState& st, const std::vector<glm::vec2>& polygon, bool shift, bool ctrl,
                         ShapeToolServices& s)
{
    const int target = st.selectTarget;
    // Only the point target follows the Shape mode row; the others start from replace.
    const int mode =
        shapeCombineMode(shift, ctrl, target == kTargetPoints ? st.gestureCombine : 0, s.pickAdd(), st.stickyAdd);
    // The mesh gets the first chance at a drawing shape, and a true result means it took it.
    if (target == kTargetDrawing && s.selectMeshInShape(polygon, mode)) return;
    // Asked again here although arming checks it, because the cloud may have been hidden or locked
    // while the shape was being drawn.
    if (target != kTargetDrawing && (!s.cloudUsable() || s.cloudLayerLocked())) {
        s.setStatus(s.cloudUsable() ? kShapeLockedText : kShapeHiddenText);
        return;
    }
    if (target == kTargetCrop) {
        s.applyCrop(polygon, st.cropInside);
        return;
    }
    if (target == kTargetPoints) {
        // The rule's reason (points outside the full-detail region) stays on the status line.
        if (s.selectPoints(polygon, mode)) return;
        const std::int64_t n = s.selectedPointCount();
        s.setStatus(std::to_string(n) + " point(s) selected");
        return;
    }
    if (s.surfacesSelected()) {
        if (s.selectSurfacePointsInShape(polygon, mode) == 0)
            s.setStatus("No surface points inside the shape");
        else
            s.setStatus(std::to_string(s.selectedSurfacePointCount()) +
                        " surface point(s) selected -- G to move, right-click to propagate height");
        return;
    }
    // A box dragged from right to left selects what it touches.
    if (polygon.size() == 4 && polygon[0].x > polygon[2].x)
        s.selectDrawingCrossing(polygon[0], polygon[2], mode);
    else
        s.selectDrawingInside(polygon, mode);
}

// Returns true when the key was used. The order of the tests carries the meaning: Esc and Enter
// come before the Ctrl branch, so Ctrl+Enter closes a polygon as a subtraction.
bool runShapeToolKeys(ShapeToolState& st, const ShapeToolKeys& k, ShapeToolServices& s)
{
    if (k.textFocus || k.otherToolBusy) return false;
    if (k.escape && st.armed()) {
        disarmShapeTool(st);
        return true;
    }
    if (k.enter && st.selectShape == kShapePolygon) {
        finishPolygon(st, k.shift, k.ctrl, s);
        return true;
    }
    if (k.ctrl) {
        if (k.i && !k.meshEditMode && s.cloudLoaded() && !refusePointEdit(s)) {
            s.invertSelection();
            return true;
        }
        return false;  // Ctrl+B and Ctrl+X belong to other commands
    }
    if (k.b) {
        armSelectionTool(st, kShapeBox, kTargetDrawing, s);
        return true;
    }
    if (k.p) {
        armSelectionTool(st, kShapePolygon, kTargetDrawing, s);
        return true;
    }
    // Must come before the plain R test below, which does not look at Shift.
    if (k.r && k.shift) {
        s.repeatLast();
        return true;
    }
    // From here on the keys act on cloud points and are left alone in mesh edit mode; B, P and
    // Shift+R still work there.
    if (k.meshEditMode) return false;
    if (k.x) {
        if (k.shift) s.clearPointSelection();
        else armSelectionTool(st, kShapeBox, kTargetPoints, s);
        return true;
    }
    if (k.l) {
        armSelectionTool(st, kShapePolygon, kTargetPoints, s);
        return true;
    }
    // With a drawing selected, R is left unused for the caller. Pressing it again with the point
    // brush armed puts the brush away.
    if (k.r && !s.drawingSelected()) {
        armSelectionTool(st, kShapeBrush, kTargetPoints, s);
        return true;
    }
    return false;
}

bool runShapeToolMouse(ShapeToolState& st, const ShapeToolMouse& m, ShapeToolServices& s)
{
    // Reset on each call, so it is true only for the frame in which a double-click closed the
    // polygon.
    st.lassoClosed = false;
    switch (st.selectShape) {
    case kShapeBox:
        if (!st.boxDragging) {
            if (!m.leftPressed || !m.hovered) return false;
            st.boxDragging = true;
            st.boxStart = st.boxEnd = m.at;
            return true;
        }
        // Updated before the button is tested, so the position of the release frame still counts.
        st.boxEnd = m.at;
        if (m.leftDown) return true;
        st.boxDragging = false;
        st.selectShape = kShapeNone;
        applySelectionShape(st, boxCorners(st.boxStart, st.boxEnd), m.shift, m.ctrl, s);
        return true;
    case kShapePolygon: {
        // A pending press is followed off the image as well, or its release would be missed and
        // polygonPressed would stay set.
        if (!m.hovered && !st.polygonPressed) return false;
        if (m.rightClicked) {
            finishPolygon(st, m.shift, m.ctrl, s);
            return true;  // swallowed: no context menu
        }
        if (st.polygonPoints.empty()) {
            // The first point comes on a release that hardly moved, so a drag still orbits.
            if (m.leftPressed) {
                st.polygonPressed = true;
                st.polygonPressAt = m.at;
            }
            if (st.polygonPressed && m.leftReleased) {
                st.polygonPressed = false;
                // Tested per axis: a move of 3 by 3 pixels places the point, one of 5 by 0 does
                // not.
                if (std::fabs(m.at.x - st.polygonPressAt.x) < kPolygonClickSlop &&
                    std::fabs(m.at.y - st.polygonPressAt.y) < kPolygonClickSlop) {
                    st.polygonPoints.push_back(m.at);
                    return true;
                }
            }
            return false;
        }
        if (m.leftPressed) {
            // The first press of the double-click has already added its point, so the second
            // closes the polygon and adds none.
            if (m.leftDoubleClicked && st.polygonPoints.size() >= 3) {
                st.lassoClosed = true;
                finishPolygon(st, m.shift, m.ctrl, s);
                return true;
            }
            st.polygonPoints.push_back(m.at);
            return true;
        }
        return false;
    }
    case kShapeBrush: {
        if (!s.cloudLoaded()) return false;
        if (!st.brushPainting) {
            if (!m.leftPressed || !m.hovered) return false;
            st.brushPainting = true;
            // Starting from the press position makes the first stroke a single dab instead of a
            // line from where the last stroke ended.
            st.brushLast = m.at;
        }
        // leftPressed covers a click so short that the button is already up in the same frame: it
        // still paints once, and the next frame ends the stroke.
        if (m.leftDown || m.leftPressed) {
            s.brushStroke(st.brushLast, m.at, st.brushRadius, m.ctrl);
            st.brushLast = m.at;
            return true;
        }
        st.brushPainting = false;
        s.brushStrokeEnded();
        s.setStatus(std::to_string(s.selectedPointCount()) +
                    " point(s) selected -- brush still armed (Esc or R puts it away)");
        return true;
    }
    default: return false;
    }
}

// Takes over a drag that began before any tool was armed, starting the box at the original press.
// clearGesture must run first, as it would reset boxDragging.
void startBoxFromDrag(ShapeToolState& st, const glm::vec2& pressAt, const glm::vec2& mouse)
{
    clearGesture(st);
    st.selectShape = kShapeBox;
    st.selectTarget = kTargetDrawing;
    st.boxDragging = true;
    st.boxStart = pressAt;
    st.boxEnd = mouse;
}

// Gives the mode a shape would apply if finished now, so its arguments must match those in
// applySelectionShape. The brush erases with Ctrl and adds otherwise; 0 covers crop and no tool.
int shapeBadgeMode(const ShapeToolState& st, bool shift, bool ctrl, bool pickAdd)
{
    if (!st.armed() || st.selectTarget == kTargetCrop) return 0;
    if (st.selectShape == kShapeBrush) return ctrl ? 2 : 1;
    return shapeCombineMode(shift, ctrl, st.selectTarget == kTargetPoints ? st.gestureCombine : 0, pickAdd,
                            st.stickyAdd);
}

// The buffer is filled only in the branches that reach return text; the fixed prompts return
// directly. With no tool armed the result is empty.
std::string shapeToolPrompt(const ShapeToolState& st)
{
    const char* side = st.cropInside ? "INSIDE" : "OUTSIDE";
    char text[256];
    switch (st.selectShape) {
    case kShapeBox:
        if (st.selectTarget == kTargetCrop)
            std::snprintf(text, sizeof text, "CROP BOX  drag a rectangle -> hide points %s (Esc cancels)", side);
        else if (st.selectTarget == kTargetPoints)
            return "SELECT POINTS BOX  drag (Shift adds, Ctrl removes, Esc cancels)";
        else
            return "BOX SELECT  drag a rectangle -- left to right: what is inside; right to left: what it touches "
                   "(Shift adds, Ctrl removes)";
        return text;
    case kShapePolygon:
        if (st.selectTarget == kTargetCrop)
            std::snprintf(text, sizeof text,
                          "CROP POLYGON  click: add point   right-click/Enter: close -> hide points %s (Esc cancels)",
                          side);
        else if (st.selectTarget == kTargetPoints)
            return "SELECT POINTS POLYGON  click: add point   right-click/Enter: close (Shift adds, Ctrl removes)";
        else
            return "POLYGON SELECT  click: add point   right-click/Enter: close   (Shift adds, Ctrl removes)";
        return text;
    case kShapeBrush:
        std::snprintf(text, sizeof text,
                      "BRUSH SELECT POINTS  drag to paint, Ctrl+drag to erase   wheel: size (%.0f px, Alt+wheel zooms)   "
                      "stays armed (Esc / R)",
                      double(st.brushRadius));
        return text;
    default: return {};
    }
}

}  // namespace zelt

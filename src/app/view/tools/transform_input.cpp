// The keyboard transforms frame by frame: which key starts what, the axis keys and typed values of a running
// grab, rotate or scale, its commit and cancel, the two-point Move / Copy clicks, and what they draw over the view.
#include "app/view/tools/transform_tool.h"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "scene/last_operation.h"
#include "app/common/prompt_line.h"
#include "app/common/transform_text.h"
#include "cad/cad_curve_queries.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/keys.h"
#include "ui/property_fields.h"
#include "ui/property_rows.h"

namespace zelt {
namespace {

// Each frame the ImGui keyboard and mouse state becomes one TransformInput, and step hands it to
// the two-point tool, to the handler of the running transform, or, when neither runs, to the keys
// that start one. The handlers work out the whole offset, angle or factor and have it applied to
// the start positions kept in move, so rounding does not build up from frame to frame. A typed
// text that reads as a usable number takes the place of the mouse value. Keys that end a transform
// are looked at last, so a commit keeps what the same frame applied. The overlay only reads this
// state.
constexpr double kRadToDeg = 57.29577951308232;

// The sign is kept apart from the digits. Backspace comes after the characters of the frame, so
// when both arrive together it removes the newest character left in the text.
void typeInto(std::string& text, int& sign, const TransformInput& in)
{
    for (char c : in.chars) typeTransformChar(text, sign, static_cast<unsigned char>(c));
    // pop_back on an empty string is undefined, hence the test. Backspace leaves the sign as it
    // is.
    if (in.backspace && !text.empty()) text.pop_back();
}

}  // namespace

// On false value is left untouched, which lets a caller keep its mouse value by ignoring the call.
// A text read as 2.5 with sign -1 gives -2.5.
bool ViewTransformTool::typedValue(const std::string& text, int sign, bool isScale, double& value)
{
    if (text.empty()) return false;
    double v = 0.0;
    if (evalTypedValue(text, v) != TypedValueResult::Read) return false;
    // A factor of 0 has no inverse, and writePositions inverts the matrix to turn circle normals.
    if (isScale && std::fabs(v) < 1e-9) return false;
    value = sign * v;
    return true;
}

// A typed value that reads as a number no transform can use; the status line says why.
static bool refusedTyped(VrShared& shared, const std::string& text, bool isScale, const char* what)
{
    // Nothing typed is no refusal: the mouse value is what gets committed.
    if (text.empty()) return false;
    double v = 0.0;
    const TypedValueResult r = evalTypedValue(text, v);
    // Only a number that was read but cannot be used is refused. Any other text that does not read
    // returns false here, and as typedValue rejects it too, the commit takes the mouse value.
    if (r == TypedValueResult::NotFinite || (isScale && r == TypedValueResult::Read && std::fabs(v) < 1e-9)) {
        shared.setStatus(std::string(what) + ": \"" + text + "\" " +
                         (isScale ? "is not a usable factor (it must be a finite number other than 0)"
                                  : "is not a finite number") + "; type another value or Esc");
        return true;
    }
    return false;
}

// A lock is -1 for free, 0 to 2 for one axis, 3 for the normal axis and 4 to 6 for the plane whose
// normal is axis 0 to 2. The same key steps through primary axis, secondary axis and free: X three
// times gives constraint 0, then 0 with useSecondary, then -1. The normal axis has no secondary,
// so its second press frees the move.
void ViewTransformTool::pressLockKey(int axis)
{
    if (axis != move.constraint) {
        move.constraint = axis;
        move.useSecondary = false;
    } else if (!move.useSecondary && axis != 3) {
        move.useSecondary = true;
    } else {
        move.constraint = -1;
        move.useSecondary = false;
    }
}

// The third press returns to the default axis, since a rotation always needs one. When the default
// is 2, the first Z already counts as a repeat and goes straight to the secondary axis; when it is
// 4, the first Z picks axis 2.
void ViewTransformTool::rotateAxisKey(int axis)
{
    const int fallback = defaultRotationAxis();
    if (move.rotationAxis != axis) {
        move.rotationAxis = axis;
        move.useSecondary = false;
    } else if (!move.useSecondary) {
        move.useSecondary = true;
    } else {
        move.rotationAxis = fallback;
        move.useSecondary = false;
    }
    // With tracking off, frameOfRotate takes the mouse's present bearing as its new zero, so the
    // turn about the new axis starts at 0 degrees and not at the angle reached about the old one.
    move.tracking = false;
    move.accumulated = 0.0;
    move.moveText.clear();
}

// Returns true when an ending key or click was dealt with, also when the commit is refused and the
// transform runs on. Cancel wins when both arrive in one frame. kindName is used for the rotate
// and scale messages only.
bool ViewTransformTool::endKeys(const TransformInput& in, const char* kindName)
{
    const bool cancel = in.escape || in.rightClick;
    const bool commit = !cancel && (in.leftClick || in.enter);
    if (!commit && !cancel) return false;
    const bool isScale = move.scale;
    // Rotate and scale collect digits in moveText, a move in grabText. The reference points into
    // move, so it may be read only before endPointMove empties the session.
    const std::string& text = (move.rotate || move.scale) ? move.moveText : move.grabText;
    const char* what = move.scale ? "Scale" : move.rotate ? "Rotate" : move.extrude ? "Extrude" : "Move";
    if (commit && refusedTyped(app_.shared, text, isScale, what)) return true;  // the transform keeps running
    // Written as a negated comparison so that a factor that is not a number is refused as well.
    if (commit && isScale && !(std::fabs(move.factor) >= 1e-9)) {
        // The mouse on the pivot itself: a factor of 0 would flatten the selection into one point.
        app_.shared.setStatus("Scale: a factor of 0 is not used; move the mouse off the pivot or type a factor");
        return true;
    }
    // Without an ImGui context there is no frame count to ask for, so the mark is 0 then.
    if (in.leftClick) swallowedClickFrame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    if (in.rightClick) app_.viewTools.gizmoTookRightClick = true;
    // This and meshCopy must be read before endPointMove, which resets move and calls endExtrude.
    const bool rotateOrScale = move.rotate || move.scale;
    const bool meshCopy = app_.meshEdit.extrudePending;  // its end says what became of the copy
    endPointMove(commit);
    if (!rotateOrScale) {
        if (cancel && !meshCopy) app_.shared.setStatus("Reposition: cancelled");
    } else {
        app_.shared.setStatus(std::string(kindName) + (cancel ? ": cancelled" : ": set"));
    }
    return true;
}

// The order matters: a lock key re-anchors the mouse, then digits are read, then the mouse offset
// is found, then a typed length replaces it, and only after the result is applied can the frame
// end the move.
bool ViewTransformTool::frameOfMove(const TransformInput& in)
{
    const bool keys = !in.textFocus && !in.ctrl;
    // -2 stands for no lock key, because -1 already means a free move. When several keys arrive in
    // one frame the last test wins, so Z beats Y and Y beats X.
    int lock = -2;
    if (keys && in.x) lock = in.shift ? 4 : 0;
    if (keys && in.y) lock = in.shift ? 5 : 1;
    if (keys && in.z) lock = in.shift ? 6 : 2;
    // The normal axis is offered to extrusions and surface-point grabs only; a plain grab of the
    // drawing sets none when it begins.
    if (keys && in.n && (move.extrude || surfaceGrab.running)) lock = 3;
    if (lock != -2) {
        // The offset reached so far is measured under the old lock and handed to the new anchor,
        // so the selection does not jump back to its start. After a free move of (3, 2, 0),
        // locking to world X without a snap leaves it at (3, 0, 0).
        const glm::dvec3 keep = grabbedPointOffset();
        pressLockKey(lock);
        move.grabText.clear();
        anchorAt(keep, in.mouse);
    }
    const bool axisLock = move.constraint >= 0 && move.constraint <= 3;
    // A typed length needs one direction, so digits are taken only under a single-axis lock. While
    // Ctrl is held the text stays but takes no characters; focus in a text field or losing the
    // axis lock clears it.
    if (axisLock && !in.textFocus && !in.ctrl) typeInto(move.grabText, move.grabSign, in);
    else if (!axisLock || in.textFocus) move.grabText.clear();
    glm::dvec3 d = grabOffset(in.mouse, in.ctrl);
    if (axisLock) {
        const glm::dvec3 a = glm::normalize(xfAxis(move.constraint));
        const double s = glm::dot(d, a);
        // Until something is typed the sign follows the side the mouse is on: with the mouse at
        // -0.4 along the axis, typing 2 moves by -2. Within 1e-9 of zero the last sign is kept.
        if (std::fabs(s) > 1e-9 && move.grabText.empty()) move.grabSign = s < 0 ? -1 : 1;
        double v = 0.0;
        if (typedValue(move.grabText, move.grabSign, false, v)) d = a * v;
    }
    applyOffset(d);
    // While such a drag runs, Enter and a further click do not end it. Escape and the right button
    // fall through to endKeys, which cancels.
    if (surfaceGrab.untilRelease && !in.escape && !in.rightClick) {
        // The Ctrl+press drag: set where the button comes up.
        if (in.leftRelease) {
            swallowedClickFrame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
            endPointMove(true);
        }
        return true;
    }
    endKeys(in, move.extrude ? "Extrude" : "Move");
    return true;
}

// The angle comes from the mouse's bearing about the pivot on the screen, added up step by step.
// When the pivot cannot be projected the last angle stands, and a typed value still works.
bool ViewTransformTool::frameOfRotate(const TransformInput& in)
{
    AppCadView& view = app_.commands.cadView;
    if (!in.textFocus && !in.ctrl) {
        if (in.x) rotateAxisKey(0);
        else if (in.y) rotateAxisKey(1);
        else if (in.z) rotateAxisKey(2);
        typeInto(move.moveText, move.moveSign, in);
    }
    ImVec2 p;
    if (worldToImVec2(view, move.pivot, p)) {
        const double a = std::atan2(double(in.mouse.y - p.y), double(in.mouse.x - p.x));
        // The first frame only remembers the bearing, so the turn starts at 0 wherever the mouse
        // happens to be.
        if (!move.tracking) {
            move.tracking = true;
            move.lastMouseAngle = a;
            move.accumulated = 0.0;
        } else {
            // atan2 jumps by a full turn on the left of the pivot, so the step is brought back to
            // within half a turn. From 3.1 to -3.1 the raw step of -6.2 becomes about 0.083.
            // Adding steps also lets the angle pass 360 degrees.
            double step = a - move.lastMouseAngle;
            while (step > 3.14159265) step -= 6.2831853;
            while (step < -3.14159265) step += 6.2831853;
            // Shift slows the step and not the total, so pressing or releasing it in the middle of
            // a turn makes no jump.
            if (in.shift) step *= 0.1;
            move.accumulated += step;
            move.lastMouseAngle = a;
        }
        glm::dvec3 o, dir;
        double side = 1.0;
        // The image's y runs down, so the bearing grows clockwise on the screen, and the minus
        // sign below makes a counter-clockwise drag positive. When the axis points away from the
        // eye the sense is turned round once more, so the selection still follows the mouse.
        if (view.screenRay(toScreenPoint(p), o, dir) && glm::dot(rotationAxisVector(), o - move.pivot) < 0.0) side = -1.0;
        double angle = -(move.accumulated * kRadToDeg) * side;
        // Only the result is rounded, 47 to 45 and 48 to 50. The accumulated turn keeps its exact
        // value and shows again when Ctrl is let go.
        if (in.ctrl) angle = std::round(angle / 5.0) * 5.0;
        move.angle = angle;
    }
    double v = 0.0;
    // A typed angle comes last and so is neither rounded nor slowed by the modifier keys.
    if (typedValue(move.moveText, move.moveSign, false, v)) move.angle = v;
    const glm::dvec3 axis = glm::normalize(rotationAxisVector());
    // The matrix carries the full angle, because applyLinearMap works on the start positions.
    // glm::rotate expects radians.
    applyLinearMap(glm::dmat3(glm::rotate(glm::dmat4(1.0), glm::radians(move.angle), axis)));
    endKeys(in, "Rotate");
    return true;
}

// The factor is the mouse's distance from the pivot on the screen divided by its distance at the
// start. A new lock clears the typed text but keeps the start distance, so the mouse factor runs
// on.
bool ViewTransformTool::frameOfScale(const TransformInput& in)
{
    AppCadView& view = app_.commands.cadView;
    if (!in.textFocus && !in.ctrl) {
        int lock = -2;
        if (in.x) lock = in.shift ? 4 : 0;
        if (in.y) lock = in.shift ? 5 : 1;
        if (in.z) lock = in.shift ? 6 : 2;
        if (lock != -2) {
            pressLockKey(lock);
            move.moveText.clear();
        }
        typeInto(move.moveText, move.moveSign, in);
    }
    ImVec2 p;
    // The last factor serves when the pivot cannot be projected. Its sign is dropped because
    // moveSign is multiplied in again below.
    double f = std::fabs(move.factor);
    if (worldToImVec2(view, move.pivot, p)) {
        // A start at 60 pixels and a mouse at 90 give 1.5.
        f = std::hypot(double(in.mouse.x - p.x), double(in.mouse.y - p.y)) / std::max(double(move.startDistance), 1.0);
        // Shift takes a tenth of the distance from 1, not of the factor itself, so 1.5 becomes
        // 1.05 and an untouched scale stays at 1.
        if (in.shift) f = 1.0 + (f - 1.0) * 0.1;
        if (in.ctrl) f = std::round(f * 10.0) / 10.0;
    }
    double v = 0.0;
    // A sign of 1 is passed because the next line applies moveSign; passing it here too would
    // cancel a typed minus.
    if (typedValue(move.moveText, 1, true, v)) f = v;
    move.factor = move.moveSign * f;
    applyLinearMap(scaleMatrix(move.constraint, move.factor));
    endKeys(in, "Scale");
    return true;
}

// Returns true when the frame was taken. An armed two-point tool comes first, then a running
// transform; the tests for text focus, Alt and other busy tools only keep a new one from starting.
bool ViewTransformTool::step(const TransformInput& in)
{
    if (twoPoint.armed) return twoPointStep(in);
    if (move.active) {
        if (move.rotate) return frameOfRotate(in);
        if (move.scale) return frameOfScale(in);
        return frameOfMove(in);
    }
    if (in.textFocus || in.otherToolBusy || in.alt) return false;
    const bool surfacePoints = !app_.viewSurfaces.selectedSurfacePoints.empty();
    // Tested ahead of the letter keys: a Ctrl+click that does not land on a surface vertex goes on
    // to the tests below.
    if (in.leftClick && in.ctrl && !in.shift && pressSurfaceVertex(in.mouse)) return true;
    // A part picked on its own is not moved or turned, and an object is extruded only from inside it: the key
    // is taken with the refusal in the status line.
    if (((in.g && !in.ctrl) || (in.r && !in.ctrl && !in.shift)) && app_.objectEdits.objectPartGuard()) return true;
    if (in.e && !in.ctrl && app_.objectEdits.extrudeGuard()) return true;
    // Selected surface points come before the drawing selection for G and E, so these two tests
    // must stay above the plain ones.
    if (in.g && !in.ctrl && surfacePoints) return beginSurfacePointGrab(in.mouse);
    if (in.e && !in.ctrl && surfacePoints) return extrudeBoundaryPoints(in.mouse);
    if (in.g && !in.ctrl) return beginGrabOrExtrude(false, in.mouse);
    // Surface points have no scale of their own, and S must not scale drawing lines selected beside them.
    if (in.s && !in.ctrl && !in.shift && !surfacePoints) {
        // Returning false with nothing to scale leaves the S key free for others.
        if (!beginScale(in.mouse)) return false;
        app_.shared.setStatus(std::string("Scale about the ") + xfPivotName(app_.document.console.xfPivot) +
                              ": move the mouse, X / Y / Z one axis, Shift+X / Y / Z a plane, digits type the factor, "
                              "Ctrl steps 0.1, click / Enter sets, Esc cancels");
        return true;
    }
    if (in.e && !in.ctrl) return beginGrabOrExtrude(true, in.mouse);
    if (in.r && !in.ctrl && !in.shift) {
        // With nothing selected R belongs to the brush selection.
        const bool vertex = !app_.commands.cadView.selectedPointIds().empty();
        if (!beginRotate()) return false;
        app_.shared.setStatus(std::string("Rotate about ") +
                              (vertex ? "the last selected vertex" : "the selection's centre") +
                              ": move the mouse, X / Y / Z pick the axis, digits type degrees, click / Enter sets, "
                              "Esc cancels");
        return true;
    }
    return false;
}

// ---- the two-point Move / Copy ----

void ViewTransformTool::toggleTwoPoint(bool copy)
{
    // The button that armed the tool switches it off. The other button goes on and arms its own
    // kind with no first point and no axis lock.
    if (twoPoint.armed && twoPoint.copy == copy) {
        disarmTwoPoint();
        return;
    }
    // step serves the two-point tool first, so a transform left running would get no more input;
    // it is cancelled here.
    if (move.active) endPointMove(false);
    twoPoint = TwoPointTool{};
    twoPoint.armed = true;
    twoPoint.copy = copy;
    // Drawing and shape tools take clicks in the view as well, so arming switches them off.
    if (app_.viewTools.draw.state.drawModeOn) app_.viewTools.draw.toggle();
    disarmShapeTool(app_.viewTools.shapes);
}

void ViewTransformTool::disarmTwoPoint() { twoPoint = TwoPointTool{}; }

// kind is -1 for a free cursor point and 0 or more for a snapped one. Returns false without a
// camera or a point under the cursor.
bool ViewTransformTool::pickTwoPointTarget(const ImVec2& mouse, glm::dvec3& point, int& kind)
{
    AppCadView& view = app_.commands.cadView;
    kind = -1;
    if (!view.hasCamera() || !view.cursorPoint(toScreenPoint(mouse), point, kind)) return false;
    // The lock has no line to run along until the first point is set.
    if (twoPoint.firstSet && twoPoint.axisLock >= 0 && twoPoint.axisLock <= 2) {
        const glm::dvec3 a = glm::normalize(app_.viewTools.draw.workAxis(twoPoint.axisLock));
        glm::dvec3 o, d;
        // A snapped point keeps its place along the axis and drops the rest: from first (1, 0, 0)
        // with X locked, a snap at (4, 2, 0) gives (4, 0, 0).
        if (kind >= 0 || !rayAt(mouse, o, d)) {
            point = twoPoint.first + glm::dot(point - twoPoint.first, a) * a;
        } else {
            double s = 0.0, t = 0.0;
            // For a free cursor the target is where the axis line passes nearest to the mouse ray,
            // which follows the mouse better than projecting a point found on some other plane. A
            // result that is not finite leaves the cursor point as it came.
            draw::closestParams(o, d, twoPoint.first, a, false, false, s, t);
            if (std::isfinite(t)) point = twoPoint.first + t * a;
        }
    }
    return true;
}

// Takes each frame while armed, whatever happens in it. The first click stores the origin, the
// second makes the vector, disarms and then edits the drawing.
bool ViewTransformTool::twoPointStep(const TransformInput& in)
{
    if (twoPoint.firstSet && !in.textFocus && !in.ctrl) {
        // The same key again frees the lock, another key replaces it.
        for (auto [pressed, axis] : {std::pair{in.x, 0}, std::pair{in.y, 1}, std::pair{in.z, 2}})
            if (pressed) twoPoint.axisLock = twoPoint.axisLock == axis ? -1 : axis;
    }
    if (in.escape || in.rightClick) {
        if (in.rightClick) app_.viewTools.gizmoTookRightClick = true;
        disarmTwoPoint();
        return true;
    }
    // Found anew each frame before the click is looked at, so the click uses the point under the
    // mouse now, which is also what the overlay draws.
    twoPoint.hasTarget = pickTwoPointTarget(in.mouse, twoPoint.target, twoPoint.targetKind);
    if (!in.leftClick) return true;
    swallowedClickFrame = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
    // A click with no point under it is used up but sets nothing.
    if (!twoPoint.hasTarget) return true;
    if (!twoPoint.firstSet) {
        twoPoint.first = twoPoint.target;
        twoPoint.firstSet = true;
        return true;
    }
    // The vector and the kind are read out before disarmTwoPoint resets the tool. Two clicks on
    // one spot give a zero vector, which both edits below refuse.
    const glm::dvec3 v = twoPoint.target - twoPoint.first;
    const bool copy = twoPoint.copy;
    disarmTwoPoint();
    if (copy) duplicateSelectionBy(v);
    else moveSelectionBy(v);
    return true;
}

// ---- over the ImGui frame ----

bool ViewTransformTool::runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy)
{
    // Input is read while the mouse is over the image or something already runs, so a running
    // transform still follows the mouse and keys once the pointer has left the view.
    const ImGuiIO& io = ImGui::GetIO();
    const bool running = move.active || twoPoint.armed;
    if (!hovered && !running) return false;
    using ui::Key;
    TransformInput in;
    const ImVec2 m = ImGui::GetMousePos();
    // Positions are kept relative to the image corner, as the projections here expect; drawOverlay
    // adds the corner back.
    in.mouse = ImVec2(m.x - imageMin.x, m.y - imageMin.y);
    in.g = ui::isKeyPressed(Key::G, false);
    in.e = ui::isKeyPressed(Key::E, false);
    in.r = ui::isKeyPressed(Key::R, false);
    in.s = ui::isKeyPressed(Key::S, false);
    in.x = ui::isKeyPressed(Key::X, false);
    in.y = ui::isKeyPressed(Key::Y, false);
    in.z = ui::isKeyPressed(Key::Z, false);
    in.n = ImGui::IsKeyPressed(GLFW_KEY_N, false);
    in.enter = ui::isKeyPressed(Key::Enter, false) || ui::isKeyPressed(Key::KeypadEnter, false);
    in.escape = ui::isKeyPressed(Key::Escape, false);
    // Backspace is the one key with repeat, so holding it goes on erasing.
    in.backspace = ui::isKeyPressed(Key::Backspace, true);
    // Clicks count only over the image, so pressing a button in a panel does not commit or cancel
    // the transform.
    in.leftClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    in.rightClick = hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    // The release is read without the hover test, so a Ctrl+press drag let go outside the view
    // still ends.
    in.leftRelease = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    in.shift = io.KeyShift;
    in.ctrl = io.KeyCtrl;
    in.alt = io.KeyAlt;
    in.textFocus = io.WantTextInput;
    ViewTools& t = app_.viewTools;
    in.otherToolBusy = otherToolBusy || t.draw.state.drawModeOn || app_.commandService->commandRunning() || t.gizmo.running() ||
                       t.gizmo.armed || t.shapes.armed() || app_.view.viewToolActive() ||
                       app_.viewObjects.slide.slide.active || app_.viewObjects.autoPlaneArmed ||
                       app_.view.camera.freeFly;
    // Only ASCII is passed on; a wider character would change its value when cut down to a char.
    for (ImWchar c : io.InputQueueCharacters)
        if (c < 128) in.chars += char(c);
    const bool took = step(in);
    if (took && in.leftClick) app_.commands.cadView.leftClickUsedFrame = ImGui::GetFrameCount();
    // A press that began a surface-point drag does not turn the camera.
    if (surfaceGrab.untilRelease) app_.viewTools.dragFromView[0] = false;
    return took || running;
}

// Everything is projected in image coordinates and shifted by imageMin for the draw list. The
// armed two-point tool draws alone; otherwise a running transform shows its prompt, snap marker
// and locked axes.
void ViewTransformTool::drawOverlay(ImDrawList* list, const ImVec2& imageMin)
{
    if (!list) return;
    AppCadView& view = app_.commands.cadView;
    auto screen = [&](const glm::dvec3& p, ImVec2& s) {
        if (!worldToImVec2(view, p, s)) return false;
        s = ImVec2(s.x + imageMin.x, s.y + imageMin.y);
        return true;
    };
    const ImVec2 promptAt(imageMin.x + 8.0f, imageMin.y + 34.0f);
    if (twoPoint.armed) {
        const ImU32 mode = twoPoint.copy ? IM_COL32(120, 235, 120, 235) : IM_COL32(255, 190, 90, 235);
        static const ImU32 axisColours[3] = {IM_COL32(235, 95, 95, 220), IM_COL32(95, 215, 115, 220),
                                             IM_COL32(95, 155, 255, 220)};
        ImVec2 first;
        const bool firstShown = twoPoint.firstSet && screen(twoPoint.first, first);
        if (twoPoint.firstSet && twoPoint.axisLock >= 0) {
            const glm::dvec3 a = glm::normalize(app_.viewTools.draw.workAxis(twoPoint.axisLock));
            // The lock line reaches three orbit distances to each side, at least 2, so it crosses
            // the view at any zoom: a distance of 10 gives 30 each way.
            const double length = std::max(double(app_.view.camera.orbitDistance) * 3.0, 2.0);
            ScreenPoint sa{}, sb{};
            // Each half is projected by itself, so a half that cannot be shown does not take the
            // other with it.
            for (double side : {-1.0, 1.0})
                if (view.segmentToScreen(twoPoint.first, twoPoint.first + side * length * a, sa, sb))
                    list->AddLine(ImVec2(sa.x + imageMin.x, sa.y + imageMin.y), ImVec2(sb.x + imageMin.x, sb.y + imageMin.y),
                                  axisColours[twoPoint.axisLock], 1.5f);
        }
        if (firstShown) {
            list->AddCircleFilled(first, 5.0f, mode);
            list->AddCircle(first, 8.0f, IM_COL32(15, 40, 20, 220), 0, 2.0f);
        }
        ImVec2 target;
        if (twoPoint.hasTarget && screen(twoPoint.target, target)) {
            if (firstShown) {
                list->AddLine(first, target, mode, 2.0f);
                const glm::dvec3 v = twoPoint.target - twoPoint.first;
                // editMutex guards the selection and stateMutex the lines. They are taken in the
                // same order as in the begin methods; the reverse order could deadlock against
                // them.
                std::lock_guard editLock(app_.shared.editMutex);
                std::lock_guard stateLock(app_.shared.stateMutex);
                for (std::int32_t i : app_.shared.selectedLines) {
                    // A selected index may point past a line list that has changed since, so it is
                    // skipped.
                    if (i < 0 || std::size_t(i) >= app_.shared.lines.size()) continue;
                    const LineRecord& l = app_.shared.lines[std::size_t(i)];
                    ScreenPoint sa{}, sb{};
                    // The preview shifts only what is drawn; the lines themselves stay put until
                    // the second click.
                    if (view.segmentToScreen(l.a + v, l.b + v, sa, sb))
                        list->AddLine(ImVec2(sa.x + imageMin.x, sa.y + imageMin.y),
                                      ImVec2(sb.x + imageMin.x, sb.y + imageMin.y), mode, 2.0f);
                }
            }
            const ImVec2 mouse = ImGui::GetMousePos();
            list->AddCircle(mouse, 6.0f, mode, 0, 1.5f);
            static const char* const names[] = {"END", "MID", "INT", "GUIDE", "LINE", "PLANE", "CLOUD", "GRID", "SURF"};
            if (twoPoint.targetKind >= 0 && twoPoint.targetKind <= 8)
                list->AddText(ImVec2(mouse.x + 10.0f, mouse.y - 16.0f), mode, names[twoPoint.targetKind]);
        }
        const glm::dvec3 v = twoPoint.target - twoPoint.first;
        const double vector[3] = {v.x, v.y, v.z};
        const std::string text = twoPointPrompt(twoPoint.copy, twoPoint.firstSet, twoPoint.hasTarget, vector,
                                                twoPoint.axisLock, app_.shared.lengthText());
        drawPromptLine(list, promptAt, text, mode);
        return;
    }
    if (!move.active) return;
    if (!move.rotate && !move.scale) {
        // The offset is measured on the moved point and not taken from the mouse, so the prompt
        // also shows snapped and typed lengths.
        const glm::dvec3 d = move.startPositions.empty() ? glm::dvec3(0.0) : grabbedPointOffset();
        const double offset[3] = {d.x, d.y, d.z};
        drawPromptLine(list, promptAt,
                       grabPromptLine(move.extrude, move.vertexMode, offset, move.constraint, move.snapKind,
                                      move.grabText, move.grabSign, app_.shared.lengthText()),
                       IM_COL32(255, 165, 40, 255));
        ImVec2 s;
        if (move.snapKind >= 0 && screen(move.snapTarget, s)) {
            list->AddCircle(s, 9.0f, IM_COL32(255, 235, 60, 235), 0, 2.0f);
            view.drawSnapGlyph(list, s, move.snapKind);
        }
    } else {
        // snprintf cuts the line at the buffer's end, so a long typed text is shortened on the
        // screen only.
        char line[160];
        if (move.rotate)
            std::snprintf(line, sizeof line, "ROTATE  %.2f deg%s%s   click/Enter: set, Esc: cancel", move.angle,
                          move.moveText.empty() ? "" : "  typed ", move.moveText.c_str());
        else
            std::snprintf(line, sizeof line, "SCALE  x%.3f%s%s   click/Enter: set, Esc: cancel", move.factor,
                          move.moveText.empty() ? "" : "  typed ", move.moveText.c_str());
        drawPromptLine(list, promptAt, line, IM_COL32(255, 165, 40, 255));
    }
    const int c = move.constraint;
    // A rotation keeps its axis in rotationAxis, so the constraint line is for moves and scales.
    if (c >= 0 && (!move.rotate)) {
        drawPromptLine(list, ImVec2(promptAt.x, promptAt.y + ImGui::GetTextLineHeight() + 12.0f),
                       lockLine(c, std::clamp(app_.document.console.xfOrient, 0, 3), move.useSecondary),
                       IM_COL32(255, 230, 150, 235));
    }
    // The locked axes through the centre, in the axis colours.
    if (c >= 0 && c != 3) {
        static const ImU32 colours[3] = {IM_COL32(235, 95, 95, 220), IM_COL32(95, 215, 115, 220), IM_COL32(95, 155, 255, 220)};
        const double length = std::max(double(app_.view.camera.orbitDistance) * 3.0, 2.0);
        for (int axis = 0; axis < 3; ++axis) {
            // A single-axis lock draws that axis, a plane lock the two axes lying in the plane: c
            // = 5 leaves out axis 1 and draws 0 and 2.
            if (c <= 2 ? axis != c : axis == c - 4) continue;
            const glm::dvec3 a = glm::normalize(xfAxis(axis));
            ScreenPoint sa{}, sb{};
            if (view.segmentToScreen(move.centre - a * length, move.centre + a * length, sa, sb))
                list->AddLine(ImVec2(sa.x + imageMin.x, sa.y + imageMin.y), ImVec2(sb.x + imageMin.x, sb.y + imageMin.y),
                              colours[axis], 1.5f);
        }
    }
}

void ViewTransformTool::drawPanelRows()
{
    std::size_t lines = 0;
    {
        // The lock ends before the buttons, because toggleTwoPoint may cancel a running extrusion,
        // which takes editMutex itself.
        std::lock_guard lock(app_.shared.editMutex);
        lines = app_.shared.selectedLines.size();
    }
    ui::sectionHeading("Edit");
    // Two buttons share the row: 208 pixels with a gap of 8 give 100 each.
    const float third = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    auto button = [&](bool copy, const char* label, const char* cancel) {
        // Read before the click is handled, so the colour pushed is popped even though the click
        // changes the armed state.
        const bool running = twoPoint.armed && twoPoint.copy == copy;
        // The running button stays enabled with nothing selected, so the tool can still be
        // cancelled.
        ImGui::BeginDisabled(lines == 0 && !running);
        if (running) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.62f, 0.2f, 0.2f, 1.0f));
        if (ImGui::Button(running ? cancel : label, ImVec2(third, 0))) toggleTwoPoint(copy);
        if (running) ImGui::PopStyleColor();
        ImGui::EndDisabled();
        // ImGui reports no hover on a disabled item unless asked to with this flag.
        if (lines == 0 && !running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Select lines or curves in the 3D view first.");
    };
    button(false, "Move##2dmov", "Cancel (Esc)##2dmov");
    ImGui::SameLine();
    button(true, "Copy##2ddup", "Cancel (Esc)##2ddup");
    ui::helpMarker("Move / Copy: click an origin, then a destination (both snap); the selection is moved -- or a copy "
                   "of it is placed -- by that vector. After the origin, X / Y / Z lock the move to that work-plane "
                   "axis. G (grab), R (rotate) and E (extrude) work on the selection from the keyboard.");
}

}  // namespace zelt

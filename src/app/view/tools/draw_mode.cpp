/*
 * Turns mouse and key input over the 3D view into points for the chosen tool, and those points
 * into drawing entities, dimensions or a reading. In each frame runInput refreshes the cursor
 * point, passes on the keys and then looks for a click, which is a press and release at nearly the
 * same place. placeClick finds the world point and drawToolPoint adds it to the tool's points,
 * committing once the tool has enough. Tools without a fixed count wait for finishDrawTool.
 * drawOverlay reads the same state to preview what the next click would do.
 */
#include "app/view/tools/draw_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "scene/vr_shared.h"
#include "app/view/tools/draw_shapes.h"
#include "app/common/view_maths.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/property_rows.h"
#include "app/common/prompt_line.h"
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_draw_shared.h"
#include "ui/keys.h"

namespace zelt {
namespace {

// Pixels the mouse may travel between press and release; beyond that it is a drag, which orbits
// the view and must not place a point.
constexpr float kClickSlop = 4.0f;
// A click this close to the area outline's first corner closes it (its corners are no drawing points to snap to).
constexpr float kCloseAperturePx = 12.0f;

// The axes are tested separately and strictly: a release 3 px right and 3 px down is a click, one
// 4 px to the right is not.
bool isClick(float x0, float y0, const ImVec2& at) { return std::fabs(at.x - x0) < kClickSlop && std::fabs(at.y - y0) < kClickSlop; }

// No number of points completes these tools, so a right-click has to finish them before it clears
// anything.
bool multiPointTool(int tool) { return tool == kDrawPolyline || tool == kDrawSpline || tool == kDrawArea; }

const char* toolHint(int tool)
{
    switch (tool) {
    case kDrawDimension:
        return "Click the two points to measure, then a THIRD to offset the dimension line -- or type the offset (- flips "
               "the side) and press Enter. X / Y / Z lock the offset to an axis.";
    case kDrawPointInfo:
        return "Click the POINT to annotate (snapped), then a second click places the info box. The box shows the point's "
               "coordinates; select it and rename it in the Dimensions list, drag its grip to move the box, X on its row "
               "deletes.";
    case kDrawPoint:
        return "Each click places a Point -- a drawing object of its own, shown as a small cross, snapped to like a line's "
               "end. Lines drawn from it connect to it. Select it to see and change its coordinates in Properties.";
    case kDrawArea:
        return "Click the corners of an outline (they snap); Enter, a right-click or a click on the first corner measures "
               "it: its area, its plan area and its perimeter, shown on it until the next tool action. Nothing is drawn. A "
               "closed polyline's or circle's area is in Properties.";
    // The other tools have no hint, and drawPanelRows leaves the text out on null.
    default: return nullptr;
    }
}

}  // namespace

// The view keeps a pointer to this object's state, so the object must stay at its address for as
// long as the view uses it.
ViewDrawMode::ViewDrawMode(App& owner) : app_(owner) { owner.commands.cadView.drawTool = &state; }

void ViewDrawMode::toggle()
{
    state.drawModeOn = !state.drawModeOn;
    // Cancelling happens on the way out only; switching on starts with the tool chosen before.
    if (!state.drawModeOn) state.cancelTool();
    setStatus(state.drawModeOn ? std::string("Draw with the mouse: ") + drawToolLabel(state.drawMode) +
                                     " -- click points, D again to stop"
                               : "Draw with the mouse: off");
}

void ViewDrawMode::chooseTool(int tool)
{
    if (tool < kDrawLine || tool > kDrawArea) return;
    // Choosing the tool already in use keeps its points, because the cancel runs only on a change.
    if (tool != state.drawMode) state.cancelTool();
    state.drawMode = tool;
}

// Direction of lock axis 0, 1 or 2: the work plane's two axes and its normal while a plane is
// active, else world X, Y and Z. A lock of -1 means none, so callers test for it first.
glm::dvec3 ViewDrawMode::workAxis(int axis)
{
    CadCtx ctx = app_.commands.commandContext();
    if (!ctx.workPlaneActive()) return axis == 0 ? glm::dvec3(1, 0, 0) : axis == 1 ? glm::dvec3(0, 1, 0) : glm::dvec3(0, 0, 1);
    if (axis == 2) return ctx.planeNormal();
    glm::dvec3 u, v;
    ctx.planeAxes(u, v);
    return axis == 0 ? u : v;
}

// Tries the snap targets first and falls back to a point of the cloud. The kind is set to cloud
// before that pick is known to succeed, so it means something only when the result is true.
bool ViewDrawMode::pointUnder(float x, float y, glm::dvec3& world, int* kind)
{
    int found = -1;
    if (app_.commands.cadView.snapCursor(ScreenPoint(x, y), world, found)) {
        if (kind) *kind = found;
        return true;
    }
    if (kind) *kind = kSnapKindCloud;
    return app_.viewTools.pickCloudPoint(x, y, world);
}

void ViewDrawMode::updateCursor(float x, float y, bool hovered, bool shift)
{
    if (!hovered) {
        // Off the view there is no point to preview, and clearing all three flags keeps the
        // overlay from drawing an old one.
        state.cursorValid = cursorLocked_ = snapFound_ = false;
        return;
    }
    // The snap search runs again only when the mouse moved or a click lands; the lock and Shift apply each frame.
    const bool moved = std::fabs(x - snapAtX_) > 1.5f || std::fabs(y - snapAtY_) > 1.5f;
    if (moved || ImGui::IsMouseReleased(ImGuiMouseButton_Left) || !snapComputed_) {
        snapFound_ = pointUnder(x, y, snapPoint_, &snapKind_);
        // The stored position changes only with a search, so slow motion adds up: at 1 px a frame
        // the second frame passes 1.5 px and searches again.
        snapAtX_ = x, snapAtY_ = y;
        snapComputed_ = true;
    }
    const glm::dvec3* base = state.previousToolPoint();
    // Once both measured points are set, a lock applies to the offset direction. The cursor
    // therefore keeps its snapped position here, and the axis is given to dimensionOffset instead.
    const bool dimensionStep = state.drawMode == kDrawDimension && state.drawPoints.size() >= 2;
    cursorLocked_ = !dimensionStep && lockedToolPoint(x, y, state.cursorPoint);
    if (cursorLocked_) {
        state.cursorValid = true;
        return;
    }
    state.cursorValid = snapFound_;
    if (!snapFound_) return;
    state.cursorPoint = snapPoint_;
    // Only the copy in cursorPoint is turned. snapPoint_ stays as found, so letting go of Shift
    // restores the snapped point without a new search.
    if (shift && base) {
        CadCtx ctx = app_.commands.commandContext();
        state.cursorPoint = constrainDirection(ctx, *base, snapPoint_);
    }
}

bool ViewDrawMode::lockedToolPoint(float x, float y, glm::dvec3& world)
{
    const glm::dvec3* base = state.previousToolPoint();
    // A locked axis needs a previous point to run through. Without one, or without a ray for the
    // pixel, the result is false and the callers fall back to the ordinary snap.
    if (state.drawAxisLock < 0 || !base) return false;
    AppCadView& view = app_.commands.cadView;
    glm::dvec3 origin, direction, snapped;
    if (!view.screenRay(ScreenPoint(x, y), origin, direction)) return false;
    int kind = -1;
    // A hit on the work plane itself says nothing about how far along the axis the user points.
    const bool target = view.snapCursor(ScreenPoint(x, y), snapped, kind) && kind != kSnapKindPlane && kind != kSnapKindGrid;
    // A snapped target is passed along with the ray; null leaves the ray alone to settle the
    // position on the axis.
    return axisLockedPoint(*base, workAxis(state.drawAxisLock), target ? &snapped : nullptr, origin, direction, world);
}

// Finds the point afresh from the click's pixel, in order of priority: the axis lock, then the
// first corner of an area outline, then whatever pointUnder finds. False means nothing was there
// and no point was placed.
bool ViewDrawMode::placeClick(float x, float y, bool shift)
{
    glm::dvec3 p;
    bool found = lockedToolPoint(x, y, p);
    if (!found && state.drawMode == kDrawArea && state.drawPoints.size() > 2) {
        ImVec2 first;
        if (worldToImVec2(app_.commands.cadView, state.drawPoints.front(), first) &&
            std::hypot(first.x - x, first.y - y) <= kCloseAperturePx) {
            // The corner's own coordinates are used because drawToolPoint closes the outline only
            // within 1e-6 of it. A point merely near it on screen would be added as another
            // corner.
            p = state.drawPoints.front();
            found = true;
        }
    }
    if (!found) found = pointUnder(x, y, p);
    if (!found) return false;
    drawToolPoint(state, p, shift);
    return true;
}

void ViewDrawMode::rightClick()
{
    // Finishing comes first, as the area branch below clears the very points that are measured.
    // With fewer than two points there is nothing to finish and the tool is just reset.
    if (multiPointTool(state.drawMode) && state.drawPoints.size() >= 2) finishDrawTool(state);
    if (state.drawMode == kDrawArea) {
        state.drawPoints.clear();
        state.drawTyped.clear();
    } else {
        state.cancelTool();
    }
}

// A centre and one radius point do not fix a circle's plane. The work plane decides if active;
// otherwise the circle faces the eye. The preview calls this too, so both follow the same rule.
glm::dvec3 ViewDrawMode::circleNormal(const glm::dvec3& centre)
{
    CadCtx ctx = app_.commands.commandContext();
    if (ctx.workPlaneActive()) return ctx.planeNormal();
    const AppCadView& view = app_.commands.cadView;
    ImVec2 at;
    glm::dvec3 origin, direction;
    // The ray through the centre's pixel runs from the eye through the centre: backwards it faces the camera.
    if (worldToImVec2(view, centre, at) && view.screenRay(toScreenPoint(at), origin, direction) && glm::length(direction) > 1e-6)
        return -glm::normalize(direction);
    // Reached when the centre has no pixel or no ray, or when the ray is too short to normalise
    // without dividing by almost zero.
    return {0.0, 0.0, 1.0};
}

bool ViewDrawMode::commitShape(int tool, const std::vector<glm::dvec3>& points)
{
    // The circle tool reads points[0] below, so an empty list has to leave here.
    if (points.empty()) return false;
    CadCtx ctx = app_.commands.commandContext();
    const DrawLayer layer = drawLayer(ctx);
    const glm::dvec3 normal = tool == kDrawCircleRadius ? circleNormal(points[0]) : glm::dvec3(0, 0, 1);
    // Worked out before the edit begins, though used only if the tool turns out to have no entity
    // of its own.
    const std::vector<WorldSegment> segments = drawShapeSegments(tool, points, normal);
    return ctx.edit([&](draw::Drawing& d) {
        const int made = draw::addShapeFromPositions(d, tool, points, normal, layer.name, nullptr);
        // Zero and negative differ: zero means the tool has an entity but none was made, so the
        // edit reports false; a negative count goes on to the plain lines.
        if (made >= 0) return made > 0;
        // A tool with no entity of its own leaves its segments as lines.
        bool any = false;
        // The call stands to the left of || so that it runs for each segment. The other way round,
        // the first success would skip the remaining lines.
        for (const WorldSegment& s : segments)
            any = draw::addShapeFromPositions(d, draw::ShapeLine, {s.first, s.second}, normal, layer.name, nullptr) == 1 || any;
        return any;
    });
}

void ViewDrawMode::addPointInfo(const glm::dvec3& point, const glm::dvec3& box)
{
    CadCtx ctx = app_.commands.commandContext();
    // Counted and appended under one lock, so two boxes never share a label.
    ctx.editDimensions([&](std::vector<Dimension>& list) {
        int boxes = 0;
        // Counts the labels before the new one is added, so the first box passes 0 to
        // pointInfoLabel and the third passes 2.
        for (const Dimension& d : list) boxes += d.kind == DimPointLabel ? 1 : 0;
        Dimension r;
        r.kind = DimPointLabel;
        r.a = point;
        r.b = box;
        pointInfoLabel(boxes, r.name);
        r.serial = nextDimensionSerial();
        list.push_back(r);
    });
}

// Takes one placed point and moves the current tool on by a step: constrain, remember, then
// collect or commit by tool. The point may complete a shape, and the tool's list is then emptied
// for the next one.
void ViewDrawMode::drawToolPoint(DrawToolState& s, const glm::dvec3& input, bool constrain)
{
    // One NaN or infinity makes the sum non-finite, so a single test covers all three coordinates.
    // Such a point changes nothing, not even the lock.
    if (!std::isfinite(input.x + input.y + input.z)) return;
    glm::dvec3 point = input;
    // The line tool remembers its last end in chainPoint and leaves drawPoints unused; the other
    // tools measure from the last collected point.
    const glm::dvec3* base = s.drawMode == kDrawLine ? (s.chainSet ? &s.chainPoint : nullptr)
                                                     : (s.drawPoints.empty() ? nullptr : &s.drawPoints.back());
    // An axis lock wins over Shift, since turning a locked point would take it off its axis.
    if (constrain && base && s.drawAxisLock < 0) {
        CadCtx ctx = app_.commands.commandContext();
        point = constrainDirection(ctx, *base, point);
    }
    s.lastPlacedSet = true;
    s.lastPlaced = point;
    ViewTools& tools = app_.viewTools;
    tools.measureShown = false;  // a reading stays until the next tool action
    if (s.drawMode != kDrawArea) tools.areaResult.shown = false;
    switch (s.drawMode) {
    case kDrawLine:
        // The first click only starts the chain, and each later one commits a segment whose end
        // begins the next: clicks A, B, C give AB and BC.
        if (s.chainSet) commitShape(kDrawLine, {s.chainPoint, point});
        s.chainSet = true;
        s.chainPoint = point;
        break;
    case kDrawRectangle:
    case kDrawCircle3:
    case kDrawCircleRadius:
    case kDrawArc:
        s.drawPoints.push_back(point);
        if (s.drawPoints.size() >= drawToolPointCount(s.drawMode)) {
            commitShape(s.drawMode, s.drawPoints);
            s.drawPoints.clear();
        }
        break;
    case kDrawDimension:
        s.drawPoints.push_back(point);
        // The third point is never part of the dimension itself; it only says how far and to which
        // side the dimension line lies. With a lock, the axis is passed on as well.
        if (s.drawPoints.size() >= 3) {
            const glm::dvec3 axis = s.drawAxisLock >= 0 ? workAxis(s.drawAxisLock) : glm::dvec3(0.0);
            const glm::dvec3 offset =
                dimensionOffset(s.drawPoints[0], s.drawPoints[1], s.drawPoints[2], s.drawAxisLock >= 0 ? &axis : nullptr);
            addToolDimension(s.drawPoints[0], s.drawPoints[1], offset);
            s.drawPoints.clear();
            s.drawTyped.clear();
        }
        break;
    case kDrawPolyline:
    // Points are only collected here; the shape is committed by finishDrawTool.
    case kDrawSpline: s.drawPoints.push_back(point); break;
    case kDrawMeasure:
        s.drawPoints.push_back(point);
        if (s.drawPoints.size() >= 2) {
            // The ends are copied out to the tools, so clearing the list for the next measurement
            // leaves the reading on screen.
            tools.measureA = s.drawPoints[0];
            tools.measureB = s.drawPoints[1];
            tools.measureShown = true;
            s.drawPoints.clear();
        }
        break;
    case kDrawPointInfo:
        s.drawPoints.push_back(point);
        if (s.drawPoints.size() >= 2) {
            addPointInfo(s.drawPoints[0], s.drawPoints[1]);
            s.drawPoints.clear();
        }
        break;
    case kDrawPoint: commitShape(kDrawPoint, {point}); break;
    case kDrawArea:
        // Closing needs three corners already placed; before that, a click on the first corner
        // counts as another corner.
        if (s.drawPoints.size() > 2 && glm::length(point - s.drawPoints.front()) <= 1e-6) {
            finishDrawTool(s);
        } else {
            tools.areaResult.shown = false;
            s.drawPoints.push_back(point);
        }
        break;
    default: break;
    }
    // A lock lasts for one point. It is released after the switch because the dimension case still
    // reads it.
    s.drawAxisLock = -1;
}

void ViewDrawMode::finishDrawTool(DrawToolState& s)
{
    if (s.drawMode == kDrawArea) {
        const std::string text = reportArea(s.drawPoints, app_.viewTools.areaResult, app_.shared.lengthText());
        // An empty text leaves the status line as it was.
        if (!text.empty()) setStatus(text);
        return;
    }
    commitShape(s.drawMode, s.drawPoints);
    // The points go whether or not the commit added anything, so the next click starts a new
    // shape.
    s.drawPoints.clear();
}

void ViewDrawMode::addToolDimension(const glm::dvec3& first, const glm::dvec3& second, const glm::dvec3& offset)
{
    // A direction that could not be computed would put NaN into the stored dimension, so none is
    // added.
    if (!std::isfinite(offset.x + offset.y + offset.z)) return;
    Dimension r;
    r.kind = DimAligned;
    r.a = first;
    r.b = second;
    r.off = offset;
    CadCtx ctx = app_.commands.commandContext();
    ctx.addDimension(r);
}

bool ViewDrawMode::dimensionOffsetDirection(const DrawToolState& s, glm::dvec3& direction)
{
    if (s.drawPoints.size() < 2) return false;
    const glm::dvec3 axis = s.drawAxisLock >= 0 ? workAxis(s.drawAxisLock) : glm::dvec3(0.0);
    // The zelt:: prefix is needed, because inside the class the plain name finds this member and
    // hides the free function. A null cursor tells that function there is no valid point to take
    // the side from.
    return zelt::dimensionOffsetDirection(s.drawPoints[0], s.drawPoints[1], s.cursorValid ? &s.cursorPoint : nullptr,
                                          s.drawAxisLock >= 0 ? &axis : nullptr, direction);
}

void ViewDrawMode::setStatus(const std::string& text) { app_.shared.setStatus(text); }

bool ViewDrawMode::runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy)
{
    const ImGuiIO& io = ImGui::GetIO();
    using ui::Key;
    // D, with the pointer over the view and no text field taking the keys; read after the clicks, so a click
    // whose release shows in the frame of the key still counts.
    const bool dPressed = hovered && !io.WantTextInput && !io.KeyShift && !io.KeyAlt && !io.KeyCtrl && !otherToolBusy &&
                          ui::isKeyPressed(Key::D);
    // While the mode is off only D is looked at, and clicks are left to the rest of the view.
    if (!state.drawModeOn) {
        if (dPressed) toggle();
        return false;
    }
    const ImVec2 mouse = ImGui::GetMousePos();
    const float x = mouse.x - imageMin.x, y = mouse.y - imageMin.y;
    // Runs before the keys, so they act on this frame's cursor point and not on that of the frame
    // before.
    updateCursor(x, y, hovered, io.KeyShift);
    DrawToolKeys keys;
    keys.escape = ui::isKeyPressed(Key::Escape);  // read even while a text field has the keys
    // Outside the view, or while a text field has the keys, these stay at their defaults and
    // typing elsewhere does not reach the tool.
    if (hovered && !io.WantTextInput) {
        keys.x = ui::isKeyPressed(Key::X);
        keys.y = ui::isKeyPressed(Key::Y);
        keys.z = ui::isKeyPressed(Key::Z);
        keys.ctrl = io.KeyCtrl;
        for (ImWchar c : io.InputQueueCharacters) keys.characters.push_back(char32_t(c));
        keys.backspace = ui::isKeyPressed(Key::Backspace, true);
        keys.tab = ui::isKeyPressed(Key::Tab);
        keys.enter = ui::isKeyPressed(Key::Enter) || ui::isKeyPressed(Key::KeypadEnter);
    }
    // With the pointer off the view, Escape alone still gets through.
    if (hovered || keys.escape) runDrawToolKeys(state, keys, *this);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // The press must start over the view; a release after a press elsewhere is then not taken
        // for a click.
        leftPressInView_ = true;
        pressX_ = mouse.x, pressY_ = mouse.y;
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        rightPressInView_ = true;
        rightX_ = mouse.x, rightY_ = mouse.y;
    }
    bool took = false;
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && leftPressInView_) {
        // Cleared before the other tests, so a drag or a release outside the view also ends the
        // press.
        leftPressInView_ = false;
        // The click test compares window positions on both sides, while placeClick needs x and y
        // relative to the image.
        if (hovered && !otherToolBusy && isClick(pressX_, pressY_, mouse)) took = placeClick(x, y, io.KeyShift);
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) && rightPressInView_) {
        rightPressInView_ = false;
        if (hovered && !otherToolBusy && isClick(rightX_, rightY_, mouse)) {
            rightClick();
            app_.viewTools.gizmoTookRightClick = true;  // the right-click ended the tool: no menu
            took = true;
        }
    }
    if (dPressed) toggle();
    return took;
}

const char* drawToolPrompt(int tool)
{
    // Indexed by the tool number itself, so the order must follow the tool constants and a new
    // tool needs an entry at its own place.
    static const char* const prompts[] = {
        "LINE  click: add point   right-click/Esc: end   digits: length   X/Y/Z: axis lock",
        "RECT  click corner, corner, then a side point",
        "CIRCLE 3P  click 3 points on the circle",
        "CIRCLE C+R  click the centre, then a radius point",
        "ARC  click start, mid, end",
        "DIMENSION  click both ends",
        "POLYLINE  click points   right-click/Enter: close",
        "SPLINE  click points   right-click/Enter: close",
        "MEASURE  click both ends (transient)",
        "POINT INFO  click the point, then place the box",
        "POINT  click: place a Point (a line's end snapped to becomes one)",
        "AREA  click the corners   Enter / right-click / the first point: measure",
    };
    // Numbers outside the range are pulled to the nearest end: anything above kDrawArea shows the
    // area prompt.
    return prompts[tool < kDrawLine ? kDrawLine : tool > kDrawArea ? kDrawArea : tool];
}

std::string dimensionReadout(const LengthText& lengths, double length, const std::string& typed, double offset,
                             const char* axisTag)
{
    // Typed text replaces the measured offset and is shown exactly as entered, with an underscore
    // as the caret.
    if (!typed.empty()) return lengths.format("%.3f m   offset %s_ m%s  (Enter)", length, typed.c_str(), axisTag);
    return lengths.format("%.3f m   offset %.3f m%s  (click, or type a value)", length, offset, axisTag);
}

std::string typedLengthReadout(const LengthText& lengths, const std::string& typed)
{
    return lengths.format("L %s_ m   Enter: place   Esc: clear", typed.c_str());
}

std::string segmentReadout(const LengthText& lengths, const glm::dvec3& d, bool ortho)
{
    // Azimuth runs from +X towards +Y and elevation is the angle above the horizontal. For d = (3,
    // 4, 5) the length is 7.071, the azimuth 53.1 and the elevation +45.0 degrees.
    return lengths.format("L %.3f m   az %.1f\xC2\xB0   el %+.1f\xC2\xB0%s", glm::length(d),
                          std::atan2(d.y, d.x) * 57.29577951308232, std::atan2(d.z, std::hypot(d.x, d.y)) * 57.29577951308232,
                          ortho ? "   ORTHO" : "");
}

void ViewDrawMode::drawOverlay(ImDrawList* list, const ImVec2& imageMin)
{
    if (!state.drawModeOn) return;
    AppCadView& view = app_.commands.cadView;
    const ImVec2 mouse = ImGui::GetMousePos();
    // Projection gives pixels relative to the image, so its corner is added for the window's draw
    // list. False means the point has no pixel and must not be drawn.
    auto pixel = [&](const glm::dvec3& world, ImVec2& out) {
        if (!worldToImVec2(view, world, out)) return false;
        out = ImVec2(imageMin.x + out.x, imageMin.y + out.y);
        return true;
    };
    auto segment = [&](const glm::dvec3& a, const glm::dvec3& b, ImU32 colour, float width) {
        ScreenPoint sa{}, sb{};
        if (view.segmentToScreen(a, b, sa, sb))
            list->AddLine(ImVec2(imageMin.x + sa.x, imageMin.y + sa.y), ImVec2(imageMin.x + sb.x, imageMin.y + sb.y), colour, width);
    };
    auto labelAt = [&](const ImVec2& middle, const std::string& text, ImU32 colour) {
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        // Centred on the given point, with the bottom of the text 4 px above it so the line
        // underneath stays visible.
        const ImVec2 at(middle.x - size.x * 0.5f, middle.y - 4.0f - size.y);
        list->AddRectFilled(ImVec2(at.x - 4, at.y), ImVec2(at.x + size.x + 4, at.y + size.y), IM_COL32(8, 10, 16, 200), 4.0f);
        list->AddText(at, colour, text.c_str());
    };
    const ImU32 yellow = IM_COL32(255, 230, 60, 230), prompt = IM_COL32(255, 230, 60, 235);
    static const ImU32 axisColours[3] = {IM_COL32(235, 95, 95, 220), IM_COL32(95, 215, 115, 220), IM_COL32(95, 155, 255, 220)};
    const glm::dvec3* base = state.previousToolPoint();
    const bool dimensionStep = state.drawMode == kDrawDimension && state.drawPoints.size() >= 2;
    const bool locked = base && !dimensionStep && cursorLocked_;
    char text[192];

    if (locked) {
        // The locked axis through the base point, both ways, each side drawn only when its far end is in front.
        const glm::dvec3 axis = workAxis(state.drawAxisLock);
        // Scales with the camera distance so the axis looks long at any zoom, but never goes below
        // 2: a distance of 10 gives 30, one of 0.5 gives 2 and not 1.5.
        const double reach = std::max(3.0 * double(app_.view.camera.orbitDistance), 2.0);
        ImVec2 from, end;
        if (pixel(*base, from))
            for (double side : {-1.0, 1.0})
                if (pixel(*base + side * reach * axis, end)) list->AddLine(end, from, axisColours[state.drawAxisLock], 1.5f);
        std::snprintf(text, sizeof text, "AXIS LOCK %c  (%s)   same key: release", "XYZ"[state.drawAxisLock],
                      state.drawAxisLock == 2 ? "plane normal" : app_.commands.commandContext().workPlaneActive() ? "work plane" : "world");
        // The mask sets the alpha bits, which makes the text opaque while the axis line stays
        // slightly transparent.
        drawPromptLine(list, ImVec2(imageMin.x + 8, imageMin.y + 60), text, axisColours[state.drawAxisLock] | IM_COL32_A_MASK);
    }
    list->AddCircle(mouse, 5.0f, IM_COL32(255, 230, 60, 220), 0, 1.5f);
    ImVec2 at;
    for (const glm::dvec3& p : state.drawPoints)
        if (pixel(p, at)) list->AddCircleFilled(at, 4.0f, IM_COL32(255, 230, 60, 255));

    if (dimensionStep) {
        const glm::dvec3 &p0 = state.drawPoints[0], &p1 = state.drawPoints[1];
        const glm::dvec3 axis = state.drawAxisLock >= 0 ? workAxis(state.drawAxisLock) : glm::dvec3(0.0);
        const glm::dvec3* lockedAxis = state.drawAxisLock >= 0 ? &axis : nullptr;
        glm::dvec3 offset(0.0), direction;
        // A typed value wins over the cursor. A minus sign alone parses as 0, so the line lies on
        // the measured points until a digit follows; -1.5 then puts it on the opposite side.
        if (!state.drawTyped.empty() && dimensionOffsetDirection(state, direction))
            offset = direction * std::strtod(state.drawTyped.c_str(), nullptr);
        else if (state.cursorValid)
            offset = dimensionOffset(p0, p1, state.cursorPoint, lockedAxis);
        // A bad offset is drawn as zero, so the preview still shows the measured line.
        if (!std::isfinite(offset.x + offset.y + offset.z)) offset = glm::dvec3(0.0);
        segment(p0, p0 + offset, IM_COL32(255, 230, 60, 120), 1.0f);
        segment(p1, p1 + offset, IM_COL32(255, 230, 60, 120), 1.0f);
        segment(p0 + offset, p1 + offset, yellow, 2.0f);
        const char* tag = state.drawAxisLock == 0 ? "  [X]" : state.drawAxisLock == 1 ? "  [Y]" : state.drawAxisLock == 2 ? "  [Z]" : "";
        const std::string readout =
            dimensionReadout(app_.shared.lengthText(), glm::length(p1 - p0), state.drawTyped, glm::length(offset), tag);
        ScreenPoint a{}, b{};
        if (view.segmentToScreen(p0 + offset, p1 + offset, a, b))
            labelAt(ImVec2(imageMin.x + (a.x + b.x) * 0.5f, imageMin.y + (a.y + b.y) * 0.5f), readout, yellow);
    } else {
        // The rubber band: the shape as the next click would leave it.
        std::vector<glm::dvec3> points = state.drawPoints;
        // The line tool previews from the end of its chain only, so before the first click there
        // is nothing to draw.
        if (state.drawMode == kDrawLine) points.clear();
        if (state.drawMode == kDrawLine && state.chainSet) points = {state.chainPoint};
        // The cursor stands in for the next click. With no valid cursor, the band shows just the
        // points already placed.
        if (state.cursorValid) points.push_back(state.cursorPoint);
        if (points.size() >= 2) {
            const glm::dvec3 normal = state.drawMode == kDrawCircleRadius ? circleNormal(points[0]) : glm::dvec3(0, 0, 1);
            for (const WorldSegment& s : rubberBandSegments(state.drawMode, points, normal))
                segment(s.first, s.second, yellow, 2.0f);
        }
        // With nothing under the mouse, a fainter straight line still shows which point the next
        // one will connect to.
        if (!state.cursorValid && base && pixel(*base, at)) list->AddLine(at, mouse, IM_COL32(255, 230, 60, 110), 1.5f);
    }
    const bool shiftWithBase = ImGui::GetIO().KeyShift && base;
    // Hidden while a lock or Shift moves the point, because the click would then not land on the
    // marked snap.
    if (snapFound_ && !locked && !shiftWithBase && pixel(snapPoint_, at)) view.drawSnapGlyph(list, at, snapKind_);

    const ImVec2 readout(mouse.x + 16, mouse.y + 18);
    if (state.coordinateMode()) {
        const glm::dvec3* relative = state.basePoint();
        glm::dvec3 p;
        std::string error;
        // Parsed anew each frame, so the cross follows the typing. Text that is not yet a full
        // coordinate shows the parser's message instead of a position.
        if (parseViewCoordinate(state.drawTyped, relative, p, &error)) {
            if (pixel(p, at)) {
                list->AddCircle(at, 7.0f, IM_COL32(255, 230, 60, 255), 0, 2.0f);
                list->AddLine(ImVec2(at.x - 10, at.y), ImVec2(at.x + 10, at.y), IM_COL32(255, 230, 60, 255), 1.5f);
                list->AddLine(ImVec2(at.x, at.y - 10), ImVec2(at.x, at.y + 10), IM_COL32(255, 230, 60, 255), 1.5f);
            }
            std::snprintf(text, sizeof text, "%s_   -> %.3f, %.3f, %.3f   Enter: place   Esc: clear", state.drawTyped.c_str(), p.x, p.y, p.z);
        } else {
            std::snprintf(text, sizeof text, "%s_   (%s)", state.drawTyped.c_str(), error.c_str());
        }
        drawPromptLine(list, readout, text, prompt);
    } else if (base && !dimensionStep) {
        // A typed length hides the live reading, since Enter will use the typed value and not the
        // cursor's distance.
        if (!state.drawTyped.empty())
            drawPromptLine(list, readout, typedLengthReadout(app_.shared.lengthText(), state.drawTyped), prompt);
        else if (state.cursorValid)
            drawPromptLine(list, readout,
                           segmentReadout(app_.shared.lengthText(), state.cursorPoint - *base, ImGui::GetIO().KeyShift),
                           prompt);
    }
    drawPromptLine(list, ImVec2(imageMin.x + 8, imageMin.y + 34), drawToolPrompt(state.drawMode), prompt);
}

void ViewDrawMode::drawPanelRows()
{
    bool on = state.drawModeOn;
    // The box edits a copy and toggle() makes the change, so the cancel and the status text happen
    // just as with the D key.
    if (ImGui::Checkbox("Draw with the mouse", &on) && on != state.drawModeOn) toggle();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Left-click places points through the snap targets; a left drag still orbits the view. "
                          "Right-click or Esc ends or cancels; polyline and spline close on right-click or Enter. The keys "
                          "1 to 9 switch tools while drawing, and a typed length plus Enter places the point at that "
                          "distance. Shift locks the direction (15-degree steps in the work plane, else the dominant "
                          "axis); X / Y / Z lock the next point to that work-plane axis (Z off the plane along its "
                          "normal; the same key releases).");
    // Limits only the number shown in the list; the state itself is left alone until the user
    // chooses a tool.
    int tool = state.drawMode < kDrawLine || state.drawMode > kDrawArea ? kDrawLine : state.drawMode;
    if (ui::reportedBeginCombo("Tool", drawToolLabel(tool), ImGuiComboFlags_HeightLargest)) {  // all twelve in sight
        for (int i = kDrawLine; i <= kDrawArea; ++i)
            if (ImGui::Selectable(drawToolLabel(i), i == tool)) chooseTool(i);
        ImGui::EndCombo();
    }
    if (const char* hint = toolHint(state.drawMode)) ImGui::TextWrapped("%s", hint);
}

}  // namespace zelt

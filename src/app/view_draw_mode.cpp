/*
 * Turns mouse clicks and typed keys into draw tool points while the mode is on. Each frame
 * runInput refreshes the point under the cursor, feeds the keys to the shared tool logic with this
 * object as its services, and then turns clicks into calls of drawToolPoint. Lines are committed
 * segment by segment and single points at once, while a polyline gathers its points until it is
 * finished. The same state is read by drawOverlay for the preview and the prompt line.
 */
#include "app/view_draw_mode.h"

#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/app.h"
#include "app/view_maths.h"
#include "app/view_prompt_line.h"
#include "cad/cmd_draw_shared.h"
#include "ui/keys.h"

namespace zelt {
namespace {

// In pixels, tested on each axis separately and strictly: a move of 3 pixels is a click, one of 4
// is a drag.
constexpr float kClickSlop = 4.0f;

bool isClick(float x0, float y0, const ImVec2& at) { return std::fabs(at.x - x0) < kClickSlop && std::fabs(at.y - y0) < kClickSlop; }

std::string placed(const glm::dvec3& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f, %.3f, %.3f", p.x, p.y, p.z);
    return text;
}

}  // namespace

// Has to match the cases of drawToolPoint, which answers other tools with a status text and places
// nothing.
bool drawToolPlacesPoints(int tool) { return tool == kDrawLine || tool == kDrawPolyline || tool == kDrawPoint; }

// The command view keeps the address of state, so this object must not move and must outlive the
// use of that pointer.
ViewDrawMode::ViewDrawMode(App& owner) : app_(owner) { owner.commands.cadView.drawTool = &state; }

void ViewDrawMode::toggle()
{
    state.drawModeOn = !state.drawModeOn;
    if (!state.drawModeOn) state.cancelTool();
    setStatus(state.drawModeOn ? std::string("Draw with the mouse: ") + drawToolLabel(state.drawMode) +
                                     " -- click points, D again to stop"
                               : "Draw with the mouse: off");
}

// A snap wins over the cloud: the cloud point is picked only when no snap is found. On false the
// world value must not be used.
bool ViewDrawMode::pointUnder(float x, float y, glm::dvec3& world)
{
    int kind = -1;
    if (app_.commands.cadView.snapCursor(ImVec2(x, y), world, kind)) return true;
    return app_.viewTools.pickCloudPoint(x, y, world);
}

// Gives false, without opening an edit, for fewer than two points, and otherwise passes on the
// result of the edit.
bool ViewDrawMode::commitLines(const std::vector<glm::dvec3>& points)
{
    if (points.size() < 2) return false;
    CadCtx ctx = app_.commands.commandContext();
    char layer[32];
    int colour = 0;
    ctx.currentLayer(layer, colour);
    // One undo step for the whole chain; a segment whose ends weld into one point is left out.
    return ctx.edit([&](draw::Drawing& d) {
        bool any = false;
        std::uint32_t previous = d.weldPoint(points[0], kDrawWeldTolerance, layer);
        for (std::size_t i = 1; i < points.size(); ++i) {
            const std::uint32_t next = d.weldPoint(points[i], kDrawWeldTolerance, layer);
            // Zero from weldPoint counts as no point, so both segments touching it are dropped.
            // With A, B, a second click that welds into B, and C, the lines A-B and B-C are added
            // and the middle segment is skipped.
            if (previous && next && previous != next && d.addLine(previous, next, layer) != 0) any = true;
            previous = next;
        }
        // Tells the edit whether at least one line was added.
        return any;
    });
}

void ViewDrawMode::drawToolPoint(DrawToolState& s, const glm::dvec3& point, bool)
{
    // One test covers three coordinates, because a NaN or an infinity in any of them makes the sum
    // non-finite.
    if (!std::isfinite(point.x + point.y + point.z)) return;
    switch (s.drawMode) {
    case kDrawLine:
        // The first point only sets the start. Each later one commits a segment and becomes the
        // next start, so three clicks make two lines in two separate edits.
        if (s.chainSet) commitLines({s.chainPoint, point});
        s.chainSet = true;
        s.chainPoint = point;
        break;
    case kDrawPolyline: s.drawPoints.push_back(point); break;
    case kDrawPoint: {
        CadCtx ctx = app_.commands.commandContext();
        char layer[32];
        int colour = 0;
        ctx.currentLayer(layer, colour);
        ctx.edit([&](draw::Drawing& d) { return d.weldPoint(point, kDrawWeldTolerance, layer) != 0; });
        break;
    }
    default:
        // Returns before the last placed point is updated, as nothing was placed.
        setStatus(std::string(drawToolLabel(s.drawMode)) + " is not drawn with the mouse here -- use the command line");
        return;
    }
    s.lastPlacedSet = true;
    s.lastPlaced = point;
}

void ViewDrawMode::finishDrawTool(DrawToolState& s)
{
    // With one point or none commitLines refuses and the points are simply dropped. They are
    // cleared for other tools as well, so the next chain starts empty.
    if (s.drawMode == kDrawPolyline) commitLines(s.drawPoints);
    s.drawPoints.clear();
}

void ViewDrawMode::addToolDimension(const glm::dvec3&, const glm::dvec3&, const glm::dvec3&)
{
    setStatus("Dimensions are placed with the command line in this view");
}

bool ViewDrawMode::dimensionOffsetDirection(const DrawToolState&, glm::dvec3&) { return false; }

void ViewDrawMode::setStatus(const std::string& text) { app_.shared.setStatus(text); }

// The order within a frame matters: cursor, keys, presses, releases, and D last. The result is
// true only on the release that completes a click, not on the press.
bool ViewDrawMode::runInput(const ImVec2& imageMin, bool hovered, bool otherToolBusy)
{
    const ImGuiIO& io = ImGui::GetIO();
    using ui::Key;
    // D, with the pointer over the view and no text field taking the keys; read after the clicks, so a click
    // whose release shows in the frame of the key still counts.
    const bool dPressed = hovered && !io.WantTextInput && !io.KeyShift && !io.KeyAlt && !io.KeyCtrl && !otherToolBusy &&
                          ui::isKeyPressed(Key::D);
    if (!state.drawModeOn) {
        if (dPressed) toggle();
        return false;
    }
    const ImVec2 mouse = ImGui::GetMousePos();
    const float x = mouse.x - imageMin.x, y = mouse.y - imageMin.y;
    // When this is false cursorPoint may be out of date, so the overlay checks the flag before
    // using the point.
    state.cursorValid = hovered && pointUnder(x, y, state.cursorPoint);
    DrawToolKeys keys;
    keys.escape = ui::isKeyPressed(Key::Escape);  // read even while a text field has the keys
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
    // Escape gets through with the pointer off the view. The other keys were left unset in that
    // case, so nothing else can act.
    if (hovered || keys.escape) runDrawToolKeys(state, keys, *this);
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        leftPressInView_ = true;
        pressX_ = mouse.x, pressY_ = mouse.y;
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        rightPressInView_ = true;
        rightX_ = mouse.x, rightY_ = mouse.y;
    }
    bool took = false;
    // A release counts only when its press began over the view, and the mark is cleared even if
    // the click is then rejected. The point is picked anew at the release position.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && leftPressInView_) {
        leftPressInView_ = false;
        glm::dvec3 p;
        if (hovered && !otherToolBusy && isClick(pressX_, pressY_, mouse) && pointUnder(x, y, p)) {
            drawToolPoint(state, p, io.KeyShift);
            took = true;
        }
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) && rightPressInView_) {
        rightPressInView_ = false;
        if (hovered && !otherToolBusy && isClick(rightX_, rightY_, mouse)) {
            // A polyline with two points or more is committed before the cancel; with a single
            // point nothing is drawn.
            if (state.drawMode == kDrawPolyline && state.drawPoints.size() >= 2) finishDrawTool(state);
            state.cancelTool();
            app_.viewTools.gizmoTookRightClick = true;  // the right-click ended the tool: no menu
            took = true;
        }
    }
    if (dPressed) toggle();
    return took;
}

void ViewDrawMode::drawOverlay(ImDrawList* list, const ImVec2& imageMin)
{
    if (!state.drawModeOn) return;
    const int w = app_.view.targets().width, h = app_.view.targets().height;
    // Goes from world to render coordinates to image pixels, then adds the image corner. False
    // means the point has no place on screen, and a line with such an end is not drawn.
    auto screen = [&](const glm::dvec3& world, ImVec2& out) {
        float x, y;
        if (!renderToScreen(app_.view.frame, w, h, worldToRender(app_.view.frame, app_.current.get(), world), x, y))
            return false;
        out = ImVec2(imageMin.x + x, imageMin.y + y);
        return true;
    };
    const ImU32 colour = IM_COL32(255, 220, 90, 235);
    const glm::dvec3* previous = state.previousToolPoint();
    ImVec2 a, b;
    for (std::size_t i = 1; i < state.drawPoints.size(); ++i)
        if (screen(state.drawPoints[i - 1], a) && screen(state.drawPoints[i], b)) list->AddLine(a, b, colour, 2.0f);
    // The rubber band from the last point to the cursor; there is none before the first point,
    // when previous is null.
    if (previous && state.cursorValid && screen(*previous, a) && screen(state.cursorPoint, b))
        list->AddLine(a, b, colour, 1.5f);
    if (state.cursorValid && screen(state.cursorPoint, b)) list->AddCircle(b, 6.0f, colour, 0, 1.5f);
    std::string line = std::string("DRAW  ") + drawToolLabel(state.drawMode) + "  click points";
    if (!state.drawTyped.empty()) line += "   typed " + state.drawTyped;
    if (state.lastPlacedSet) line += "   last " + placed(state.lastPlaced);
    line += "   D: stop";
    drawPromptLine(list, ImVec2(imageMin.x + 8, imageMin.y + 34), line, colour);
}

}  // namespace zelt

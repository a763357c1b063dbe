// What the command line takes from the 3D view each frame: typed keys, the mouse for the cursor point of Point
// steps (CadConsole::updateCursor) and the clicks of every step that picks in the view.
#include <cmath>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cad_grips.h"
#include "cad/cad_view.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {

namespace {

constexpr float kClickSlop = 4.0f;  // a press that moved less than this in both directions is a click

bool isClick(const ScreenPoint& press, const ScreenPoint& release)
{
    return std::fabs(release.x - press.x) < kClickSlop && std::fabs(release.y - press.y) < kClickSlop;
}

bool keyPressed(int key)
{
    const int index = ImGui::GetKeyIndex(key);
    return index >= 0 && ImGui::IsKeyPressed(index, true);
}

}  // namespace

bool cadKeyTaken(const CadConsole& console, int imguiKey)
{
    return console.keysTakenFrame == ImGui::GetFrameCount() && imguiKey >= 0 && imguiKey < 32 &&
           (console.keysTakenMask >> imguiKey & 1u);
}

void handleCadViewInput(CadConsole& console, CadCtx& ctx, const ImVec2& origin, const ImVec2& mouse, bool overView)
{
    ImGuiIO& io = ImGui::GetIO();
    const int frame = ImGui::GetFrameCount();
    if (console.keysTakenFrame != frame) {
        console.keysTakenFrame = frame;
        console.keysTakenMask = 0;
        console.charsTaken = false;
    }
    const ScreenPoint local(mouse.x - origin.x, mouse.y - origin.y);
    console.viewMouse = local;
    console.mouseOverView = overView;
    const bool drawingTool = ctx.view && ctx.view->drawingToolActive();
    auto take = [&](int key) { console.keysTakenMask |= 1u << key; };

    // Keys: only over the view, while no other text field has the keyboard.
    if (overView && !io.WantTextInput && !console.textInputElsewhere && (console.running || !drawingTool)) {
        for (ImWchar c : io.InputQueueCharacters)
            if (c < 128 && console.typeInView(ctx, char(c), drawingTool)) console.charsTaken = true;
        if (keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_KeyPadEnter)) {
            take(ImGuiKey_Enter);
            take(ImGuiKey_KeyPadEnter);
            console.submit(ctx);
        } else if (keyPressed(ImGuiKey_Space)) {
            take(ImGuiKey_Space);
            if (console.running) console.submit(ctx);
            else console.focusRequest = true;
        }
        if (console.running && keyPressed(ImGuiKey_Escape)) {
            take(ImGuiKey_Escape);
            if (!console.line.empty()) console.line.clear();
            else console.cancel(ctx);
        }
        if (!console.line.empty() && keyPressed(ImGuiKey_Backspace)) {
            take(ImGuiKey_Backspace);
            console.line.pop_back();
        }
    }

    console.updateCursor(ctx, local, overView, io.KeyShift);

    // Left button: grip presses with no command, clicks at the steps that pick in the view.
    CadView* view = ctx.view;
    if (overView && ImGui::IsMouseClicked(0)) {
        console.leftPressed = true;
        console.leftPressAt = local;
        if (!console.running && view && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !drawingTool &&
            view->leftClickUsedFrame != frame && tryGripClick(ctx, local)) {
            console.gripPending = true;
            view->leftClickUsedFrame = frame;
        }
    }
    if (console.leftPressed && ImGui::IsMouseReleased(0)) {
        console.leftPressed = false;
        if (console.gripPending) {
            console.gripPending = false;
            if (view) view->leftClickUsedFrame = frame;
        } else if (overView && isClick(console.leftPressAt, local) && console.running && console.takesViewClicks() &&
                   view &&
                   view->leftClickUsedFrame != frame) {
            view->leftClickUsedFrame = frame;
            if (console.running->request.kind == CadInputPoint) {
                if (console.cursorValid) console.givePoint(ctx, console.cursor);
            } else {
                console.viewClick(ctx, local, io.KeyShift);
            }
        }
    }

    // Right button: a click ends the step like Enter while a command runs.
    if (overView && ImGui::IsMouseClicked(1)) {
        console.rightPressed = true;
        console.rightPressAt = local;
    }
    if (console.rightPressed && ImGui::IsMouseReleased(1)) {
        console.rightPressed = false;
        if (overView && console.running && isClick(console.rightPressAt, local) &&
            (!view || view->rightClickUsedFrame != frame)) {
            if (view) view->rightClickUsedFrame = frame;
            console.viewRightClick(ctx);
        }
    }
}

}  // namespace zelt

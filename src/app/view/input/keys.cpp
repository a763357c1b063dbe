/*
 * Handles the F key for a 3D view window. runViewKeys first checks that the view may take the key
 * at all, then hands Shift+F to shiftF and plain F to frameKey. Both act through the shared App
 * state, and shiftF lets the line selection win over the camera toggle.
 */
#include "app/view/input/keys.h"

#include <cstddef>
#include <mutex>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.h"
#include "app/common/command_service.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

void shiftF(App& app, int window)
{
    std::size_t lines = 0;
    {
        // The lock covers only the count, so createFace and setStatus run after editMutex has been
        // released.
        std::lock_guard lock(app.shared.editMutex);
        lines = app.shared.selectedLines.size();
    }
    if (lines >= 2) {
        app.viewObjects.createFace();
        return;
    }
    if (window != 0) {
        app.shared.setStatus(kFirstPersonMainViewOnly);
        return;
    }
    app.view.setFirstPerson(!app.view.camera.freeFly);
}

void frameKey(App& app)
{
    if (!app.cloudList.current) return;
    app.cloudList.landingTime = -100.0;
    if (!app.view.frameSelection()) app.view.frameAll();
}

void runViewKeys(App& app, bool hovered)
{
    const ImGuiIO& io = ImGui::GetIO();
    const bool flying = app.view.activeWindow() == 0 && app.view.camera.freeFly;
    // A running command or a typed command line takes the letters (F is a keyword of point input).
    const CadConsole& console = app.document.console;
    if (!(hovered || flying) || io.WantTextInput || app.view.viewEditModeOn() || !console.line.empty() ||
        app.commandService->commandRunning())
        return;
    // Passing false turns off key repeat, so holding Shift+F toggles first person once instead of
    // flickering.
    if (io.KeyCtrl || io.KeyAlt || !ImGui::IsKeyPressed(GLFW_KEY_F, false)) return;
    if (io.KeyShift) shiftF(app, app.view.activeWindow());
    else if (!flying && !console.typeAnywhere) frameKey(app);  // typed anywhere, F begins a command's name
}

}  // namespace zelt

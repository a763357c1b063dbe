/*
 * Handles Shift+F in the 3D view: with two or more lines selected it makes a face, otherwise it
 * switches first-person flight, which only window 0 allows.
 */
#include "app/view_keys.h"

#include <cstddef>
#include <mutex>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.h"

namespace zelt {

void shiftF(App& app, int window)
{
    // The count is copied out so that the lock is released before createFace runs.
    std::size_t lines = 0;
    {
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

void runViewKeys(App& app, bool hovered)
{
    const ImGuiIO& io = ImGui::GetIO();
    const bool flying = app.view.activeWindow() == 0 && app.view.camera.freeFly;
    // While flying the key works with the pointer off the view, so flight can still be ended. A
    // half-typed console line blocks it, since the F may belong to that text.
    if (!(hovered || flying) || io.WantTextInput || app.view.viewEditModeOn() || !app.console().line.empty()) return;
    if (io.KeyShift && !io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(GLFW_KEY_F, false)) shiftF(app, app.view.activeWindow());
}

}  // namespace zelt

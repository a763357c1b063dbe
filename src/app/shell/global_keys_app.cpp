// The program-wide keys of every UI frame, in their fixed order: function keys, clipboard commands, the
// picture-window sequence, save, section slab steps, panel and layout keys, snap keys, undo and redo, Escape
// and Delete.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "app/panels/docked/desk_panels.h"
#include "app/panels/floating/help_windows.h"
#include "app/panels/host.h"
#include "app/panels/floating/surface_delete_dialog.h"
#include "app/project/flow.h"
#include "app/shell/frame_loop.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/objects/gizmo.h"
#include "app/view/tools/dimension_handles.h"

#include "app/panels/keys.h"
#include "app/panels/floating/picture_window.h"
#include "ui/keys.h"

#include <imgui.h>

namespace zelt {

void PanelHost::toggleDrafting(bool& value, const char* label)
{
    app.shared.setStatus(toggleDraftingSwitch(value, label));
    app.commands.saveDraftingSettings();
}

void PanelHost::togglePanelByKey(const std::string& name)
{
    bool shown = !panelShown(name);
    setPanelShown(name, shown);
    if (shown) dock.focusPanel(name);
    app.shared.setStatus(name + (shown ? ": shown" : ": hidden"));
}

void PanelHost::handleGlobalKeys()
{
    using ui::Key;
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl, alt = io.KeyAlt, shift = io.KeyShift;
    CadConsole& cad = app.document.console;
    // Only a text field elsewhere keeps the view's keys from the command line; an active button or the
    // window holding the mouse does not.
    cad.textInputElsewhere = io.WantTextInput;

    if (cad.acadFKeys && !ctrl && !alt) {
        if (ui::isKeyPressed(Key::F2) && !layersEditingName) cad.historyOpen = !cad.historyOpen;
        if (ui::isKeyPressed(Key::F3) && !cad.blenderKeys) app.shared.setStatus(toggleObjectSnaps(app.commands.snaps));
        if (ui::isKeyPressed(Key::F8)) toggleDrafting(cad.orthoOn, "Ortho (F8)");
        if (ui::isKeyPressed(Key::F10)) toggleDrafting(cad.polarOn, "Polar tracking (F10)");
        if (ui::isKeyPressed(Key::F11)) toggleDrafting(cad.otrackOn, "Object snap tracking (F11)");
        if (ui::isKeyPressed(Key::F12)) toggleDrafting(cad.dynOn, "Dynamic input (F12)");
    }

    // The search and the key reference answer whenever no text field takes the keys: keyboard navigation
    // makes every focused panel want the keyboard, and these two keys must still reach them.
    if (!io.WantTextInput) {
        if (ctrl && !shift && !alt && ui::isKeyPressed(Key::K)) app.panelHost.openSettingsSearch();
        if (!ctrl && !alt)
            for (ImWchar c : io.InputQueueCharacters)
                if (c == '?') app.help.openKeyboardShortcuts();
    }
    if (!io.WantCaptureKeyboard) {
        if (ctrl && !alt && !app.commandService->commandRunning()) {
            if (ui::isKeyPressed(Key::C)) app.commands.runCommand(shift ? "COPYBASE" : "COPYCLIP");
            if (ui::isKeyPressed(Key::X) && !shift) app.commands.runCommand("CUTCLIP");
            if (ui::isKeyPressed(Key::V) && !app.view.viewEditModeOn()) app.commands.runCommand(shift ? "PASTEBLOCK" : "PASTECLIP");
        }
    }

    // While a drafting command runs, typed keys belong to the command line.
    if (app.commandService->commandRunning() && !ctrl) io.WantCaptureKeyboard = true;
    if (io.WantCaptureKeyboard) return;

    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::B, Key::A}) {
        if (!ui::isKeyPressed(k)) continue;
        if (app.frame.loop.sequence.press(k, ImGui::GetTime())) {
            startSplash();
            app.frame.loop.pictureUp = true;
            app.frame.loop.pictureFrame = ImGui::GetFrameCount();
            app.shared.setStatus("Up, up, down, down, left, right, left, right, B, A -- press anything to put it away.");
        }
    }
    if (ctrl && !alt && ui::isKeyPressed(Key::S)) (shift ? app.project.saveAsRequested : app.project.saveRequested) = true;
    if (ctrl && !shift && !alt) {
        if (ui::isKeyPressed(Key::Up, true)) app.deskPanels.section.step(+1);
        if (ui::isKeyPressed(Key::Down, true)) app.deskPanels.section.step(-1);
    }

    // Panel keys: Ctrl in the default keymap, Alt in the Blender keymap.
    const bool panelChord = cad.blenderKeys ? (alt && !ctrl) : (ctrl && !alt);
    if (panelChord)
        for (const NumpadPanelKey& row : numpadPanelTable()) {
            if (!ui::isKeyPressed(row.key)) continue;
            if (row.key == Key::KeypadAdd && app.view.viewEditModeOn() && !cad.blenderKeys) continue;
            togglePanelByKey(row.panel);
        }
    if (ctrl && alt)
        for (std::size_t i = 0; i < kLayoutKeys.size(); ++i)
            if (ui::isKeyPressed(kLayoutKeys[i]) && i < layouts.layouts.size()) applyLayout(int(i));

    if (!ctrl && !alt && !cad.acadFKeys) {
        for (int i = 0; i < kSnapKinds; ++i) {
            const SnapKind& kind = snapKinds()[std::size_t(i)];
            if (kind.key == Key::None) continue;
            if (kind.key == Key::F2 && layersEditingName) continue;
            if (cad.blenderKeys && (kind.key == Key::F3 || kind.key == Key::F9)) continue;
            if (!ui::isKeyPressed(kind.key)) continue;
            app.shared.setStatus(toggleSnapKind(app.commands.snaps, i));
            noteSnapToggle(app.commands.snaps.flash, i, ImGui::GetTime());
        }
        if (ui::isKeyPressed(Key::F10)) app.shared.setStatus(toggleSnapSuspension(app.commands.snaps));
    }

    if (!app.view.viewEditModeOn() && ctrl) {
        if (ui::isKeyPressed(Key::Z, true) && !layersVisibilityUndoActive) app.commands.undoRedo(true);
        if (ui::isKeyPressed(Key::Y, true)) app.commands.undoRedo(false);
    } else if (ctrl && !alt && !shift) {
        // The edit mode holds undo and redo: they step through its own steps.
        if (ui::isKeyPressed(Key::Z, true)) app.meshEdit.undoEditStep(true);
        if (ui::isKeyPressed(Key::Y, true)) app.meshEdit.undoEditStep(false);
    }

    // The Face -> surface mode takes Esc and Enter while it runs.
    const bool faceKeys = !app.commandService->commandRunning() &&
                          app.surfacesPanel.faceToSurfaceKey(ui::isKeyPressed(Key::Escape),
                                                             ui::isKeyPressed(Key::Enter) || ui::isKeyPressed(Key::KeypadEnter));
    // Esc during an object gizmo drag puts the drag back and keeps the selection.
    if (!faceKeys && ui::isKeyPressed(Key::Escape) && !app.commandService->commandRunning() && !app.view.viewToolActive() &&
        !app.view.viewEditModeOn() && !app.objectEdits.gizmo->dragging()) {
        bool lines = false;
        {
            std::lock_guard lock(app.shared.editMutex);
            lines = !app.shared.selectedLines.empty();
        }
        if (!lines && !app.view.viewHasSelection() && app.shared.openObjectId.load() != 0) app.objectEdits.leaveObjectEdit();
        app.view.clearViewSelection();
        std::lock_guard lock(app.shared.editMutex);
        if (!app.shared.selectedLines.empty()) {
            app.shared.selectedLines.clear();
            app.shared.editCounter.fetch_add(1);
        }
    }

    if (ui::isKeyPressed(Key::Delete, true) && !layersEditingName && !app.view.viewEditModeOn()) {
        if (shift) {
            app.fullDetail.undoPointDelete();
        } else if (!deleteSelectedDimension(app) && !app.surfacesPanel.deleteSurfacePointsKey() &&
                   !app.surfaceDelete.deleteKey() && !app.viewObjects.deleteKey()) {
            bool pointsSelected = false;
            {
                std::lock_guard lock(app.shared.pointSelectionMutex);
                pointsSelected = app.shared.selectedPointCount > 0;
            }
            if (pointsSelected) {
                // The same request the VR session raises; carried out with the VR requests below.
                app.shared.reqDeleteSelectedPoints.fetch_add(1);
            } else {
                app.view.deleteSelection();
            }
        }
    }
}

}  // namespace zelt

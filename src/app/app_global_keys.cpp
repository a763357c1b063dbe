// The program-wide keys of every UI frame, in their fixed order: function keys, clipboard commands, the
// picture-window sequence, save, section slab steps, panel and layout keys, snap keys, undo and redo, Escape
// and Delete.
#include "app/app.h"

#include "app/panel_keys.h"
#include "app/picture_window.h"
#include "ui/keys.h"

#include <imgui.h>

namespace zelt {

// Flips the switch through the reference and saves the drafting settings at once, so the choice
// does not depend on an orderly exit.
void App::toggleDrafting(bool& value, const char* label)
{
    shared.setStatus(toggleDraftingSwitch(value, label));
    saveDraftingSettings();
}

void App::togglePanelByKey(const std::string& name)
{
    // The wanted state is read before it is changed. Focus is asked for only when the panel
    // appears.
    bool shown = !panelShown(name);
    setPanelShown(name, shown);
    if (shown) dock.focusPanel(name);
    shared.setStatus(name + (shown ? ": shown" : ": hidden"));
}

// The order of the blocks is part of the behaviour. The first two have their own conditions, then
// a return stops everything below while a text field or a running command has the keyboard.
void App::handleGlobalKeys()
{
    using ui::Key;
    ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl, alt = io.KeyAlt, shift = io.KeyShift;
    CadConsole& cad = console();
    // Read before the rule for running commands sets WantCaptureKeyboard below, so the console
    // sees what ImGui reported and not this method's own change.
    cad.textInputElsewhere = io.WantCaptureKeyboard;

    // This block stands before the capture check, so these keys work while text is being typed. F2
    // is held back while a layer name is edited.
    if (cad.acadFKeys && !ctrl && !alt) {
        if (ui::isKeyPressed(Key::F2) && !layersEditingName) cad.historyOpen = !cad.historyOpen;
        if (ui::isKeyPressed(Key::F3) && !cad.blenderKeys) shared.setStatus(toggleObjectSnaps(snaps));
        if (ui::isKeyPressed(Key::F8)) toggleDrafting(cad.orthoOn, "Ortho (F8)");
        if (ui::isKeyPressed(Key::F10)) toggleDrafting(cad.polarOn, "Polar tracking (F10)");
        if (ui::isKeyPressed(Key::F11)) toggleDrafting(cad.otrackOn, "Object snap tracking (F11)");
        if (ui::isKeyPressed(Key::F12)) toggleDrafting(cad.dynOn, "Dynamic input (F12)");
    }

    if (!io.WantCaptureKeyboard) {
        if (ctrl && !shift && !alt && ui::isKeyPressed(Key::K)) uiFramework.openSettingsSearch();
        // Clipboard commands start only when no command runs, so they do not break into one.
        // Ctrl+Shift+C gives COPYBASE and plain Ctrl+C gives COPYCLIP.
        if (ctrl && !alt && !commandRunning()) {
            if (ui::isKeyPressed(Key::C)) runCommand(shift ? "COPYBASE" : "COPYCLIP");
            if (ui::isKeyPressed(Key::X) && !shift) runCommand("CUTCLIP");
            if (ui::isKeyPressed(Key::V) && !view.viewEditModeOn()) runCommand(shift ? "PASTEBLOCK" : "PASTECLIP");
        }
    }

    // While a drafting command runs, typed keys belong to the command line.
    if (commandRunning() && !ctrl) io.WantCaptureKeyboard = true;
    if (io.WantCaptureKeyboard) return;

    // Several of these keys pressed in one frame are fed in the order of this list, not in the
    // order they were struck.
    for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right, Key::B, Key::A}) {
        if (!ui::isKeyPressed(k)) continue;
        if (loop.sequence.press(k, ImGui::GetTime())) {
            startSplash();
            loop.pictureUp = true;
            loop.pictureFrame = ImGui::GetFrameCount();
            shared.setStatus("Up, up, down, down, left, right, left, right, B, A -- press anything to put it away.");
        }
    }
    if (!ctrl && !alt)
        for (ImWchar c : io.InputQueueCharacters)
            if (c == '?') uiFramework.openKeyboardShortcuts();
    if (ctrl && !alt && ui::isKeyPressed(Key::S)) (shift ? saveAsRequested : saveRequested) = true;
    if (ctrl && !shift && !alt) {
        if (ui::isKeyPressed(Key::Up, true)) desktopPanels.sectionSlabStatus(+1);
        if (ui::isKeyPressed(Key::Down, true)) desktopPanels.sectionSlabStatus(-1);
    }

    // Panel keys: Ctrl in the default keymap, Alt in the Blender keymap.
    const bool panelChord = cad.blenderKeys ? (alt && !ctrl) : (ctrl && !alt);
    if (panelChord)
        for (const NumpadPanelKey& row : numpadPanelTable()) {
            if (!ui::isKeyPressed(row.key)) continue;
            // In the default keymap, view edit mode keeps Ctrl and keypad plus for itself, so the
            // panel is not toggled as well.
            if (row.key == Key::KeypadAdd && view.viewEditModeOn() && !cad.blenderKeys) continue;
            togglePanelByKey(row.panel);
        }
    // The key's place in the table is the layout's index. A key beyond the number of layouts does
    // nothing.
    if (ctrl && alt)
        for (std::size_t i = 0; i < kLayoutKeys.size(); ++i)
            if (ui::isKeyPressed(kLayoutKeys[i]) && i < layouts.size()) uiFramework.applyLayout(int(i));

    // The other meaning of the function keys: this block needs acadFKeys off and the drafting
    // block above needs it on, so one press cannot do both.
    if (!ctrl && !alt && !cad.acadFKeys) {
        for (int i = 0; i < kSnapKinds; ++i) {
            const SnapKind& kind = snapKinds()[std::size_t(i)];
            if (kind.key == Key::None) continue;
            if (kind.key == Key::F2 && layersEditingName) continue;
            // The Blender keymap leaves F3 and F9 out of the snap toggles.
            if (cad.blenderKeys && (kind.key == Key::F3 || kind.key == Key::F9)) continue;
            if (!ui::isKeyPressed(kind.key)) continue;
            shared.setStatus(toggleSnapKind(snaps, i));
            view.noteSnapToggle(i);
        }
        if (ui::isKeyPressed(Key::F10)) shared.setStatus(toggleSnapSuspension(snaps));
    }

    if (!view.viewEditModeOn() && ctrl) {
        // Undo gives way while the layers panel has its own visibility undo active; redo has no
        // such exception.
        if (ui::isKeyPressed(Key::Z, true) && !layersVisibilityUndoActive) undoRedo(true);
        if (ui::isKeyPressed(Key::Y, true)) undoRedo(false);
    }

    // Escape works in stages. With an object open and lines selected, the first press only clears
    // the selection, and a second, with nothing left selected, leaves the object.
    if (ui::isKeyPressed(Key::Escape) && !commandRunning() && !view.viewToolActive()) {
        bool lines = false;
        {
            // The lock ends with this block, so it is not held while the object and view calls
            // below run.
            std::lock_guard lock(shared.editMutex);
            lines = !shared.selectedLines.empty();
        }
        if (!lines && !view.viewHasSelection() && shared.openObjectId.load() != 0) objects.leaveObjectEdit();
        view.clearViewSelection();
        std::lock_guard lock(shared.editMutex);
        // Tested again under the lock, after the view has cleared its selection. The edit counter
        // goes up only if lines were really removed here.
        if (!shared.selectedLines.empty()) {
            shared.selectedLines.clear();
            shared.editCounter.fetch_add(1);
        }
    }

    // One press does one thing, and the first taker wins: with Shift the last point deletion is
    // undone, otherwise the view's own deletion, then selected points, then the drawing selection,
    // then selected lines.
    if (ui::isKeyPressed(Key::Delete, true) && !layersEditingName && !view.viewEditModeOn()) {
        if (shift) {
            regions.undoPointDelete();
        } else if (!view.deleteInView()) {
            bool pointsSelected = false;
            {
                std::lock_guard lock(shared.pointSelectionMutex);
                pointsSelected = shared.selectedPointCount > 0;
            }
            // A counter and not a flag, so two presses before it is read stay two requests.
            if (pointsSelected) {
                // The same request the VR session raises; carried out with the VR requests below.
                shared.reqDeleteSelectedPoints.fetch_add(1);
            } else if (!view.deleteViewDrawingSelection()) {
                bool lines = false;
                {
                    std::lock_guard lock(shared.editMutex);
                    lines = !shared.selectedLines.empty();
                }
                if (lines) view.viewSelectionCommand(0);
            }
        }
    }
}

}  // namespace zelt

// The key reference window fed from the program's state, and the About box.
#include "app/panels/floating/help_windows.h"

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/panels/keys.h"
#include "app/common/services.h"
#include "app/common/text.h"
#include "scene/object_lock.h"
#include "ui/panel_window.h"

#include <imgui.h>

namespace zelt {

HelpWindows::HelpWindows(App& owner) : app(owner) {}

void HelpWindows::openKeyboardShortcuts()
{
    // The view's draw mode lives with the view's interaction; until it is built no draw tool is armed.
    shortcuts.open(ui::shortcutTabFor(app.commandService->commandRunning(), app.view.cloudGestureRunning(), false,
                                      app.viewTools.shapes.armed()));
}

ui::ShortcutFacts HelpWindows::shortcutFacts()
{
    ui::ShortcutFacts f;
    for (const NumpadPanelKey& row : numpadPanelTable()) f.panelKeys.push_back({row.keyName, row.panel});
    for (const ui::SavedLayout& l : app.panelHost.layouts.layouts) f.layoutNames.push_back(l.name);
    for (const ObjectSnapRow& s : objectSnapTable()) f.snaps.push_back({s.label, s.key, s.colour});
    f.acadFKeys = app.document.console.acadFKeys;
    f.blenderKeys = app.document.console.blenderKeys;
    f.lengths = app.shared.lengthText();
    return f;
}

void HelpWindows::drawKeyboardShortcuts()
{
    if (!shortcuts.shown) return;
    ui::ShortcutsWindowHooks h;
    h.acadFKeys = &app.document.console.acadFKeys;
    h.acadFKeysChanged = [this] { app.commands.saveDraftingSettings(); };
    h.draftingKeys = [this] {
        app.document.console.settingsOpen = true;
        app.document.console.settingsTab = 3;  // "Keys"
    };
    h.userManual = [] { openUserManual(); };
    h.symbols = app.panelHost.fonts.symbols;
    shortcuts.draw(shortcutFacts(), h);
}

void HelpWindows::openAbout() { ui::openOrFocusWindow(aboutShown, "About ZELTA"); }

void HelpWindows::drawAbout()
{
    if (!aboutShown) return;
    ui::centerNextWindow(false);
    if (ui::beginPanel("About ZELTA", &aboutShown, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextColored(ImVec4(0.55f, 0.85f, 1.0f, 1.0f), "ZELTA %s", kVersionText);
        ImGui::TextDisabled("built %s", __DATE__);
        ImGui::TextUnformatted("A VR point-cloud CAD editor for LAS surveys.");
        ImGui::Separator();
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetFontSize() * 24);
        ImGui::TextWrapped("Draw CAD geometry directly over laser scans \xE2\x80\x94 in the headset or from the desktop, "
                           "on the same drawing:");
        static const char* const features[] = {
            "Point clouds: LAS / ReCap (.rcp, .rcs) \xE2\x86\x92 streamed octree, editing, classification",
            "Drawing: lines, faces, dimensions, layers, work planes, snapping",
            "Surfaces: resampling, meshing, contours, profiles, volumes",
            "Deliverables: DXF, LAS, ReCap (.rcp), meshes, LandXML, orthophotos and reports; live AutoCAD / ZWCAD "
            "link"};
        for (const char* line : features) {
            ImGui::Bullet();
            ImGui::TextWrapped("%s", line);
        }
        ImGui::PopTextWrapPos();
        ImGui::TextDisabled("OpenXR + Vulkan \xC2\xB7 Dear ImGui desktop GUI");
        ImGui::Separator();
        ImGui::Spacing();
        if (ImGui::Button("Open the user manual")) openUserManual();
    }
    ui::endPanel();
}

}  // namespace zelt

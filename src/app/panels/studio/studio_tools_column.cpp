// The tools column of the studio skin and the per-frame bars around the main window. Each slot shows one tool
// of its group; a right-click or a long press opens the flyout with the others. The icons shrink when the window
// is too low for them, so undo and redo at the foot always stay reachable.
#include "app/panels/studio/studio_shell.h"

#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/panels/overlay.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "ui/skin.h"
#include "ui/tool_icons.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace zelt {

namespace {

// Draws the palette of tool slots as a side bar on the left and watches how much room the bars
// leave in the main window. drawStudioBars runs the frame: options bar, tools, the overlay's bars,
// then a comparison of the free area with the one seen last, which has to come after the bars. The
// column carries its icon size from one frame to the next in toolsIconFit, and a pick in a slot's
// flyout goes to the same startTool as a plain click.
constexpr float kHoldSeconds = 0.35f;

// Call it within the slot's PushID scope: the popup id "##fly" is hashed with the slot, and
// OpenPopup has to run under the same scope. It returns at once while this slot's flyout is
// closed.
void drawFlyout(StudioShell& shell, int slot, int shown)
{
    const auto& group = ui::toolPaletteTable()[std::size_t(slot)];
    if (!ImGui::BeginPopup("##fly")) return;
    const float h = ImGui::GetFrameHeight();
    for (std::size_t i = 0; i < group.size(); ++i) {
        const ui::PaletteTool& tool = group[i];
        ImGui::PushID(int(i));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Room for icon, label and key hint. With h 20 and a label 60 wide the row is 32 + 60 +
        // 140 = 232: the label runs from 26 to 86 and the hint ends at 226.
        const float width = 1.6f * h + ImGui::CalcTextSize(tool.label).x + 140;
        const bool chosen = ImGui::Selectable("##o", int(i) == shown, 0, ImVec2(width, h));
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
        ui::drawToolIcon(list, tool.icon, ImVec2(at.x + h / 2, at.y + h / 2), 0.7f * h, text);
        const float textY = at.y + (h - ImGui::GetFontSize()) / 2;
        list->AddText(ImVec2(at.x + 1.3f * h, textY), text, tool.label);
        const std::string key = ui::flyoutKeyHint(tool);
        if (!key.empty()) {
            const float keyWidth = ImGui::CalcTextSize(key.c_str()).x;
            list->AddText(ImVec2(at.x + width - 6 - keyWidth, textY), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                          key.c_str());
        }
        ImGui::PopID();
        if (chosen) {
            shell.startTool(slot, int(i));
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

}  // namespace

void StudioShell::drawToolsPanel()
{
    const auto& table = ui::toolPaletteTable();
    if (paletteSlotChoice.size() < table.size()) paletteSlotChoice.resize(table.size(), 0);
    bool& twoColumns = app.panelHost.twoToolColumns;
    const float frame = ImGui::GetFrameHeight();
    const float s = ui::toolsIconSize(frame, toolsIconFit);

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    const float grey = ui::studioGrey(1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(grey, grey, grey, 1));
    // Two icons, the 2 between them and 4 of padding on each side make 2 * s + 10; one icon needs
    // s + 8. At s = 30 that is 70 or 38.
    const float width = twoColumns ? 2 * s + 10 : s + 8;
    const bool open = ImGui::BeginViewportSideBar("##studioTools", ImGui::GetMainViewport(), ImGuiDir_Left, width,
                                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                                      ImGuiWindowFlags_NoScrollWithMouse);
    if (open) {
        if (ui::toolIconButton("##twocol", twoColumns ? 58 : 57, s, false,
                               twoColumns ? "One column of tools" : "Two columns of tools", false, 0)) {
            twoColumns = !twoColumns;
            // publishStudioState copies the flag for the settings file but asks for no save on its
            // account, so the click does.
            ImGui::MarkIniSettingsDirty();
        }
        ImGui::Separator();
        int rows = 1;  // the fold button's
        for (std::size_t r = 0; r < table.size(); ++r) {
            const int slot = int(r);
            const auto& group = table[r];
            const int c = shownTool(slot);
            const ui::PaletteTool& tool = group[std::size_t(c)];
            if (ui::slotSharesLine(slot, twoColumns))
                ImGui::SameLine();
            else
                ++rows;
            ImGui::PushID(slot);
            const ImVec2 slotMin = ImGui::GetCursorScreenPos();
            const bool many = group.size() > 1;
            const std::string tip = ui::slotTooltip(tool, many);
            if (ui::toolIconButton("##slot", tool.icon, s, isToolActive(tool), tip.c_str(), many, 0))
                startTool(slot, c);
            // A right-click, or a press held long enough, opens the others of the group once per press.
            ImGuiStorage* storage = ImGui::GetStateStorage();
            const ImGuiID holdId = ImGui::GetID("##hold");
            bool openFlyout = many && ImGui::IsItemClicked(ImGuiMouseButton_Right);
            // The stored flag stops a held press from reopening the flyout: at 0.40 s it is still
            // false and the flyout opens, at 0.42 s it is true and nothing happens. It clears once
            // the left button is up.
            if (many && ImGui::IsItemActive() && ImGui::GetIO().MouseDownDuration[0] > kHoldSeconds &&
                !storage->GetBool(holdId)) {
                storage->SetBool(holdId, true);
                openFlyout = true;
            }
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) storage->SetBool(holdId, false);
            if (openFlyout) {
                // Both ways of setting openFlyout require many, so drawFlyout below runs in the
                // same frame and takes this position. Otherwise the next window begun would take
                // it.
                ImGui::SetNextWindowPos(ImVec2(slotMin.x + s + 4, slotMin.y));
                ImGui::OpenPopup("##fly");
            }
            if (many) drawFlyout(*this, slot, c);
            ImGui::PopID();
            if (ui::gapAfterSlot(slot)) {
                if (twoColumns && slot == 12) ImGui::NewLine();
                ImGui::Dummy(ImVec2(1, 3));
                ImGui::Separator();
                ImGui::Dummy(ImVec2(1, 1));
            }
        }
        // Shrink the icons for the next frame when undo and redo would not fit under them.
        const float windowHeight = ImGui::GetWindowHeight();
        // Read before the cursor moves to the foot, as it must measure where the slots end.
        const float cursorY = ImGui::GetCursorPosY();
        toolsIconFit = ui::fitToolIcons(frame, s, windowHeight, cursorY, rows, twoColumns);
        const float foot = twoColumns ? s : 2 * s;
        // Pins the pair to the foot. In one column with s = 30 and a height of 800 it starts at
        // 730; slots that end lower push it down instead of being drawn over.
        if (cursorY < windowHeight - foot - 10) ImGui::SetCursorPosY(windowHeight - foot - 10);
        UndoHistory& history = app.document.history;
        ImGui::BeginDisabled(history.undoStack.empty());
        if (ui::toolIconButton("##undo", 54, s, false, "Undo (Ctrl+Z)", false, 0)) app.commands.undoRedo(true);
        ImGui::EndDisabled();
        if (twoColumns) ImGui::SameLine();
        ImGui::BeginDisabled(history.redoStack.empty());
        if (ui::toolIconButton("##redo", 55, s, false, "Redo (Ctrl+Y)", false, 0)) app.commands.undoRedo(false);
        ImGui::EndDisabled();
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

bool StudioShell::barsSettling() const { return settleFrames > 0; }

void StudioShell::drawStudioBars()
{
    if (ui::skinState().skin == PanelHost::kStudioSkin) {
        if (app.panelHost.optionsBarShown) drawOptionsBar();
        drawToolsPanel();
    }
    const float railFitBefore = app.overlay.railIconFit;
    app.overlay.barsStep();
    // The build rect already counts the side bars submitted this frame, whereas the viewport's
    // public work area takes them in only on the next one.
    const ImRect work = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport())->GetBuildWorkRect();
    const float now[4] = {work.Min.x, work.Min.y, work.Max.x, work.Max.y};
    if (!std::equal(now, now + 4, lastWork)) {
        std::copy(now, now + 4, lastWork);
        // The first rect ever seen is no change, so it sets no wait. A later change sets 3, and
        // three frames with the same rect bring it to 0; a new change starts over.
        settleFrames = workSeen ? 3 : 0;
        workSeen = true;
    } else if (settleFrames > 0) {
        --settleFrames;
    }
    // The rail's icons shrink in the frame after they overflow it: drawn until they stand where they stay.
    if (app.overlay.railIconFit != railFitBefore) settleFrames = std::max(settleFrames, 2);
}

}  // namespace zelt

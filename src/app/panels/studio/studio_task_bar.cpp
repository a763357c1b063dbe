// The task bar floating over the 3D view in the studio skin: the next steps for what is selected (cloud points,
// drawing objects, or nothing), derived every frame. The user may drag it by its grip and hide it.
#include "app/panels/studio/studio_shell.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "cloud/colour_modes.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "ui/tool_icons.h"

#include <imgui_internal.h>

#include <cstdio>
#include <mutex>

namespace zelt {

// Draws a floating strip of buttons whose set depends on the selection: selected cloud points win,
// then selected drawing objects, then a general set when neither exists. Each frame the selection
// is counted under locks, turned into a text and a button count, and handed to the box layout
// before anything is drawn. Clicks then go out to the command line, the view or the cloud list.
// The cloud colour modes offered in the strip's popup are applied here too, each starting from a
// reset to the cloud's own colours.
StudioShell::DrawingSelection StudioShell::drawingSelection() const
{
    DrawingSelection out;
    std::vector<std::uint32_t> ids;
    bool oneClosed = false;
    std::size_t lines = 0;
    {
        // Both mutexes are taken in one step, which avoids a deadlock through lock order. The
        // entity pointer is used inside this block alone; what leaves it are copies.
        std::scoped_lock lock(app.shared.stateMutex, app.shared.editMutex);
        ids = app.shared.selectedEntityIds();
        lines = app.shared.selectedLines.size();
        if (ids.size() == 1)
            if (const draw::Entity* e = app.shared.drawing.findEntity(ids[0])) oneClosed = e->isClosed();
    }
    // The cast drops const so the view can be held as a plain CadView reference; this method just
    // reads through it.
    CadView& view = const_cast<AppCadView&>(app.commands.cadView);
    // Entities, points, faces and a dimension add up: two entities, one point and a selected
    // dimension give 4. A negative dimension index means none.
    out.count = ids.size() + view.selectedPointIds().size() + app.viewObjects.selectedFaces.size() +
                (view.selectedDimension >= 0 ? 1 : 0);
    // Selected lines count only when nothing else is selected, so three lines beside one entity
    // give 1, not 4.
    if (out.count == 0) out.count = lines;
    out.oneClosed = ids.size() == 1 && oneClosed;
    return out;
}

// Undoes the height, intensity and classification colourings together, so that a mode set
// afterwards does not stack on an earlier one. A selected index outside the list skips the colour
// restore, but the two view-wide settings are still switched off.
void StudioShell::plainCloudColours()
{
    const int selected = app.cloudList.selectedCloud;
    if (selected >= 0 && std::size_t(selected) < app.cloudList.clouds.size()) {
        const auto& octree = app.cloudList.clouds[std::size_t(selected)].octree;
        // Stored colours are put back only if the octree exists and its backup is complete;
        // otherwise the cloud's colours are left as they are.
        if (octree && colourBackupFull(*octree)) app.cloudList.restoreCloudColours(selected);
    }
    app.view.cloudDisplay.intensityRamp = false;
    if (app.view.colourByClass) app.cloudList.setClassColouring(false);
}

// Switches to one colouring by clearing the others first. Height with no valid selected cloud
// still clears them and then colours nothing; an unknown mode changes nothing.
void StudioShell::colourCloudBy(int mode)
{
    const int selected = app.cloudList.selectedCloud;
    const bool haveSelected = selected >= 0 && std::size_t(selected) < app.cloudList.clouds.size();
    switch (mode) {
    case 0: plainCloudColours(); break;
    case 1:
        plainCloudColours();
        app.view.cloudDisplay.intensityRamp = true;
        break;
    case 2:
        plainCloudColours();
        if (haveSelected) app.cloudList.colourCloudByHeight(selected);
        break;
    case 3:
        // Checked before the reset, so asking for classes without an open cloud keeps the present
        // colouring.
        if (!cloudOpen()) return;
        plainCloudColours();
        app.cloudList.setClassColouring(true);
        break;
    default: break;
    }
}

void StudioShell::drawTaskBar(ImVec2 viewPos, ImVec2 viewSize, float bottomReserve)
{
    if (!app.panelHost.taskBarShown) return;
    std::int64_t points = 0;
    {
        // The count is copied under its own lock, which is released before drawingSelection takes
        // the other two, so the locks are not nested here.
        std::lock_guard lock(app.shared.pointSelectionMutex);
        points = app.shared.selectedPointCount;
    }
    const DrawingSelection drawing = points > 0 ? DrawingSelection{} : drawingSelection();
    std::string text;
    // The layout needs the number of buttons in advance, so these figures must follow the branches
    // below. A drawing selection has six, plus area and hatch for a closed outline, making 8; with
    // no selection there are two, plus brush, colour and solo with a cloud, making 5. The hide
    // button is not included.
    int buttons = 0;
    if (points > 0) {
        text = ui::fmtThousands(std::uint64_t(points)) + " points";
        buttons = 5;
    } else if (drawing.count > 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%zu selected", drawing.count);
        text = buf;
        buttons = drawing.oneClosed ? 8 : 6;
    } else {
        buttons = cloudOpen() ? 5 : 2;
    }
    const float frame = ImGui::GetFrameHeight();
    const float textWidth = text.empty() ? 0 : ImGui::CalcTextSize(text.c_str()).x;
    const ui::TaskBarBox box = ui::taskBarBox(viewPos.x, viewPos.y, viewSize.x, viewSize.y, bottomReserve, frame,
                                              textWidth, buttons, taskBarOffset.x, taskBarOffset.y);
    // Leaving here, before the first style push, keeps ImGui's style stacks balanced.
    if (!box.visible) return;
    const float v = box.iconSize;

    const float popupGrey = ui::studioGrey(2), borderGrey = ui::studioGrey(4);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(popupGrey, popupGrey, popupGrey, 1));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(borderGrey, borderGrey, borderGrey, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    ImGui::SetCursorScreenPos(ImVec2(box.x, box.y));
    if (ImGui::BeginChild("##studioTaskBar", ImVec2(box.width, box.height), true,
                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav)) {
        // The grip: drag to move, double-click to put it back.
        const ImVec2 gripAt = ImGui::GetCursorScreenPos();
        // ImGui keeps the pressed grip active until the mouse is released, so a drag goes on when
        // the pointer slips off it. The box is already placed, so a new offset shows in the next
        // frame.
        ImGui::InvisibleButton("##grip", ImVec2(0.6f * frame, v));
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        if (ImGui::IsItemActive()) {
            taskBarOffset.x += ImGui::GetIO().MouseDelta.x;
            taskBarOffset.y += ImGui::GetIO().MouseDelta.y;
        }
        if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) taskBarOffset = ImVec2(0, 0);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Drag to move the task bar; double-click puts it back");
        // The icon is centred on the grip: 0.3 of the frame height is half the grip's 0.6 width.
        ui::drawToolIcon(ImGui::GetWindowDrawList(), 75, ImVec2(gripAt.x + 0.3f * frame, gripAt.y + v / 2), 0.6f * v,
                         ImGui::GetColorU32(ImGuiCol_TextDisabled));
        if (!text.empty()) {
            ImGui::SameLine();
            // The 6 matches the window padding pushed above. With 30 pixel icons and 14 pixel text
            // the line starts at 6 + 8 = 14, level with the icons' middle.
            ImGui::SetCursorPosY(6 + (v - ImGui::GetTextLineHeight()) / 2);
            ImGui::TextUnformatted(text.c_str());
        }
        ImGui::SameLine();
        ImGui::SetCursorPosY(6);
        CadConsole& console = app.document.console;
        auto runCommand = [this](const std::string& word) {
            CadCtx ctx = app.commands.commandContext();
            app.document.console.run(ctx, word);
        };
        // Leaves the cursor on the same row after the icon, so callers can chain buttons without
        // placing them.
        auto button = [&](const char* id, int icon, const char* tip) {
            const bool clicked = ui::toolIconButton(id, icon, v, false, tip, false, 0);
            ImGui::SameLine();
            return clicked;
        };
        if (points > 0) {
            drawPointSelectionBar(true);
            ImGui::SameLine();
            ImGui::SetCursorPosY(6);
        } else if (drawing.count > 0) {
            if (button("##tmove", 13, "Move (M)")) runCommand("MOVE");
            if (button("##tcopy", 14, "Copy (CO)")) runCommand("COPY");
            if (button("##trot", 15, "Rotate (RO)")) runCommand("ROTATE");
            if (drawing.oneClosed) {
                if (button("##tarea", 12, "Area and perimeter (LIST)")) runCommand("LIST");
                if (button("##thatch", 25, "Hatch it (H)")) runCommand("HATCH");
            }
            // The button stands left of the &&, so it is drawn even without a cloud; the click
            // then has no effect.
            if (button("##tframe", 63, "Frame the selection (Numpad .)") && cloudOpen()) app.view.frameSelection();
            if (button("##terase", 66, "Erase (Del)")) app.view.viewSelectionCommand(0);
            if (button("##tclear", 72, "Clear the selection")) app.view.clearViewSelection();
        } else {
            if (button("##tfit", 63, "Frame everything (Home)")) app.cloudList.frameAllClouds();
            // A copy, because run takes the word by reference and should not depend on the
            // console's own string while it works.
            const std::string last = console.lastCommand;
            const std::string repeatTip = last.empty() ? "Repeat the last command" : "Repeat " + last + " (Enter)";
            // With no earlier command the button is greyed out rather than left out, which keeps
            // the button count at the number given to the layout.
            ImGui::BeginDisabled(last.empty());
            if (button("##trep", 77, repeatTip.c_str())) runCommand(last);
            ImGui::EndDisabled();
            if (cloudOpen()) {
                // Goes through startTool, so the cloud refusals apply and the slot remembers this
                // choice.
                if (button("##tbrush", 34, "Select points with the brush (R)")) startTool(1, 0);
                // The popup is opened and begun inside the same child window, because ImGui
                // derives its ID from the current ID stack.
                if (button("##tcol", 70, "Colour the cloud by...")) ImGui::OpenPopup("##studioColBy");
                // Read once before the button, so icon state, tooltip and click agree. Without a
                // selected cloud, a click that would hide the others does nothing.
                const bool solo = app.viewTools.menu.soloActive;
                const bool clicked = ui::toolIconButton("##tsolo", 69, v, solo,
                                                        solo ? "Show the other clouds again" : "Hide the other clouds",
                                                        false, 0);
                ImGui::SameLine();
                if (clicked) {
                    if (solo)
                        app.viewTools.restoreCloudsView();
                    else if (app.cloudList.selectedCloud >= 0)
                        app.viewTools.soloCloud(app.cloudList.selectedCloud);
                }
            }
        }
        // Always last: hide the bar.
        const float small = 0.8f * v;
        // Centres the smaller button in the row: for 30 pixel icons it is 24 high and starts at 6
        // + 3 = 9.
        ImGui::SetCursorPosY(6 + (v - small) / 2);
        if (ui::toolIconButton("##tbarx", 72, small, false,
                               "Hide the task bar (View > Skins > Task bar brings it back)", false, 0)) {
            app.panelHost.taskBarShown = false;
            // ImGui does not see the flag change, so it has to be told that its settings need
            // saving.
            ImGui::MarkIniSettingsDirty();
        }
        if (ImGui::BeginPopup("##studioColBy")) {
            const int selected = app.cloudList.selectedCloud;
            const bool haveSelected = selected >= 0 && std::size_t(selected) < app.cloudList.clouds.size();
            // A full colour backup means the colours on show are not the cloud's own, so the first
            // entry loses its tick. Classification takes precedence over intensity: with both on,
            // the intensity entry is not ticked.
            const bool saved = haveSelected && app.cloudList.clouds[std::size_t(selected)].octree &&
                               colourBackupFull(*app.cloudList.clouds[std::size_t(selected)].octree);
            const bool intensity = app.view.cloudDisplay.intensityRamp, classes = app.view.colourByClass;
            if (ImGui::MenuItem("Its own colours (RGB)", nullptr, !intensity && !classes && !saved)) colourCloudBy(0);
            if (ImGui::MenuItem("Intensity", nullptr, intensity && !classes)) colourCloudBy(1);
            if (ImGui::MenuItem("Height", nullptr, haveSelected && app.cloudList.cloudColouredByHeight(selected)))
                colourCloudBy(2);
            if (ImGui::MenuItem("Classification", nullptr, classes)) colourCloudBy(3);
            ImGui::EndPopup();
        }
    }
    // ImGui requires EndChild even when BeginChild returned false, so it stands outside the if.
    // The pops below must match the three style variables and two colours pushed above.
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

}  // namespace zelt

// The options bar of the studio skin: the active tool's name, what that tool needs (the running command's
// prompt and options, the point-selection or crop settings, or with nothing active the view buttons, the
// current layer and the drafting switches) and the workspace button. Rebuilt every frame from the command line,
// the 3D view and the shared state; it keeps nothing of its own.
#include "app/panels/studio/studio_shell.h"

#include "app/app.h"
#include "app/common/camera_ops.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/view/input/commands.h"
#include "ui/property_rows.h"
#include "ui/skin.h"
#include "ui/tool_icons.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zelt {

namespace {

// Draws a thin upright line with 10 pixels on either side. The line itself takes no room in the
// layout, so the Dummy reserves its place, and the closing SameLine leaves the cursor ready for
// the next item in the bar.
void optionsBarSeparator()
{
    ImGui::SameLine(0, 10);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetFrameHeight();
    const float grey = ui::studioGrey(4);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 3), ImVec2(at.x, at.y + h - 3),
                                        ImGui::GetColorU32(ImVec4(grey, grey, grey, 1)), 1.0f);
    ImGui::Dummy(ImVec2(1, h));
    ImGui::SameLine(0, 10);
}

// The chrome font may be missing. The label then uses the current font, and push and pop hang on
// the same test so that the font stack stays balanced.
void boldLabel(const char* text)
{
    ImFont* bold = ui::skinState().chromeFont;
    if (bold) ImGui::PushFont(bold);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    if (bold) ImGui::PopFont();
}

}  // namespace

// Copies names and colours under layersMutex and draws from the copy, so the lock is not held
// while the combo runs. The choice goes back through the atomic activeLayer.
void StudioShell::drawLayerPicker()
{
    std::vector<std::pair<std::string, ImU32>> layers;
    int current = 0;
    {
        std::lock_guard lock(app.shared.layersMutex);
        // strnlen stops at the end of the array, so a name that fills it without a closing zero is
        // still read within bounds.
        for (const Layer& l : app.shared.layers)
            layers.emplace_back(std::string(l.name, strnlen(l.name, sizeof l.name)), IM_COL32(l.r, l.g, l.b, 255));
    }
    // The clamp below needs at least one layer, as its upper bound would otherwise be -1.
    if (layers.empty()) return;
    // The active index can lie past the end of the list: 5 with three layers shows the layer at
    // index 2. The stored index is not changed by this.
    current = std::clamp(int(app.shared.activeLayer.load()), 0, int(layers.size()) - 1);
    const float swatch = 0.8f * ImGui::GetFontSize();
    ui::dimText("Layer");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    // The wider left padding keeps the preview text clear of the colour swatch. It is popped right
    // after the combo begins, so the rows of the list keep the normal padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x + swatch + 6, ImGui::GetStyle().FramePadding.y));
    const ImVec2 comboAt = ImGui::GetCursorScreenPos();
    const bool open = ui::reportedBeginCombo("##p_Layer", layers[std::size_t(current)].first.c_str());
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("The layer new drawing goes on (Layers panel: the current layer).");
    {
        const float y = comboAt.y + (ImGui::GetFrameHeight() - swatch) / 2;
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(comboAt.x + 7, y), ImVec2(comboAt.x + 7 + swatch, y + swatch),
                                                  layers[std::size_t(current)].second, 2.0f);
    }
    if (!open) return;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The rows share the label "##l", so the pushed index is what tells them apart, also when
        // two layers have the same name.
        ImGui::PushID(int(i));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // The row itself has no visible text. Its swatch and name are painted over it from the
        // position taken just before.
        if (ImGui::Selectable("##l", int(i) == current, 0, ImVec2(0, ImGui::GetFontSize())))
            app.shared.activeLayer.exchange(std::int32_t(i));
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(ImVec2(at.x + 2, at.y + 2), ImVec2(at.x + 2 + swatch, at.y + 2 + swatch), layers[i].second,
                            2.0f);
        list->AddText(ImVec2(at.x + 2 + swatch + 10, at.y), ImGui::GetColorU32(ImGuiCol_Text), layers[i].first.c_str());
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// Draws the same five actions as text buttons with the count in front, or as icons alone. The
// count is read once under the lock, and the rest of the row works with that number for this
// frame.
void StudioShell::drawPointSelectionBar(bool iconsOnly)
{
    std::int64_t n = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        n = app.shared.selectedPointCount;
    }
    // A negative count is raised to 0 first, since it would turn into a huge number when made
    // unsigned.
    const std::string count = ui::fmtThousands(std::uint64_t(std::max<std::int64_t>(n, 0)));
    if (!iconsOnly) {
        ui::dimText("%s selected", count.c_str());
        ImGui::SameLine();
    }
    // Covers the whole row down to EndDisabled: without selected points or an open cloud, none of
    // the actions can be clicked.
    ImGui::BeginDisabled(n <= 0 || !cloudOpen());
    // Icons are 1.44 frame heights wide, rounded to whole pixels: a frame of 25 gives 36. Text
    // buttons do not use the size.
    const float icon = iconsOnly ? std::round(1.44f * ImGui::GetFrameHeight()) : 0;
    // The click is stored before SameLine moves on, and the caller acts on the returned value. An
    // icon button is handed its tip directly, while a text button gets it here, also when
    // disabled.
    auto action = [&](const char* text, const char* id, int kind, const char* tip) {
        const bool clicked = iconsOnly ? ui::toolIconButton(id, kind, icon, false, tip, false, 0) : ImGui::Button(text);
        if (!iconsOnly && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
        ImGui::SameLine();
        return clicked;
    };
    if (action("Classify...", "##tcls", 24, "Classify the selected points")) ImGui::OpenPopup("##studioCls");
    // The popup is begun every frame, not just on the click, because it stays open until a class
    // is chosen or it is dismissed.
    if (ImGui::BeginPopup("##studioCls")) {
        ImGui::TextDisabled("Give the %s selected points the class", count.c_str());
        const float swatch = 0.8f * ImGui::GetFontSize();
        for (int c = 0; c < 256; ++c) {
            bool named = false;
            {
                std::lock_guard lock(app.shared.classMutex);
                named = !app.shared.classNames[std::size_t(c)].empty();
            }
            const bool present = app.view.classCounts[std::size_t(c)] > 0;
            // Classes 0 to 18 are listed in any case, higher ones only with a name or points:
            // class 40 with neither is skipped, and a single counted point brings it in.
            if (c >= 19 && !named && !present) continue;
            char row[96];
            // The leading spaces leave room for the swatch painted over the row afterwards.
            // snprintf cuts a long name to fit the buffer.
            std::snprintf(row, sizeof row, "      %d  %s", c, app.cloudList.className(c).c_str());
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::PushID(c);
            const bool chosen = ImGui::Selectable(row);
            ImGui::PopID();
            // Colours lie three bytes to a class, so class 6 starts at byte 18.
            const std::uint8_t* rgb = &app.view.classColours[std::size_t(c) * 3];
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 2, at.y + 2),
                                                      ImVec2(at.x + 2 + swatch, at.y + 2 + swatch),
                                                      IM_COL32(rgb[0], rgb[1], rgb[2], 255), 2.0f);
            if (!chosen) continue;
            // A locked class or one the cloud cannot take is refused as in the class cards.
            const std::string refusal = app.cloudList.classOpAllowed(c, true);
            // An empty text means the change is allowed; otherwise the text is the reason, shown
            // in the status line.
            if (!refusal.empty()) {
                app.shared.setStatus(refusal);
            } else {
                app.view.setClassOfSelection(app.shared, app.cloudList.current, c);
                // The selected points have moved to another class, so the counts held per class no
                // longer fit and are marked for a recount.
                app.view.classCountsValid = false;
            }
        }
        ImGui::EndPopup();
    }
    if (action("Invert", "##tinv", 71, "Invert the selection (Ctrl+I)")) app.view.invertSelection(app.shared, app.cloudList.current);
    // The inversion comes first, because the delete request works on the selection. With nothing
    // selected the inversion would mark every point, and the disabled row rules that click out.
    if (action("Keep only these", "##tkeep", 21, "Keep only these: delete every other point")) {
        app.view.invertSelection(app.shared, app.cloudList.current);
        app.shared.reqDeleteSelectedPoints.fetch_add(1);
    }
    if (action("Delete", "##tdel", 66, "Delete the selected points (Del)")) app.shared.reqDeleteSelectedPoints.fetch_add(1);
    if (action("Clear", "##tclr", 72, "Clear the selection (Shift+X)")) {
        // Mask, count and generation change under one lock, so a reader holding it sees them
        // agree. The lock taken for the count above has been released by then, which a
        // non-recursive mutex requires. The mask keeps its size and is only zeroed.
        std::lock_guard lock(app.shared.pointSelectionMutex);
        std::fill(app.shared.pointSelectionMask.begin(), app.shared.pointSelectionMask.end(), std::uint8_t(0));
        app.shared.selectedPointCount = 0;
        ++app.shared.selectionGeneration;
    }
    ImGui::EndDisabled();
}

// The middle of the bar follows a fixed priority: a running command comes before an armed shape
// tool, an armed tool is split by its target into points, crop and the rest, and the view buttons
// and drafting switches appear when nothing is active. The tool name on the left and the workspace
// button on the right are common to all.
void StudioShell::drawOptionsBar()
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 5));
    const float grey = ui::studioGrey(1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(grey, grey, grey, 1));
    const float frame = ImGui::GetFrameHeight();
    const bool open = ImGui::BeginViewportSideBar("##studioOptions", ImGui::GetMainViewport(), ImGuiDir_Up, frame + 10,
                                                  ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                                      ImGuiWindowFlags_NoScrollWithMouse);
    if (open) {
        {
            const ImVec2 lo = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
            const float title = ui::studioGrey(0);
            ImGui::GetWindowDrawList()->AddLine(ImVec2(lo.x, lo.y + size.y - 1), ImVec2(lo.x + size.x, lo.y + size.y - 1),
                                                ImGui::GetColorU32(ImVec4(title, title, title, 1)), 1.0f);
        }
        // Left end: the active tool.
        const auto [label, icon] = activeToolLabel();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ui::drawToolIcon(ImGui::GetWindowDrawList(), icon, ImVec2(at.x + frame / 2, at.y + frame / 2), 0.72f * frame,
                         ImGui::GetColorU32(ImGuiCol_Text));
        // Painting the icon through the draw list does not move the cursor, so this reserves its
        // square before the label.
        ImGui::Dummy(ImVec2(frame, frame));
        ImGui::SameLine();
        boldLabel(label.c_str());
        optionsBarSeparator();

        CadConsole& console = app.document.console;
        // This reference is for reading. The widgets below write through app.viewTools.shapes,
        // which is the same object.
        const ShapeToolState& shapes = app.viewTools.shapes;
        if (console.running) {
            // The request is copied because submit() can end the command and destroy the original
            // while its keywords are still being drawn.
            const CadPrompt request = console.running->request;
            // Kept for comparison alone, as the command may be gone after a submit and the pointer
            // must not be followed.
            const CadCmd* command = console.running.get();
            ImGui::AlignTextToFramePadding();
            ui::dimText("%s", request.prompt.c_str());
            bool replaced = false;
            for (std::size_t i = 0; i < request.keywords.size() && !replaced; ++i) {
                ImGui::SameLine();
                ImGui::PushID(int(i));
                if (ImGui::Button(request.keywords[i].c_str())) {
                    CadCtx ctx = app.commands.commandContext();
                    console.line = request.keywords[i];
                    console.submit(ctx);
                    // When the command has ended or given way to another, the remaining buttons
                    // are skipped for this frame. A command that merely moves to its next prompt
                    // keeps its pointer, and its new keywords appear in the next frame.
                    replaced = console.running.get() != command;
                }
                ImGui::PopID();
            }
            const char* enterTip = "Takes the default, ends the selection or ends the command (Enter / Space / right-click)";
            // The label also decides whether there is a button: a default of 10 gives "Enter
            // <10>", a selection or a prompt that accepts empty input gives "Enter", and any other
            // prompt leaves it empty and shows none.
            std::string enter;
            if (!request.defaultText.empty())
                enter = "Enter <" + request.defaultText + ">";
            else if (request.kind == CadInputSelect || request.acceptsEmpty)
                enter = "Enter";
            if (!replaced && !enter.empty()) {
                ImGui::SameLine();
                if (ImGui::Button(enter.c_str())) {
                    CadCtx ctx = app.commands.commandContext();
                    // An empty line is what stands for Enter. Without the clear, half-typed text
                    // would be submitted in its place.
                    console.line.clear();
                    console.submit(ctx);
                    replaced = console.running.get() != command;
                }
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", enterTip);
            }
            // Left out when a button before it has just finished the command, since there is
            // nothing left to cancel.
            if (!replaced && console.running) {
                ImGui::SameLine();
                if (ImGui::Button("Cancel")) {
                    CadCtx ctx = app.commands.commandContext();
                    console.line.clear();
                    console.cancel(ctx);
                }
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Esc");
            }
            optionsBarSeparator();
            drawLayerPicker();
        } else if (shapes.armed() && shapes.selectTarget == kTargetPoints) {
            static const char* const modes[] = {"New", "Add", "Subtract", "Intersect"};
            // The index of the chosen label is stored in gestureCombine: 0 for New, 1 for Add, 2
            // for Subtract, 3 for Intersect.
            ui::choiceButtons("##pselcomb", &app.viewTools.shapes.gestureCombine, modes, 4, 0, 0);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("How a new selection combines with the one there (Shift adds, Ctrl subtracts while "
                                  "dragging)");
            if (shapes.selectShape == kShapeBrush) {
                ImGui::SameLine(0, 12);
                ImGui::AlignTextToFramePadding();
                ui::dimText("Brush");
                ImGui::SameLine();
                ImGui::SetNextItemWidth(130);
                ui::sliderFloatScrub("##brushr", &app.viewTools.shapes.brushRadius, 4, 300, "%.0f px");
            }
            optionsBarSeparator();
            drawPointSelectionBar(false);
        } else if (shapes.armed() && shapes.selectTarget == kTargetCrop) {
            static const char* const sides[] = {"Keep inside", "Hide inside"};
            // The choice row works on an index, so the flag is turned into 0 or 1 and back. The
            // second label, "Hide inside", stands for true, and the flag is written only when the
            // row reports a change.
            int side = app.viewTools.shapes.cropInside ? 1 : 0;
            if (ui::choiceButtons("##cropkeep", &side, sides, 2, 0, 0)) app.viewTools.shapes.cropInside = side == 1;
            optionsBarSeparator();
            // Both buttons need an open cloud and at least one recorded crop.
            ImGui::BeginDisabled(!cloudOpen() || app.view.pointEdits.current.cropBatchSizes.empty());
            if (ImGui::Button("Undo crop")) app.view.undoLastCrop(app.shared, app.cloudList.current);
            ImGui::SameLine();
            if (ImGui::Button("Show all again")) app.view.clearCrops(app.shared, app.cloudList.current);
            ImGui::EndDisabled();
        } else if (shapes.armed()) {
            ImGui::AlignTextToFramePadding();
            ui::dimText("%s", shapes.selectShape == kShapeBox
                                  ? "Drag a box round the lines to select them"
                                  : "Click round the lines; double-click or Enter closes the polygon");
        } else {
            CameraSettings& camera = app.view.camera;
            if (ui::toolIconButton("##vtop", 59, frame, false, "Top view (Numpad 7)", false, 0))
                app.panelHost.viewAlongAxis(2, false);
            ImGui::SameLine();
            if (ui::toolIconButton("##vfront", 60, frame, false, "Front view (Numpad 1)", false, 0))
                app.panelHost.viewAlongAxis(1, false);
            ImGui::SameLine();
            if (ui::toolIconButton("##vright", 61, frame, false, "Right view (Numpad 3)", false, 0))
                app.panelHost.viewAlongAxis(0, false);
            ImGui::SameLine();
            if (ui::toolIconButton("##viso", 62, frame, false, "Iso view", false, 0)) {
                // The sum of the three axes is their diagonal: for (1,0,0), (0,1,0) and (0,0,1) it
                // is (1,1,1). Taking them from orientation() makes the iso view follow the axes in
                // use.
                const std::array<glm::vec3, 3> axes = app.viewTools.orientation();
                lookAlong(camera, axes[0] + axes[2] + axes[1], nullptr);
            }
            ImGui::SameLine();
            if (ui::toolIconButton("##vfit", 63, frame, false, "Frame everything (Home)", false, 0))
                app.cloudList.frameAllClouds();
            ImGui::SameLine();
            // Read before the button, so the icon and tip show the projection in force and what a
            // click will change it to.
            const bool ortho = camera.orthographic;
            if (ui::toolIconButton("##vortho", ortho ? 64 : 65, frame, false,
                                   ortho ? "Orthographic -- click for perspective (Numpad 5)"
                                         : "Perspective -- click for orthographic (Numpad 5)",
                                   false, 0))
                toggleOrthographic(camera, app.view.cloudDisplay);
            optionsBarSeparator();
            drawLayerPicker();
            optionsBarSeparator();
            // Leaves a gap one button wide and gives the first switch's SameLine an item to
            // follow.
            ImGui::Dummy(ImVec2(frame, frame));
            struct Toggle {
                const char* label;
                // Points at the console's own flag, so a click changes it directly. Null marks the
                // object snaps, whose state is asked of and switched through cadView.
                bool* value;
                const char* tip;
            };
            const Toggle toggles[] = {{"ORTHO##opt", &console.orthoOn, "Ortho: lines only along the axes (F8)"},
                                      {"POLAR##opt", &console.polarOn, "Polar tracking (F10)"},
                                      {"OSNAP##opt", nullptr, "Object snaps on or off (F3)"},
                                      {"OTRACK##opt", &console.otrackOn, "Object snap tracking (F11)"},
                                      {"DYN##opt", &console.dynOn, "Dynamic input by the cursor (F12)"}};
            // The "##opt" ids keep these apart from the menu bar's and the view's switches of the same names.
            for (const Toggle& t : toggles) {
                ImGui::SameLine(0, 4);
                const bool on = t.value ? *t.value : app.commands.cadView.objectSnapsOn();
                if (ui::pillButton(t.label, on)) {
                    if (t.value) {
                        *t.value = !*t.value;
                        // The flag is flipped first, so the settings are saved with the new value.
                        app.commands.saveDraftingSettings();
                    } else {
                        app.commands.cadView.toggleObjectSnaps();
                    }
                }
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t.tip);
            }
        }
        // Right end: the workspace button.
        ImGui::SameLine();
        const float buttonWidth = app.panelHost.workspaceButtonWidth();
        const float right = ImGui::GetWindowContentRegionMax().x - buttonWidth;
        // Moves the button to the right edge only when there is room. With the edge position at
        // 1050, a cursor at 700 jumps there, while one at 1100 stays put so that the button does
        // not cover what is already drawn.
        if (ImGui::GetCursorPosX() < right) ImGui::SetCursorPosX(right);
        app.panelHost.drawWorkspaceButton();
    }
    // End() is due even when the bar did not open, so it and the two pops stand outside the if, in
    // reverse order of the pushes.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
}

}  // namespace zelt

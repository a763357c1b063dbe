// The 3D view's right-click menu in the running program: a right click that did not drag opens it with the
// facts of the click; an entry runs its command or the service it stands for.
#include "app/view_context_menu.h"

#include <cmath>
#include <mutex>

#include <imgui.h>

#include "app/app.h"
#include "scene/work_plane_edits.h"

namespace zelt {
namespace {

// Has to follow the menu item directly, because ImGui's hover test refers to the last item
// submitted. ImGui does not report a greyed item as hovered unless the flag allows it, so an entry
// without tooltipWhenDisabled explains itself only while it is enabled.
void entryTooltip(const MenuEntry& e)
{
    if (e.tooltip.empty()) return;
    const ImGuiHoveredFlags flags = e.tooltipWhenDisabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
    if (!ImGui::IsItemHovered(flags)) return;
    ImGui::BeginTooltip();
    // The wrap width follows the font: a 13 pixel font wraps at 260 pixels.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 20.0f);
    ImGui::TextUnformatted(e.tooltip.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace

// Collects the facts afresh at each call. The two mutexes are taken one after the other in scopes
// of their own, so this function never holds both and sets no lock order.
ContextMenuFacts ViewTools::contextMenuFacts()
{
    ContextMenuFacts f;
    const CadConsole& console = app.console();
    f.lastCommand = console.lastCommand;
    f.previousSelection = !console.prevEntities.empty() || !console.prevPoints.empty();
    {
        std::lock_guard lock(app.shared.stateMutex);
        f.objectsHidden = !app.shared.hiddenIds.empty();
    }
    {
        std::lock_guard lock(app.shared.editMutex);
        f.selectionEmpty = app.shared.selectedLines.empty() && !app.view.viewHasSelection();
    }
    glm::dvec3 sampled;
    // Picks at the stored click, not at the present mouse position, so moving over the menu does
    // not change which point the entries refer to.
    f.cloudPointSampled = pickCloudPoint(menuClick.x, menuClick.y, sampled);
    f.workPlaneActive = app.shared.workPlaneOn.load() != 0;
    f.activePlaneLocked = activePlaneLocked(app.shared);
    f.editingObject = app.shared.openObjectId.load() != 0;
    f.cloudHasPoints = app.current && !app.current->points.empty();
    return f;
}

// Runs once a frame with two jobs: watching for the right click that opens the popup, and drawing
// the popup while it is open. The drawing half must run on frames without a click too, since an
// ImGui popup has to be submitted every frame to stay.
void ViewTools::runContextMenu(const ImVec2& imageMin, bool hovered)
{
    const ImVec2 mouse = ImGui::GetMousePos();
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        rightPressAt = mouse;
        rightPressInView = true;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) && rightPressInView) {
        rightPressInView = false;
        // Read and cleared on the release, so one cancelled gesture holds back one menu and not
        // the next. Draw mode raises this flag on the release itself, which only counts if it
        // happens before this point in the frame.
        const bool cancelledAGesture = gizmoTookRightClick;
        gizmoTookRightClick = false;
        // A click, not a drag, with no tool of the view running and Shift up.
        const bool click = std::fabs(mouse.x - rightPressAt.x) < 4.0f && std::fabs(mouse.y - rightPressAt.y) < 4.0f;
        // The limit is strict and applies to each axis: after a press at x 100, a release at 103
        // is still a click and one at 104 is a drag.
        if (click && hovered && !ImGui::GetIO().KeyShift && !gizmo.running() && !cancelledAGesture &&
            !shapes.armed() && !app.view.viewToolActive() && !app.commandRunning()) {
            // Stored relative to the image corner, as the cloud pick expects: mouse x 450 with the
            // image starting at 200 gives 250.
            menuClick = ImVec2(mouse.x - imageMin.x, mouse.y - imageMin.y);
            ImGui::OpenPopup("##specCtx");
        }
    }
    if (!ImGui::BeginPopup("##specCtx")) return;
    // Rebuilt on every frame the menu is open, so entries grey or come back when the state behind
    // them changes.
    const std::vector<MenuEntry> entries = contextMenuEntries(contextMenuFacts());
    CadCtx ctx = app.commands.commandContext();
    CadConsole& console = app.console();
    for (const MenuEntry& e : entries) {
        if (e.separator) {
            ImGui::Separator();
            continue;
        }
        // Submenus are told apart by name before the action is looked at. Their branches end in
        // continue, so the None action of Isolate never falls into the default case below.
        if (e.submenu == "Command") {
            if (ImGui::BeginMenu("Command")) {
                for (const char* name : contextMenuCommands()) {
                    if (!*name) ImGui::Separator();
                    else if (ImGui::MenuItem(name)) console.run(ctx, name);
                }
                ImGui::EndMenu();
            }
            continue;
        }
        if (e.submenu == "Isolate") {
            if (ImGui::BeginMenu("Isolate")) {
                if (ImGui::MenuItem("Isolate objects")) console.run(ctx, "ISOLATEOBJECTS");
                if (ImGui::MenuItem("Hide objects")) console.run(ctx, "HIDEOBJECTS");
                const ContextMenuFacts facts = contextMenuFacts();
                if (ImGui::MenuItem("End object isolation", nullptr, false, facts.objectsHidden))
                    console.run(ctx, "UNISOLATEOBJECTS");
                ImGui::EndMenu();
            }
            continue;
        }
        // True only in the frame the entry is picked, and never for a greyed one. The tooltip call
        // comes before the early continue, as hovering matters in the frames without a pick.
        const bool chosen = ImGui::MenuItem(e.label.c_str(), e.shortcut.empty() ? nullptr : e.shortcut.c_str(), false, e.enabled);
        entryTooltip(e);
        if (!chosen) continue;
        switch (e.action) {
        case MenuAction::Repeat: console.run(ctx, console.lastCommand); break;
        case MenuAction::SelectPrevious: ctx.select(console.prevEntities, console.prevPoints); break;
        case MenuAction::QuickSelect: console.quickSelectOpen = true; break;
        case MenuAction::MatchPlane:
        case MenuAction::MatchHorizontal:
        case MenuAction::MatchVertical:
        case MenuAction::MovePlaneHere: {
            // Only the click's pixel is kept between frames, so the world point is picked again
            // when one of these four is chosen.
            glm::dvec3 world;
            if (!pickCloudPoint(menuClick.x, menuClick.y, world)) break;  // the cloud changed under the menu
            if (e.action == MenuAction::MovePlaneHere)
                workPlane.movePlaneHere(world);
            else
                workPlane.armMatch(e.action == MenuAction::MatchPlane        ? kMatchFree
                                   : e.action == MenuAction::MatchHorizontal ? kMatchLevel
                                                                             : kMatchPlumb,
                                   world);
            break;
        }
        default:
            // The objects, work-plane matching, line picking and surface services are not in this view yet.
            app.shared.setStatus("'" + e.label + "' is not available in this 3D view yet.");
            break;
        }
    }
    ImGui::EndPopup();
}

}  // namespace zelt

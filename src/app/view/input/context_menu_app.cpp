// The 3D view's right-click menu in the running program: a right click that did not drag opens it with what lay
// under the click; an entry runs its command or the service it stands for.
#include "app/common/chrome_services.h"
#include "app/view/input/context_menu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/common/vr_session_service.h"
#include "app/analysis/part.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "app/registration/guided/guided.h"
#include "app/registration/part.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "app/surfaces/view_surfaces.h"
#include "app/view/tools.h"
#include "app/view/tools/object_tools.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/view_maths.h"
#include "scene/object_lock.h"
#include "scene/work_plane_edits.h"
#include "ui/imgui_glue/screen_point.h"

namespace zelt {
namespace {

// Must be called straight after the entry's MenuItem, because ImGui's hover test refers to the
// last item submitted. A disabled item does not count as hovered unless the flag allows it, so
// greyed entries explain themselves only where tooltipWhenDisabled is set.
void entryTooltip(const MenuEntry& e)
{
    if (e.tooltip.empty()) return;
    const ImGuiHoveredFlags flags = e.tooltipWhenDisabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0;
    if (!ImGui::IsItemHovered(flags)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 20.0f);
    ImGui::TextUnformatted(e.tooltip.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Projects the point onto the segment and holds the foot between its ends. For a segment from (0,
// 0) to (10, 0), the point (3, 4) gives t = 0.3 and distance 4, while (13, 4) is held at t = 1 and
// gives 5. If both ends coincide, t is 0 and the result is the distance to that one place, without
// a division by zero.
double segmentDistance(const ImVec2& p, const ImVec2& a, const ImVec2& b)
{
    const glm::dvec2 ab(b.x - a.x, b.y - a.y), ap(p.x - a.x, p.y - a.y);
    const double len2 = glm::dot(ab, ab);
    const double t = len2 > 0 ? std::clamp(glm::dot(ap, ab) / len2, 0.0, 1.0) : 0.0;
    return glm::length(ap - ab * t);
}

}  // namespace

// With a negative index the cloud's own pivot is used, otherwise the entry of that number in its
// further pivots. Returns false for a number past the end or when the point does not project to
// the screen; the position should then not be used. The slot itself is not checked, so callers
// must pass a valid one.
bool ViewTools::cloudPivotOnScreen(int slot, int which, ImVec2& at) const
{
    const CloudSlot& s = app.cloudList.clouds[std::size_t(slot)];
    std::array<double, 3> local = {s.pivot[0], s.pivot[1], s.pivot[2]};
    if (which >= 0) {
        if (std::size_t(which) >= s.pivots.size()) return false;
        local = {s.pivots[std::size_t(which)].x, s.pivots[std::size_t(which)].y, s.pivots[std::size_t(which)].z};
    }
    // Local points are relative to the cloud's origin in the shared frame.
    const glm::dvec3 world = slotPointToWorld(s.pose, s.octree.get(), glm::dvec3(local[0], local[1], local[2]));
    const glm::vec3 r = worldToRender(app.view.frame, app.cloudList.current.get(), world);
    return renderToScreen(app.view.frame, app.view.targets().width, app.view.targets().height, r, at.x, at.y);
}

// Runs once as the menu opens, after menuClick is set, and fixes what the entries will act on. A
// pivot wins over a connection: links are looked at only when no pivot was hit.
void ViewTools::recordMenuTargets()
{
    ContextMenuTargets t;
    AppCadView& view = app.commands.cadView;
    t.object = app.objectEdits.pickObject(toScreenPoint(menuClick));
    if (t.object == 0) {
        const std::vector<std::uint32_t> touched = view.selectedObjects();
        // Only a selection touching exactly one object stands in for a missed click. With two or
        // more there would be no telling which was meant, so the target stays 0.
        if (touched.size() == 1) t.object = touched.front();
    }
    const auto& clouds = app.cloudList.clouds;
    if (app.shared.specShowCloudPivots.load() != 0) {
        double best = 12.0;
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            if (!clouds[i].octree) continue;
            // The cast to int matters: the count starts at -1 for the cloud's own pivot, and
            // compared with an unsigned size that would become a huge number and end the loop at
            // once.
            for (int which = -1; which < int(clouds[i].pivots.size()); ++which) {
                ImVec2 at;
                if (!cloudPivotOnScreen(int(i), which, at)) continue;
                const double d = std::hypot(at.x - menuClick.x, at.y - menuClick.y);
                // A first pivot exactly 12 pixels away still counts; after that one must be
                // strictly nearer, so of two at equal distance the earlier one stays.
                if (d < best || (t.cloud < 0 && d <= best)) {
                    best = d;
                    t.cloud = int(i);
                }
            }
        }
    }
    if (t.cloud < 0 && app.shared.specShowLinks.load() != 0) {
        double best = 7.0;
        for (const CloudLink& l : app.cloudList.cloudLinks) {
            const int a = app.cloudList.loadedSlotForId(l.cloudA), b = app.cloudList.loadedSlotForId(l.cloudB);
            ImVec2 pa, pb;
            // The slot tests come first because cloudPivotOnScreen indexes the list with them. A
            // link with an end that is not loaded, or whose pivot does not project, cannot be
            // clicked.
            if (a < 0 || b < 0 || !cloudPivotOnScreen(a, -1, pa) || !cloudPivotOnScreen(b, -1, pb)) continue;
            const double d = segmentDistance(menuClick, pa, pb);
            if (d <= best) {
                best = d;
                t.linkA = l.cloudA;
                t.linkB = l.cloudB;
            }
        }
    }
    // Takes the first selected surface with a vertex under the click, in selection order, without
    // comparing distances between surfaces.
    for (int surface : app.view.surfaceSelection) {
        if (!view.hasCamera()) break;
        const int vertex = view.pickSurfaceVertex(toScreenPoint(menuClick), surface);
        if (vertex < 0) continue;
        t.surface = surface;
        t.vertex = vertex;
        break;
    }
    // The whole record is replaced, so nothing from the previous click is left in it.
    menu.targets = t;
}

// Returns slots, not ids, so the result is meant for immediate use. Selected clouds that are not
// loaded drop out, as does the target.
std::vector<int> ViewTools::cloudsOntoTarget() const
{
    const CloudList& list = app.cloudList;
    const int target = menu.targets.cloud;
    std::vector<int> out;
    for (std::uint64_t id : list.multiSelectedClouds) {
        const int i = app.cloudList.loadedSlotForId(id);
        if (i >= 0 && i != target) out.push_back(i);
    }
    // The current cloud stands in when the selection yields nothing. If only the target is
    // multi-selected and the current cloud is slot 2, the result is slot 2; if the current cloud
    // is the target itself, the list stays empty.
    if (out.empty() && app.cloudList.current && list.selectedCloud >= 0 && list.selectedCloud != target &&
        std::size_t(list.selectedCloud) < list.clouds.size())
        out.push_back(list.selectedCloud);
    return out;
}

// Read anew on each frame the menu is open, so greyed entries follow the program's state, while
// the targets stay those recorded at the click.
ContextMenuFacts ViewTools::contextMenuFacts()
{
    ContextMenuFacts f;
    f.lengths = app.shared.lengthText();
    const CadConsole& console = app.document.console;
    f.lastCommand = console.lastCommand;
    f.previousSelection = !console.prevEntities.empty() || !console.prevPoints.empty();
    AppCadView& view = app.commands.cadView;
    const std::vector<std::uint32_t> touched = view.selectedObjects();
    // Selected faces or a dimension: the lines and points are counted below, under the edit lock.
    const bool viewSelection = app.view.viewHasSelectionBesideTheDrawing();
    {
        // The edit lock is taken before the state lock. Code that needs both must keep this order,
        // or two threads could each wait for the lock the other holds.
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        f.objectsHidden = !app.shared.hiddenIds.empty();
        f.selectionEmpty = app.shared.selectedLines.empty() && view.selectedPointIds().empty() &&
                           !viewSelection;
        // One object and nothing loose beside it: every selected entity and Point lies inside it.
        const draw::Drawing& d = app.shared.drawing;
        bool loose = false;
        // An entity counts as loose when it belongs directly to the level now open and not to an
        // object within it. One such entity beside a fully selected object makes the selection
        // more than that object, and the menu then allows a new object to be created from it.
        for (std::uint32_t id : app.shared.selectedEntityIds())
            if (const draw::Entity* e = d.findEntity(id); e && e->ob == d.openObject) loose = true;
        for (std::uint32_t id : view.selectedPointIds())
            if (const draw::DrawPoint* p = d.findPoint(id); p && p->ob == d.openObject) loose = true;
        f.selectionIsOneObject = touched.size() == 1 && !loose && !viewSelection;
        if (const draw::Object* o = menu.targets.object ? d.findObject(menu.targets.object) : nullptr) {
            f.hasObject = true;
            f.objectName = o->nm;
            f.objectLocked = (o->f & draw::kObjectLocked) != 0;
            f.objectCopies = std::max<std::size_t>(1, d.objectsOfDef(o->df).size());
        }
    }
    f.surfaceSelected = !app.view.surfaceSelection.empty();
    f.surfaceVertexUnderClick = menu.targets.vertex >= 0;
    f.surfacePointsSelected = app.viewSurfaces.selectedSurfacePoints.size();
    glm::dvec3 sampled;
    // Only whether the pick succeeds is kept here. The position is dropped, and runMenuAction
    // picks again when a work plane entry is chosen.
    f.cloudPointSampled = pickCloudPoint(menuClick.x, menuClick.y, sampled);
    f.workPlaneActive = app.shared.workPlaneOn.load() != 0;
    f.activePlaneLocked = activePlaneLocked(app.shared);
    f.editingObject = app.shared.openObjectId.load() != 0;
    f.cloudHasPoints = app.cloudList.current && !app.cloudList.current->points.empty();
    double t = 0;
    f.lineUnderClick = view.hasCamera() && view.pickLine(toScreenPoint(menuClick), t) >= 0;
    f.polylineVertexUnderClick = app.viewObjects.pickPolylineVertex(menuClick) != 0;
    f.curveUnderClick = f.lineUnderClick && app.viewObjects.curveUnderCursor(menuClick) != 0;
    f.guidesExist = !app.view.guides.empty();

    CloudList& list = app.cloudList;
    f.soloView = menu.soloActive;
    const int c = menu.targets.cloud;
    // The slot was recorded when the menu opened and the list may have changed since, so both its
    // range and its octree are tested again.
    if (c >= 0 && std::size_t(c) < list.clouds.size() && list.clouds[std::size_t(c)].octree) {
        f.hasCloud = true;
        f.cloudName = list.clouds[std::size_t(c)].name;
        f.cloudLocked = list.clouds[std::size_t(c)].locked;
        for (int i : cloudsOntoTarget()) f.others.push_back(list.clouds[std::size_t(i)].name);
        f.alignmentBusy = app.loader.running.load() || list.loadTargetSlotId != 0 || list.cloudSaveJob.busy.load() ||
                          app.vrSession->sessionRunning();
        f.guidedRunning = app.guided.state.active;
        // Anything that blocks an alignment also blocks a guided registration, as does a reason
        // given by startRefusal; an empty text from it means there is none.
        f.guidedBusy = f.alignmentBusy || f.guidedRunning || !app.guided.startRefusal().empty();
    }
    // The connection is remembered by cloud ids, so its slots are looked up afresh. If either
    // cloud is no longer loaded, the entry for the link disappears.
    const int a = app.cloudList.loadedSlotForId(menu.targets.linkA);
    const int b = app.cloudList.loadedSlotForId(menu.targets.linkB);
    if (a >= 0 && b >= 0) {
        f.hasLink = true;
        f.linkFrom = list.clouds[std::size_t(a)].name;
        f.linkTo = list.clouds[std::size_t(b)].name;
    }
    return f;
}

// The eye of a cloud: the current cloud's lives in the view's live style.
static bool& cloudEye(App& app, int slot)
{
    // Returning a reference lets soloCloud and restoreCloudsView read and write the eye without
    // knowing which of the two places holds it.
    if (slot == app.cloudList.selectedCloud) return app.view.cloudDisplay.shown;
    return app.cloudList.clouds[std::size_t(slot)].style.visible;
}

// Meant to run only when no solo is in force, which the menu ensures by offering the restore entry
// in its place. A second run would store the solo's own eyes as the view to go back to.
void ViewTools::soloCloud(int slot)
{
    CloudList& list = app.cloudList;
    menu.soloShownBefore.clear();
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        bool& eye = cloudEye(app, int(i));
        // The old value must be stored before the next statement overwrites it.
        menu.soloShownBefore.emplace_back(list.clouds[i].id, eye);
        eye = int(i) == slot;
    }
    menu.soloActive = true;
}

void ViewTools::restoreCloudsView()
{
    // Eyes are matched by id, so a changed slot order does no harm. Clouds no longer loaded are
    // passed over, and clouds loaded since the solo keep the eye they have.
    for (const auto& [id, shown] : menu.soloShownBefore)
        if (const int i = app.cloudList.loadedSlotForId(id); i >= 0) cloudEye(app, i) = shown;
    menu.soloShownBefore.clear();
    menu.soloActive = false;
}

void ViewTools::toggleCloudLock(int slot)
{
    CloudList& list = app.cloudList;
    CloudSlot& s = list.clouds[std::size_t(slot)];
    // A cloud held by its layer's lock cannot be freed on its own: the status names the layer to
    // unlock, and the slot's flag stays as it is.
    if (s.locked && list.cloudLayerLocked(s)) {
        std::string layer;
        {
            // The name is copied under the lock so that the status text can be put together after
            // the lock is released.
            std::lock_guard lock(app.shared.layersMutex);
            layer = app.shared.layers[std::size_t(s.layer)].name;
        }
        app.shared.setStatus("'" + s.name + "' is on the locked layer '" + layer +
                             "' -- unlock the layer to unlock or change it");
        return;
    }
    s.locked = !s.locked;
    app.shared.setStatus(s.locked ? "Locked " + s.name + " -- its Transform cannot move"
                                  : "Unlocked " + s.name + " -- its Transform can move again");
}

void ViewTools::linkClouds(int target)
{
    CloudList& list = app.cloudList;
    // Taken before the selection grows below; asked for afterwards, the list would also hold
    // clouds that were in the bundle already, and the status would count those too.
    const std::vector<int> moving = cloudsOntoTarget();
    std::vector<PosedCloud> posed;
    for (int i : moving) posed.push_back({list.clouds[std::size_t(i)].id, list.clouds[std::size_t(i)].pose});
    const CloudSlot& c = list.clouds[std::size_t(target)];
    int already = 0;
    const int linked = linkCloudsWhereTheyStand(list.cloudLinks, posed, {c.id, c.pose}, already);
    if (linked > 0) {
        // The bundle that now holds the target is selected and locked as one.
        const CloudBundles bundles = list.computeBundles();
        // The bundles are worked out after the links are added, so clouds joined to the target
        // through others are selected as well. Linking A to B when B is already linked to C
        // selects all three, as far as they are loaded.
        if (const auto it = bundles.bundleOf.find(c.id); it != bundles.bundleOf.end())
            for (std::uint64_t id : bundles.lists[std::size_t(it->second)])
                if (app.cloudList.loadedSlotForId(id) >= 0) list.multiSelectedClouds.insert(id);
        list.lockBundle(c.id);
    }
    app.shared.setStatus(linkedCloudsText(linked, already, moving.size(), c.name));
}

void ViewTools::runMenuAction(const MenuEntry& e)
{
    CadConsole& console = app.document.console;
    CadCtx ctx = app.commands.commandContext();
    AppCadView& view = app.commands.cadView;
    const std::uint32_t object = menu.targets.object;
    const int cloud = menu.targets.cloud;
    // Shift is read when the entry is chosen, not at the right click, which opens the menu only
    // with Shift up. Holding it adds to the selection instead of replacing it.
    const bool adds = ImGui::GetIO().KeyShift;
    switch (e.action) {
    case MenuAction::Repeat: console.run(ctx, console.lastCommand); break;
    case MenuAction::SelectPrevious: ctx.select(console.prevEntities, console.prevPoints); break;
    case MenuAction::QuickSelect: console.quickSelectOpen = true; break;
    // Only prepares the dialog: the proposed name is cut to the 63 characters the field can hold,
    // and the request flag is left for drawCreateObjectDialog.
    case MenuAction::CreateObject: {
        std::lock_guard lock(app.shared.stateMutex);
        const std::string name = app.shared.drawing.uniqueObjectName("Object");
        std::snprintf(menu.createName, sizeof menu.createName, "%s", name.c_str());
        menu.createRequest = true;
        break;
    }
    case MenuAction::SelectObject:
        if (!adds) view.clearSelection();
        view.selectObject(object, 1);
        break;
    case MenuAction::ToggleObjectLock: {
        bool locked = false;
        {
            // The inner block releases the state lock before toggleObjectLock is called. If the
            // object is gone by now, locked stays false.
            std::lock_guard lock(app.shared.stateMutex);
            if (const draw::Object* o = app.shared.drawing.findObject(object))
                locked = (o->f & draw::kObjectLocked) != 0;
        }
        toggleObjectLock(app.shared, app.document.history, object, locked);
        break;
    }
    case MenuAction::ExplodeObject: app.objectEdits.explodeObject(object); break;
    case MenuAction::FinishEditing: app.objectEdits.leaveObjectEdit(); break;
    case MenuAction::EditObject: app.objectEdits.editObject(object); break;
    case MenuAction::PlacePivot: app.objectEdits.startPivotPick(object); break;
    case MenuAction::SelectCopies: app.objectEdits.selectLinkedCopies(object); break;
    case MenuAction::MakeUnique: app.objectEdits.makeSingleUser(object); break;
    case MenuAction::SaveObject: app.drawingPanelService->saveObjectToLibrary(object); break;
    case MenuAction::InsertObject: app.drawingPanelService->insertObjectFromLibrary(); break;
    case MenuAction::SoloCloud: soloCloud(cloud); break;
    case MenuAction::RestoreClouds: restoreCloudsView(); break;
    case MenuAction::ToggleCloudLock: toggleCloudLock(cloud); break;
    case MenuAction::LinkClouds: linkClouds(cloud); break;
    case MenuAction::FineAlign:
    case MenuAction::CoarseAlign: {
        std::string text;
        // Each moving cloud is queued separately against the same target, with 0 for fine and 1
        // for coarse. The status shows the answer to the last one queued.
        for (int i : cloudsOntoTarget())
            text = app.registrationPart.queueAlignment(i, cloud, e.action == MenuAction::FineAlign ? 0 : 1);
        app.shared.setStatus(text);
        break;
    }
    case MenuAction::StartGuided: {
        const std::vector<int> moving = cloudsOntoTarget();
        const CloudList& list = app.cloudList;
        // Tested again because the selection may have changed since the entry was built. The
        // target's id goes first, the moving cloud's second.
        if (moving.size() == 1 && cloud >= 0 && std::size_t(cloud) < list.clouds.size())
            app.guided.startGuided(list.clouds[std::size_t(cloud)].id, list.clouds[std::size_t(moving.front())].id);
        break;
    }
    case MenuAction::MatchPlane:
    case MenuAction::MatchHorizontal:
    case MenuAction::MatchVertical:
    case MenuAction::MovePlaneHere: {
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
    case MenuAction::CastGuide:
        app.viewObjects.castGuide(menuClick);
        break;
    case MenuAction::RemoveGuide:
        // Tested again here, since pop_back on an empty list is undefined.
        if (!app.view.guides.empty()) app.view.guides.pop_back();
        break;
    case MenuAction::DeleteLink:
        deleteCloudConnection(app.cloudList.cloudLinks, menu.targets.linkA, menu.targets.linkB);
        // Cleared so that the recorded targets no longer name a connection that has been removed.
        menu.targets.linkA = menu.targets.linkB = 0;
        app.shared.setStatus("Connection deleted -- the clouds stay where they are");
        break;
    case MenuAction::SurfaceBoundary:
    case MenuAction::SurfaceBreakLines:
        app.viewSurfaces.selectSurfaceLines(e.action == MenuAction::SurfaceBoundary, adds);
        break;
    case MenuAction::SelectConnected: app.viewObjects.selectChainAt(menuClick, adds); break;
    case MenuAction::SelectLoop: app.viewObjects.selectLoopAt(menuClick, adds); break;
    case MenuAction::SplitHere: app.viewObjects.splitPolylineAt(menuClick); break;
    case MenuAction::AddPoint: app.viewObjects.addPolylinePoint(menuClick); break;
    case MenuAction::RemovePoint: app.viewObjects.removePolylinePoint(menuClick); break;
    case MenuAction::PropagateHeight: app.surfacesPanel.propagateHeight(menu.targets.surface, menu.targets.vertex); break;
    case MenuAction::AutoRoomPlan: app.analysis.autoRoomPlan(); break;
    default:
        // Line picking is a service this view does not offer yet: the entry
        // says so rather than doing nothing.
        app.shared.setStatus("'" + e.label + "' is not available in this 3D view yet.");
        break;
    }
}

// Must run each frame, inside the view's window. A press in the view is remembered, the release
// decides whether it was a click, and from then on the popup is drawn until it closes. The
// imageMin argument is the screen position of the view's top left corner.
void ViewTools::runContextMenu(const ImVec2& imageMin, bool hovered)
{
    const ImVec2 mouse = ImGui::GetMousePos();
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        rightPressAt = mouse;
        rightPressInView = true;
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right) && rightPressInView) {
        rightPressInView = false;
        // The flag is copied and cleared at the release, so a right click that cancelled a gizmo
        // move opens no menu, while the next one can.
        const bool cancelledAGesture = gizmoTookRightClick;
        gizmoTookRightClick = false;
        // A click, not a drag, with no tool of the view running and Shift up.
        const bool click = std::fabs(mouse.x - rightPressAt.x) < 4.0f && std::fabs(mouse.y - rightPressAt.y) < 4.0f;
        // A press at (100, 100) released at (103, 98) is a click; a release at (104, 100) is
        // already a drag, as the limit of 4 pixels is exclusive. The other tests leave the right
        // button to whatever tool or command is running.
        if (click && hovered && !ImGui::GetIO().KeyShift && !gizmo.running() && !cancelledAGesture &&
            !shapes.armed() && !app.view.viewToolActive() && !app.commandService->commandRunning()) {
            // The click is kept relative to the image, as the picks expect: the mouse at (500,
            // 300) over an image starting at (200, 50) gives (300, 250). It must be set before
            // recordMenuTargets, which reads it.
            menuClick = ImVec2(mouse.x - imageMin.x, mouse.y - imageMin.y);
            recordMenuTargets();
            ImGui::OpenPopup("##specCtx");
        }
    }
    if (ImGui::BeginPopup("##specCtx")) {
        const std::vector<MenuEntry> entries = contextMenuEntries(contextMenuFacts());
        CadCtx ctx = app.commands.commandContext();
        CadConsole& console = app.document.console;
        for (const MenuEntry& e : entries) {
            if (e.separator) {
                ImGui::Separator();
                continue;
            }
            if (e.hint) {
                ImGui::TextDisabled("%s", e.label.c_str());
                continue;
            }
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
                    bool hidden = false;
                    {
                        // The lock covers just the read and is released before the console runs a
                        // command.
                        std::lock_guard lock(app.shared.stateMutex);
                        hidden = !app.shared.hiddenIds.empty();
                    }
                    if (ImGui::MenuItem("End object isolation", nullptr, false, hidden))
                        console.run(ctx, "UNISOLATEOBJECTS");
                    ImGui::EndMenu();
                }
                continue;
            }
            const bool chosen =
                ImGui::MenuItem(e.label.c_str(), e.shortcut.empty() ? nullptr : e.shortcut.c_str(), false, e.enabled);
            entryTooltip(e);
            if (chosen) runMenuAction(e);
        }
        ImGui::EndPopup();
    }
    // Called outside the popup block, because choosing an entry closes the popup while the dialog
    // has to go on being drawn in later frames.
    drawCreateObjectDialog();
}

}  // namespace zelt

// The "Point cloud edit" panel: the save of the selected cloud and its progress, and the Transform card with
// the pivot match that moves the cloud onto a pivot of another cloud.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "app/app.h"
#include "ui/file_dialog.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/clouds/recap/export_part.h"
#include "app/common/panel_service.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "platform/utf8_path.h"
#include "core/text_case.h"
#include "ui/file_dialog_kinds.h"
#include "ui/property_rows.h"

namespace zelt {

namespace {

// Draws the panel anew each frame and turns finished edits into cloud moves. drawPointCloudEdit
// draws the save controls and then the cards; drawTransformCard writes typed values straight into
// the selected slot and, once an edit is finished, calls applyTransformEdit with the pose from
// before it. pivotGlobalEdit and matchPivot take the same route, except that a far match shifts
// the frame origin instead. Each route records its undo step, and clouds that follow in a bundle
// share one undo group with the cloud that led them. Pivots are stored in a cloud's own frame and
// pass through globalOf before clouds are compared.
const ImVec4 kBlue(0.30f, 0.52f, 0.90f, 1), kTeal(0.13f, 0.66f, 0.60f, 1), kWarm(1, 0.75f, 0.3f, 1),
    kRed(0.78f, 0.30f, 0.30f, 1);

bool accent(const char* label, const ImVec4& colour, const ImVec2& size = ImVec2(0, 0))
{
    ImGui::PushStyleColor(ImGuiCol_Button, colour);
    // Brightening can pass 1, as 0.90 * 1.15 = 1.035 does for the blue; ImGui saturates colours
    // when it packs them, so no clamp is needed.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(colour.x * 1.15f, colour.y * 1.15f, colour.z * 1.15f, 1));
    const bool pressed = ImGui::Button(label, size);
    // Must match the two pushes above, or the colours would leak into the widgets drawn next.
    ImGui::PopStyleColor(2);
    return pressed;
}

void help(const char* text)
{
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Three double fields on one row; true when one of them finished an edit this frame.
bool dragDouble3Row(const char* label, const char* prefix, double v[3], float speed, double lo, double hi, const char* format)
{
    ImGui::TextUnformatted(label);
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Two gaps separate three fields: 316 pixels of room with a spacing of 8 leaves 100 for each.
    const float width = (ImGui::GetContentRegionAvail().x - 2 * spacing) / 3;
    bool finished = false;
    const char* axes[3] = {"X", "Y", "Z"};
    for (int a = 0; a < 3; ++a) {
        if (a) ImGui::SameLine();
        ImGui::SetNextItemWidth(width);
        // The prefix keeps the ids apart: without it the X field of the position row and that of
        // the rotation row would be the same widget to ImGui.
        const std::string id = std::string("##") + prefix + axes[a];
        // Equal limits stand for no limits, so null pointers are passed. The position row uses 0
        // and 0 for this, while the rotation row is held to -360 to 360.
        ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &v[a], speed, lo != hi ? &lo : nullptr, lo != hi ? &hi : nullptr, format);
        // The value in v already changes while the mouse drags; this is true once, on release or
        // when typing ends. The caller can therefore leave the costly rewriting of the points
        // until then.
        finished |= ImGui::IsItemDeactivatedAfterEdit();
    }
    return finished;
}

// A frame point of a slot in survey coordinates: through the pose, plus the origin.
std::array<double, 3> globalOf(const CloudSlot& slot, const std::array<double, 3>& p)
{
    // The slot must have an octree. The pose is stored by columns with its translation in elements
    // 12 to 14: for a local x of 1, a translation of 2 and a cloudMin of 500000, an unrotated
    // cloud at scale 1 gives 500003. The sum is done in double, as a float near that size moves in
    // steps of about 3 cm.
    const PoseMatrix& m = slot.pose;
    std::array<double, 3> g{};
    for (int r = 0; r < 3; ++r)
        g[std::size_t(r)] = m[std::size_t(r)] * p[0] + m[std::size_t(4 + r)] * p[1] + m[std::size_t(8 + r)] * p[2] +
                            m[std::size_t(12 + r)] + slot.octree->cloudMin[r];
    return g;
}

}  // namespace

// Records a shift that has already been made and moves nothing itself, so call it after
// shiftFrameOrigin has succeeded. A bad index or a slot without an octree records nothing.
void CloudList::pushFrameOriginUndo(int index, const double offset[3], const std::string& label)
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return;
    UndoStep step;
    step.kind = UndoCloudPose;
    step.cloudId = clouds[std::size_t(index)].id;
    step.cloudName = clouds[std::size_t(index)].name;
    step.label = label;
    // A frame shift uses the same step kind as a pose change, but carries the offset in place of
    // an old pose, because the slot's pose was not what changed.
    step.originShift = {offset[0], offset[1], offset[2]};
    step.group = undoGroup;
    app.document.history.pushUndo(std::move(step));
}

// Expects the new position, rotation and scale to be in the slot already, and before to be the
// pose that was in force until now; undo has nothing else to go back to.
void CloudList::applyTransformEdit(int index, const PoseMatrix& before, const std::string& label)
{
    // Raised just around the transform, so that the rest of the bundle follows this edit and not
    // some other call of applyCloudTransform.
    followBundle = true;
    applyCloudTransform(index, false);
    followBundle = false;
    // A fresh number ties the step of this cloud to those of its followers. Setting undoGroup back
    // to 0 further down keeps later steps out of the group.
    undoGroup = ++undoGroupCounter;
    pushCloudPoseUndo(index, before, label);
    // Holds the poses the followers had before they moved. A follower whose slot is gone or has no
    // octree gets no step.
    for (const auto& [id, pose] : bundleFollowStart)
        if (const int j = slotIndexForId(id); j >= 0 && clouds[std::size_t(j)].octree) pushCloudPoseUndo(j, pose, "bundle follow");
    // Left filled, the list would give the next edit stale poses to record for clouds that may not
    // have moved.
    bundleFollowStart.clear();
    undoGroup = 0;
    farCloudWarning.clear();
}

// Both indices must name slots with an octree, as neither is checked here. The returned text is
// the one shown in the status line.
std::string CloudList::matchPivot(int index, int otherIndex, const std::array<double, 3>& otherPoint, const std::string& targetLabel)
{
    CloudSlot& slot = clouds[std::size_t(index)];
    const CloudSlot& other = clouds[std::size_t(otherIndex)];
    // Both pivots are taken to survey coordinates first, because two clouds can have different
    // origins and their local numbers cannot be compared. A target x of 105 and an own x of 100
    // give an offset of 5.
    const std::array<double, 3> target = globalOf(other, otherPoint), mine = globalOf(slot, slot.activePivotPosition());
    const double offset[3] = {target[0] - mine[0], target[1] - mine[1], target[2] - mine[2]};
    farCloudWarning.clear();
    const double d = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
    char text[512];
    // Far moves take the frame origin along, so the moved cloud keeps full float precision.
    if (d > 1000 && shiftFrameOrigin(offset, index)) {
        pushFrameOriginUndo(index, offset, "pivot match");
        std::snprintf(text, sizeof text, "'%s' moved %s onto %s: the frame origin moved with it, so its points keep full precision",
                      slot.name.c_str(), app.shared.lengthText().longLength(d, 1).c_str(), targetLabel.c_str());
    } else {
        // A copy, not a reference, since applying the edit replaces slot.pose.
        const PoseMatrix before = slot.pose;
        // Adding the offset to the position carries the pivot by exactly that amount, because
        // rotation and scale act about the pivot and leave it in place.
        for (int a = 0; a < 3; ++a) slot.position[a] += offset[a];
        applyTransformEdit(index, before, "pivot match");
        std::snprintf(text, sizeof text, app.shared.lengthText()("'%s' moved %.3f m so its pivot sits on %s%s").c_str(),
                      slot.name.c_str(), d, targetLabel.c_str(),
                      d > 1000 ? " (VR is running, so the frame could not move: expect reduced precision -- stop VR and match again)" : "");
    }
    app.shared.setStatus(text);
    return text;
}

void CloudList::drawPointCloudEdit()
{
    CloudWriteJob& job = cloudSaveJob;
    if (job.busy.load()) {
        char overlay[16];
        const float f = std::clamp(job.progress.load(), 0.0f, 1.0f);
        std::snprintf(overlay, sizeof overlay, "%.0f%%", f * 100);
        ImGui::ProgressBar(f, ImVec2(-1, 0), overlay);
    }
    if (!saveMessage.empty()) ImGui::TextWrapped("%s", saveMessage.c_str());
    // The selection can be -1, or point past the end or at a slot without an octree. In those
    // cases current stays null and the save button is disabled.
    const bool hasSlot = selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() && clouds[std::size_t(selectedCloud)].octree;
    const LoadedOctree* current = hasSlot ? clouds[std::size_t(selectedCloud)].octree.get() : nullptr;
    // True for a cloud loaded in part that lacks the source or the nodes needed to read its
    // remaining points. It cannot be written whole, so saving is blocked and the tooltip below
    // gives the reason.
    const bool partUnreadable = current && current->points.size() < current->filePoints && (!current->source || !current->nodes);
    app.recapExport.panelPreparations();
    ImGui::BeginDisabled(!current || job.busy.load() || app.recapExport.busy() || partUnreadable);
    if (accent("Save Point Cloud...", kTeal, ImVec2(-28, 0)) && current) {
        std::string name = clouds[std::size_t(selectedCloud)].name;
        if (name.empty()) name = "cloud";
        // The extension is added, not swapped: a cloud called scan.e57 is offered as scan.e57.las,
        // and one that already ends in .las keeps its name.
        if (lowerExtension(pathFromUtf8(name)) != ".las") name += ".las";
        ui::FileDialogRequest request = ui::saveCloudRequest(name);
        request.startFolder = pathFromUtf8(clouds[std::size_t(selectedCloud)].sourcePath).parent_path();
        // The dialog delivers its answer through this callback. An empty path leaves without
        // saving.
        app.panelService->pickFile(std::move(request), [this](const std::string& path) {
            if (path.empty()) return;
            // The ReCap type, or a name typed with the project extension, makes a ReCap project.
            std::filesystem::path target = pathFromUtf8(path);
            const bool recapType = app.panelService->pickedFileType() == 1;
            // With the ReCap type chosen, scan.las becomes scan.rcp. With the LAS type, a typed
            // scan.rcp is left alone and the next test still sends it to the ReCap export.
            if (recapType && lowerExtension(target) != ".rcp") target.replace_extension(".rcp");
            if (lowerExtension(target) == ".rcp") app.recapExport.takeSaveTarget(utf8Of(target));
            else doSaveCloudLasTo(path);
        });
    }
    ImGui::EndDisabled();
    // Still refers to the save button, the last item drawn. A disabled item does not report
    // hovering unless the flag asks for it, and this tooltip is wanted precisely when the button
    // is disabled.
    if (partUnreadable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", partialLoadMessage(*current, clouds[std::size_t(selectedCloud)].name).c_str());
    help("Writes the SELECTED cloud as it stands -- deleted points excluded, crop-hidden points included -- in the "
         "format picked in the dialog's type list.\n\n"
         "LAS (.las) -- LAS 1.2 with RGB + intensity, re-openable here and by anything that reads LAS. The saved file "
         "becomes the cloud this project references, so saving the project afterwards reopens the edited cloud.\n\n"
         "ReCap project (.rcp) -- a .rcp plus its \"Support\" scans, attachable in AutoCAD, Revit and Navisworks "
         "(POINTCLOUDATTACH). ZELTA asks which writer to use when you save. Exporting onto a project that is already "
         "there asks first, then replaces it whole.\n\n"
         "A cloud loaded in part is written WHOLE: its working set from memory (with your edits), every other "
         "point read from disk -- minutes, and tens of gigabytes, for a cloud of billions.");
    ImGui::Separator();
    app.fullDetail.drawFullDetail();
    app.recapExport.drawPanelLines();
    drawBoundaryCard();
    drawTransformCard();
    drawClassificationCard();
    drawCropCard();
    drawSelectCard();
    drawNoiseCard();
    drawSubsampleCard();
    drawMergeCard();
}

// The range of a drag field limits dragging, but a number typed into it can lie outside. A typed 0
// or -2 becomes 0.001 here, so the cloud cannot collapse to a point or be mirrored.
double CloudList::typedCloudScale(float typed)
{
    return std::clamp(double(typed), 0.001, 1000.0);
}

// Shows one pivot in survey coordinates and returns true if a typed value moved the cloud. The
// pivot's local coordinates are not changed: it is the cloud that moves.
bool CloudList::pivotGlobalEdit(int index, const char* prefix, const std::array<double, 3>& local, bool blocked)
{
    CloudSlot& slot = clouds[std::size_t(index)];
    const std::array<double, 3> g = globalOf(slot, local);
    // Filled from the current position each frame, so a number that is typed but not confirmed
    // with Enter has no effect.
    std::array<double, 3> typed = g;
    bool confirmed = false;
    ImGui::BeginDisabled(blocked);
    for (int a = 0; a < 3; ++a) {
        if (a) ImGui::SameLine();
        // The named pivots all use one prefix; the PushID around each row in drawPivotTable is
        // what keeps their fields apart.
        const std::string id = std::string("##") + prefix + "XYZ"[a];
        ImGui::SetNextItemWidth(92);
        confirmed |= ImGui::InputDouble(id.c_str(), &typed[std::size_t(a)], 0, 0, "%.3f", ImGuiInputTextFlags_EnterReturnsTrue);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Global (survey) coordinates, where it sits now. Type a value and press Enter: the cloud "
                              "moves so this pivot lands there.");
    }
    ImGui::EndDisabled();
    const double dx = typed[0] - g[0], dy = typed[1] - g[1], dz = typed[2] - g[2];
    // Written as a negated comparison so that a NaN distance is rejected along with a zero one; d
    // <= 1e-9 would let NaN through into the position.
    if (!confirmed || blocked || !(std::sqrt(dx * dx + dy * dy + dz * dz) > 1e-9)) return false;
    const PoseMatrix before = slot.pose;
    // Typing 102.5 over 100 adds 2.5 to the position. The two axes that were not edited have a
    // difference of 0 and stay as they are.
    slot.position[0] += dx;
    slot.position[1] += dy;
    slot.position[2] += dz;
    applyTransformEdit(index, before, "pivot coordinate edit");
    return true;
}

void CloudList::drawPivotTable(int index, bool blocked)
{
    CloudSlot& slot = clouds[std::size_t(index)];
    if (!ImGui::BeginTable("##pivots", 4, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("##pact", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("##pname", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("##pglob", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("##pdel", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    // A negative activePivot stands for the built-in pivot, which has no entry in slot.pivots and
    // therefore cannot be renamed or removed.
    if (ImGui::RadioButton("##pivcentre", slot.activePivot < 0)) setActivePivot(index, -1);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", slot.pivotAtScanner ? "The built-in pivot: the scanner position the E57 file recorded."
                                                    : "The built-in pivot: the cloud's centre as it loaded.");
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(slot.pivotAtScanner ? "Scanner position (E57)" : "Cloud centre (at load)");
    ImGui::TableNextColumn();
    pivotGlobalEdit(index, "pivc", {slot.pivot[0], slot.pivot[1], slot.pivot[2]}, blocked);
    ImGui::TableNextColumn();
    // The removal waits until the table is closed: erasing inside the loop would shift the
    // remaining pivots under l and invalidate references to them.
    int removed = -1;
    for (std::size_t l = 0; l < slot.pivots.size(); ++l) {
        // All the rows use the same widget labels, so the row number has to be part of their ids.
        ImGui::PushID(int(l));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        if (ImGui::RadioButton("##pivact", slot.activePivot == std::int32_t(l))) {
            setActivePivot(index, int(l));
            app.document.viewActions.armCloudGizmo();
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Make this the active pivot (and arm its gizmo).");
        ImGui::TableNextColumn();
        char name[64];
        std::snprintf(name, sizeof name, "%s", slot.pivots[l].name.c_str());
        ImGui::SetNextItemWidth(-FLT_MIN);
        // The buffer holds 63 bytes of text. The stored name is replaced only when an edit is
        // reported, so a longer name is not cut just by being drawn.
        if (ImGui::InputText("##pivname", name, sizeof name)) slot.pivots[l].name = name;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Rename (the name is drawn beside the pivot in the 3D view).");
        ImGui::TableNextColumn();
        const NamedPivot& p = slot.pivots[l];
        pivotGlobalEdit(index, "pivg", {p.x, p.y, p.z}, blocked);
        ImGui::TableNextColumn();
        if (ImGui::SmallButton("X##pivdel")) removed = int(l);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove this pivot.");
        ImGui::PopID();
    }
    ImGui::EndTable();
    if (removed < 0) return;
    // Done before the erase, while the removed pivot still exists, because switching pivots
    // re-expresses the position about the new one and needs the old one for that.
    if (slot.activePivot == removed) setActivePivot(index, -1);
    slot.pivots.erase(slot.pivots.begin() + removed);
    // Keeps the same pivot active after the entries moved up: with 3 active and 1 removed, the
    // active index becomes 2. The pivot itself is unchanged, so setActivePivot and its new
    // position numbers are not needed.
    if (removed < slot.activePivot) --slot.activePivot;
}

void CloudList::drawTransformCard()
{
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(kBlue.x * 0.6f, kBlue.y * 0.6f, kBlue.z * 0.6f, 1));
    const bool open = ImGui::CollapsingHeader("Transform");
    ImGui::PopStyleColor();
    if (!open) return;
    const bool hasSlot = selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() && clouds[std::size_t(selectedCloud)].octree;
    if (!hasSlot) {
        ImGui::TextUnformatted("No cloud selected.");
        return;
    }
    if (!selectedCloudUsable()) ImGui::TextWrapped("%s", selectedCloudRefusal().c_str());
    const int index = selectedCloud;
    CloudSlot& slot = clouds[std::size_t(index)];
    ImGui::TextWrapped("Moves '%s' relative to the drawing and to the other clouds.", slot.name.c_str());
    bool unlocked = !slot.locked;
    if (ImGui::Checkbox("Unlock to edit", &unlocked)) slot.locked = !unlocked;
    help("Locked by default, and worth leaving locked. A registered scan sitting in survey coordinates should not "
         "move because a slider was brushed -- unlock deliberately, place the cloud, lock again.\n\nThe values are "
         "saved with the project and re-applied when it reopens.");
    ImGui::SameLine();
    if (slot.locked) ImGui::TextUnformatted("  (locked)");
    else ImGui::TextColored(kWarm, "  EDITABLE");
    // Besides the lock, a running save or load blocks the edit, since applying it rewrites the
    // points. The same flag goes to the pivot table and the match button, so all the ways to move
    // the cloud from this card obey it.
    const bool blocked = slot.locked || cloudSaveJob.busy.load() || app.loader.running.load() || !selectedCloudEditable();
    ImGui::BeginDisabled(blocked);
    // The drag rows change the slot's position and rotation frame by frame, but not its pose. On
    // the frame in which the drag ends this is therefore still the pose from before the drag
    // began, which is what undo needs.
    const PoseMatrix before = slot.pose;
    bool apply = dragDouble3Row(app.shared.lengthText()("Position (m)").c_str(), "xfpos", slot.position, 0.01f, 0, 0, "%.3f");
    // Combined with |= and not with a short-circuit ||, so this row is drawn even on a frame in
    // which the position row has just finished an edit.
    apply |= dragDouble3Row("Rotation (deg)", "xfrot", slot.rotation, 0.1f, -360, 360, "%.2f");
    help(app.shared.lengthText().feet()
             ? "About X, Y and Z, applied Z then Y then X, around the ACTIVE PIVOT (the cloud's own centre unless you "
               "set one below) -- not the survey origin, which would swing a georeferenced scan miles away."
             : "About X, Y and Z, applied Z then Y then X, around the ACTIVE PIVOT (the cloud's own centre unless you "
               "set one below) -- not the survey origin, which would swing a georeferenced scan kilometres away.");
    ImGui::TextUnformatted("Scale");
    float scale = float(slot.scale);
    ImGui::SetNextItemWidth(-28);
    // Written back on an edit alone. Storing the float each frame would wear the double scale down
    // to float precision without anyone touching it.
    if (ImGui::DragFloat("##xfscale", &scale, 0.001f, 0.001f, 1000.0f, "%.4f")) slot.scale = typedCloudScale(scale);
    apply |= ImGui::IsItemDeactivatedAfterEdit();
    help(app.shared.lengthText().feet()
             ? "Uniform, about the active pivot. Scanner data is already to scale -- this is for the odd unit mismatch "
               "(metres imported as feet: 3.2808)."
             : "Uniform, about the active pivot. Scanner data is already to scale -- this is for the odd unit mismatch "
               "(feet imported as metres: 0.3048).");
    if (ImGui::Button("Reset to zero", ImVec2(150, 0))) {
        // Sets the values without applying them; the apply flag then takes the reset down the same
        // path as a finished drag, so it can be undone as well.
        for (int a = 0; a < 3; ++a) slot.position[a] = slot.rotation[a] = 0;
        slot.scale = 1;
        slot.locked = false;
        apply = true;
    }
    ImGui::EndDisabled();
    // Runs after all the fields are drawn, so edits that finish in the same frame become one
    // transform and one undo group.
    if (apply && !blocked) applyTransformEdit(index, before, "Transform edit");

    ImGui::Separator();
    ImGui::TextUnformatted("Pivot points");
    const bool settingPivot = app.document.viewActions.setPivotArmed();
    if (accent(settingPivot ? "Cancel set pivot (Esc)##setpivot" : "Set pivot point (click a cloud point)##setpivot",
               settingPivot ? kRed : kBlue))
        app.document.viewActions.toggleSetPivot();
    help("Click a point of the cloud in the 3D view: it becomes a new pivot and the ACTIVE one (cloud-point snap is "
         "turned on for the click). Rotation and scale act about the active pivot, and the gizmo drawn there moves, "
         "turns and scales the cloud.\n\nPivots ride with the cloud through every transform and are saved with the "
         "project. Switching the active pivot never moves the cloud -- only the Position numbers change, re-expressed "
         "about the new point.");
    drawPivotTable(index, blocked);
    // Computed after the table, which may have switched, moved or removed the active pivot in this
    // very frame.
    const std::array<double, 3> active = globalOf(slot, slot.activePivotPosition());
    ImGui::Text("Active pivot  %.3f, %.3f, %.3f  (global)", active[0], active[1], active[2]);
    struct Candidate {
        int slot;
        std::array<double, 3> point;
        std::string label;
    };
    // Rebuilt each frame from the open clouds, so slot indices and labels are current. The cloud
    // being edited is left out, as it cannot be matched to itself.
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        if (int(i) == index || !clouds[i].octree) continue;
        const CloudSlot& o = clouds[i];
        // The built-in pivot is offered for each other cloud, so there is something to match even
        // where no named pivots were set.
        candidates.push_back({int(i), {o.pivot[0], o.pivot[1], o.pivot[2]}, o.name + "  /  centre (at load)"});
        for (const NamedPivot& p : o.pivots) candidates.push_back({int(i), {p.x, p.y, p.z}, o.name + "  /  " + p.name});
    }
    if (!candidates.empty()) {
        // The choice is a plain position in a list that shrinks when clouds or pivots go away; one
        // that has fallen off the end returns to the first entry before it is used as an index.
        if (pivotMatchChoice < 0 || std::size_t(pivotMatchChoice) >= candidates.size()) pivotMatchChoice = 0;
        ImGui::TextUnformatted("Match pivot of");
        ImGui::SetNextItemWidth(-28);
        if (ui::reportedBeginCombo("##p_Match pivot of", candidates[std::size_t(pivotMatchChoice)].label.c_str())) {
            for (std::size_t k = 0; k < candidates.size(); ++k)
                if (ImGui::Selectable(candidates[k].label.c_str(), int(k) == pivotMatchChoice)) pivotMatchChoice = int(k);
            ImGui::EndCombo();
        }
        help("A pivot of another open cloud (or that cloud's centre). 'Move cloud onto it' translates THIS cloud so "
             "its active pivot lands exactly there -- rotation and scale are left alone.");
        ImGui::BeginDisabled(blocked);
        if (accent("Move cloud onto it##pivmatch", kBlue)) {
            // The candidate's slot index was collected in this frame from slots that have an
            // octree, which is what matchPivot requires.
            const Candidate& c = candidates[std::size_t(pivotMatchChoice)];
            matchPivot(index, c.slot, c.point, c.label);
        }
        ImGui::EndDisabled();
        if (slot.locked) {
            ImGui::SameLine();
            ImGui::TextUnformatted("   (unlock the Transform to move it)");
        }
    }
    ImGui::TextUnformatted("Applying rewrites the points, so picking, snapping, cropping\nand export all follow. Big clouds take a moment.");
}

}  // namespace zelt

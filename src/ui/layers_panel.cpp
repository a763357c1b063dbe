// The Layers panel's frame: the data it reads once per frame, the header and toolbar, the table of layers and
// the confirmation of a layer delete.
#include "ui/layers_panel.h"

#include "core/plural.h"
#include "core/text_case.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"
#include "ui/imgui_glue/reported_combo.h"
#include "ui/keys.h"
#include "ui/row_toggles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

// The 41st snapshot pushes out the oldest, so at most 40 steps can be undone.
constexpr std::size_t kVisibilityUndoLimit = 40;
const ImVec4 kWarnColour(1.0f, 0.78f, 0.35f, 1.0f);

}  // namespace

LayersPanel::LayersPanel(VrShared& shared, UndoHistory& history, LayersPanelHost& host)
    : shared_(shared), history_(history), host_(host)
{
}

// Works on the frame's copies, so readFrameData must have run. A cloud needs its own eye open and
// its layer visible; a layer index outside the table hides nothing. With 3 layers, a cloud on
// layer -1 or 5 is shown whenever its eye is open.
bool LayersPanel::cloudShown(int index) const
{
    if (index < 0 || std::size_t(index) >= clouds_.size()) return false;
    const LayersCloud& c = clouds_[std::size_t(index)];
    if (!c.eye) return false;
    return c.layer < 0 || std::size_t(c.layer) >= layers_.size() || layers_[std::size_t(c.layer)].visible != 0;
}

// The slots an action on this row applies to. A row inside a selection of two or more stands for
// the whole selection; otherwise the row stands for itself alone. With clouds 7, 8 and 9 selected,
// the row of 8 gives the slots of all three, while the row of an unselected cloud 4 gives just its
// own slot.
std::vector<int> LayersPanel::cloudRowTargets(int index) const
{
    if (index < 0 || std::size_t(index) >= clouds_.size()) return {};
    const std::uint64_t id = clouds_[std::size_t(index)].id;
    if (!selected_.count(id) || selected_.size() < 2) return {index};
    std::vector<int> out;
    // Two slots can carry the same id; `seen` lets only the first of them into the result.
    std::set<std::uint64_t> seen;
    for (std::size_t i = 0; i < clouds_.size(); ++i)
        if (clouds_[i].loaded && selected_.count(clouds_[i].id) && seen.insert(clouds_[i].id).second)
            out.push_back(int(i));
    return out;
}

// Call this before a visibility change, as it stores the eyes as they stand now. It reads the host
// and the shared table rather than the frame's copies, which may already be out of date. Cloud
// eyes are kept by id, so they survive a change of slots; layer eyes are kept by position. It
// takes layersMutex itself, so the caller must not hold it.
void LayersPanel::pushVisibilitySnapshot()
{
    VisibilitySnapshot s;
    for (const LayersCloud& c : host_.clouds())
        if (c.loaded) s.cloudEyes.emplace_back(c.id, c.eye);
    {
        std::lock_guard lock(shared_.layersMutex);
        for (const Layer& l : shared_.layers) s.layerEyes.push_back(l.visible != 0);
    }
    visibilityUndo.push_back(std::move(s));
    if (visibilityUndo.size() > kVisibilityUndoLimit) visibilityUndo.erase(visibilityUndo.begin());
}

// Takes the newest snapshot off the stack and applies it; there is no redo. Returns false when the
// stack is empty. Clouds that went since the snapshot are skipped, and clouds opened since keep
// the eye they have.
bool LayersPanel::undoVisibility()
{
    if (visibilityUndo.empty()) return false;
    const VisibilitySnapshot s = std::move(visibilityUndo.back());
    visibilityUndo.pop_back();
    const std::vector<LayersCloud> clouds = host_.clouds();
    for (const auto& [id, eye] : s.cloudEyes)
        for (std::size_t i = 0; i < clouds.size(); ++i)
            if (clouds[i].loaded && clouds[i].id == id) host_.setCloudEye(int(i), eye);
    {
        std::lock_guard lock(shared_.layersMutex);
        // A snapshot taken before layers were added or removed gives the clouds back only.
        if (s.layerEyes.size() == shared_.layers.size())
            for (std::size_t i = 0; i < s.layerEyes.size(); ++i) shared_.layers[i].visible = s.layerEyes[i] ? 1 : 0;
        // Raised even when the layer eyes were left alone because the counts differ.
        ++shared_.layerRevision;
    }
    // The eyes saved for the single-layer view no longer belong to what is shown, so that view
    // ends here and its Restore button goes from the header.
    soloLayerSaved.clear();
    shared_.setStatus(std::string("Visibility change undone") +
                      (visibilityUndo.empty() ? "" : " (Ctrl+Z again for the one before)"));
    return true;
}

// Asks the shared table, not the frame's copy, so a padlock closed earlier in the same frame
// already counts. An index outside the table reads as not locked.
bool LayersPanel::isLayerLocked(int layer)
{
    std::lock_guard lock(shared_.layersMutex);
    return layer >= 0 && std::size_t(layer) < shared_.layers.size() && shared_.layers[std::size_t(layer)].locked;
}

// False means only that no lock stands in the way: an index outside the table also gives false, so
// the caller has to check the range itself.
bool LayersPanel::refuseLockedLayer(int layer)
{
    std::string name;
    {
        std::lock_guard lock(shared_.layersMutex);
        if (layer < 0 || std::size_t(layer) >= shared_.layers.size() || !shared_.layers[std::size_t(layer)].locked)
            return false;
        // The name is copied under the lock, because the layer may change or go once the mutex is
        // released; the message is then written without holding it.
        name = layerName(shared_.layers[std::size_t(layer)]);
    }
    shared_.setStatus("Layer '" + name + "' is locked -- unlock the layer first");
    return true;
}

// Fills the copies that the rows are drawn from. Each mutex is taken by itself and released before
// the next, so no two are held together here; in return the copies are taken one after another and
// are not a single moment of the shared state.
void LayersPanel::readFrameData()
{
    {
        std::lock_guard lock(shared_.layersMutex);
        layers_ = shared_.layers;
    }
    clouds_ = host_.clouds();
    selected_ = host_.selectedCloudIds();
    current_ = host_.currentCloud();
    selectedObjects_ = host_.selectedObjects();
    selectedSurfaces_ = host_.selectedSurfaces();
    links_ = host_.cloudLinks();
    {
        std::shared_ptr<const ContourLines> contours;
        {
            std::lock_guard lock(shared_.contoursMutex);
            // Only the pointer is copied under the lock. The shared ownership keeps this set alive
            // while its totals are counted, even if another set is put in its place meanwhile.
            contours = shared_.contours;
        }
        contourTotals_ = contourTotals(contours.get());
    }
    bundles_ = host_.bundles();
    // Holds the bundles whose connections were already drawn this frame, so it has to start empty
    // each time.
    connectionsDrawn_.clear();
    {
        std::lock_guard lock(shared_.stateMutex);
        objects_ = objectRows(shared_.drawing, filter);
        // Entities and standalone points share one tally per key: two entities and one standalone
        // point under the same key read 3. Without the clear, the figures would grow with every
        // frame.
        looseCounts_.clear();
        for (const draw::Entity& e : shared_.drawing.entities)
            if (e.ob == 0) ++looseCounts_[e.li];
        for (const draw::DrawPoint& p : shared_.drawing.points)
            if (p.ob == 0 && (p.f & draw::kPointStandalone)) ++looseCounts_[p.li];
    }
    surfaces_.clear();
    const std::string lowered = lowerAscii(filter);
    {
        std::lock_guard lock(shared_.surfacesMutex);
        for (std::size_t i = 0; i < shared_.surfaces.size(); ++i) {
            const Surface3d& s = shared_.surfaces[i];
            // The row keeps the surface's index in the shared list, since the filter makes
            // positions in `surfaces_` differ from it. If the filter drops surface 0, the first
            // row carries index 1.
            SurfaceRow row{int(i), surfaceLabel(s, int(i)), s.layer, s.hidden, s.locked, s.facesShown,
                           s.contours.show, s.wireframe};
            // Both sides are lowered, so case does not matter, and an empty filter lists every
            // surface. The label is searched, so a surface without a name is found by its "Surface
            // N" text.
            if (!lowered.empty() && lowerAscii(row.label).find(lowered) == std::string::npos) continue;
            surfaces_.push_back(std::move(row));
        }
    }
}

// One frame in a fixed order: read the data, take the keys, draw the header and table, ask open
// questions, and last carry out the requests. Keys, header buttons and rows mostly just note their
// wish in `r`, so the list being drawn does not change halfway through.
void LayersPanel::draw()
{
    // Clears last frame's hover first, so that no cloud stays marked after the pointer has left
    // the panel.
    host_.hoverCloud(-1);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ++surfaceGesture;  // each press starts a new gesture
    focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    readFrameData();
    LayersPanelRequests r;

    // Keys, only while this panel has the focus and no name is being typed.
    const bool typing = ImGui::GetIO().WantTextInput || layerRenameIndex >= 0 || cloudRenameIndex >= 0 ||
                        objectRenameId != 0 || surfaceRenameIndex >= 0;
    if (focused && !typing) {
        const bool ctrl = ctrlHeld(), shift = shiftHeld();
        if (isKeyPressed(Key::F2)) r.renameCurrent = true;
        // One key serves two requests: H alone sets hideSelection, Shift+H sets showAll.
        if (!ctrl && isKeyPressed(Key::H)) (shift ? r.showAll : r.hideSelection) = true;
        if (ctrl && isKeyPressed(Key::A)) r.selectAllListed = true;
        // The `true` lets a held arrow key repeat, so the selection keeps stepping.
        if (!ctrl && isKeyPressed(Key::Up, true)) r.selectionStep = -1;
        if (!ctrl && isKeyPressed(Key::Down, true)) r.selectionStep = 1;
        // Unlike the requests, this acts at once. The frame's copies were read before it, so the
        // table shows the old eyes for this one frame.
        if (ctrl && isKeyPressed(Key::Z) && !visibilityUndo.empty()) undoVisibility();
        // Delete asks to unload the current cloud; nothing is asked while clouds load or the VR session runs.
        if (!ctrl && !shift && isKeyPressed(Key::Delete) && current_ >= 0 && std::size_t(current_) < clouds_.size() &&
            clouds_[std::size_t(current_)].loaded && !host_.cloudsBusy())
            host_.askUnloadCloud(current_);
    }

    drawHeader(r);

    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_PadOuterX;
    // Must be reset before the rows are drawn, or a layer hovered in an earlier frame would still
    // count.
    hoveredLayerName_ = -1;
    if (ImGui::BeginTable("##layers", 6, flags)) {
        ImGui::TableSetupColumn("##act", ImGuiTableColumnFlags_IndentDisable);
        ImGui::TableSetupColumn("##vis");
        ImGui::TableSetupColumn("##lock");
        ImGui::TableSetupColumn("##col");
        ImGui::TableSetupColumn("##name", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable);
        ImGui::TableSetupColumn("##del");
        for (std::size_t i = 0; i < layers_.size(); ++i) drawLayerRow(int(i), r);
        ImGui::EndTable();
    }
    drawDeleteQuestion();
    drawForgetLinksQuestion();
    carryOut(r);
}

void LayersPanel::drawHeader(LayersPanelRequests& r)
{
    if (!soloLayerSaved.empty()) {
        ImGui::TextColored(kWarnColour, "Showing only layer '%s'", soloLayerName.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Restore##layrest")) {
            // Makes the restore itself undoable. It locks layersMutex on its own, so it has to
            // come before the lock below; a plain mutex must not be locked twice by one thread.
            pushVisibilitySnapshot();
            std::lock_guard lock(shared_.layersMutex);
            // The saved eyes go by position, so they are applied only while the table still has
            // the same number of layers.
            if (soloLayerSaved.size() == shared_.layers.size()) {
                for (std::size_t i = 0; i < soloLayerSaved.size(); ++i)
                    shared_.layers[i].visible = soloLayerSaved[i] ? 1 : 0;
                ++shared_.layerRevision;
                // An empty list is what marks the single-layer view as over; the coloured line
                // above is drawn as long as it holds anything.
                soloLayerSaved.clear();
                shared_.setStatus("Layers shown as they were");
            }
        }
        rows::itemTooltip("Show the layers as they were before.");
    }
    if (soloViewActive()) {
        std::string name;
        for (const LayersCloud& c : clouds_)
            if (c.id == soloCloudId) name = c.name;
        ImGui::TextColored(kWarnColour, "Showing only cloud '%s'", name.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton("Restore##solorest")) r.restoreClouds = true;
        rows::itemTooltip("Show and hide the clouds as they were before 'Show only this cloud'.");
    }
    if (ImGui::SmallButton("Show all##lshowall")) r.showAll = true;
    rows::itemTooltip("Show every cloud and every layer (Shift+H).");
    ImGui::SameLine();
    if (ImGui::SmallButton("Hide all##lhideall")) r.hideAll = true;
    rows::itemTooltip("Hide every cloud.");
    if (!visibilityUndo.empty()) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Undo visibility##lvisundo")) undoVisibility();
        rows::itemTooltip("Put the eyes back as they were before the last change made here (Ctrl+Z in this panel).");
    }
    ImGui::SameLine();
    if (ImGui::SmallButton("Add layer##laddtop")) r.addLayer = true;
    rows::itemTooltip("A new layer at the end of the list.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Lock all##llockall")) r.lockAll = 1;
    rows::itemTooltip("Close every padlock here: every layer (its lines, faces, surfaces and clouds), every cloud's "
                      "Transform, every object and every 3D surface. Locked things stay drawn and snapped to, but "
                      "cannot be selected or moved. The selection is cleared.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Unlock all##lunlockall")) r.lockAll = -1;  // wins over Lock all
    rows::itemTooltip("Open every padlock here: layers, clouds, objects and 3D surfaces.");
    ImGui::SameLine();
    if (ImGui::SmallButton("Assign selection##lassign")) r.assignSelection = true;
    rows::itemTooltip("Move the selected lines, faces and 3D surfaces to the active layer.");
    ImGui::SameLine();
    ImGui::TextDisabled("(?)");
    rows::itemTooltip(
        "Row icons: eye = visible (open: shown, shut: hidden); padlock = locked (a layer: its lines, faces, surfaces "
        "and clouds; a cloud: its Transform). The marker in the first column is the active layer (click a layer's "
        "name to make it active).\n\nMouse: Alt+click an eye shows only that layer; press on an eye and drag down "
        "the column to switch several. Double-click a cloud to frame it; double-click a layer's name to rename it. "
        "Drag clouds and objects onto a layer to move them; drag a layer by its grip to reorder. Right-click a row "
        "for its menu.\n\nKeys (with this panel focused): Del unload, H hide the selection, Shift+H show all, "
        "Ctrl+A select every listed cloud, Up / Down move the selection, Ctrl+Z undo a visibility change.");

    // The filter and the two combos.
    const ImGuiStyle& st = ImGui::GetStyle();
    // Each combo is as wide as the entry measured here, plus a square for the arrow and the
    // padding on both sides, so its text is not cut.
    const float modeWidth = ImGui::CalcTextSize("Selected").x + ImGui::GetFrameHeight() + st.FramePadding.x * 2;
    const float sortWidth = ImGui::CalcTextSize("Edited first").x + ImGui::GetFrameHeight() + st.FramePadding.x * 2;
    // The filter takes what the combos and the two gaps between the three items leave, but at
    // least 60 pixels. With 400 available, combos of 90 and 110 and a spacing of 8, it gets 400 -
    // 90 - 110 - 16 = 184; with 250 available the rest is 34, so it gets 60.
    const float filterWidth =
        std::max(60.0f, ImGui::GetContentRegionAvail().x - modeWidth - sortWidth - st.ItemSpacing.x * 2);
    ImGui::SetNextItemWidth(filterWidth);
    // Edits `filter` in place after the frame's data was read: the count of unlisted clouds below
    // uses the new text at once, the object and surface rows from the next frame on.
    ImGui::InputTextWithHint("##lfilter", "Filter clouds and objects by name", filter, sizeof filter);
    rows::itemTooltip("List only the clouds whose name holds this text -- and the objects whose name or properties "
                      "do (any case).");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(modeWidth);
    const char* modes[] = {"All", "Shown", "Hidden", "Selected"};
    reportedCombo("##p_Show", &listMode, modes, 4);
    rows::itemTooltip("List all the clouds, or only the shown, the hidden or the selected ones.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(sortWidth);
    const char* sorts[] = {"As opened", "Name", "Scan time", "Points", "Edited first"};
    reportedCombo("##p_Order", &sortMode, sorts, 5);
    rows::itemTooltip("The order of the clouds under each layer and bundle.");

    // The count lines.
    int loaded = 0, shown = 0, unlisted = 0;
    for (std::size_t i = 0; i < clouds_.size(); ++i) {
        const LayersCloud& c = clouds_[i];
        // Empty slots stay in the list so that indices keep their meaning; they count for nothing
        // here.
        if (!c.loaded) continue;
        ++loaded;
        if (cloudShown(int(i))) ++shown;
        // The current cloud counts as selected even when its id is not in the selection set.
        const bool sel = selected_.count(c.id) != 0 || int(i) == current_;
        if (sel && !cloudListed(c, cloudShown(int(i)), sel, filter, listMode)) ++unlisted;
    }
    if (loaded > 0) {
        // The warning colour appears as soon as one cloud is hidden, by its own eye or by its
        // layer: 5 loaded with 3 shown reads "5 clouds: 3 shown, 2 hidden".
        if (shown == loaded)
            ImGui::Text("%d cloud%s, all shown", loaded, plural(std::size_t(loaded)));
        else
            ImGui::TextColored(kWarnColour, "%d cloud%s: %d shown, %d hidden", loaded, plural(std::size_t(loaded)),
                               shown, loaded - shown);
    }
    if (unlisted > 0)
        ImGui::Text("%d selected cloud%s not listed (the filter)", unlisted, plural(std::size_t(unlisted)));
}

// Runs every frame and is driven by `layerDeleteAsk` alone: setting it to a layer index opens the
// question, and -1 means none is waiting.
void LayersPanel::drawDeleteQuestion()
{
    if (layerDeleteAsk < 0) return;
    const char* title = "Delete layer?##laydel";
    // Opened only when not open yet, because opening it again each frame would restart it. Every
    // way out below must also set layerDeleteAsk to -1, or this line would bring the question
    // back.
    if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    std::vector<Layer> table;
    {
        std::lock_guard lock(shared_.layersMutex);
        // A fresh copy, since the table may have changed while the question stood open.
        table = shared_.layers;
    }
    // Withdraws the question when the layer is gone or is the only one left, as there would be no
    // other layer to receive its contents. This also keeps the two table lookups below in range.
    if (std::size_t(layerDeleteAsk) >= table.size() || table.size() < 2) {
        layerDeleteAsk = -1;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    int clouds = 0;
    for (const LayersCloud& c : host_.clouds())
        if (c.loaded && c.layer == layerDeleteAsk) ++clouds;
    const std::string name = layerName(table[std::size_t(layerDeleteAsk)]);
    const std::string receiver = layerName(table[std::size_t(layerReceivingDeleted(layerDeleteAsk))]);
    ImGui::Text("Delete the layer '%s'?", name.c_str());
    if (clouds > 0)
        ImGui::TextDisabled("Its %d point cloud%s move%s to the layer '%s'.", clouds, plural(std::size_t(clouds)),
                            plural(clouds, "s", ""), receiver.c_str());
    ImGui::TextDisabled("Its lines, Points, objects and faces move to the layer '%s' (Ctrl+Z brings them back).",
                        receiver.c_str());
    ImGui::Separator();
    if (ImGui::Button("Delete layer")) {
        // On a locked layer the question stays open with the reason on the status line, so the
        // user can still cancel.
        if (!refuseLockedLayer(layerDeleteAsk)) {
            deleteLayerAt(layerDeleteAsk);
            layerDeleteAsk = -1;
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        layerDeleteAsk = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Deletes without asking and without looking at the lock; the question above does both before it
// calls this.
void LayersPanel::deleteLayerAt(int index)
{
    const LayerEditOutcome out = deleteLayer(shared_, history_, index);
    // Nothing was deleted, so the clouds' layer indices and the single-layer view stay as they
    // are.
    if (!out.changed) return;
    // Clouds refer to layers by index, and a delete shifts the indices behind it. The host has to
    // move them along with the map, or clouds would end up on the wrong layer.
    host_.followLayerIndices(out.indexMap);
    // These eyes are stored by position and no longer line up with the shorter table.
    soloLayerSaved.clear();
    shared_.setStatus(out.message);
}

}  // namespace zelt::ui

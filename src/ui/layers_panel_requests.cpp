// What the Layers panel's rows asked for, carried out after the table in a fixed order, with the messages,
// the refusals that protect locked layers and the undo steps.
#include "ui/layers_panel.h"

#include "core/plural.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <cstdio>

namespace zelt::ui {

// Carries out one frame's requests in an order that later steps rely on. The layer step runs
// before the object and surface steps, so their lock checks already see a Lock all or a Show all
// from the same frame. It may also write into r: stepping through the cloud list fills
// r.makeCurrentCloud, which is read only near the end of this method.
void LayersPanel::carryOut(LayersPanelRequests& r)
{
    // The DXF first, then the delete, then the framing: a frame asked with a delete finds nothing to frame.
    for (int kind : {1, 2, 0}) {
        // The list is only searched for each kind, so a kind asked for several times in one frame
        // still runs once.
        if (std::find(r.contourRequests.begin(), r.contourRequests.end(), kind) == r.contourRequests.end()) continue;
        if (kind == 1) host_.contoursToDxf();
        if (kind == 2) deleteContours();
        if (kind == 0) frameContours();
    }
    carryOutLayerRequests(r);
    carryOutObjectRequests(r);
    carryOutSurfaceRequests(r);
    // After the lock requests, so a Lock all in the same frame already refuses it.
    if (r.assignSelection) assignSelectionToActiveLayer();

    // Clouds shown or hidden all at once, then the current cloud.
    if (r.showAll || r.hideAll) {
        int count = 0;
        // The eyes are set from a list fetched from the host at this point rather than from
        // clouds_, and unloaded entries are skipped, so the number in the message counts loaded
        // clouds only.
        const std::vector<LayersCloud> clouds = host_.clouds();
        for (std::size_t i = 0; i < clouds.size(); ++i)
            if (clouds[i].loaded) {
                host_.setCloudEye(int(i), r.showAll);
                ++count;
            }
        shared_.setStatus(std::string(r.showAll ? "Every cloud and layer shown" : "Every cloud hidden") + " (" +
                          std::to_string(count) + " cloud" + plural(std::size_t(count)) + ")");
    }
    // A Show all or Hide all ends a "show only" view.
    if (r.showAll || r.hideAll) {
        soloCloudId = 0;
        soloCloudEyes.clear();
        soloCloudLayerEyes.clear();
    }
    // Restoring wins when a restore and a "show only" are asked in the same frame. Both change
    // many eyes at once, so the visibility snapshot is pushed first; pushed afterwards it would
    // hold the new view instead of the one to return to.
    if (r.restoreClouds) {
        pushVisibilitySnapshot();
        restoreCloudsView();
    } else if (r.soloCloudIndex >= 0) {
        pushVisibilitySnapshot();
        soloCloud(r.soloCloudIndex);
    }
    // Read this late because carryOutLayerRequests can set it from r.selectionStep. The index is
    // checked again since it may come straight from a row.
    if (r.makeCurrentCloud >= 0 && std::size_t(r.makeCurrentCloud) < clouds_.size())
        host_.makeCurrentCloud(r.makeCurrentCloud);
    // The second half of framing a hidden cloud: carryOutLayerRequests has already pushed the
    // snapshot and opened the cloud's layer. The cloud's own eye is opened here before the host
    // frames it.
    if (r.frameCloud >= 0 && std::size_t(r.frameCloud) < clouds_.size() && clouds_[std::size_t(r.frameCloud)].loaded) {
        host_.setCloudEye(r.frameCloud, true);
        host_.frameCloud(r.frameCloud);
        shared_.setStatus("Framed " + clouds_[std::size_t(r.frameCloud)].name);
    }
}

// Refuses when the active layer is locked and otherwise hands the work to the host. An active
// index outside the table is not refused here; the call simply goes on to the host.
void LayersPanel::assignSelectionToActiveLayer()
{
    {
        // The inner block limits the lock to the check, so layersMutex is released before the host
        // is called. The active index is compared with the table size under the same lock, because
        // the table could otherwise change between the two.
        std::lock_guard lock(shared_.layersMutex);
        const int active = shared_.activeLayer.load();
        if (active >= 0 && std::size_t(active) < shared_.layers.size() && shared_.layers[std::size_t(active)].locked) {
            shared_.setStatus("The active layer '" + layerName(shared_.layers[std::size_t(active)]) +
                              "' is locked -- nothing can be moved onto it; unlock it first");
            return;
        }
    }
    host_.assignSelectionToActiveLayer();
}

// Carries out what concerns layers and clouds, working on the shared table under layersMutex and
// on the clouds through the host. Steps that change what is shown push a visibility snapshot
// first. layers_ and clouds_ are the panel's own lists and serve for range checks and names, while
// flags are written to shared_.layers.
void LayersPanel::carryOutLayerRequests(LayersPanelRequests& r)
{
    // One snapshot covers all three requests and is pushed before any flag changes. For Show all
    // and Hide all the cloud eyes are changed only later, in carryOut, so this snapshot still has
    // them as they were.
    if (r.showAll || r.hideAll || r.hideSelection) pushVisibilitySnapshot();
    // A positive value locks, a negative one unlocks and zero means nothing was asked. Only layers
    // and clouds are handled here; the drawing objects and the 3D surfaces get the same request in
    // carryOutObjectRequests and carryOutSurfaceRequests.
    if (r.lockAll != 0) {
        const bool lock = r.lockAll > 0;
        {
            // The lock covers just the table loop and the revision count, and is released before
            // the host is called for each cloud.
            std::lock_guard guard(shared_.layersMutex);
            for (Layer& l : shared_.layers) l.locked = lock ? 1 : 0;
            ++shared_.layerRevision;
        }
        for (std::size_t i = 0; i < clouds_.size(); ++i)
            if (clouds_[i].loaded) host_.setCloudLocked(int(i), lock);
    }
    if (r.addLayer) {
        // A new layer opens straight into its rename field. The name is read from shared_.layers
        // because the new entry was appended there, and the mutex is taken only after
        // appendNewLayer has returned.
        layerRenameIndex = appendNewLayer(shared_);
        std::lock_guard guard(shared_.layersMutex);
        std::snprintf(layerRenameBuffer, sizeof layerRenameBuffer, "%s",
                      layerName(shared_.layers[std::size_t(layerRenameIndex)]).c_str());
        layerRenameFocus = true;
    }
    if (r.renameCurrent) {
        // A layer name under the mouse takes precedence over the current cloud. The cloud's field
        // opens only if the cloud is loaded and its layer is not locked; the lock test stands
        // last, so it is not reached when there is no valid current cloud.
        if (hoveredLayerName_ >= 0 && std::size_t(hoveredLayerName_) < layers_.size()) {
            layerRenameIndex = hoveredLayerName_;
            std::snprintf(layerRenameBuffer, sizeof layerRenameBuffer, "%s",
                          layerName(layers_[std::size_t(hoveredLayerName_)]).c_str());
            layerRenameFocus = true;
        } else if (current_ >= 0 && std::size_t(current_) < clouds_.size() && clouds_[std::size_t(current_)].loaded &&
                   !refuseLockedLayer(clouds_[std::size_t(current_)].layer)) {
            cloudRenameIndex = current_;
            std::snprintf(cloudRenameBuffer, sizeof cloudRenameBuffer, "%s", clouds_[std::size_t(current_)].name.c_str());
            cloudRenameFocus = true;
        }
    }
    // The current cloud decides the targets through cloudRowTargets, the same helper the eye and
    // padlock of a cloud row use, so this hides the same group as a click on that row's eye.
    if (r.hideSelection && current_ >= 0 && std::size_t(current_) < clouds_.size() && clouds_[std::size_t(current_)].loaded) {
        const std::vector<int> targets = cloudRowTargets(current_);
        for (int t : targets) host_.setCloudEye(t, false);
        shared_.setStatus(std::to_string(targets.size()) + " cloud" + plural(targets.size()) +
                          " hidden (Ctrl+Z in Layers brings " + plural(targets.size(), "it", "them") + " back)");
    }
    // The navigation list: the listed clouds of the unfolded layers, in table order.
    std::vector<int> navigation;
    // The second member of each entry is an index into clouds_. Clouds of folded layers are left
    // out, so neither selecting all nor stepping can land on a row the user cannot see.
    for (std::size_t l = 0; l < layers_.size(); ++l)
        if (!layers_[l].collapsed)
            for (const auto& entry : layerCloudEntries(int(l))) navigation.push_back(entry.second);
    if (r.selectAllListed && !navigation.empty()) {
        std::set<std::uint64_t> ids;
        for (int c : navigation) ids.insert(clouds_[std::size_t(c)].id);
        host_.setSelectedCloudIds(ids);
        shared_.setStatus(std::to_string(ids.size()) + " listed cloud" + plural(ids.size()) + " selected");
    }
    // Moves the current cloud along the navigation list and stops at its ends. With the list 4, 7,
    // 2 and cloud 7 current, a step of +1 gives position 2, cloud 2; a step of +5 is clamped to
    // the same position. A current cloud that is not in the list leads to position 0, here cloud
    // 4, whatever the step.
    if (r.selectionStep != 0 && !navigation.empty()) {
        const auto it = std::find(navigation.begin(), navigation.end(), current_);
        const int p = it == navigation.end() ? 0
                                             : std::clamp(int(it - navigation.begin()) + r.selectionStep, 0,
                                                          int(navigation.size()) - 1);
        const int next = navigation[std::size_t(p)];
        // At either end the clamped step returns the same cloud, and then the selection is left
        // alone. Otherwise the selection changes now and the current cloud follows when carryOut
        // reads this field.
        if (next != current_) {
            r.makeCurrentCloud = next;
            host_.setSelectedCloudIds({clouds_[std::size_t(next)].id});
        }
    }
    // The target layer is checked once and each cloud on its own. Clouds already on the target are
    // skipped without being counted, and those on a locked layer stay and are counted as kept. If
    // any were kept, the message speaks of them even when others moved, since that is what needs
    // an action from the user.
    if (!r.cloudsToMove.empty() && r.cloudsTargetLayer >= 0 && std::size_t(r.cloudsTargetLayer) < layers_.size() &&
        !refuseLockedLayer(r.cloudsTargetLayer)) {
        int moved = 0, kept = 0;
        for (int c : r.cloudsToMove) {
            if (c < 0 || std::size_t(c) >= clouds_.size() || clouds_[std::size_t(c)].layer == r.cloudsTargetLayer)
                continue;
            if (isLayerLocked(clouds_[std::size_t(c)].layer)) {
                ++kept;
                continue;
            }
            host_.setCloudLayer(c, r.cloudsTargetLayer);
            ++moved;
        }
        if (kept > 0)
            shared_.setStatus(std::to_string(kept) + " cloud" + plural(kept, " is", "s are") +
                              " on a locked layer and stayed there -- unlock the layer to move " +
                              plural(kept, "it", "them"));
        else if (moved > 0)
            shared_.setStatus(std::to_string(moved) + " cloud" + plural(std::size_t(moved)) + " moved to layer '" +
                              layerName(layers_[std::size_t(r.cloudsTargetLayer)]) + "'");
    }
    // moveLayer returns a map of layer indexes, and an empty one means there is nothing to follow.
    // The host gets the map so that what it stores by layer index keeps pointing at the same
    // layers. soloLayerSaved is a plain list by position, so it no longer fits after a move and is
    // dropped.
    if (r.moveLayerFrom >= 0 && r.moveLayerTo >= 0 && r.moveLayerFrom != r.moveLayerTo) {
        const std::vector<std::int32_t> map = moveLayer(shared_, r.moveLayerFrom, r.moveLayerTo);
        if (!map.empty()) {
            host_.followLayerIndices(map);
            soloLayerSaved.clear();
        }
    }
    if (r.soloLayer >= 0) {
        pushVisibilitySnapshot();
        std::lock_guard guard(shared_.layersMutex);
        auto& table = shared_.layers;
        if (std::size_t(r.soloLayer) < table.size()) {
            // True when the asked layer is visible and every other one is hidden: for each layer,
            // "is it this one" must equal "is it visible". With three layers and layer 1 asked,
            // only the flags 0, 1, 0 pass.
            const bool alone = std::all_of(table.begin(), table.end(), [&](const Layer& l) {
                return (&l == &table[std::size_t(r.soloLayer)]) == (l.visible != 0);
            });
            // The second request on a layer shown alone puts the saved flags back. The size test
            // matters because the flags are matched to layers by position; a list saved for
            // another number of layers is not used, and the branch below saves a new one.
            if (alone && soloLayerSaved.size() == table.size()) {
                for (std::size_t i = 0; i < table.size(); ++i) table[i].visible = soloLayerSaved[i] ? 1 : 0;
                soloLayerSaved.clear();
                shared_.setStatus("Layers shown as they were");
            } else {
                soloLayerSaved.clear();
                for (const Layer& l : table) soloLayerSaved.push_back(l.visible != 0);
                for (std::size_t i = 0; i < table.size(); ++i) table[i].visible = int(i) == r.soloLayer ? 1 : 0;
                soloLayerName = layerName(table[std::size_t(r.soloLayer)]);
                shared_.setStatus("Showing only layer '" + soloLayerName +
                                  "' -- Alt+click its eye again to bring the others back");
            }
            ++shared_.layerRevision;
        }
    }
    if (r.showAllLayers || r.showAll) {
        // With Show all the snapshot was already pushed at the top of this method; a second one
        // would add an undo step that brings back nothing new.
        if (r.showAllLayers && !r.showAll) pushVisibilitySnapshot();
        std::lock_guard guard(shared_.layersMutex);
        for (Layer& l : shared_.layers) l.visible = 1;
        ++shared_.layerRevision;
        soloLayerSaved.clear();
    }
    // Opens only the layer of the cloud to be framed; the cloud's own eye follows in carryOut. The
    // snapshot is pushed before either change, and only if the cloud was not shown, so framing a
    // visible cloud adds no visibility step.
    if (r.frameCloud >= 0 && std::size_t(r.frameCloud) < clouds_.size()) {
        const LayersCloud& c = clouds_[std::size_t(r.frameCloud)];
        if (!cloudShown(r.frameCloud)) pushVisibilitySnapshot();
        std::lock_guard guard(shared_.layersMutex);
        if (c.layer >= 0 && std::size_t(c.layer) < shared_.layers.size() && !shared_.layers[std::size_t(c.layer)].visible) {
            shared_.layers[std::size_t(c.layer)].visible = 1;
            ++shared_.layerRevision;
        }
    }
    if (r.deleteLayerNow >= 0) deleteLayerAt(r.deleteLayerNow);
    if (r.layerRenameIndex >= 0) {
        // The host follows the returned index map only when the table changed, while a message is
        // shown in both cases, so a refused name can still be explained.
        const LayerEditOutcome out = renameLayer(shared_, history_, r.layerRenameIndex, r.layerRenameNew);
        if (out.changed) host_.followLayerIndices(out.indexMap);
        if (!out.message.empty()) shared_.setStatus(out.message);
    }
}

// Turns the object and loose drawing requests into drawing edits, each with its own undo step. The
// kind numbers are those the rows push: 0 select, 2 explode, 3 rename, 4 eye, 5 delete, 7 lock.
void LayersPanel::carryOutObjectRequests(LayersPanelRequests& r)
{
    // Returns true, with a message, when the object lies on a locked layer. An empty string from
    // lockedObjectMessage means there is no such layer and the request may go on.
    auto guarded = [&](std::uint32_t id, const char* verb) {
        const std::string layer = shared_.lockedObjectMessage(id);
        if (layer.empty()) return false;
        shared_.setStatus("That object is on the locked layer '" + layer + "' -- unlock the layer to " + verb);
        return true;
    };
    // Runs one drawing edit and records its undo step when it changed something.
    auto withUndo = [&](auto&& edit) {
        // The drawing is copied before the edit because the undo step needs the earlier state. The
        // edit must return whether it changed anything; on false the copy is discarded and the
        // history is left as it was.
        auto before = shared_.snapshotDrawing();
        const bool changed = edit();
        if (changed) recordDrawingUndo(shared_, history_, std::move(before));
        return changed;
    };
    for (const PanelRowRequest& q : r.objectRequests) {
        // The eye, kind 4, works on a locked layer too, since showing or hiding an object does not
        // alter it. Selecting, renaming, exploding, deleting and locking all go through the check.
        if (q.kind != 4 && q.kind != 6 && guarded(q.id, "select or change it")) continue;
        switch (q.kind) {
        case 0:
            // "1" adds the object to the selection, "2" takes it out and anything else selects it
            // alone. Hiding or locking an object below uses the same mode 2, so it does not stay
            // selected.
            host_.selectObject(q.id, q.value == "1" ? 1 : q.value == "2" ? 2 : 0);
            break;
        case 2:
            withUndo([&] {
                return shared_.editDrawing([&](draw::Drawing& d) { return d.dissolveObject(q.id); });
            });
            break;
        case 3:
            if (withUndo([&] { return objectRenameEdit(shared_, q.id, q.value); }))
                shared_.setStatus("Object renamed '" + q.value + "'");
            break;
        case 4:
            withUndo([&] { return objectShowEdit(shared_, q.id, q.value); });
            if (q.value != "1") host_.selectObject(q.id, 2);
            break;
        case 5:
            if (withUndo([&] { return objectEraseEdit(shared_, q.id); }))
                shared_.setStatus("Object deleted, with everything in it (Ctrl+Z brings it back)");
            break;
        case 7:
            withUndo([&] { return objectLockEdit(shared_, q.id, q.value); });
            if (q.value == "1") host_.selectObject(q.id, 2);
            break;
        default:
            break;
        }
    }
    for (const auto& [kind, layer] : r.looseRequests) {
        if (kind != 2) continue;
        LooseItems items;
        {
            // The items are gathered in a block of their own, so stateMutex is released before
            // withUndo copies the drawing and edits it.
            std::lock_guard lock(shared_.stateMutex);
            items = looseItemsOf(shared_.drawing, layer);
        }
        // Without this test an empty layer would still get an undo step, because the edit below
        // returns true unconditionally.
        if (items.entityIds.empty() && items.pointIds.empty()) continue;
        withUndo([&] {
            return shared_.editDrawing([&](draw::Drawing& d, const std::vector<std::uint32_t>&) {
                eraseLooseItems(d, items, nullptr);
                return true;
            });
        });
        const std::size_t n = items.entityIds.size() + items.pointIds.size();
        shared_.setStatus("Deleted the " + std::to_string(n) + " loose drawing(s) of layer '" + layer +
                          "' (Ctrl+Z brings them back)");
    }
    if (r.lockAll != 0) {
        withUndo([&] { return lockAllObjectsEdit(shared_, r.lockAll > 0); });
    }
    if (!r.objectsToMove.empty() && r.objectsTargetLayer >= 0 && std::size_t(r.objectsTargetLayer) < layers_.size()) {
        const std::string name = layerName(layers_[std::size_t(r.objectsTargetLayer)]);
        if (shared_.isLayerLocked(name)) {
            shared_.setStatus("Layer '" + name + "' is locked -- nothing can be moved onto it; unlock it first");
        } else {
            // Objects on a locked layer are filtered out one by one, so a mixed selection still
            // moves the rest. If nothing is left, no edit is run and no undo step is recorded.
            std::vector<std::uint32_t> ids;
            for (std::uint32_t id : r.objectsToMove)
                if (shared_.lockedObjectMessage(id).empty()) ids.push_back(id);
            if (ids.size() < r.objectsToMove.size())
                shared_.setStatus("Objects on a locked layer stay there -- unlock the layer to move them");
            if (!ids.empty()) {
                std::size_t moved = 0;
                withUndo([&] {
                    return shared_.editDrawing([&](draw::Drawing& d) {
                        moved = moveObjectsToLayer(d, ids, name);
                        return moved > 0;
                    });
                });
                shared_.setStatus(std::to_string(ids.size()) + " object" + plural(ids.size()) + " moved to layer '" +
                                  name + "'");
            }
        }
    }
}

// Works in three stages: single requests, deselection for layers locked this frame, and moves
// between layers. Changes of surface fields are not applied as they are met but collected in
// wanted, then applied and recorded together.
void LayersPanel::carryOutSurfaceRequests(LayersPanelRequests& r)
{
    std::vector<SurfaceFieldChange> wanted;
    for (const PanelRowRequest& q : r.surfaceRequests) {
        const int index = int(q.id);
        std::string label, layer;
        bool hidden = false, locked = false;
        std::int32_t surfaceLayer = -1;
        {
            // Copies what is needed and lets go of surfacesMutex at the end of the block, since
            // the code below asks for layer locks and calls the host. A surface that no longer
            // exists is skipped.
            std::lock_guard lock(shared_.surfacesMutex);
            if (index < 0 || std::size_t(index) >= shared_.surfaces.size()) continue;
            const Surface3d& s = shared_.surfaces[std::size_t(index)];
            label = surfaceLabel(s, index);
            hidden = s.hidden;
            locked = s.locked;
            surfaceLayer = s.layer;
        }
        if (surfaceLayer >= 0 && std::size_t(surfaceLayer) < layers_.size())
            layer = layerName(layers_[std::size_t(surfaceLayer)]);
        const bool layerLocked = isLayerLocked(surfaceLayer);  // after the surfaces lock: layers come first
        // Kind 0 is let through because selecting has its own message below, and kind 1 because an
        // eye may change on a locked layer. Everything from 2 up is refused except 8.
        if (q.kind >= 2 && q.kind != 8 && layerLocked) {  // a conversion leaves the surface as it is
            shared_.setStatus("'" + label + "' is on the locked layer '" + layer + "' -- unlock the layer to change it");
            continue;
        }
        const bool on = q.value == "1";
        switch (q.kind) {
        case 0:
            // Three separate reasons block a selection, and the message names the first that
            // applies: the surface's own lock, then its eye, then its layer. A surface both locked
            // and hidden is reported as locked.
            if (locked || hidden || layerLocked) {
                shared_.setStatus("'" + label + "' is " +
                                  (locked ? std::string("locked -- open its padlock")
                                   : hidden ? std::string("hidden -- open its eye")
                                            : "on the locked layer '" + layer + "' -- unlock the layer") +
                                  " to select it");
            } else {
                host_.selectSurface(index, q.value == "2");
                shared_.setStatus("Selected 3D surface '" + label + "' -- click its points in the 3D view to edit");
            }
            break;
        case 1:
            // The request carries the eye and the field holds the opposite, hence the negation:
            // "0" from the row makes on false and Hidden true. A surface being hidden also leaves
            // the selection.
            wanted.push_back({index, SurfaceField::Hidden, false, !on, {}, {}});
            if (!on) host_.deselectSurface(index);
            break;
        case 2:
            wanted.push_back({index, SurfaceField::Locked, false, on, {}, {}});
            if (on) host_.deselectSurface(index);
            shared_.setStatus("'" + label + "' " + (on ? "locked: drawn and snapped to, never selected" : "unlocked"));
            break;
        case 3:
            wanted.push_back({index, SurfaceField::Name, false, false, {}, q.value});
            shared_.setStatus(q.value.empty() ? "Surface name cleared" : "Surface renamed '" + q.value + "'");
            break;
        case 4: wanted.push_back({index, SurfaceField::Faces, false, on, {}, {}}); break;
        case 5: wanted.push_back({index, SurfaceField::Contours, false, on, {}, {}}); break;
        case 6: wanted.push_back({index, SurfaceField::Wireframe, false, on, {}, {}}); break;
        case 7: host_.deleteSurfaceAt(index); break;
        case 8: host_.surfaceToCloud(index); break;
        default: break;
        }
    }
    if (r.lockAll != 0) {
        // Appended after the row requests, so in the list the lock for all surfaces stands behind
        // a single padlock change made in the same frame.
        std::lock_guard lock(shared_.surfacesMutex);
        for (std::size_t i = 0; i < shared_.surfaces.size(); ++i)
            wanted.push_back({int(i), SurfaceField::Locked, false, r.lockAll > 0, {}, {}});
    }
    // One step per gesture: an eye painted down the column is undone as one.
    recordSurfaceFieldsUndo(history_, applySurfaceFields(shared_, wanted), surfaceGesture);

    if (!r.justLockedLayers.empty()) {
        // Surfaces on a layer that was just locked leave the selection. They are first collected
        // under surfacesMutex and deselected after it is released, so the host is not called with
        // the mutex held. The comparison is by layer name, because that is what the layer row
        // recorded.
        const std::vector<int> selected = host_.selectedSurfaces();
        std::vector<int> leaving;
        {
            std::lock_guard lock(shared_.surfacesMutex);
            for (int index : selected) {
                if (index < 0 || std::size_t(index) >= shared_.surfaces.size()) continue;
                const std::int32_t l = shared_.surfaces[std::size_t(index)].layer;
                if (l >= 0 && std::size_t(l) < layers_.size() &&
                    std::count(r.justLockedLayers.begin(), r.justLockedLayers.end(), layerName(layers_[std::size_t(l)])))
                    leaving.push_back(index);
            }
        }
        for (int index : leaving) host_.deselectSurface(index);
    }
    if (!r.surfacesToMove.empty() && r.surfacesTargetLayer >= 0 && std::size_t(r.surfacesTargetLayer) < layers_.size()) {
        const std::string name = layerName(layers_[std::size_t(r.surfacesTargetLayer)]);
        if (isLayerLocked(r.surfacesTargetLayer)) {
            shared_.setStatus("Layer '" + name + "' is locked -- nothing can be moved onto it; unlock it first");
        } else {
            // The layer locks are read into a list before surfacesMutex is taken. Calling
            // isLayerLocked inside the loop would take the two locks in the opposite order to the
            // one the rest of this method keeps.
            std::vector<bool> lockedLayers(layers_.size());
            for (std::size_t l = 0; l < layers_.size(); ++l) lockedLayers[l] = isLayerLocked(int(l));
            const SurfaceSnapshot before = snapshotSurfaces(shared_);
            int moved = 0;
            {
                std::lock_guard lock(shared_.surfacesMutex);
                for (int index : r.surfacesToMove) {
                    if (index < 0 || std::size_t(index) >= shared_.surfaces.size()) continue;
                    Surface3d& s = shared_.surfaces[std::size_t(index)];
                    // A surface stays put if it is already on the target or its own layer is
                    // locked. One whose layer index is outside the table counts as not locked, so
                    // it can still be moved onto a real layer.
                    if (s.layer == r.surfacesTargetLayer ||
                        (s.layer >= 0 && std::size_t(s.layer) < lockedLayers.size() && lockedLayers[std::size_t(s.layer)]))
                        continue;
                    s.layer = r.surfacesTargetLayer;
                    ++moved;
                }
            }
            // The revision and the undo step are tied to a real move. The snapshot was taken
            // before the loop, so undoing brings back each surface's earlier layer.
            if (moved > 0) {
                shared_.surfacesRevision.fetch_add(1);
                recordSurfacesUndo(shared_, history_, before.surfaces);
            }
            shared_.setStatus(std::to_string(moved) + " 3D surface" + plural(std::size_t(moved)) + " moved to layer '" +
                              name + "'");
        }
    }
}

}  // namespace zelt::ui

// Frame-loop steps that wait for the queued opens to land: the selection and colouring asked for after the
// queue, framing, the shown/hidden and laid-out reports, and the selected cloud's edit state.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "app/shell/frame_loop.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "cloud/cloud_loader.h"
#include "core/plural.h"
#include "scene/vr_shared.h"

#include <cstdio>

namespace zelt {

// A finished result that has not landed yet does not hold this back. Steps that need the cloud in
// its slot test `resultWaits` as well.
bool CloudList::queueSettled() const
{
    return queuedOpens.empty() && !app.loader.running.load() && !app.project.projectOpening;
}

bool CloudList::layerVisibleOf(std::int32_t layer)
{
    std::lock_guard lock(app.shared.layersMutex);
    // An index outside the list, such as -1, counts as visible, so a cloud without a valid layer
    // is never hidden by one.
    if (layer < 0 || std::size_t(layer) >= app.shared.layers.size()) return true;
    return app.shared.layers[std::size_t(layer)].visible != 0;
}

bool CloudList::cloudSlotEditable(int index)
{
    if (index < 0 || std::size_t(index) >= clouds.size()) return false;
    // The selected cloud is judged by its live state, not by the style stored in its slot; the
    // shown count below makes the same split.
    if (index == selectedCloud) return selectedCloudUsable();
    const CloudSlot& slot = clouds[std::size_t(index)];
    return slot.style.visible && layerVisibleOf(slot.layer);
}

void CloudList::afterQueueSteps()
{
    // The loader has finished but its result is still to be taken over, so `clouds` does not hold
    // it yet.
    const bool resultWaits = app.loader.done.load() && app.loader.result;
    if ((!selectAfterQueue.empty() || recolourAfterLanding) && queueSettled()) {
        // The first loaded slot with the path wins when the same file is open twice. Without a
        // match the request is dropped all the same, because the path is cleared after the loop.
        for (std::size_t i = 0; i < clouds.size() && !selectAfterQueue.empty(); ++i)
            if (clouds[i].octree && clouds[i].sourcePath == selectAfterQueue) {
                selectCloud(int(i));
                break;
            }
        selectAfterQueue.clear();
        if (recolourAfterLanding) {
            recolourAfterLanding = false;
            // The cloud's own colours back first, then coloured by class.
            if (app.cloudList.current && selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size()) setClassColouring(true);
        }
    }

    const bool folderOpenBusy = folderOpenRunning || folderOpenResultsWaiting;
    // Framing waits for the folder job and the last landing too, or it would miss clouds still on
    // their way. A kept target goes before framing everything, and clearing the flags makes this
    // happen once per queue.
    if ((queueStarted || frameAfterQueue) && queueSettled() && !resultWaits && !folderOpenBusy) {
        if (frameAfterQueue) {
            frameOnKeptTarget();
            frameAfterQueue = false;
        } else {
            frameAllClouds();
        }
        queueStarted = false;
    }

    if (announceShownPending && queueSettled()) {
        announceShownPending = false;
        int loaded = 0, shown = 0, byLayer = 0;
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            const CloudSlot& slot = clouds[i];
            if (!slot.octree) continue;
            ++loaded;
            const bool eye = int(i) == selectedCloud ? app.view.selectedCloudEyeOpen() : slot.style.visible;
            const bool layer = layerVisibleOf(slot.layer);
            if (eye && layer) ++shown;
            // Counts clouds whose own eye is open but whose layer is hidden. With 5 loaded, 3
            // shown and 1 of these, the text reads "Opened 5 clouds -- 3 shown, 2 hidden (1 by
            // their layer's eye)".
            if (eye && !layer) ++byLayer;
        }
        if (loaded > 0 && shown < loaded) {
            char tail[64] = "";
            if (byLayer > 0) std::snprintf(tail, sizeof tail, " (%d by their layer's eye)", byLayer);
            char text[320];
            std::snprintf(text, sizeof text,
                          "Opened %d cloud%s -- %d shown, %d hidden%s. The shut eyes in Layers are the hidden ones; "
                          "Show all at the top of Layers brings every one back.",
                          loaded, plural(loaded), shown, loaded - shown, tail);
            app.shared.setStatus(text);
        }
    }

    if (layoutAnnouncePending && queueSettled() && !resultWaits && !folderOpenBusy) {
        // The layout is closed even when no cloud was laid out; only the message depends on the
        // count.
        layoutAnnouncePending = false;
        laidOutClouds.clear();
        endFolderLayout();
        if (laidOutCount > 0) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "%d cloud%s laid out in rows%s for registration, each turned to its smallest footprint -- "
                          "press F over the 3D view to frame them; Global register (Registration > Register > "
                          "Batch) puts them together.",
                          laidOutCount, plural(laidOutCount),
                          laidOutByScanTime ? " in the order they were scanned" : "");
            app.shared.setStatus(text);
        }
    }
}

void CloudList::pruneMultiSelection()
{
    // Only a loaded cloud that can no longer be edited is dropped. An id without a slot, or whose
    // octree is not there yet, stays in the selection.
    std::erase_if(multiSelectedClouds, [this](std::uint64_t id) {
        const int index = slotIndexForId(id);
        return index >= 0 && clouds[std::size_t(index)].octree && !cloudSlotEditable(index);
    });
}

void CloudList::selectedCloudEditState()
{
    selectedLockedLast = false;
    const bool valid = selectedCloud >= 0 && std::size_t(selectedCloud) < clouds.size() &&
                       clouds[std::size_t(selectedCloud)].octree;
    // With no loaded cloud selected the remembered id goes back to 0, and the tool and point
    // selection steps below are skipped.
    if (!valid) {
        selectedUsableLast = selectedCloudUsable();
        selectedIdLast = 0;
        app.view.resetGizmoState();
        return;
    }
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    // Returns whether anything was selected. The generation moves on only in that case, so calling
    // this every turn on an empty selection does not signal a change.
    auto clearPointSelection = [this] {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        const bool any = app.shared.selectedPointCount > 0;
        if (any) {
            std::fill(app.shared.pointSelectionMask.begin(), app.shared.pointSelectionMask.end(), std::uint8_t(0));
            app.shared.selectedPointCount = 0;
            ++app.shared.selectionGeneration;
        }
        return any;
    };
    if (!selectedCloudUsable()) {
        app.view.disarmCloudTools();
        disarmShapeTool(app.viewTools.shapes);
        // Runs on the turn the cloud became hidden or another hidden cloud was selected. On the
        // next turn selectedUsableLast is false and the id is the same, so the message is not
        // repeated over later status texts.
        if (selectedUsableLast || slot.id != selectedIdLast) {
            clearPointSelection();
            app.shared.setStatus("'" + slot.name + "' is hidden, so it is not selected -- a hidden cloud cannot be cropped or "
                             "have points selected. Show it (or click a visible cloud) to work on it.");
        }
        selectedUsableLast = false;
        selectedIdLast = slot.id;
        return;
    }
    selectedUsableLast = true;
    selectedIdLast = slot.id;
    // A locked cloud still counts as usable, so only the shape tool is disarmed here. The message
    // appears only when points were really cleared, which keeps later turns quiet.
    if (cloudLayerLocked(slot)) {
        selectedLockedLast = true;
        disarmShapeTool(app.viewTools.shapes);
        if (clearPointSelection())
            app.shared.setStatus("'" + slot.name + "' is on a locked layer: its point selection is cleared and its points "
                             "cannot be cropped or selected until the layer is unlocked.");
    }
}

}  // namespace zelt

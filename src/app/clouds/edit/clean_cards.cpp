// The Point cloud edit panel's Noise removal and Subsample cards: they set the 3D view's noise and subsample
// parameters, start its jobs and show their progress and report lines.
#include <algorithm>
#include <mutex>

#include <imgui.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "render/cleaning_tools.h"
#include "scene/vr_shared.h"
#include "ui/property_rows.h"

namespace zelt {

namespace {

const ImVec4 kRed(0.80f, 0.25f, 0.25f, 1), kOrange(0.93f, 0.55f, 0.20f, 1), kSlate(0.36f, 0.42f, 0.52f, 1);

}  // namespace

// The widgets write straight into the view's NoiseTool, so a new value is in place as soon as it
// is dragged. beginPointCard leaves a disabled block open whenever the card is open: every return
// after the head.open test must call EndDisabled once, as the one for a missing cloud does, or
// ImGui's disabled stack goes out of balance.
void CloudList::drawNoiseCard()
{
    const LengthText lengths = app.shared.lengthText();
    const PointCardHead head = beginPointCard("Noise removal", kRed, false);
    if (!head.open) return;
    NoiseTool& noise = app.document.picture.noiseTool();
    if (!head.loaded) {
        ImGui::TextDisabled("Open a point cloud to look for noise.");
        ImGui::EndDisabled();
        return;
    }
    ImGui::TextWrapped("Finds points that are not part of the terrain and SELECTS them -- live, as the parameters change. "
                       "Del removes them.");
    // `changed` is gathered with |= and not with ||, so every widget below is still drawn in the
    // frame in which an earlier one changed. The combo's items are separated by zero bytes inside
    // one string.
    bool changed = ui::propCombo("Algorithm", &noise.algorithm, "Above / below ground\0");
    ui::helpMarker("Above / below ground -- for a lidar TERRAIN scan. A ground surface is built on a grid of cells: each "
                   "cell's ground is the MEDIAN height of its points (so a minority of stray returns on either side cannot "
                   "move it); cells with too few points to trust, and empty cells, are filled from their neighbours (a bird "
                   "over a lake is still judged against the ground the lake is at); and each cell gets a local slope fitted "
                   "to the cells around it, with steps (a wall, a terrace edge) recognised and kept out of the slope. Every "
                   "visible point is then measured against that surface: higher than 'Above' or lower than 'Below' is "
                   "noise.\n\nOnly VISIBLE points take part -- crops, deleted points, hidden classes and the section slab "
                   "all apply, to the ground model and to the result alike.");
    changed |= ui::propDragFloat("Cell size", &noise.params.cellSize, 0.01f, 0.05f, 100, lengths("%.2f m").c_str());
    ui::helpMarker("The ground model's resolution. Two things to balance: the terrain should be close to flat across one "
                   "cell (a slope is fine, a crest inside a cell is not), and a cell should hold enough points for its "
                   "median to mean something -- ten or more; the result line reports the typical count. Anything that "
                   "OWNS a cell (more than half its points: a dense bush, a parked car) becomes the ground there, so make "
                   "the cell bigger than the objects you want treated as noise.\n\nChanging this rebuilds the ground "
                   "model; changing the two tolerances below does not, which is why they stay live on a big scan.");
    changed |= ui::propDragFloat("Above", &noise.params.above, 0.01f, 0, 100, lengths("%.2f m").c_str());
    ui::helpMarker("A point more than this ABOVE the local ground is noise: birds, dust, mid-air returns, the vegetation a "
                   "ground filter left behind. 0 turns this side off.");
    changed |= ui::propDragFloat("Below", &noise.params.below, 0.01f, 0, 100, lengths("%.2f m").c_str());
    ui::helpMarker("A point more than this BELOW the local ground is noise: multipath returns, the 'low points' of LAS "
                   "class 7. 0 turns this side off.");
    // Checkbox returns true on the click in either direction; the second test lets only switching
    // the preview on count as a change. Switching it off asks for no new detection.
    changed |= ImGui::Checkbox("Live preview##noiseLive", &noise.livePreview) && noise.livePreview;
    ui::helpMarker("Re-detect whenever a parameter changes, and when the section slab moves. The selection you see IS the "
                   "noise for the current settings. Off: nothing runs until you press Detect noise.");
    // Only a flag is raised here, and the card starts no detection itself. It is set for a changed
    // parameter whether or not the preview is on, and it is not cleared here.
    if (changed) noise.rerun = true;
    if (tintedButton("Detect noise##noisedetect", kRed, ImVec2(-FLT_MIN, 0))) app.document.picture.startNoise(app.shared, app.cloudList.current, true);
    ui::helpMarker("Runs the detection once, rebuilding the ground model, and REPLACES the point selection with the result. "
                   "Then Del (or the button below) removes the points -- undo with Shift+Del -- or give them a class in "
                   "Classification instead of deleting them (7 is LAS low noise, 18 high noise).");
    if (noise.job.running.load())
        ImGui::ProgressBar(std::clamp(noise.job.run.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), "Detecting...");
    // The report goes through "%s" so that a percent sign in it is printed and not read as a
    // format.
    if (!noise.text.empty()) ImGui::TextWrapped("%s", noise.text.c_str());
    // The count is copied out so that pointSelectionMutex is held for one read and not while the
    // button is drawn. It is the whole current selection, whichever tool made it.
    std::int32_t selected = 0;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        selected = app.shared.selectedPointCount;
    }
    char label[80];
    std::snprintf(label, sizeof label, "Delete noise (Del) (%d)##noisedel", selected);
    // This pair is nested inside the card's own disabled block, so it needs its own EndDisabled
    // right after the button; the one at the end of the function closes the outer block.
    ImGui::BeginDisabled(selected <= 0);
    // The view deletes on its next frame, exactly as for the Del key.
    if (tintedButton(label, kRed, ImVec2(-FLT_MIN, 0))) app.shared.reqDeleteSelectedPoints.fetch_add(1);
    ImGui::EndDisabled();
    ui::helpMarker("Deletes the CURRENT selection -- the detected noise, plus anything you added to it. The same as Del "
                   "over the 2D view; Shift+Del undoes it. Deleted points are invisible to the next detection.");
    ImGui::EndDisabled();
}

// Unlike the noise card this one has no live run: the widgets only store parameters, and a job
// starts from the button alone. The same rule holds for the block beginPointCard leaves open, with
// one EndDisabled on each way out once the card is open.
void CloudList::drawSubsampleCard()
{
    const LengthText lengths = app.shared.lengthText();
    const PointCardHead head = beginPointCard("Subsample", kOrange, false);
    if (!head.open) return;
    SubsampleTool& sub = app.document.picture.subsampleTool();
    if (!head.loaded) {
        ImGui::TextDisabled("Open a point cloud to subsample.");
        ImGui::EndDisabled();
        return;
    }
    ImGui::TextWrapped("Thins the VISIBLE points to a minimum spacing. The removed points are ONE delete: Shift+Del puts "
                       "them all back.");
    // Any stored mode other than 1 is shown as Spatial, so a 2 would appear as item 0. The value
    // is written back only when the user picks an item, so drawing the card does not change it.
    int mode = sub.params.mode == 1 ? 1 : 0;
    if (ui::propCombo("Algorithm##sub", &mode, "Spatial\0Keep edges\0")) sub.params.mode = std::uint32_t(mode);
    ui::helpMarker("Spatial -- one minimum distance everywhere: a point is kept when no already-kept point lies within "
                   "that distance, so the survivors are evenly spread (the octree's coarse samples are taken first).\n\n"
                   "Keep edges -- two distances: the minimum on flat or smooth surface, and a finer one on EDGES and "
                   "DISCONTINUITIES (creases, steps, curbs, cables, thin structure), found per cell of a grid three minimum "
                   "distances wide from the shape of its points and how its normal turns against its neighbours. Detail "
                   "survives where it matters; walls and ground between thin out.");
    ui::propDragFloat("Minimum distance##sub", &sub.params.minDistance, 0.001f, 0.001f, 100, lengths("%.3f m").c_str());
    ui::helpMarker("Kept points end up at least this far apart (on flat surface, for Keep edges). Ctrl+click to type a value.");
    // The two edge settings are drawn only for Keep edges. Their values stay in the parameters
    // while Spatial is chosen and are there again on switching back.
    if (sub.params.mode == 1) {
        ui::propDragFloat("Edge min. distance##sub", &sub.params.edgeMinDistance, 0.001f, 0.0005f, 100,
                          lengths("%.3f m").c_str());
        ui::helpMarker("The spacing kept on edges and discontinuities -- finer than the one above, so they keep their detail.");
        ui::propDragFloat("Edge sensitivity##sub", &sub.params.edgeSensitivity, 0.01f, 0, 1, "%.2f");
        ui::helpMarker("How readily a cell counts as an edge. Higher finds more edges (gentler curvature, smaller normal "
                       "turns); lower keeps only the sharp ones. 0.5 reads a 30 degree turn or a clear crease as an edge. "
                       "The result line reports how many cells were edges.");
    }
    // Read once and used for the rest of the frame, because the job can end at any moment. The run
    // button, the progress bar and the undo button then all agree on whether it is running.
    const bool running = sub.job.running.load();
    // A load or a cloud save in progress blocks the run too, since the job would remove points
    // from the cloud that is being replaced or written.
    ImGui::BeginDisabled(running || app.loader.running.load() || cloudSaveJob.busy.load());
    if (tintedButton("Subsample##subrun", kOrange, ImVec2(-FLT_MIN, 0))) app.document.picture.startSubsample(app.shared, app.cloudList.current);
    ImGui::EndDisabled();
    ui::helpMarker("Runs on the VISIBLE points (crops, deleted points and hidden classes apply; the section slab does "
                   "not) and removes the ones that are too close, as one delete. 'Save Point Cloud' writes the thinned "
                   "cloud.");
    // The progress bar and Cancel come after the EndDisabled above; inside that pair Cancel would
    // be greyed out exactly while the job runs.
    if (running) {
        ImGui::ProgressBar(std::clamp(sub.job.run.progress.load(), 0.0f, 1.0f), ImVec2(-1, 0), "Subsampling...");
        if (ImGui::Button("Cancel##subcancel", ImVec2(-FLT_MIN, 0))) app.document.picture.cancelSubsample();
    }
    if (!sub.text.empty()) ImGui::TextWrapped("%s", sub.text.c_str());
    // Counts deletes and not points: one of 500 points and one of 20 show as (2). The list is the
    // document's current delete history, so deletes made outside this card are counted as well.
    const std::size_t batches = app.document.pointEdits.current.deleteBatchSizes.size();
    char label[80];
    std::snprintf(label, sizeof label, "Undo last delete (Shift+Del) (%zu)##subundo", batches);
    // Undo is blocked during a run as well as when the history is empty, so points do not come
    // back while the job is deciding which ones to remove.
    ImGui::BeginDisabled(batches == 0 || running);
    if (tintedButton(label, kSlate, ImVec2(-FLT_MIN, 0))) app.document.undoPointDelete(app.shared, app.cloudList.current);
    ImGui::EndDisabled();
    // Closes the block opened by beginPointCard; the call before it belongs to the undo button.
    ImGui::EndDisabled();
}

}  // namespace zelt

// The project save as the program runs it: the one entry that checks whether a save may start, freezes the
// document and one record per open cloud, and starts the save thread; the pump that lands the finished save
// with its messages; the "Saving project" window; and Save As.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/analysis/cloud_reading.h"
#include "app/app.h"
#include "app/analysis/part.h"
#include "core/plural.h"
#include "ui/file_dialog.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/panel_service.h"
#include "app/gpu/gpu_context.h"
#include "app/project/flow.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/clouds/layer_eye.h"
#include "app/common/text.h"
#include "platform/utf8_path.h"
#include "cloud/pack/pack_reader.h"
#include "core/thread_start.h"
#include "project/pack_save.h"
#include "platform/notes.h"
#include "render/crops_file.h"
#include "render/image_codecs.h"
#include "project/project_document.h"
#include "ui/file_dialog_kinds.h"
#include "ui/recent_list.h"
#include "ui/section_cards.h"
#include "ui/thumbnail_cache.h"

#include <GLFW/glfw3.h>

namespace zelt {

namespace fs = std::filesystem;

namespace {

// 64 MiB asked for on top of the estimated size before a file is written whole.
constexpr std::uint64_t kFreeReserve = 67108864;
// ImGui hides what follows ## but counts it in the popup's id, so opening, testing and drawing the
// window must all use this one constant.
constexpr const char* kSavingTitle = "Saving project##packsave";

std::string fileNameOf(const std::string& path) { return pathFromUtf8(path).filename().string(); }

// The stored indices of loaded points, through the cloud's runs of loaded nodes; a point no run holds is left
// out. Sorted, without repeats.
std::vector<std::uint64_t> storedIndicesOf(const LoadedOctree& cloud, const std::vector<std::uint32_t>& loaded)
{
    // Pointers are sorted rather than the nodes themselves, since the cloud is const here and its
    // node order stays as it is.
    std::vector<const LoadedNode*> runs;
    for (const LoadedNode& node : cloud.loadedNodes)
        if (node.count > 0) runs.push_back(&node);
    // Ordering the runs by first loaded index is what lets the binary search below find a point's
    // run.
    std::sort(runs.begin(), runs.end(), [](const LoadedNode* a, const LoadedNode* b) { return a->first < b->first; });
    std::vector<std::uint64_t> out;
    out.reserve(loaded.size());
    for (std::uint32_t i : loaded) {
        // An index past the loaded points names nothing and is skipped instead of failing the
        // save.
        if (i >= cloud.points.size()) continue;
        // This finds the first run that starts after the point, so the run just before it is the
        // only one that can hold it. When there is none before it, the point lies ahead of every
        // run.
        auto it = std::upper_bound(runs.begin(), runs.end(), i, [](std::uint32_t v, const LoadedNode* n) { return v < n->first; });
        if (it == runs.begin()) continue;
        const LoadedNode& run = **(it - 1);
        // A run with first 100, count 50 and fileFirst 4000 turns loaded point 120 into stored
        // point 4020. Loaded point 150 is 50 past the start, which is outside the run, so it is
        // dropped.
        if (i - run.first < run.count) out.push_back(run.fileFirst + (i - run.first));
    }
    std::sort(out.begin(), out.end());
    // unique removes only neighbouring repeats, so it has to come after the sort.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Saved positions back into the copy's points: a crop or a filter hides points, it does not remove them.
void putBack(std::vector<OctPoint>& points, const std::vector<std::uint32_t>& indices, const std::vector<float>& positions)
{
    // Positions lie three floats to an index, so entry 2 reads floats 6, 7 and 8. The loop ends at
    // the shorter of the two lists, and an index beyond the points is passed over.
    for (std::size_t i = 0; i < indices.size() && 3 * i + 2 < positions.size(); ++i)
        if (indices[i] < points.size()) {
            OctPoint& p = points[indices[i]];
            p.x = positions[3 * i], p.y = positions[3 * i + 1], p.z = positions[3 * i + 2];
        }
}

// The same for filters that keep each hidden point beside its index. Only the position is
// restored, not the other fields of the point.
void putBack(std::vector<OctPoint>& points, const std::vector<HiddenPoint>& hidden)
{
    for (const HiddenPoint& h : hidden)
        if (h.index < points.size()) {
            OctPoint& p = points[std::size_t(h.index)];
            p.x = h.point.x, p.y = h.point.y, p.z = h.point.z;
        }
}

// Tells whether so much of a pack is dead that a save should write it anew instead of adding to
// it.
bool wastefulPack(const pack::PackFile& p)
{
    const std::uint64_t size = p.fileSize, live = p.toc.liveBytes;
    // Both tests must hold. A 600 MiB file with 200 MiB live has 400 MiB to gain and is rewritten;
    // a 300 MiB file with 100 MiB live would gain only 200 MiB, under the 256 MiB floor, and is
    // added to. The first test also proves size larger than live before the subtraction, which is
    // unsigned.
    return size > 2 * live && size - live > 268435456ull;
}

}  // namespace

// The save start and the path picker are held as replaceable calls, so startSaveAs and
// saveProjectAs go through them rather than straight to the thread or the dialog. The start's true
// or false is dropped here; a refusal reaches the user through the messages startPackSave sets.
ProjectFlow::ProjectFlow(App& owner) : app(owner)
{
    packSaveStart = [this](const std::string& path, int mode) { startPackSave(path, mode); };
    pickSaveAsPath = [this](const std::string& name, const std::string& folder, PickedPath done) {
        app.panelService->pickFile(ui::saveProjectRequest(name, pathFromUtf8(folder)), std::move(done));
    };
    app.projectService.bind(*this);
}

ProjectFlow::~ProjectFlow()
{
    app.projectService.unbind(*this);
    if (packSave && packSave->thread.joinable()) {
        // Cancel is raised before the join, so that closing waits for the worker to stop and not
        // for a whole save to finish.
        packSave->progress.cancel = 1;
        packSave->thread.join();
    }
}

// Returns true when a save was started, or queued behind an autosave, and false when it was
// refused with a message. Everything is gathered on the calling thread into one request, and the
// worker is handed only that state. The order matters: refusals for running work come first, then
// the document, then the clouds, then the size checks that need both.
bool ProjectFlow::startPackSave(const std::string& path, int mode)
{
    const bool autosaving = mode == int(PackSaveMode::Autosave);
    // Yields false in both branches, so a check can return it directly. A refused autosave leaves
    // projectMessage and a waiting quit alone, while a refused save by the user calls the quit
    // off.
    auto refuse = [&](const std::string& reason) {
        if (autosaving) {
            autosaveMessage = "Autosave skipped: " + reason;
            app.shared.setStatus(autosaveMessage);
            return false;
        }
        app.shared.setStatus("Not saved: " + reason);
        projectMessage = "Save failed: " + reason;
        quitAfterSave = false;
        return false;
    };
    // A save asked for while an autosave writes stops the autosave and follows it.
    if (!autosaving && packSave && packSave->progress.mode == PackSaveMode::Autosave) {
        // The flag only asks the autosave thread to stop, so the new save cannot start yet. Just
        // its path and mode are kept, nothing of the document is frozen, and a further request
        // before then replaces this one.
        packSave->progress.cancel = 1;
        queuedSavePath = path;
        queuedSaveMode = mode;
        app.shared.setStatus("Stopping the autosave to save the project...");
        return true;
    }
    // reportingSave stays set while clouds are reloaded after a save, so a new save has to wait
    // for that as well as for the thread.
    if (packSave || reportingSave) return refuse("a save is already running.");
    if (readBackSave) {
        // The waiting save is taken out of the member first and put back only if its file still
        // cannot be opened. Until it is adopted the clouds read from the older sources, and no
        // save may start from those.
        std::shared_ptr<PackSaveState> waiting = std::move(readBackSave);
        readBackSave.reset();
        if (!adoptWrittenPack(waiting)) {
            readBackSave = waiting;
            return refuse("the last save could not be read back yet -- open the project again if this stays.");
        }
        // A successful adoption may itself have queued clouds for reloading, which sets
        // reportingSave, so the test made above is repeated.
        if (packSave || reportingSave) return refuse("the last save is still reloading its clouds -- save again once it is done.");
    }
    // The loader's done flag counts as loading too: a cloud that has finished but still has that
    // flag up is not yet treated as part of the project.
    if (app.loader.running.load() || app.loader.done.load() || !app.cloudList.queuedOpens.empty())
        return refuse("clouds are still loading -- save once they are in.");
    // The save may rewrite the files such a job reads block by block.
    if (const char* reader = jobReadingCloudFiles(app))
        return refuse(std::string(reader) + " is reading the cloud from its files -- save once it is done.");
    // The temporary preview mesh is never part of a saved project.
    app.viewSurfaces.discardPreviewSurface();

    // Shared between this object and the thread, which holds its own reference. The state
    // therefore outlives packSave being emptied.
    auto state = std::make_shared<PackSaveState>();
    PackSaveRequest& r = state->request;
    r.path = path;
    state->progress.mode = PackSaveMode(mode);
    std::error_code ec;
    if (fs::exists(pathFromUtf8(path), ec)) {
        // An existing pack becomes the one to add to. Any other existing file gets a backup name
        // on a save by the user, for instance plan.zelta.v1.json beside plan.zelta.
        if (pack::isPackFile(path)) r.oldPack = pack::PackFile::open(path);
        else if (!autosaving) r.v1Backup = path + ".v1.json";
    }
    bool fromTarget = false;  // open clouds read from the target file
    for (const CloudSlot& slot : app.cloudList.clouds) {
        const auto& src = slot.octree ? slot.octree->source : nullptr;
        fromTarget = fromTarget || (src && src->isPack() && sameFile(src->pack->path, path));
    }
    // Leaving the clouds out is possible only if no open cloud reads from the target. It is chosen
    // by the autosave setting, or by the size check further down, which calls this method again
    // with the fallback flag up.
    const bool drawingOnly = autosaving && !fromTarget && (autosave.drawingOnly || autosaveFallbackRunning);
    r.fresh = !r.oldPack;
    if (autosaving) {
        if (fromTarget && !r.oldPack) return refuse("its file " + fileNameOf(path) + " cannot be read.");
        // No record of the last autosave is kept between them: each one writes its copy whole, except into the
        // file its clouds read from, which is only ever added to.
        r.fresh = !fromTarget || drawingOnly;
        // For an autosave a fresh copy never carries an old pack. A save by the user may have
        // both, when the old pack is to be written anew.
        if (r.fresh) r.oldPack.reset();
    } else if (r.oldPack) {
        for (const CloudSlot& slot : app.cloudList.clouds) {
            const auto& src = slot.octree ? slot.octree->source : nullptr;
            if (src && src->isPack() && sameFile(src->pack->path, path) && src->pack->toc.packId != r.oldPack->toc.packId)
                return refuse("another ZELTA rewrote " + fileNameOf(path) +
                              " since its clouds were opened here -- save under another name, or reopen it.");
        }
        // A pack with too much dead data, or with a table of contents below version 2, is written
        // whole. In every other case the save adds to the existing file.
        r.fresh = wastefulPack(*r.oldPack) || r.oldPack->toc.version < 2;
    }

    // The two lists run in parallel: entry i of each speaks of the same cloud, so every push to
    // one needs its push to the other.
    std::vector<std::string> cloudPaths, cloudStates;
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (slot.octree) {
            cloudPaths.push_back(slot.sourcePath);
            cloudStates.push_back(app.cloudList.cloudStateLine(slot, slot.style.visible));
        }
    // A cloud whose file was missing at the open stays listed, with the state line it came with.
    for (const UnopenedCloud& u : unopenedClouds)
        if (std::find(cloudPaths.begin(), cloudPaths.end(), u.path) == cloudPaths.end()) {
            cloudPaths.push_back(u.path);
            cloudStates.push_back(u.stateLine);
        }
    // What the project keeps beside the drawing and the clouds: its information, the current cloud, the cards'
    // open states and the panels.
    const zelt::ProjectInfo info = documentInfo();
    // The inputs hold plain pointers to info and to the two lists. These are locals, so they must
    // stay alive and unchanged until saveProjectJson has read them.
    ProjectSaveInputs inputs;
    inputs.projectPath = path;
    inputs.info = &info;
    inputs.cloudPath = app.cloudList.currentCloudPath;
    // Without an ImGui context, as in a headless run, the layout, card states and panel flags are
    // left at their defaults.
    if (ImGui::GetCurrentContext()) {
        inputs.layout = ImGui::SaveIniSettingsToMemory();
        inputs.sections = ui::cardStatesString();
        inputs.panels = app.panelService->panelFlagsText();
    }
    inputs.cloudPaths = &cloudPaths;
    inputs.cloudStates = &cloudStates;
    inputs.autosave = autosaving;
    // A copy with the drawing only has no clouds of its own, so it names the project's pack, where
    // they were last saved.
    if (drawingOnly && projectIsPack()) inputs.packPath = projectPath;
    // The view as the project keeps it: its class colouring and the world point it looks at.
    app.shared.classView.store(app.document.colourByClass ? 1 : 0);
    std::array<double, 3> anchor{};
    // When there is no anchor to be had, the values already in the shared state stay and go into
    // the document as they are.
    if (app.cloudList.viewAnchorPosition(anchor)) {
        app.shared.specCamAbsX.store(anchor[0]);
        app.shared.specCamAbsY.store(anchor[1]);
        app.shared.specCamAbsZ.store(anchor[2]);
        app.shared.specCamAbsSet.store(1);
    }
    app.analysis.storeSettings();
    {
        // The copy is made in a scope of its own, so the mutex is free again before the document
        // is written out.
        std::lock_guard lock(app.analysis.storedMutex);
        inputs.analysisSettings = app.analysis.stored;
    }
    // The contour set's packed record takes a large survey's frame: the save's thread makes it.
    inputs.laterContours = &r.laterContours;
    saveProjectJson(r.document, app.shared, inputs);
    // The picture of a large cloud takes seconds to draw at once: it is drawn over the next frames instead,
    // and the save thread takes it after the clouds.
    if (app.cloudList.current && !app.cloudList.current->points.empty() && app.gpu.glfwUp) r.laterThumbnail = std::make_shared<LaterThumbnail>();

    if (drawingOnly) {
        std::string edited;
        // Names the clouds whose point edits this copy lacks, for example "hall, roof", so that
        // the note tells what would be missing after a recovery.
        for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i)
            if (unsavedEditsText(int(i))) {
                const CloudSlot& slot = app.cloudList.clouds[i];
                edited += (edited.empty() ? "" : ", ") + (slot.name.empty() ? fileNameOf(slot.sourcePath) : slot.name);
            }
        state->progress.notes.push_back("the drawing only -- the clouds as last saved" +
                                        (edited.empty() ? std::string() : " (the point edits of " + edited + " are not in it)"));
    }
    for (const CloudSlot& slot : app.cloudList.clouds) {
        // With the drawing only, the request keeps an empty cloud list, and the size estimate
        // below is made from that.
        if (!slot.octree || drawingOnly) continue;
        PackSaveCloud c;
        c.name = slot.sourcePath;
        c.source = slot.octree->source;
        // A cloud without a source of its own is read through its octree folder. Only the request
        // gets this source; the open slot keeps what it had.
        if (!c.source && !slot.octreeFolder.empty()) c.source = OctreeSource::forFolder(slot.octreeFolder);
        if (!c.source) {
            state->progress.notes.push_back((slot.name.empty() ? fileNameOf(slot.sourcePath) : slot.name) +
                                            " has no octree to save from and was left out.");
            continue;
        }
        // The edits held in memory go in as the cloud's journal; without any, its stored files are its state.
        c.journal = slot.octree->journal;
        // A journal with entries marks the cloud as changed even when the view has no deletions or
        // crops to add.
        c.forceJournal = c.journal && !c.journal->empty();
        const std::string shown = slot.name.empty() ? fileNameOf(slot.sourcePath) : slot.name;
        const PointEditHistory* history = viewHistoryOf(slot);
        // Either sign is enough: a finished resample, or batches still in the history.
        // adoptWrittenPack clears both once the rebuilt cloud is stored, otherwise the next save
        // would build it again.
        if (history && (history->resampled || !history->resampleBatchSizes.empty())) {
            // The resampled points replace the stored ones: the cloud is built anew, as the view holds it.
            if (slot.octree->points.size() < slot.octree->filePoints)
                state->progress.notes.push_back("The resample of " + shown +
                                                " is not saved: the cloud is loaded in part (Open > Load settings).");
            else if (app.shared.vrRunning.load())
                state->progress.notes.push_back("The resample of " + shown +
                                                " waits for the VR session to end (the cloud is reloaded after a save).");
            else
                c.rebuildFrom = resampledCopy(slot, *history);
        }
        // A rebuild needs no list of deletions: resampledCopy restores cropped and filtered points
        // only, so deleted ones go over just as the view holds them.
        const std::vector<std::uint32_t>* viewDeleted = c.rebuildFrom ? nullptr : viewDeletedPoints(slot);
        if (viewDeleted && !viewDeleted->empty()) {
            if (app.shared.vrRunning.load()) {
                // The VR session reads the points as they are: they are stored once it has ended.
                state->progress.notes.push_back("The deleted points of " + shown +
                                                " wait for the VR session to end (the cloud is reloaded after a save).");
                // Tells adoptWrittenPack to keep the view's record of these deletions. Without it
                // they would be forgotten there, although no file holds them.
                c.deletionsTaken = false;
            } else {
                // The view counts points in the order they were loaded, the files in stored order,
                // so the indices are translated before they enter the request.
                c.deleted = storedIndicesOf(*slot.octree, *viewDeleted);
            }
        }
        // Set before the crops are looked at, because takeViewCrops clears it again when they
        // differ from the stored ones. In the other order a changed crop would be marked as
        // unchanged.
        c.unchanged = !c.forceJournal && c.deleted.empty() && !c.rebuildFrom;
        takeViewCrops(slot, c);
        c.meta.extraValue = slot.scanTime;
        c.meta.extraText = slot.scanTimeText;
        r.clouds.push_back(std::move(c));
    }
    r.workFolder = path + ".work~";
    r.rebuild = rebuildCloudCopy;
    // Estimated only now, when the clouds with their journals, deletions and rebuilds are in the
    // request. The size checks and the progress bar both use the figure.
    state->progress.estimatedBytes = estimateSaveBytes(r);
    if (autosaving && !drawingOnly) {
        // A bare file name has no parent folder, so the current folder is measured instead. If the
        // free space cannot be read, ec is set and the drive check is left out.
        const fs::path folder = pathFromUtf8(path).parent_path();
        const auto space = fs::space(folder.empty() ? fs::path(".") : folder, ec);
        // Six tenths of the estimate plus 16 MiB. An estimate of 5,000,000,000 bytes gives
        // 3,000,000,000 + 16,777,216 = 3,016,777,216. Dividing first keeps the product small.
        const std::uint64_t copy = state->progress.estimatedBytes / 10 * 6 + 16777216;
        // When the autosave adds to the file its clouds read from, the bytes already there count
        // towards the limit as well.
        const std::uint64_t existing = !r.fresh && r.oldPack ? r.oldPack->fileSize : 0;
        std::string reason;
        // A limit of zero or less means none. With a limit of 2 GB, which is 2,147,483,648 bytes,
        // the copy of 3,016,777,216 above is too large.
        if (autosave.limitGB > 0 && existing + copy > std::uint64_t(autosave.limitGB) * 1073741824ull)
            reason = "the copy would be about " + formatBytes(existing + copy) + " (the limit is " +
                     std::to_string(autosave.limitGB) + " GB)";
        else if (!ec && space.available < copy + 1073741824ull)
            reason = "the drive has " + formatBytes(space.available) + " free and the copy needs about " +
                     formatBytes(copy) + " (1 GB is kept free)";
        if (!reason.empty()) {
            // The drawing alone can stand in only when the setting allows it and no cloud reads
            // from the target.
            if (!autosave.overDrawingOnly || fromTarget) return refuse(reason + ".");
            // The flag makes the inner call choose the drawing only, and that choice skips this
            // whole size check, so the call goes just one level deep. The state built so far is
            // dropped and the inner call makes its own. The flag is lowered straight after, so the
            // next autosave tries the clouds again.
            autosaveFallbackRunning = true;
            const bool started = startPackSave(path, mode);
            autosaveFallbackRunning = false;
            if (started && packSave) packSave->progress.notes.insert(packSave->progress.notes.begin(), reason);
            return started;
        }
    }
    if (r.fresh) {
        const fs::path folder = pathFromUtf8(path).parent_path();
        const auto space = fs::space(folder.empty() ? fs::path(".") : folder, ec);
        // An estimate of 1,000,000,000 bytes asks for 600,000,000 + 67,108,864 = 667,108,864 free.
        // A save that adds to an existing pack is not checked here.
        const std::uint64_t need = state->progress.estimatedBytes / 10 * 6 + kFreeReserve;
        if (!ec && space.available < need)
            return refuse("the drive needs about " + formatBytes(need) + " free for the project, and has " +
                          formatBytes(space.available) + ".");
    }

    // The same choice of clock is made when the save lands, so that the elapsed time compares like
    // with like. Without a hook or an ImGui context both ends are zero.
    state->progress.startTime = saveClock ? saveClock() : (ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0);
    if (autosaving) {
        // Taken now, so that the hash describes the document as it was frozen and not as it has
        // become when the copy lands.
        state->progress.stateHash = autosaveStateHash();
        state->progress.projectPath = projectPath;
    }
    state->running = true;
    packSave = state;
    projectSaveRunning = true;
    try {
        // The thread captures the state and not this object, so it touches the flow only through
        // what both share. Exceptions are turned into a failed result, since one that left the
        // thread function would end the program.
        state->thread = startThread([state] {
            try {
                packSaveWorker(state->request, state->result, state->progress, state->writeSeam);
            } catch (const std::exception& e) {
                state->result.ok = false;
                state->result.error = e.what();
            }
            // Raised after the result is complete, because landPackSave reads the result once it
            // sees this flag.
            state->done = true;
            state->running = false;
        });
    } catch (const std::exception& e) {
        // Both marks of a running save are taken back before refusing. Left in place, they would
        // block every later save, for no thread would ever land this one.
        packSave.reset();
        projectSaveRunning = false;
        return refuse(std::string("the save could not start: ") + e.what());
    }
    return true;
}

zelt::ProjectInfo ProjectFlow::documentInfo() const
{
    zelt::ProjectInfo info;
    info.project = projectInfo.project;
    info.client = projectInfo.client;
    info.site = projectInfo.site;
    info.job = projectInfo.jobNumber;
    info.surveyor = projectInfo.surveyor;
    info.notes = projectInfo.notes;
    return info;
}

// Draws the project's picture a step at a time, one step per call, while the save thread writes
// the clouds. thumbnailDrawing carries the job from call to call, and the finished PNG is handed
// over through the shared LaterThumbnail.
void ProjectFlow::drawSaveThumbnail()
{
    if (!thumbnailDrawing && packSave && packSave->request.laterThumbnail && !packSave->request.laterThumbnail->given())
        thumbnailDrawing = packSave->request.laterThumbnail;
    if (!thumbnailDrawing) return;
    const std::shared_ptr<LaterThumbnail> later = thumbnailDrawing;
    // A save that ended or was stopped waits for no picture.
    if (!packSave || packSave->request.laterThumbnail != later || later->given()) {
        thumbnailDrawing.reset();
        app.document.picture.abandonCaptureSteps();
        return;
    }
    std::vector<std::uint8_t> pixels, square, encoded;
    int width = 0, height = 0;
    bool done = false;
    std::string error;
    bool drawn = false;
    // The cloud may have been closed between two steps. Then drawn stays false, and the code below
    // ends the job without a picture.
    if (app.cloudList.current && !app.cloudList.current->points.empty()) {
        const CurrentCloudLayerEye eye(app);
        drawn = app.document.picture.captureStep(app.shared, app.cloudList.current, pixels, width, height, error, done);
    } else {
        app.document.picture.abandonCaptureSteps();
    }
    // Drawn but not done means more steps are needed, so the job is kept for the next call.
    if (drawn && !done) return;
    thumbnailDrawing.reset();
    std::string png;
    // The picture is cut to a square of 256 by 256 pixels. If the drawing, the cut or the encoding
    // fails, png stays empty.
    if (drawn && squareThumbnail(pixels.data(), width, height, 256, &square) && encodePng(256, 256, square.data(), &encoded, &error))
        png.assign(encoded.begin(), encoded.end());
    // Given in either case, even when empty, so the save gets an answer and does not depend on the
    // picture working out.
    later->give(std::move(png));
}

// Lands a save once its thread has finished, and does nothing before that. An autosave goes to
// finishAutosave; a failed save only reports; a good one has the open clouds moved onto the new
// file by adoptWrittenPack.
void ProjectFlow::landPackSave()
{
    if (!packSave || !packSave->done.load()) return;
    // packSave is emptied before anything else is done, because startPackSave refuses or queues
    // while it is set.
    std::shared_ptr<PackSaveState> state = std::move(packSave);
    packSave.reset();
    if (state->thread.joinable()) state->thread.join();
    state->done = false;
    projectSaveRunning = false;
    app.viewSurfaces.discardPreviewSurface();
    const PackSaveResult& res = state->result;
    const PackSaveMode mode = state->progress.mode;
    if (mode == PackSaveMode::Autosave) {
        finishAutosave(state);
        return;
    }
    if (!res.ok) {
        const std::string reason =
            res.error == "cancelled" ? "cancelled -- the project file is as it was" : res.error;
        projectMessage = "Save failed: " + reason;
        app.shared.setStatus("Project not saved: " + reason);
        std::fprintf(stderr, "[project] Project not saved: %s\n", reason.c_str());
        // A failed or cancelled save calls off the quit that was waiting for it, so the program
        // stays open with the work still in it.
        quitAfterSave = false;
        return;
    }
    if (!adoptWrittenPack(state)) {
        // The file holds the save, but the clouds still read the one before it: no other save may start until
        // it can be read (a save over it from the old sources would write nonsense).
        readBackSave = state;
        quitAfterSave = false;
    }
}

// Moves the open project onto the file just written. It returns false only if that file cannot be
// opened, and nothing but the message has changed by then, so the same state can be offered again
// later. With quiet set, even the message is left out.
bool ProjectFlow::adoptWrittenPack(const std::shared_ptr<PackSaveState>& state, bool quiet)
{
    const PackSaveResult& res = state->result;
    const PackSaveMode mode = state->progress.mode;
    // The open clouds now read from what was written: their loaded indices stay valid unless the save compacted
    // their points, and those are loaded again.
    std::string openError;
    auto written = pack::PackFile::open(state->request.path, &openError);
    if (!written) {
        if (quiet) return false;
        projectMessage = "Saved to " + fileNameOf(state->request.path) + ", but reading it back failed: " + openError +
                         " -- the next save tries again.";
        app.shared.setStatus(projectMessage);
        std::fprintf(stderr, "[project] %s\n", projectMessage.c_str());
        return false;
    }
    // The new pack is handed over before the loop below asks cloudSourceFor for each cloud's
    // source.
    adoptPackSources(written, true);
    const auto reloading = [&res](const std::string& name) {
        return std::find(res.reloadClouds.begin(), res.reloadClouds.end(), name) != res.reloadClouds.end();
    };
    for (CloudSlot& slot : app.cloudList.clouds) {
        if (!slot.octree) continue;
        // A cloud whose points were rewritten gets no new source here: its loaded indices do not
        // fit the new file. It goes on as it is until reloadSavedClouds loads it again.
        if (reloading(slot.sourcePath)) {
            forgetViewDeletions(slot);  // its loaded indices name points of the old file
            if (PointEditHistory* h = viewHistoryOf(slot)) {
                // A rebuilt cloud's resample is in its stored points now.
                h->resampled = false;
                h->resampleIndices.clear();
                h->resamplePositions.clear();
                h->resampleAddedPoints.clear();
                h->resampleBatchSizes.clear();
            }
            continue;
        }
        // When no source is found for the path, the cloud keeps the one it has.
        if (auto source = cloudSourceFor(slot.sourcePath)) slot.octree->source = source;
    }
    for (const auto& [name, journal] : res.journals) {
        bool taken = true;
        // Looks up whether this cloud's deletions went into the save. Those held back for a VR
        // session stay recorded in the view and are offered again by the next save.
        for (const PackSaveCloud& c : state->request.clouds)
            if (c.name == name) taken = c.deletionsTaken;
        for (CloudSlot& slot : app.cloudList.clouds)
            if (slot.sourcePath == name && slot.octree) {
                // An empty journal is stored as none, the same distinction startPackSave makes
                // when it sets forceJournal.
                slot.octree->journal = journal && !journal->empty() ? journal : nullptr;
                // The journal holds the view's deletions now: kept there too, the next save would take them twice.
                if (taken) forgetViewDeletions(slot);
            }
    }
    const double took = (saveClock ? saveClock() : (ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0)) - state->progress.startTime;
    std::fprintf(stderr, "[project] pack save landed: %lld bytes in %.2f s, %zu clouds to reload\n", (long long)res.fileSize,
                 took, res.reloadClouds.size());
    // The saved project holds the journals now: nothing stays parked beside the old or the new file.
    app.fullDetail.dropParkedAfterSave(projectPath, state->request.path, res.reloadClouds);
    projectPath = state->request.path;
    projectName = pathFromUtf8(projectPath).stem().string();
    if (app.window) glfwSetWindowTitle(app.window, windowTitle(projectName).c_str());
    recentProjects = ui::pushRecentEntry(recentProjectsPath, projectPath, std::size_t(recentProjectsMax));
    ui::removeThumbnail(projectPath);  // the cached picture was of the file before this save
    // On the way out no cloud is reloaded and no report is shown; the state is marked as saved and
    // the quit goes on.
    if (mode == PackSaveMode::SaveAndQuit) {
        takeSavedState();
        noteAutosaveSavedState();
        quitSaveLanded(true);
        return true;
    }
    // Set before the report, which takes its state from here. While clouds are queued it also
    // keeps other saves from starting.
    reportingSave = state;
    reloadQueue.insert(reloadQueue.end(), res.reloadClouds.begin(), res.reloadClouds.end());
    reloadTotal = reloadQueue.size();
    // With nothing to reload the save ends here. Otherwise the report is shown by
    // reloadSavedClouds or restoreReloadedCloud, whichever deals with the last cloud.
    if (reloadQueue.empty()) showSaveReport();
    return true;
}

// Closes a save that has fully landed: it marks the document as saved, frees reportingSave so that
// the next save may start, and sets the status line. Only the Report mode also builds the longer
// text.
void ProjectFlow::showSaveReport()
{
    takeSavedState();
    noteAutosaveSavedState();
    projectRecovered = false;
    const std::shared_ptr<PackSaveState> state = std::move(reportingSave);
    reportingSave.reset();
    reloadTotal = 0;
    if (!state) return;
    const PackSaveResult& res = state->result;
    std::error_code ec;
    const auto size = fs::file_size(pathFromUtf8(state->request.path), ec);
    const std::string sizeText = ec ? std::string("unknown") : formatBytes(std::uint64_t(size));
    // Notes made while the save was prepared come before those of the worker, so the first of them
    // is the one shown in the status line.
    std::vector<std::string> notes = state->progress.notes;
    notes.insert(notes.end(), res.notes.begin(), res.notes.end());
    projectMessage = "Project saved.";
    std::string line = "Project saved: " + fileNameOf(state->request.path) + " (" + sizeText + ")";
    if (!notes.empty()) line += " -- " + notes.front();
    app.shared.setStatus(line);
    std::fprintf(stderr, "[project] %s\n", line.c_str());
    if (state->progress.mode == PackSaveMode::Report) {
        std::size_t lines = 0, faces = 0, surfaces = 0, dimensions = 0;
        {
            // The drawing's entities: the published line list is filled for the VR session only.
            std::lock_guard lock(app.shared.stateMutex);
            lines = app.shared.drawing.entities.size();
        }
        {
            std::lock_guard lock(app.shared.facesMutex);
            faces = app.shared.faces.size();
        }
        {
            std::lock_guard lock(app.shared.surfacesMutex);
            surfaces = app.shared.surfaces.size();
        }
        {
            std::lock_guard lock(app.shared.dimensionsMutex);
            dimensions = app.shared.dimensions.size();
        }
        int clouds = 0;
        std::uint64_t points = 0;
        for (const CloudSlot& slot : app.cloudList.clouds)
            if (slot.octree) {
                ++clouds;
                // A cloud loaded in part has fewer points in memory than in its file, so the
                // larger count is taken: 2 million loaded of 50 million counts as 50 million.
                points += std::max<std::uint64_t>(slot.octree->filePoints, slot.octree->points.size());
            }
        char text[1024];
        // snprintf cuts a text that is too long for the buffer instead of writing past it. The
        // notes are added to the string afterwards and are not bound by that size.
        std::snprintf(text, sizeof text,
                      "Saved to: %s\nFile size: %s (the project and its %d point cloud%s, %.1f M points)\n\n"
                      "Geometry: %zu lines, %zu faces, %zu surfaces, %zu dimensions\n\n"
                      "Project worktime: %s\nVR session time: %s",
                      fileNameOf(state->request.path).c_str(), sizeText.c_str(), clouds, plural(clouds),
                      double(points) / 1e6, lines, faces, surfaces, dimensions,
                      formatDuration(app.shared.projectWorktime.load()).c_str(),
                      formatDuration(app.shared.vrSessionTime.load()).c_str());
        saveReportText = text;
        if (!notes.empty()) {
            saveReportText += "\n";
            for (const std::string& n : notes) saveReportText += "\n" + n;
        }
        saveReportReady = true;
        std::fprintf(stderr, "[project] report: %s\n", saveReportText.c_str());
    }
    releaseCloudWorkDirs();
}

// The current cloud's history lives in the document itself, every other cloud's in a stash found
// by slot id. The result is null when there is no stash. It points into the document, so a caller
// should use it at once and not keep it.
PointEditHistory* ProjectFlow::viewHistoryOf(const CloudSlot& slot)
{
    if (slot.octree && slot.octree == app.cloudList.current) return &app.document.pointEdits.current;
    return app.document.pointEdits.findStash(slot.id);
}

// Builds the cloud the worker stores in place of the old points: a copy with hidden points back in
// place, true colours, and the slot's pose taken out. The caller has already made sure that the
// cloud is loaded in full.
std::shared_ptr<const LoadedOctree> ProjectFlow::resampledCopy(const CloudSlot& slot, const PointEditHistory& history)
{
    const LoadedOctree& c = *slot.octree;
    auto copy = std::make_shared<LoadedOctree>();
    copy->points = c.points;
    // Restores what crops and filters hid, but not what was deleted. A point found in more than
    // one list ends with the position from the last call.
    putBack(copy->points, history.cropHiddenIndices, history.cropSavedPositions);
    putBack(copy->points, c.flatHidden);
    putBack(copy->points, c.confidenceHidden);
    // The true colours, where a colour mode shows others.
    const std::size_t n = c.points.size();
    // The colour backup belongs to one cloud, so it is used only when its serial and its length,
    // three bytes a point, match this one.
    const bool byClass = slot.octree == app.cloudList.current && app.document.colourByClass &&
                         app.document.colourBackupSerial == c.serial.value() && app.document.colourBackup.size() == 3 * n;
    // The first backup that fits is used: the class colouring's, then the cloud's own, then the
    // slot's. If none fits, the colours in memory are taken as the true ones.
    const std::vector<std::uint8_t>* colours = byClass ? &app.document.colourBackup
                                               : c.savedColours.size() == 3 * n ? &c.savedColours
                                               : slot.coloursReplaced && slot.savedColours.size() == 3 * n ? &slot.savedColours
                                                                                                            : nullptr;
    if (colours)
        for (std::size_t i = 0; i < n; ++i) {
            copy->points[i].r = (*colours)[3 * i];
            copy->points[i].g = (*colours)[3 * i + 1];
            copy->points[i].b = (*colours)[3 * i + 2];
        }
    copy->classes = c.classes;
    // Normals go over only when there is one for each point; otherwise the copy has none.
    if (c.normals.size() == n) copy->normals = c.normals;
    // The zeros stand when the cloud has no source or its metadata cannot be read.
    std::array<double, 3> stored{0, 0, 0};
    std::string metadata;
    if (c.source && c.source->readAll(octree_file::metadata, metadata)) findJsonVec3(metadata, "\"cloudMin\"", stored);
    unposeCloudCopy(*copy, slot.pose, slot.shift, stored, c.cloudMin);
    return copy;
}

// Puts the view's crops into the request when they differ from the stored ones. The caller must
// have set c.source, which is used here without a test.
void ProjectFlow::takeViewCrops(const CloudSlot& slot, PackSaveCloud& c)
{
    // A cloud the view never showed has no crops in memory: its stored crops file goes in as it is.
    const PointEditHistory* h = slot.octree && slot.octree == app.cloudList.current ? &app.document.pointEdits.current
                                                                           : app.document.pointEdits.findStash(slot.id);
    if (!h) return;
    std::error_code ec;
    std::string stored;
    // A missing or unreadable crops file counts as empty text, so a cloud without crops on either
    // side compares equal and is left alone.
    if (!c.source->exists(octree_file::crops) || !c.source->readAll(octree_file::crops, stored)) stored.clear();
    c.cropsText = h->crops.empty() ? std::string() : formatCropsFile(h->crops);
    if (stored == c.cropsText) return;
    c.hasCrops = true;  // crops all undone leave an empty file, which reads as none
    c.unchanged = false;
    // The octree folder keeps them too, so the cloud opened on its own shows the same crops.
    if (!c.source->isPack() && !c.source->folder.empty() && fs::is_directory(pathFromUtf8(c.source->folder), ec)) {
        std::string error;
        // A failure here is only noted. The crops are in the request already, so the save goes on
        // without this second copy.
        if (!writeCropsFile(pathFromUtf8(c.source->folder), h->crops, &error))
            note("crops of %s not written beside its octree: %s", slot.sourcePath.c_str(), error.c_str());
    }
}

// Null means the view has no history for the cloud, an empty list that nothing is deleted. The
// caller treats both as nothing to store.
const std::vector<std::uint32_t>* ProjectFlow::viewDeletedPoints(const CloudSlot& slot)
{
    if (slot.octree && slot.octree == app.cloudList.current) return &app.document.pointEdits.current.deleteIndices;
    const PointEditStash* stash = app.document.pointEdits.findStash(slot.id);
    return stash ? &stash->deleteIndices : nullptr;
}

// Called once the deletions are in the written file, or when the cloud is about to be loaded
// again. The redo lists go too, since their indices belong to the same record.
void ProjectFlow::forgetViewDeletions(const CloudSlot& slot)
{
    PointEditHistory* h = slot.octree && slot.octree == app.cloudList.current ? &app.document.pointEdits.current
                                                                     : app.document.pointEdits.findStash(slot.id);
    if (!h) return;
    // The points stay hidden in memory; only the record of them as unsaved goes.
    h->deleteIndices.clear();
    h->deleteSavedPositions.clear();
    h->deleteBatchSizes.clear();
    h->deleteRedoIndices.clear();
    h->deleteRedoPositions.clear();
    h->deleteRedoBatchSizes.clear();
    h->classesEdited = false;
    // Crops remain in the history after a save, so a cloud that has any is still marked as edited.
    if (h->crops.empty()) h->pointsEdited = false;
}

// Starts at most one reload per call. The next waits until restoreReloadedCloud has cleared the
// record of the one before, the loader is idle and no VR session reads the points.
void ProjectFlow::reloadSavedClouds()
{
    if (reloadQueue.empty() || !reloadStates.empty() || app.loader.running.load() || app.loader.done.load() ||
        !app.cloudList.queuedOpens.empty() || app.shared.vrRunning.load())
        return;
    // A copy, because the erase on the next line destroys the queue's own string.
    const std::string path = reloadQueue.front();
    reloadQueue.erase(reloadQueue.begin());
    CloudList& cl = app.cloudList;
    for (std::size_t i = 0; i < cl.clouds.size(); ++i) {
        const CloudSlot& slot = cl.clouds[i];
        if (slot.sourcePath != path || !slot.octree) continue;
        ReloadState kept;
        // The selected cloud is remembered by id and not by index, since slots may move before the
        // reload is done. Zero stands for no selection.
        kept.currentId = cl.selectedCloud >= 0 && std::size_t(cl.selectedCloud) < cl.clouds.size()
                             ? cl.clouds[std::size_t(cl.selectedCloud)].id
                             : 0;
        kept.hideFlat = slot.octree->hideFlat;
        kept.flatAngle = slot.octree->flatAngle;
        kept.byNormal = cl.cloudColouredByNormal(int(i));
        kept.byHeight = cl.cloudColouredByHeight(int(i));
        for (int a = 0; a < 3; ++a) {
            kept.position[a] = slot.position[a];
            kept.rotation[a] = slot.rotation[a];
        }
        kept.scale = slot.scale;
        kept.pose = slot.pose;
        // The record is stored before the reload begins, so that restoreReloadedCloud finds it
        // under the path when the cloud is back.
        reloadStates[path] = kept;
        std::fprintf(stderr, "[project] reloading %s: the save rewrote its points\n", path.c_str());
        cl.reloadCloudSlot(int(i));
        return;
    }
    // The cloud was closed before its turn.
    if (reloadQueue.empty() && reloadStates.empty()) showSaveReport();
}

// Gives a reloaded cloud back its placement, filters and colouring, and the earlier selection. A
// path without a record was not reloaded by a save and is ignored.
void ProjectFlow::restoreReloadedCloud(const std::string& path)
{
    const auto it = reloadStates.find(path);
    if (it == reloadStates.end()) return;
    // Copied out first, because the erase makes the iterator and what it points to invalid.
    const ReloadState kept = it->second;
    reloadStates.erase(it);
    CloudList& cl = app.cloudList;
    for (std::size_t i = 0; i < cl.clouds.size(); ++i) {
        CloudSlot& slot = cl.clouds[i];
        if (slot.sourcePath != path || !slot.octree) continue;
        for (int a = 0; a < 3; ++a) {
            slot.position[a] = kept.position[a];
            slot.rotation[a] = kept.rotation[a];
        }
        slot.scale = kept.scale;
        slot.pose = kept.pose;
        // A cloud at the identity pose needs no transform after loading, so the pass over it is
        // spared.
        if (slot.pose != kIdentityPose) cl.applyCloudTransform(int(i), false);
        PendingPointFilter filter;
        filter.hideHorizontal = kept.hideFlat;
        filter.flatterThanDeg = kept.flatAngle;
        filter.colourByNormal = kept.byNormal;
        filter.colourByHeight = kept.byHeight;
        cl.applyPendingPointFilter(int(i), filter);
        const int current = kept.currentId ? cl.slotIndexForId(kept.currentId) : -1;
        // The earlier selection is restored only if that cloud is still listed and still has its
        // points.
        if (current >= 0 && current != cl.selectedCloud && cl.clouds[std::size_t(current)].octree) cl.selectCloud(current);
        break;
    }
    // Checked even if the loop found no slot, so a cloud closed during its reload does not keep
    // the save open.
    if (reportingSave && reloadQueue.empty() && reloadStates.empty()) showSaveReport();
}

// True while a save writes, or while clouds are reloaded after it. An autosave never shows the
// window.
bool ProjectFlow::saveWindowMayShow() const
{
    const PackSaveState* shown = packSave ? packSave.get() : reportingSave.get();
    const bool reloading = !packSave && reportingSave && (!reloadQueue.empty() || !reloadStates.empty());
    return shown && shown->progress.mode != PackSaveMode::Autosave && (packSave || reloading);
}

void ProjectFlow::drawSaveProgress()
{
    // Outside a frame (a headless turn) there is no window to draw into.
    if (!ImGui::GetCurrentContext() || !ImGui::GetCurrentContext()->WithinFrameScope) return;
    const std::shared_ptr<PackSaveState>& shown = packSave ? packSave : reportingSave;
    const double elapsed = shown ? (saveClock ? saveClock() : ImGui::GetTime()) - shown->progress.startTime : 0.0;
    // A save that is over within 0.3 seconds opens no window, which would only flash.
    const bool wanted = saveWindowMayShow() && elapsed > 0.3;
    // With the popup still open the method goes on even when it is no longer wanted, because ImGui
    // closes a popup only from inside it.
    if (!wanted && !ImGui::IsPopupOpen(kSavingTitle)) return;
    if (wanted && !ImGui::IsPopupOpen(kSavingTitle)) {
        ImGui::OpenPopup(kSavingTitle);
        // Said, since on a busy machine the window may open in the frame that lands the save and be gone in the
        // next, before it was ever drawn.
        std::fprintf(stderr, "[project] the Saving project window opens %.2f s into the save\n", elapsed);
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kSavingTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!wanted) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const PackSaveState& s = *shown;
    if (packSave) {
        // The total is at least 1, so a missing estimate cannot cause a division by zero.
        const std::uint64_t written = s.progress.bytesWritten.load(), total = std::max<std::uint64_t>(1, s.progress.estimatedBytes.load());
        const std::size_t clouds = s.request.clouds.size(), index = s.progress.currentCloud.load();
        // The index may reach the number of clouds once the last is written. With 3 clouds and
        // index 3 the name is empty and the line still reads cloud 3 of 3.
        const std::string cloud = index < clouds ? fileNameOf(s.request.clouds[index].name) : std::string();
        ImGui::Text("Writing %s", fileNameOf(s.request.path).c_str());
        ImGui::TextDisabled("cloud %d of %zu  %s", int(std::min(index + 1, clouds)), clouds, cloud.c_str());
        // The estimate can be exceeded, so the bar stops at full while the figures beside it go
        // on.
        ImGui::ProgressBar(float(std::min(1.0, double(written) / double(total))), ImVec2(420, 0),
                           (formatBytes(written) + " of " + formatBytes(total)).c_str());
        // Only raises the flag. The window stays until the worker has stopped and landPackSave has
        // taken the save down.
        if (ImGui::Button("Cancel##packsavecancel", ImVec2(120, 0))) packSave->progress.cancel = 1;
        ImGui::SameLine();
        ImGui::TextDisabled("the project file stays as it was");
    } else {
        // The cloud being loaded still counts as remaining. With 4 in all, 2 queued and 1 loading,
        // 3 remain: the text reads 2 of 4 and the bar stands at a quarter.
        const int total = int(reloadTotal), remaining = int(reloadQueue.size() + reloadStates.size());
        ImGui::TextUnformatted("Reloading the clouds whose points changed");
        ImGui::TextDisabled("%d of %d", total - remaining < 1 ? 1 : total - remaining + 1, total);
        ImGui::ProgressBar(float(total - remaining) / float(total < 2 ? 1 : total), ImVec2(420, 0), "");
    }
    ImGui::EndPopup();
}

// Offers the project's name and folder, or the folder of the clouds waiting to be opened when the
// save has to come before them, and passes the chosen path to startSaveAs.
void ProjectFlow::saveProjectAs()
{
    const std::string name = (projectName.empty() ? std::string("project") : projectName) + ".zelta";
    std::string folder = projectPath.empty() ? std::string() : pathFromUtf8(projectPath).parent_path().string();
    if (saveFirstWaiting && !pendingCloudFolder.empty()) folder = pendingCloudFolder;
    // The mode is fixed when the dialog opens: what asked for the save (quit, an open waiting) asked then.
    const int mode = quitAfterSave ? int(PackSaveMode::SaveAndQuit)
                     : saveFirstWaiting ? int(PackSaveMode::Quiet) : int(PackSaveMode::Report);
    if (!pickSaveAsPath) {
        // Without a picker the empty path is handled like a closed dialog, which also calls off a
        // waiting quit.
        startSaveAs({}, mode);
        return;
    }
    pickSaveAsPath(name, folder, [this, mode](const std::string& path) { startSaveAs(path, mode); });
}

void ProjectFlow::startSaveAs(std::string path, int mode)
{
    // An empty path means that no file was chosen, so nothing is saved and the program does not
    // quit.
    if (path.empty()) {
        quitAfterSave = false;
        return;
    }
    // The ending is added and never replaced: plan.json becomes plan.json.zelta.
    if (pathFromUtf8(path).extension().string() != ".zelta") path += ".zelta";
    // Autosave copies are told by that ending; a project under such a name would be taken for one.
    const std::string stem = pathFromUtf8(path).stem().string();
    // The ending has 9 characters, so plan_autosave is refused. The test comes after the extension
    // is added, since it looks at the stem of the final name.
    if (stem.size() > 9 && stem.compare(stem.size() - 9, 9, "_autosave") == 0) {
        app.shared.setStatus("Not saved: a project name may not end in _autosave -- choose another name.");
        projectMessage = "Save failed: a project name may not end in _autosave.";
        quitAfterSave = false;
        return;
    }
    packSaveStart(path, mode);
}

// Tries again to adopt a save whose file could not be opened, quietly, so that repeated tries do
// not repeat the message. It stays out of the way while another save is writing or reloading.
void ProjectFlow::retryReadBack()
{
    // A save whose file could not be read back lands as soon as it can be.
    if (!readBackSave || packSave || reportingSave) return;
    std::shared_ptr<PackSaveState> waiting = std::move(readBackSave);
    readBackSave.reset();
    if (!adoptWrittenPack(waiting, true)) readBackSave = waiting;
}

}  // namespace zelt

// Class operations on the selected cloud: deleting every point of a class, separating a class into a new
// cloud, and inserting another open cloud's points as a class. Separate and insert write from copies taken
// at the start on the write-job thread; the new cloud opens through the open queue on the cloud's layer with
// its shift, so it keeps survey coordinates.
#include <algorithm>
#include <span>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/class_names.h"
#include "platform/utf8_path.h"
#include "ui/property_rows.h"

namespace zelt {

namespace {

// An index outside the layer list and an empty name both give "0", so a job record built from this
// has a layer name to hand on. strnlen stops at 32 characters, which also covers a name that fills
// its field without a terminator.
std::string layerNameOf(VrShared& shared, std::int32_t layer)
{
    std::lock_guard lock(shared.layersMutex);
    if (layer < 0 || std::size_t(layer) >= shared.layers.size()) return "0";
    const std::string name(shared.layers[std::size_t(layer)].name, strnlen(shared.layers[std::size_t(layer)].name, 32));
    return name.empty() ? "0" : name;
}

}  // namespace

// Codes outside 0 to 255, such as -1 or 256, take the standard name and never touch the shared
// array or its lock. The rest are copied out under classMutex, so the result stays valid if the
// class is renamed later.
std::string CloudList::className(int cls)
{
    if (cls < 0 || cls > 255) return standardClassName(cls);
    std::lock_guard lock(app.shared.classMutex);
    return shownClassName(app.shared.classNames[std::size_t(cls)], cls);
}

std::string CloudList::classLabel(int cls) { return std::to_string(cls) + " " + className(cls); }

// The name and classRevision change under the same lock, so a reader holding classMutex never sees
// a new revision with the old name. A code outside 0 to 255 is ignored without a message.
void CloudList::renameClass(int cls, const std::string& text)
{
    if (cls < 0 || cls > 255) return;
    std::lock_guard lock(app.shared.classMutex);
    app.shared.classNames[std::size_t(cls)] = storedClassName(cls, text);
    ++app.shared.classRevision;
}

void CloudList::setClassLock(int cls, bool locked) { app.document.setClassLocks(app.shared, app.cloudList.current, cls, locked); }

// A cheap fingerprint of a cloud's state, not a copy of it: classInsertFrom stores one for each
// cloud and classJobPump compares them with fresh ones once the file is written. An index that
// names no cloud gives the default stamp.
CloudList::CloudStamp CloudList::cloudStamp(int index)
{
    CloudStamp s;
    if (index < 0 || std::size_t(index) >= clouds.size()) return s;
    const CloudSlot& slot = clouds[std::size_t(index)];
    s.octree = slot.octree.get();
    s.points = slot.octree ? slot.octree->points.size() : 0;
    s.pose = slot.pose;
    // Only the selected cloud has its edit history in `current`; the history of another cloud is
    // parked under its slot id. With nothing parked the delete count is 0.
    const PointEditHistory* h = index == selectedCloud ? &app.document.pointEdits.current : app.document.pointEdits.findStash(slot.id);
    // Indices and batches are added together: 500 deleted points held in 2 batches give 502.
    s.deletes = h ? h->deleteIndices.size() + h->deleteBatchSizes.size() : 0;
    // This counter belongs to the document and not to one cloud, so when it moves, the stamps of
    // both clouds in a running insert stop matching.
    s.classEdits = app.document.classEditGeneration;
    return s;
}

// Returns an empty string when the operation may go ahead, otherwise the sentence the caller puts
// after its own prefix. The first test has to stay first, because the later ones index `clouds`
// and dereference the octree. With checkClass false, as classInsertFrom passes it, the class lock
// is not looked at.
std::string CloudList::classOpAllowed(int cls, bool checkClass)
{
    if (selectedCloud < 0 || std::size_t(selectedCloud) >= clouds.size() || !clouds[std::size_t(selectedCloud)].octree)
        return "No point cloud is selected.";
    // The record's kind stays at 0 or above until classJobPump has taken the result, so a second
    // operation cannot slip in between the end of the writing and the handling of its result.
    if (classJob.busy.load() || classJobNow.kind >= 0) return "A class operation is running -- wait for it.";
    if (!selectedCloudUsable()) return "The selected cloud is hidden -- show it to edit it.";
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    if (cloudLayerLocked(slot)) return "The selected cloud's layer is locked -- unlock the layer to edit it.";
    const LoadedOctree& c = *slot.octree;
    // The class array has to run parallel to the points: deleteClass reads classes[i] for every
    // point index without a further check.
    if (c.points.empty() || c.classes.size() != c.points.size()) return "This cloud has no classification.";
    if (app.vrSession->sessionRunning()) return "Stop VR first.";
    // A load that has finished but whose result is still waiting to be taken blocks as well, not
    // just one that is running.
    if (app.projectService->saveRunning() || app.loader.running.load() || (app.loader.done.load() && app.loader.result) ||
        cloudSaveJob.busy.load() || cloudMergeJob.busy.load())
        return "Wait for the load, the save or the merge that is running.";
    if (checkClass && cls >= 0 && cls <= 255 && app.shared.classLocks[std::size_t(cls)].load())
        return "The class is locked -- unlock it first (its padlock).";
    return {};
}

namespace {

// The crop-hidden points of the class leave the crop history and get their positions back, so that the delete
// that follows takes them: a crop undone later must not bring back a deleted point. Returns how many.
std::uint64_t takeClassOutOfCrops(PointEditHistory& h, std::span<OctPoint> points, std::span<const std::uint8_t> classes,
                                  int cls)
{
    // The remaining history is built in these lists and swapped in at the end, so the entries
    // being read do not move while `k` walks over them.
    std::vector<std::uint32_t> indices;
    std::vector<float> positions;
    std::vector<std::uint64_t> sizes;
    std::uint64_t taken = 0;
    std::size_t k = 0;
    // Each index needs three saved floats, so only entries with a complete position are visited:
    // 10 indices with 27 floats give n = 9.
    const std::size_t n = std::min(h.cropHiddenIndices.size(), h.cropSavedPositions.size() / 3);
    // `k` lives outside the lambda, so each call goes on where the last one stopped and one pass
    // covers the batches in order.
    auto visit = [&](std::size_t end, std::uint64_t* kept) {
        for (; k < end; ++k) {
            const std::uint32_t i = h.cropHiddenIndices[k];
            const float* saved = h.cropSavedPositions.data() + 3 * k;
            // A NaN x marks a point that is out of the cloud. An entry whose point already has a
            // real position stays in the history, and both bounds are tested before the arrays are
            // read.
            if (i < points.size() && i < classes.size() && classes[i] == cls && std::isnan(points[i].x)) {
                points[i].x = saved[0];
                points[i].y = saved[1];
                points[i].z = saved[2];
                ++taken;
                continue;
            }
            indices.push_back(i);
            positions.insert(positions.end(), saved, saved + 3);
            if (kept) ++*kept;
        }
    };
    // A batch keeps its place even when it shrinks to 0, so the number of crop steps does not
    // change. With sizes {3, 2} and the class at entries 1 and 3, the first batch keeps 2 and the
    // second keeps 1: the sizes become {2, 1} and the function returns 2.
    for (const std::uint64_t size : h.cropBatchSizes) {
        std::uint64_t kept = 0;
        visit(std::min<std::size_t>(n, k + std::size_t(size)), &kept);
        sizes.push_back(kept);
    }
    visit(n, nullptr);  // entries past the batches stay as they are
    // With nothing taken no point was changed either, so the history is left exactly as it was and
    // the rebuilt lists are dropped.
    if (taken == 0) return 0;
    h.cropHiddenIndices = std::move(indices);
    h.cropSavedPositions = std::move(positions);
    h.cropBatchSizes = std::move(sizes);
    return taken;
}

}  // namespace

// Works by replacing the user's point selection with a mask of the class and running the ordinary
// delete on it, which is why the usual undo applies. The order matters: hidden points come back
// first, then the mask is built, then the delete runs, and only then are the filters and hidden
// classes applied again. The selection held before the call is not restored.
void CloudList::deleteClass(int cls, bool withCropped)
{
    const std::string refusal = classOpAllowed(cls, true);
    if (!refusal.empty()) {
        app.shared.setStatus("Delete the class: " + refusal);
        return;
    }
    CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    // Holding its own reference keeps the octree alive to the end of the function, whatever the
    // calls below do to the slot.
    const std::shared_ptr<LoadedOctree> cloud = slot.octree;
    const std::string label = classLabel(cls);
    if (cloud->points.size() < cloud->filePoints) {
        // The parts not in memory are deleted through the cloud's edit journal.
        std::string error;
        if (!app.fullDetail.startClassDelete(cls, label, &error)) app.shared.setStatus("Delete the class: " + error);
        return;
    }
    // Points a filter hides belong to the cloud too: they are put back for the delete and the filters are
    // worked out again afterwards, so the deleted ones stay deleted.
    auto held = collectHiddenPointClouds(cloud);
    // This has to come before the mask is built, since the mask skips points with a NaN x.
    // cropGeneration moves only when the crop history really changed.
    if (withCropped && takeClassOutOfCrops(app.document.pointEdits.current, cloud->points, cloud->classes, cls) > 0)
        ++app.document.cropGeneration;
    // So are the points of hidden classes: shown for the delete, hidden again after it.
    const ClassFlags hiddenNow = app.document.hiddenClasses;
    app.document.hiddenClasses.fill(0);
    app.document.applyClassVisibility(app.shared, cloud);
    // Every way out below this point has to call this, or the classes the user had hidden would
    // stay shown. The saved flags go back into the document before applyClassVisibility runs,
    // mirroring the clearing above.
    auto rehide = [&] {
        rehideFilteredPoints(held);
        app.document.hiddenClasses = hiddenNow;
        app.document.applyClassVisibility(app.shared, cloud);
    };
    std::uint64_t count = 0;
    {
        // Mask, count and generation change under one lock, so a reader holding it sees them
        // agree. The block ends before deleteSelectedPoints is called, which therefore runs
        // without this lock held here.
        std::lock_guard lock(app.shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = app.shared.pointSelectionMask;
        mask.assign(cloud->points.size(), 0);
        // Points already deleted, or still hidden by a crop, have a NaN x and are passed over, so
        // `count` is the number that goes now.
        for (std::size_t i = 0; i < cloud->points.size(); ++i)
            if (cloud->classes[i] == cls && !std::isnan(cloud->points[i].x)) {
                mask[i] = 1;
                ++count;
            }
        // The shared count is 32 bits wide and stops at its maximum: 3,000,000,000 points are
        // stored as 2,147,483,647, while the status line below uses the full 64-bit count.
        app.shared.selectedPointCount = std::int32_t(std::min<std::uint64_t>(count, INT32_MAX));
        ++app.shared.selectionGeneration;
    }
    if (count == 0) {
        rehide();
        app.shared.setStatus("Class " + label + " has no points to delete.");
        return;
    }
    app.document.deleteSelectedPoints(app.shared, cloud);
    rehide();
    app.shared.setStatus("Deleted the " + ui::fmtThousands(count) + " points of class " + label + " (Ctrl+Z brings them back).");
}

// This only starts the first half of the work: the thread writes the class to a new file and
// leaves the selected cloud alone. The points leave that cloud later, in classJobPump, after the
// file was written successfully and if the cloud is still the selected one.
void CloudList::classSeparate(int cls)
{
    const std::string refusal = classOpAllowed(cls, true);
    if (!refusal.empty()) {
        app.shared.setStatus("Separate the class: " + refusal);
        return;
    }
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    if (const std::string far = tooFarForNewCloudText(*slot.octree, slot.name, app.shared.lengthText()); !far.empty()) {
        app.shared.setStatus("Separate the class: " + far);
        return;
    }
    StreamedCloudJob streamed;
    if (!prepareStreamedCloudJob(selectedCloud, slot.shift, streamed)) {
        app.shared.setStatus("Separate the class: " + partialLoadMessage(*slot.octree, slot.name));
        return;
    }
    // The prepared job is pointed at a private copy, so the thread does not read points that this
    // thread may be editing. The override is dropped because the copy already has the cloud's own
    // colours in place.
    streamed.cloud = writeSnapshot(slot);
    streamed.colourOverride.reset();
    const std::string folder = utf8Of(pathFromUtf8(slot.sourcePath).parent_path());
    const std::string las = app.projectService->newWorkCloudPath(folder, safeFileStem(slot.name, "cloud") + "_" + safeFileStem(className(cls), "class"));
    if (las.empty()) {
        app.shared.setStatus("Separate the class: no folder to write the new cloud in");
        return;
    }
    const std::string label = classLabel(cls);
    const bool normals = zelt::cloudHasNormals(*streamed.cloud);
    // Everything is captured by value, because the body may run on after this function has
    // returned; the captured job also keeps the snapshot alive. `message` has two uses: on failure
    // it is the text to show, on success it is a plain decimal count that classJobPump parses.
    auto body = [las, streamed, cls, normals, label](CloudWriteJob& run, std::string& message) {
        std::string error;
        LasStreamWriter writer;
        if (!writer.open(pathFromUtf8(las), streamed.origin, normals, &error)) {
            message = error;
            return false;
        }
        if (streamed.cloud) writer.stateSystem(streamed.cloud->coordinateSystem);
        // The buffers are declared outside the callback so that their memory is reused from batch
        // to batch.
        std::vector<OctPoint> points;
        std::vector<std::uint8_t> classes, rgb;
        std::vector<OctNormal> normalsKept;
        const bool ok = streamed.streamPoints(
            [&](const OctPoint* p, std::size_t n, const std::uint8_t* c, const std::uint8_t* colour, const OctNormal* nr) {
                if (!c) return;  // a batch without classes holds none of the class
                // All four are emptied together, since writer.addPoints reads them side by side:
                // entry j in each must belong to the same point.
                points.clear(), classes.clear(), rgb.clear(), normalsKept.clear();
                for (std::size_t i = 0; i < n; ++i) {
                    if (c[i] != cls || std::isnan(p[i].x)) continue;
                    points.push_back(p[i]);
                    classes.push_back(c[i]);
                    // Colours are three bytes a point, so point 4 of the batch takes bytes 12 to
                    // 14.
                    if (colour) rgb.insert(rgb.end(), colour + 3 * i, colour + 3 * i + 3);
                    if (nr) normalsKept.push_back(nr[i]);
                }
                // Whether colour and normals exist is decided per batch; a null pointer tells the
                // writer that this batch has none, rather than handing it an empty buffer.
                writer.addPoints(points.data(), points.size(), streamed.origin, classes.data(), colour ? rgb.data() : nullptr,
                                 nr ? normalsKept.data() : nullptr);
            },
            &error, [&run](float f) { run.progress = f; }, &run.cancel);
        if (!ok) {
            message = error.empty() ? "the new cloud could not be written" : error;
            return false;
        }
        if (writer.count() == 0) {
            message = "the class has no points";
            return false;  // the unfinished writer takes its file away
        }
        const std::uint64_t written = writer.count();
        if (!writer.finish(&error)) {
            message = error.empty() ? "the new cloud could not be written" : error;
            return false;
        }
        message = std::to_string(written);
        return true;
    };
    std::string why;
    // If the job cannot start, the record below is not set, so later operations are not held up by
    // a job that never ran.
    if (!classJob.start("Writing the points of class " + label + "...", std::move(body), why)) {
        app.shared.setStatus("Separate the class: it could not start (" + why + ").");
        return;
    }
    // Kind 1 marks a separation. Setting it makes classOpAllowed refuse further operations and
    // makes classJobPump start looking for the result.
    classJobNow = classJobRecord(1, cls, slot, las);
    app.shared.setStatus("Separate the class " + label + ": writing its points into a new cloud...");
}

// Writes one new file holding the selected cloud's points followed by the other cloud's, the
// latter all given class `cls`. Both open clouds stay untouched here; classJobPump swaps the
// result in once the file is complete.
void CloudList::classInsertFrom(int cls, int other)
{
    const std::string refusal = classOpAllowed(cls, false);
    if (!refusal.empty()) {
        app.shared.setStatus("Insert points: " + refusal);
        return;
    }
    if (other < 0 || std::size_t(other) >= clouds.size() || other == selectedCloud || !clouds[std::size_t(other)].octree) {
        app.shared.setStatus("Insert points: pick another open cloud.");
        return;
    }
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    const CloudSlot& source = clouds[std::size_t(other)];
    // The new cloud is written about the shared frame's origin: neither cloud may lie beyond its reach.
    for (const CloudSlot* c : {&slot, &source})
        if (const std::string far = tooFarForNewCloudText(*c->octree, c->name, app.shared.lengthText()); !far.empty()) {
            app.shared.setStatus("Insert points: " + far);
            return;
        }
    // The other cloud is not the selected one, so its unsaved edits sit in a stash. Edited points
    // or a recorded delete there stop the insert before any file is prepared.
    const PointEditStash* parked = app.document.pointEdits.findStash(source.id);
    if (parked && (parked->pointsEdited || !parked->deleteBatchSizes.empty())) {
        app.shared.setStatus("Insert points: '" + source.name + "' has edits made while it was selected -- select it and save first.");
        return;
    }
    StreamedCloudJob target, added;
    if (!prepareStreamedCloudJob(selectedCloud, slot.shift, target)) {
        app.shared.setStatus("Insert points: " + partialLoadMessage(*slot.octree, slot.name));
        return;
    }
    // The other cloud goes into this cloud's file frame: the same shift for both.
    if (!prepareStreamedCloudJob(other, slot.shift, added)) {
        app.shared.setStatus("Insert points: " + partialLoadMessage(*source.octree, source.name));
        return;
    }
    // Copies with the filter-hidden points back and the own colours in place: every point that is not deleted
    // goes in, and edits made meanwhile reach neither copy.
    target.cloud = writeSnapshot(slot);
    target.colourOverride.reset();
    added.cloud = writeSnapshot(source);
    added.colourOverride.reset();
    const std::string folder = utf8Of(pathFromUtf8(slot.sourcePath).parent_path());
    const std::string las = app.projectService->newWorkCloudPath(folder, safeFileStem(slot.name, "cloud"));
    if (las.empty()) {
        app.shared.setStatus("Insert points: no folder to write the new cloud in");
        return;
    }
    const std::string label = classLabel(cls), sourceName = source.name;
    // The file gets normals as soon as one of the two clouds has them.
    const bool normals = zelt::cloudHasNormals(*target.cloud) || zelt::cloudHasNormals(*added.cloud);
    auto body = [las, target, added, cls, normals, sourceName](CloudWriteJob& run, std::string& message) {
        std::string error;
        // Splits the progress bar by size, counting the whole file when a cloud is only partly in
        // memory. With 30 million and 10 million points share is 0.75: the first cloud runs from 0
        // to 0.75, the second from there to 1. The 1.0 in the divisor avoids 0 / 0 for two empty
        // clouds.
        const double a = double(std::max<std::uint64_t>(target.cloud->points.size(), target.cloud->filePoints));
        const double b = double(std::max<std::uint64_t>(added.cloud->points.size(), added.cloud->filePoints));
        const float share = float(a / std::max(a + b, 1.0));
        LasStreamWriter writer;
        bool ok = writer.open(pathFromUtf8(las), target.origin, normals, &error) &&
                  writeCloudToLas(target, writer, &error, [&run, share](float f) { run.progress = share * f; }, &run.cancel);
        // The writer counts both clouds together, so the count at this point is subtracted later
        // to report only the inserted points.
        const std::uint64_t before = writer.count();
        if (ok) {
            run.setText("Adding " + sourceName + "'s points...");
            std::vector<std::uint8_t> classes;
            ok = added.streamPoints(
                [&](const OctPoint* p, std::size_t n, const std::uint8_t*, const std::uint8_t* colour, const OctNormal* nr) {
                    // The source's own classes are ignored: the whole batch gets the target class.
                    classes.assign(n, std::uint8_t(cls));
                    writer.addPoints(p, n, added.origin, classes.data(), colour, nr);
                },
                &error, [&run, share](float f) { run.progress = share + (1 - share) * f; }, &run.cancel);
        }
        const std::uint64_t inserted = writer.count() - before;
        if (ok) ok = writer.finish(&error);
        message = ok ? std::to_string(inserted) : error.empty() ? "the new cloud could not be written" : error;
        return ok;
    };
    std::string why;
    if (!classJob.start("Writing " + slot.name + "...", std::move(body), why)) {
        app.shared.setStatus("Insert points: it could not start (" + why + ").");
        return;
    }
    classJobNow = classJobRecord(2, cls, slot, las);
    classJobNow.sourceId = source.id;
    classJobNow.sourceName = sourceName;
    // The option is copied into the record, so changing it while the file is being written does
    // not alter this job.
    classJobNow.unloadSource = classInsertUnloadSource;
    // The stamps are read in the same call that took the copies, so a difference found later means
    // a change the written file may lack.
    classJobNow.targetStamp = cloudStamp(selectedCloud);
    classJobNow.sourceStamp = cloudStamp(other);
    app.shared.setStatus("Insert points: " + sourceName + " into " + slot.name + " as class " + label + "...");
}

// Keeps ids, text and numbers instead of references or indices, because the slots may be moved or
// removed while the thread writes. The layer name and shift are those at the start of the job. An
// insert adds its source and stamps afterwards.
CloudList::ClassJobRecord CloudList::classJobRecord(int kind, int cls, const CloudSlot& target, const std::string& las)
{
    ClassJobRecord r;
    r.kind = kind;
    r.cls = cls;
    r.label = classLabel(cls);
    r.targetId = target.id;
    r.las = las;
    r.layer = layerNameOf(app.shared, target.layer);
    r.shift = {target.shift[0], target.shift[1], target.shift[2]};
    return r;
}

// Meant to be called repeatedly: it returns at once when no job is recorded or the result is still
// 0. A result of 1 is success and any other value is failure, with `message` read accordingly.
void CloudList::classJobPump()
{
    if (classJobNow.kind < 0) return;
    std::string message;
    const int result = classJob.takeResult(message);
    if (result == 0) return;
    const ClassJobRecord job = std::move(classJobNow);
    // The record is cleared before the result is acted on, because deleteClass below goes through
    // classOpAllowed, which refuses while a job is recorded.
    classJobNow = ClassJobRecord{};
    const int kind = job.kind;
    const std::string& label = job.label;
    const std::string fileName = utf8Of(pathFromUtf8(job.las).filename());
    // Layer and shift are filed under the new file's path before that path is queued, so they are
    // already there when the open is handled.
    auto openNewCloud = [this, &job] {
        pendingLayers[job.las] = job.layer;
        pendingShifts[job.las] = job.shift;
        queuedOpens.push_back(job.las);
    };
    char text[700];
    if (kind == 1) {
        if (result != 1) {
            app.shared.setStatus("Separate the class " + label + ": " + message);
            return;
        }
        openNewCloud();
        std::snprintf(text, sizeof text, "Separated %s points of class %s into a new cloud (%s, on the %s layer)",
                      ui::fmtThousands(std::stoull(message)).c_str(), label.c_str(), fileName.c_str(), job.layer.c_str());
        // deleteClass works on whichever cloud is selected, so the id must still lead to exactly
        // that slot; otherwise the class would be deleted from a different cloud.
        const int index = slotIndexForId(job.targetId);
        if (index < 0 || index != selectedCloud) {
            app.shared.setStatus(std::string(text) + " -- the cloud is not selected any more: delete the class from it by hand.");
            return;
        }
        deleteClass(job.cls, false);  // the points a crop hides were not written into the new cloud
        app.shared.setStatus(std::string(text) + ".");
        return;
    }
    if (result != 1) {
        app.shared.setStatus("Insert points: " + message);
        return;
    }
    // The cloud is replaced only when neither cloud changed while the job wrote them: edits made meanwhile
    // would be lost with the old cloud.
    const int index = slotIndexForId(job.targetId), other = slotIndexForId(job.sourceId);
    // The target must still be open and unchanged. The source matters only if it is to be
    // unloaded: one that was closed meanwhile, or that stays open anyway, does not block the
    // replacement.
    const bool targetSame = index >= 0 && cloudStamp(index) == job.targetStamp;
    const bool sourceSame = other < 0 || !job.unloadSource || cloudStamp(other) == job.sourceStamp;
    if (!targetSame || !sourceSame) {
        app.shared.setStatus("Insert points: a cloud changed while its points were written -- nothing was replaced. "
                             "The written cloud is " + fileName + "; insert again to include the changes.");
        return;
    }
    removeCloud(index);
    if (job.unloadSource)
        if (const int o = slotIndexForId(job.sourceId); o >= 0) removeCloud(o);
    openNewCloud();
    std::snprintf(text, sizeof text,
                  "Inserted %s points of %s as class %s: the cloud is rewritten as %s (on the %s layer) -- save the project to keep it.",
                  ui::fmtThousands(std::stoull(message)).c_str(), job.sourceName.c_str(), label.c_str(), fileName.c_str(),
                  job.layer.c_str());
    app.shared.setStatus(text);
}

// Stops the job without taking its result, so nothing is opened, deleted or replaced from here;
// that happens in classJobPump alone.
void CloudList::finishClassJob() { classJob.stop(); }

}  // namespace zelt

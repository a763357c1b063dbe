// Saving the selected cloud as a LAS file on a thread of its own, from a copy of the cloud taken at the start.
#include <cstdio>

#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/cloud_reorigin.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/colour_modes.h"
#include "platform/utf8_path.h"
#include "cloud/point_filters.h"

namespace zelt {

// The points a filter hides are put back in the copy, and the cloud's own colours replace the ones a colour
// mode shows. The cloud itself is not touched.
std::shared_ptr<LoadedOctree> CloudList::writeSnapshot(const CloudSlot& slot, bool withCrops)
{
    auto copy = std::make_shared<LoadedOctree>(*slot.octree);
    restoreFilteredPoints(*copy);
    // A hidden class and a crop only keep points out of view: they are the cloud's all the same.
    const bool current = slot.octree == app.cloudList.current;
    if (current) {
        ClassHiddenPoints hidden = app.document.classHidden;
        showClassHiddenPoints(copy->points, hidden);
    }
    const PointEditHistory* h = current ? &app.document.pointEdits.current : app.document.pointEdits.findStash(slot.id);
    if (withCrops && h) restoreCroppedPoints(copy->points, h->cropHiddenIndices, h->cropSavedPositions, 0, h->cropHiddenIndices.size());
    const std::vector<std::uint8_t>* own = nullptr;
    // Class colours are painted over the cloud's own, which wait in the view's backup.
    if (current && app.document.colourByClass && app.document.colourBackupSerial == slot.octree->serial.value() &&
        app.document.colourBackup.size() == copy->points.size() * 3)
        own = &app.document.colourBackup;
    else if (slot.coloursReplaced && slot.savedColours.size() == copy->points.size() * 3) own = &slot.savedColours;
    else if (colourBackupFull(*copy)) own = &copy->savedColours;
    if (own)
        for (std::size_t i = 0; i < copy->points.size(); ++i) {
            copy->points[i].r = (*own)[3 * i];
            copy->points[i].g = (*own)[3 * i + 1];
            copy->points[i].b = (*own)[3 * i + 2];
        }
    copy->savedColours.clear();
    copy->colouring = kColourModeStored;
    return copy;
}

bool keptInAnotherCloudsFrame(const LoadedOctree& copy, const double shift[3])
{
    return copy.source && (copy.octreeOrigin[0] + shift[0] != copy.cloudMin[0] ||
                           copy.octreeOrigin[1] + shift[1] != copy.cloudMin[1] ||
                           copy.octreeOrigin[2] + shift[2] != copy.cloudMin[2]);
}

void writeAboutOwnOrigin(LoadedOctree& copy, const double shift[3], StreamedCloudJob& job)
{
    if (!keptInAnotherCloudsFrame(copy, shift)) return;
    const double own[3] = {copy.octreeOrigin[0] + shift[0], copy.octreeOrigin[1] + shift[1], copy.octreeOrigin[2] + shift[2]};
    // The frame's offset leaves the pose and joins the job's origin.
    for (int a = 0; a < 3; ++a) {
        const double d = own[a] - copy.cloudMin[a];
        job.origin[a] += d;
        job.pose[std::size_t(12 + a)] -= d;
    }
    returnToOwnOrigin(copy, own);
}

void CloudList::doSaveCloudLasTo(const std::string& path)
{
    if (selectedCloud < 0 || std::size_t(selectedCloud) >= clouds.size() || !clouds[std::size_t(selectedCloud)].octree) return;
    CloudWriteJob& job = cloudSaveJob;
    // A save whose outcome is not reported yet still counts as running: a second one would take its place.
    if (path.empty() || job.busy.load() || job.result.load() != 0) return;
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    for (int a = 0; a < 3; ++a) savedCloudShift[a] = slot.shift[a];
    const std::shared_ptr<LoadedOctree> snapshot = writeSnapshot(slot, true);
    const bool whole = snapshot->points.size() >= snapshot->filePoints;
    StreamedCloudJob streamed;
    if (!whole) {
        if (!prepareStreamedCloudJob(selectedCloud, savedCloudShift, streamed)) {
            saveMessage = "Not saved: " + partialLoadMessage(*slot.octree, slot.name);
            app.shared.setStatus(saveMessage);
            return;
        }
        streamed.cloud = snapshot;
        streamed.colourOverride.reset();
    }
    const std::string fileName = utf8Of(pathFromUtf8(path).filename());
    std::string message = "Saving " + fileName + "...";
    if (!whole) {
        char more[200];
        const double total = double(snapshot->filePoints);
        std::snprintf(more, sizeof more, " (the whole cloud, %.1f M points, most of them read from disk: about %.0f GB to write)",
                      total / 1e6, total * 26 / 1e9);
        message += more;
    }
    const double shift[3] = {savedCloudShift[0], savedCloudShift[1], savedCloudShift[2]};
    auto body = [path, snapshot, streamed, whole, shift](CloudWriteJob& run, std::string& error) {
        const FractionFn progress = [&run](float f) { run.progress = f; };
        StreamedCloudJob job = streamed;
        writeAboutOwnOrigin(*snapshot, shift, job);
        if (whole) return writeLoadedCloudToLas(pathFromUtf8(path), *snapshot, &error, nullptr, progress, shift);
        // The file's offset is the job's: the cloud's origin with its shift taken off.
        LasStreamWriter writer;
        return writer.open(pathFromUtf8(path), job.origin, zelt::cloudHasNormals(*snapshot), &error) &&
               writeCloudToLas(job, writer, &error, progress, &run.cancel) && writer.finish(&error);
    };
    std::string why;
    if (!job.start(message, std::move(body), why)) {
        saveMessage = "Not saved: the save could not start (" + why + ").";
        app.shared.setStatus(saveMessage);
        return;
    }
    cloudSaveTarget = path;
    saveMessage = message;
    app.shared.setStatus(saveMessage);
}

void CloudList::cloudSavePump()
{
    std::string error;
    const int result = cloudSaveJob.takeResult(error);
    if (result == 0) return;
    const std::string target = cloudSaveTarget;
    cloudSaveTarget.clear();
    saveMessage = result == 2 ? "Save failed: " + error : "Cloud saved as " + utf8Of(pathFromUtf8(target).filename()) + ".";
    app.shared.setStatus(saveMessage);
    std::fprintf(stderr, "[cloud] %s\n", saveMessage.c_str());
    app.cloudFiles.takeSavedCloud(target, result == 1, error);  // the slot takes the saved file over
}

void CloudList::finishCloudSave() { cloudSaveJob.stop(); }

}  // namespace zelt

// Saving the selected cloud as a LAS file on a thread of its own, from a copy of the cloud taken at the start.
#include <cstdio>
#include <system_error>

#include "app/app.h"
#include "cloud/colour_modes.h"
#include "cloud/octree_paths.h"
#include "cloud/point_filters.h"

namespace zelt {

// The points a filter hides are put back in the copy, and the cloud's own colours replace the ones a colour
// mode shows. The cloud itself is not touched.
std::shared_ptr<LoadedOctree> CloudList::writeSnapshot(const CloudSlot& slot)
{
    // The copy is made first, so that putting filtered points back and rewriting colours below
    // change only the snapshot and the slot's octree keeps what it shows.
    auto copy = std::make_shared<LoadedOctree>(*slot.octree);
    restoreFilteredPoints(*copy);
    const std::vector<std::uint8_t>* own = nullptr;
    // A colour backup holds three bytes per point, so 1000 points need exactly 3000 bytes. The
    // size test comes after the filtered points are back, because they count too. The slot's
    // backup goes before the octree's own, and with neither the copied colours stay as they are.
    if (slot.coloursReplaced && slot.savedColours.size() == copy->points.size() * 3) own = &slot.savedColours;
    else if (colourBackupFull(*copy)) own = &copy->savedColours;
    if (own)
        for (std::size_t i = 0; i < copy->points.size(); ++i) {
            copy->points[i].r = (*own)[3 * i];
            copy->points[i].g = (*own)[3 * i + 1];
            copy->points[i].b = (*own)[3 * i + 2];
        }
    // Cleared only after the loop, since own may point into this very vector.
    copy->savedColours.clear();
    copy->colouring = kColourModeStored;
    return copy;
}

// Checks, snapshot and messages run on the calling thread, and only the writing runs on the job's
// thread. The call returns at once, and cloudSavePump later reports how the save ended.
void CloudList::doSaveCloudLasTo(const std::string& path)
{
    if (selectedCloud < 0 || std::size_t(selectedCloud) >= clouds.size() || !clouds[std::size_t(selectedCloud)].octree) return;
    CloudSaveJob& job = cloudSaveJob;
    if (path.empty() || job.busy.load()) return;
    const CloudSlot& slot = clouds[std::size_t(selectedCloud)];
    for (int a = 0; a < 3; ++a) savedCloudShift[a] = slot.shift[a];
    const std::shared_ptr<LoadedOctree> snapshot = writeSnapshot(slot);
    // A cloud loaded in part holds fewer points than its file, and then the rest has to be
    // streamed from disk.
    const bool whole = snapshot->points.size() >= snapshot->filePoints;
    StreamedCloudJob streamed;
    if (!whole) {
        if (!prepareStreamedCloudJob(selectedCloud, savedCloudShift, streamed)) {
            saveMessage = "Not saved: " + partialLoadMessage(*slot.octree, slot.name);
            app.shared.setStatus(saveMessage);
            return;
        }
        // The streamed job works from the snapshot too. Its colour override is dropped because the
        // snapshot already carries the cloud's own colours.
        streamed.cloud = snapshot;
        streamed.colourOverride.reset();
    }
    if (job.thread.joinable()) job.thread.join();  // the last save has ended (busy is clear)
    job.progress = 0;
    job.result = 0;
    job.cancel = false;
    // Set before the thread exists, so a second save is turned away by the check above until the
    // body clears it.
    job.busy = true;
    cloudSaveTarget = path;
    const std::string fileName = utf8Of(pathFromUtf8(path).filename());
    saveMessage = "Saving " + fileName + "...";
    if (!whole) {
        char more[200];
        const double total = double(snapshot->filePoints);
        // 500 million points read as "500.0 M points" and 500e6 * 26 / 1e9 = 13 GB.
        std::snprintf(more, sizeof more, " (the whole cloud, %.1f M points, most of them read from disk: about %.0f GB to write)",
                      total / 1e6, total * 26 / 1e9);
        saveMessage += more;
    }
    const double shift[3] = {savedCloudShift[0], savedCloudShift[1], savedCloudShift[2]};
    // Everything but job is captured by value: the locals are gone when this method returns, while
    // the shared pointer keeps the snapshot alive until the write ends.
    auto body = [&job, path, snapshot, streamed, whole, shift] {
        std::string error;
        bool ok = false;
        const FractionFn progress = [&job](float f) { job.progress = f; };
        try {
            if (whole) {
                ok = writeLoadedCloudToLas(pathFromUtf8(path), *snapshot, &error, nullptr, progress, shift);
            } else {
                // The file's offset is the job's: the cloud's origin with its shift taken off.
                LasStreamWriter writer;
                // The chain stops at the first step that fails, so finish runs only after the
                // points are written.
                ok = writer.open(pathFromUtf8(path), streamed.origin, zelt::cloudHasNormals(*snapshot), &error) &&
                     writeCloudToLas(streamed, writer, &error, progress, &job.cancel) && writer.finish(&error);
            }
        } catch (const std::exception& e) {
            ok = false;
            error = e.what();
        }
        {
            // The text is stored before result is set, so a reader that sees a result of 2 finds
            // its message complete.
            std::lock_guard lock(job.mutex);
            job.error = ok ? std::string() : error;
        }
        job.result = ok ? 1 : 2;
        job.busy = false;
    };
    try {
        job.thread = std::thread(body);
    } catch (const std::system_error& e) {
        // The body never ran, so nothing else would clear busy.
        job.busy = false;
        cloudSaveTarget.clear();
        saveMessage = std::string("Not saved: the save could not start (") + e.what() + ").";
        app.shared.setStatus(saveMessage);
        return;
    }
    app.shared.setStatus(saveMessage);
}

void CloudList::cloudSavePump()
{
    CloudSaveJob& job = cloudSaveJob;
    // Taking the result and leaving 0 in one step reports each outcome once; 0 means there is
    // nothing to report, 1 saved, 2 failed.
    const int result = job.result.exchange(0);
    if (result == 0) return;
    // The thread sets result just before it clears busy. If this call falls between the two, the
    // join is left to the next save or to finishCloudSave.
    if (job.thread.joinable() && !job.busy.load()) job.thread.join();
    const std::string target = cloudSaveTarget;
    cloudSaveTarget.clear();
    if (result == 2) {
        std::lock_guard lock(job.mutex);
        saveMessage = "Save failed: " + job.error;
    } else {
        saveMessage = "Cloud saved as " + utf8Of(pathFromUtf8(target).filename()) + ".";
    }
    app.shared.setStatus(saveMessage);
    std::fprintf(stderr, "[cloud] %s\n", saveMessage.c_str());
}

// Blocks until the writer has ended, because a std::thread destroyed while still joinable
// terminates the program.
void CloudList::finishCloudSave()
{
    cloudSaveJob.cancel = true;
    if (cloudSaveJob.thread.joinable()) cloudSaveJob.thread.join();
}

}  // namespace zelt

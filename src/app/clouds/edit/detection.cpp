// The moving-object and foliage detection driver: the bundle's clouds gathered into copies the engine reads
// on a worker, the points found built into ONE new cloud written as a LAS with its octree into a work folder,
// taken out of every scan as one undoable delete per scan, and the new cloud opened on its fixed layer.
#include "app/app.h"
#include "analysis/scan_cleanup_engines.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "cloud/point_filters.h"
#include "core/text_case.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

namespace zelt {

// Runs a detection in two worker phases whose state lives in the shared movJob. startMovDetect
// fills vectors that run in parallel, one entry per accepted cloud, and starts the engine. movPump
// must then be called repeatedly: it returns at once while the worker is busy, turns the engine's
// indices into a cloud and starts the writer, and on a later call applies the deletes. The scans
// stay untouched until the new cloud and its octree are on disk and all the clouds have been
// checked again. movFinish ends a run from either phase and frees what it held.
const MovModeWords& movModeWords(int mode)
{
    static const MovModeWords words[2] = {
        {"Detect moving objects", "moving_objects", "MOVING_OBJECTS", "object", "objects", "the moving objects"},
        {"Detect foliage", "foliage", "FOLIAGE", "clump", "clumps", "the foliage"},
    };
    // A mode other than 1 reads row 0, so a stray value such as 7 or -1 gives the moving-object
    // words instead of reading past the table.
    return words[mode == 1 ? 1 : 0];
}

namespace {

// Follows the same rule as movModeWords, so the words and the layer of one mode cannot drift
// apart.
const OutputLayer& movModeLayer(int mode) { return mode == 1 ? kFoliageOutput : kMovingObjectsOutput; }

// The tolerance is absolute and applies to each of the 16 elements: a rounding residue of 1e-10
// passes, while a translation changed by 1e-6 counts as a move.
bool posesClose(const PoseMatrix& a, const PoseMatrix& b)
{
    for (int k = 0; k < 16; ++k)
        if (std::fabs(a[std::size_t(k)] - b[std::size_t(k)]) > 1e-9) return false;
    return true;
}

// The indices of a cloud's points that only a filter keeps out of view: they count as present.
std::unordered_set<std::uint64_t> filterHidden(const LoadedOctree& c)
{
    std::unordered_set<std::uint64_t> out;
    // These two lists are the sole exceptions. A live point whose x is NaN and which is in neither
    // was deleted or hidden in some other way, and movPump leaves it out.
    for (const auto* list : {&c.flatHidden, &c.confidenceHidden})
        for (const HiddenPoint& h : *list) out.insert(h.index);
    return out;
}

}  // namespace

// An engine set in detectionEngines takes precedence over scanCleanup. startMovDetect hands the
// address of the result to the worker, so the engine must outlive a running job.
DetectionEngines& CloudList::engines() { return detectionEngines ? *detectionEngines : scanCleanup; }

// Stays true after the worker has ended, because the phase is non-zero until movPump has dealt
// with the result.
bool CloudList::movRunning() const { return movJob && movJob->running(); }

// Since movRunning covers a finished but unhandled detection, idle here also means that no
// detection result is still waiting to be applied.
bool CloudList::cloudJobsIdle() const
{
    return !app.vrSession->sessionRunning() && !movRunning() && !app.projectService->saveRunning() && !cloudSaveJob.busy.load() &&
           !cloudMergeJob.busy.load() && !classJob.busy.load();
}

// An empty string means a detection may start. The missing engine is reported before the busy
// jobs, as waiting would not cure it. startMovDetect itself tests just movRunning, so the other
// jobs have to be ruled out here beforehand.
std::string CloudList::detectionRefusal()
{
    const std::string missing = engines().unavailable();
    if (!missing.empty()) return missing;
    if (!cloudJobsIdle()) return "Wait for the VR session, the save or the job that is running.";
    return {};
}

// Here i counts the job's clouds, not the slots; the slot is looked up by id because its index can
// shift when clouds are closed. A reload shows as a different octree pointer, and since the job
// holds the old octree its address cannot be reused. Points edited in place keep the pointer, so
// movPump tests those one by one.
bool CloudList::movCloudUnchanged(std::size_t i) const
{
    if (!movJob || i >= movJob->cloudIds.size()) return false;
    const int index = slotIndexForId(movJob->cloudIds[i]);
    if (index < 0) return false;
    const CloudSlot& slot = clouds[std::size_t(index)];
    return slot.octree && slot.octree == movJob->octrees[i] && posesClose(slot.pose, movJob->poses[i]);
}

// Call it when no worker is running, because it clears vectors that the worker reads. References
// into job.writes or job.copies are dead afterwards. The cloud ids and poses remain until the next
// start clears them.
void CloudList::movFinish(const std::string& message)
{
    MovDetectJob& job = *movJob;
    std::fprintf(stderr, "[cloud] %s\n", message.c_str());
    job.phase = 0;
    job.octrees.clear();
    job.copies.clear();
    job.inputs.clear();
    job.writes.clear();
    job.results.clear();
    app.shared.setStatus(message);
}

void CloudList::startMovDetect(const std::vector<std::uint64_t>& ids, int mode)
{
    // A second start would clear the vectors under the worker that is still reading them.
    if (movRunning()) return;
    if (!movJob) movJob = std::make_shared<MovDetectJob>();
    MovDetectJob& job = *movJob;
    const MovModeWords& w = movModeWords(mode);
    job.mode = mode == 1 ? 1 : 0;
    job.cloudsWithoutNormals = 0;
    job.cloudIds.clear(), job.octrees.clear(), job.copies.clear(), job.poses.clear(), job.inputs.clear();
    job.results.clear(), job.writes.clear();
    job.report = {};
    int withScanner = 0, withNormals = 0;
    for (const std::uint64_t id : ids) {
        const int index = slotIndexForId(id);
        // Unknown ids, slots without an octree and empty clouds are passed over silently, so the
        // job can hold fewer clouds than ids came in.
        if (index < 0 || !clouds[std::size_t(index)].octree || clouds[std::size_t(index)].octree->points.empty()) continue;
        const CloudSlot& slot = clouds[std::size_t(index)];
        std::shared_ptr<const LoadedOctree> copy = writeSnapshot(slot);
        MovCloudInput in;
        // The input holds raw pointers into the copy's arrays. They stay valid because the copy is
        // stored in job.copies below, and moving the shared pointer does not move the arrays.
        in.points = copy->points.data();
        in.count = copy->points.size();
        // Normals count when there is exactly one per point; a shorter array would pair points
        // with the wrong normals.
        if (copy->normals.size() == copy->points.size()) {
            in.normals = copy->normals.data();
            ++withNormals;
        }
        // The scan grid is passed on in moving-object mode alone, and needs one cell per point and
        // a positive size both ways.
        if (job.mode == 0 && copy->gridCells.size() == copy->points.size() && copy->gridInfo.cols > 0 && copy->gridInfo.rows > 0) {
            in.gridCells = copy->gridCells.data();
            in.gridWidth = copy->gridInfo.cols;
            in.gridHeight = copy->gridInfo.rows;
        }
        std::array<double, 3> scanner{};
        if (readScannerPosition(slot.sourcePath, slot.octree.get(), scanner)) {
            double p[3];
            // Brings the recorded position into the cloud's local frame: a scanner at 1005 with a
            // shift of 0 and a cloudMin of 1000 gives 5. The subtraction is done in double, before
            // large coordinates could lose digits.
            for (int a = 0; a < 3; ++a) p[a] = scanner[std::size_t(a)] + slot.shift[a] - slot.octree->cloudMin[a];
            const PoseMatrix& m = slot.pose;
            // The pose is stored by columns, so elements 12 to 14 are the translation: with no
            // rotation, a scale of 1 and m[12] = 2, a p[0] of 5 becomes 7.
            for (int r = 0; r < 3; ++r) in.scanner[r] = m[std::size_t(r)] * p[0] + m[std::size_t(4 + r)] * p[1] + m[std::size_t(8 + r)] * p[2] + m[std::size_t(12 + r)];
            ++withScanner;
        }
        // These five vectors grow together, here and nowhere else, so index i means the same cloud
        // in each of them and later in job.results.
        job.inputs.push_back(in);
        job.cloudIds.push_back(id);
        job.octrees.push_back(slot.octree);
        job.copies.push_back(std::move(copy));
        job.poses.push_back(slot.pose);
    }
    // Moving objects are found by comparing scans, so two scanner positions are the minimum: three
    // clouds of which one has a position are refused. Foliage is judged per cloud, so a single
    // cloud with normals is enough.
    const bool accepted = job.mode == 0 ? job.inputs.size() > 1 && withScanner > 1 : withNormals >= 1;
    if (!accepted) {
        // Lets go of the octrees and copies at once; otherwise a refused run would keep them in
        // memory until the next one. The phase is still 0, so the job stays idle.
        job.cloudIds.clear(), job.octrees.clear(), job.copies.clear(), job.poses.clear(), job.inputs.clear();
        app.shared.setStatus(job.mode == 0 ? "Detect moving objects: the bundle needs at least two clouds with a scanner "
                                             "position (E57 scans)."
                                           : "Detect foliage: none of the clouds has normals -- open the scans as E57 (a "
                                             "gridded E57 brings its own) or compute them (View 3D > Compute normals).");
        return;
    }
    DetectionEngines* engine = &engines();
    // The worker's function owns a share of the job, so the inputs it reads cannot be destroyed
    // while it runs.
    std::shared_ptr<MovDetectJob> held = movJob;
    auto body = [held, engine](CloudWriteJob& run, std::string& message) {
        MovDetectJob& j = *held;
        std::atomic<float> progress{0};
        std::vector<MovCloudResult> results;
        MovDetectReport report;
        const bool ok = j.mode == 0 ? engine->detectMovingObjects(j.inputs, run.cancel, run.progress, results, report)
                                    : engine->detectFoliage(j.inputs, run.cancel, run.progress, results, report);
        // Pads with empty results if the engine returned fewer than it had inputs, so index i is
        // valid for each cloud.
        results.resize(j.inputs.size());
        j.results = std::move(results);
        j.cloudsWithoutNormals = report.cloudsWithoutNormals;
        j.report = std::move(report);
        // Taken from j.report because the local report has just been moved from.
        message = j.report.message;
        return ok;
    };
    std::string why;
    if (!job.run.start(job.mode == 0 ? "Detecting moving objects..." : "Detecting foliage...", std::move(body), why)) {
        job.cloudIds.clear(), job.octrees.clear(), job.copies.clear(), job.poses.clear(), job.inputs.clear();
        app.shared.setStatus(std::string(w.label) + ": it could not start (" + why + ").");
        return;
    }
    // Set after the worker was accepted, so a refused start leaves the job idle. The worker does
    // not read the phase; if it finishes very early, its result simply waits for movPump.
    job.phase = 1;
    char text[200];
    if (job.mode == 0)
        std::snprintf(text, sizeof text, "Detect moving objects: %zu clouds judged by each other (%d with a scanner position)...",
                      job.inputs.size(), withScanner);
    else
        std::snprintf(text, sizeof text, "Detect foliage: %zu clouds, each on its own (%d with normals)...", job.inputs.size(),
                      withNormals);
    app.shared.setStatus(text);
}

void CloudList::movPump()
{
    if (!movJob || movJob->phase.load() == 0) return;
    MovDetectJob& job = *movJob;
    std::string message;
    // 0 means there is no result yet, 1 that the worker succeeded, and another value that it
    // failed.
    const int result = job.run.takeResult(message);
    if (result == 0) return;
    const MovModeWords& w = movModeWords(job.mode);
    const std::string label = w.label;
    if (job.phase.load() == 1) {
        if (result != 1) {
            // The engine's own words, or what it threw (a thread the system refused, no memory).
            movFinish(label + ": " + (message.empty() ? std::string("failed") : message) + ".");
            return;
        }
        // Clouds without found points are checked too: a scan that moved may have served as
        // evidence against points in another one.
        for (std::size_t i = 0; i < job.cloudIds.size(); ++i)
            if (!movCloudUnchanged(i)) {
                movFinish(label + ": a cloud of the bundle was moved, reloaded or closed while it ran -- nothing was "
                                  "changed; run it again.");
                return;
            }
        std::vector<std::size_t> found;
        std::uint64_t total = 0;
        // Classes are kept if each contributing scan has one per point. A single scan without them
        // drops them for the whole new cloud, because a partly filled array would no longer line
        // up with the points.
        bool classed = true;
        for (std::size_t i = 0; i < job.results.size() && i < job.copies.size(); ++i) {
            if (job.results[i].indices.empty()) continue;
            found.push_back(i);
            total += job.results[i].indices.size();
            classed = classed && job.copies[i]->classes.size() == job.copies[i]->points.size();
        }
        if (found.empty()) {
            char text[300];
            if (job.mode == 0)
                std::snprintf(text, sizeof text, "Detect moving objects: nothing moving found in the %zu clouds (%.1f s).",
                              job.cloudIds.size(), job.report.seconds);
            else
                std::snprintf(text, sizeof text, "Detect foliage: no foliage found in the %zu clouds (%.1f s)%s.",
                              job.cloudIds.size(), job.report.seconds,
                              job.cloudsWithoutNormals ? "; some had no normals and were passed over" : "");
            movFinish(text);
            return;
        }
        auto cloud = std::make_shared<LoadedOctree>();
        const LoadedOctree& first = *job.copies[found[0]];
        // The first contributing scan lends its origin to the new cloud, and the points of the
        // others are shifted into that frame.
        for (int a = 0; a < 3; ++a) cloud->cloudMin[a] = first.cloudMin[a];
        cloud->points.reserve(total);
        if (classed) cloud->classes.reserve(total);
        MovWriteRecord record;
        // Start values beyond normal coordinates, so the first point replaces all six.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const std::size_t i : found) {
            const LoadedOctree& copy = *job.copies[i];
            const LoadedOctree& live = *job.octrees[i];
            // Read from the live cloud, not the copy, because the filters may have changed while
            // the engine ran.
            const std::unordered_set<std::uint64_t> filtered = filterHidden(live);
            double d[3];
            // With a scan origin of 1250 and a new origin of 1000 the shift is 250, so a local x
            // of 3.5 becomes 253.5.
            for (int a = 0; a < 3; ++a) d[a] = copy.cloudMin[a] - cloud->cloudMin[a];
            MovWriteRecord::ScanDelete del{job.cloudIds[i], {}};
            // An index means the same point in the copy, in the live cloud and in the later
            // delete. This holds because a removed point is marked by a NaN x and keeps its place
            // in the array.
            for (const std::uint32_t k : job.results[i].indices) {
                // Deleted or hidden in the scan meanwhile: left out (a filter only hides, so its points count).
                if (k >= copy.points.size() || k >= live.points.size() || std::isnan(copy.points[k].x)) continue;
                if (std::isnan(live.points[k].x) && !filtered.count(k)) continue;
                OctPoint p = copy.points[k];  // the copy carries the cloud's own colours
                p.x = float(double(p.x) + d[0]), p.y = float(double(p.y) + d[1]), p.z = float(double(p.z) + d[2]);
                const float v[3] = {p.x, p.y, p.z};
                for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
                cloud->points.push_back(p);
                if (classed) cloud->classes.push_back(copy.classes[k]);
                del.indices.push_back(k);
            }
            // A scan that lost all its found points gets no delete, and its objects are not
            // counted. If at least one point is left, the engine's whole object count for that
            // scan is added.
            if (del.indices.empty()) continue;
            record.objectCount += job.results[i].objects;
            record.scanDeletes.push_back(std::move(del));
        }
        if (cloud->points.empty()) {
            movFinish(label + ": the points were hidden or deleted meanwhile -- nothing was changed.");
            return;
        }
        for (int a = 0; a < 3; ++a)
            cloud->boundsMin[a] = lo[a], cloud->boundsMax[a] = hi[a], cloud->centre[a] = 0.5f * (lo[a] + hi[a]);
        const int firstIndex = slotIndexForId(job.cloudIds[found[0]]);
        std::error_code ec;
        std::string folder = firstIndex >= 0 ? utf8Of(pathFromUtf8(clouds[std::size_t(firstIndex)].sourcePath).parent_path()) : "";
        // The first contributing scan's folder is preferred, then the project's, then the current
        // directory. Without a project file, a named folder that does not exist is kept, and the
        // worker creates it.
        if ((folder.empty() || !std::filesystem::is_directory(pathFromUtf8(folder), ec)) && !app.projectService->filePath().empty())
            folder = utf8Of(pathFromUtf8(app.projectService->filePath()).parent_path());
        if (folder.empty()) folder = utf8Of(std::filesystem::current_path(ec));
        record.path = app.projectService->newWorkCloudPath(folder, w.stem);
        if (record.path.empty()) {
            movFinish(label + ": the new cloud could not be written: no folder to write it in -- nothing was changed.");
            return;
        }
        record.cloud = std::move(cloud);
        // Counted now, because the worker releases the cloud when it is done and the status text
        // below must not touch it by then.
        const std::size_t points = record.cloud->points.size();
        job.writes.clear();
        job.writes.push_back(std::move(record));
        // Frees the copies before the write needs memory of its own. The ids, octrees and poses
        // have to stay: movCloudUnchanged compares against them once more when the writing ends.
        job.results.clear();
        job.copies.clear();
        job.inputs.clear();
        std::shared_ptr<MovDetectJob> held = movJob;
        auto body = [held](CloudWriteJob& run, std::string& message) {
            const std::size_t n = held->writes.size();
            for (std::size_t i = 0; i < n; ++i) {
                MovWriteRecord& r = held->writes[i];
                if (run.cancel) {
                    r.error = "cancelled";
                    continue;
                }
                const std::filesystem::path path = pathFromUtf8(r.path);
                run.setText("Writing " + utf8Of(path.filename()) + "...");
                std::error_code ec;
                std::filesystem::create_directories(path.parent_path(), ec);
                // The LAS takes the first 30 percent of a record's share of the progress bar and
                // the octree the rest. With one record, half of the LAS shows 0.15 and half of the
                // octree 0.65.
                r.ok = writeLoadedCloudToLas(path, *r.cloud, &r.error, nullptr,
                                             [&run, i, n](float f) { run.progress = (float(i) + 0.3f * f) / float(n); }, nullptr);
                if (r.ok) {
                    OctreeBuildOptions options;
                    options.gridResolution = 128;
                    options.maxPointsPerNode = 65536;
                    // The octree is built from the LAS path, so that file must be complete first.
                    // The result replaces r.ok, so a written LAS without an octree still counts as
                    // a failure.
                    r.ok = buildOctree(r.path, utf8Of(octreePathFor(path)), &options, nullptr, &r.error,
                                       [&run, i, n](float f, std::string_view) { run.progress = (float(i) + 0.3f + 0.7f * f) / float(n); });
                }
                if (!r.ok && r.error.empty()) r.error = "could not write";
                // The points are no longer needed in memory, whether the write worked or not; the
                // new cloud is opened from its file.
                r.cloud.reset();
            }
            message = n && !held->writes[0].ok ? held->writes[0].error : "";
            return n && held->writes[0].ok;
        };
        char start[96];
        std::snprintf(start, sizeof start, "Writing %s...", w.phrase);
        std::string why;
        if (!job.run.start(start, std::move(body), why)) {
            movFinish(label + ": the new cloud could not be written: " + why + " -- nothing was changed.");
            return;
        }
        job.phase = 2;
        char text[600];
        // Reading the record here while the worker runs does not collide with it: the worker
        // changes ok, error and cloud, not the object count or the delete lists.
        std::snprintf(text, sizeof text, "%s: %llu %s (%zu points) in %zu scans -- building them into a new cloud of the project...",
                      w.label, static_cast<unsigned long long>(job.writes[0].objectCount), w.nouns, points,
                      job.writes[0].scanDeletes.size());
        app.shared.setStatus(text);
        return;
    }
    // The writing ended.
    if (job.run.cancel.load()) {
        movFinish(label + ": cancelled -- nothing was changed.");
        return;
    }
    if (job.writes.empty() || !job.writes[0].ok) {
        const std::string error = job.writes.empty() ? "" : job.writes[0].error;
        movFinish(label + ": the new cloud could not be written" + (error.empty() ? "" : ": " + error) + " -- nothing was changed.");
        return;
    }
    const MovWriteRecord& r = job.writes[0];
    // All the scans are checked before the first delete. Checking and deleting in one loop could
    // stop halfway, with some scans already emptied of points and no new cloud opened.
    for (const MovWriteRecord::ScanDelete& d : r.scanDeletes) {
        const auto at = std::find(job.cloudIds.begin(), job.cloudIds.end(), d.cloudId);
        if (at == job.cloudIds.end() || !movCloudUnchanged(std::size_t(at - job.cloudIds.begin()))) {
            movFinish(label + ": a cloud of the bundle was moved, reloaded or closed while the new cloud was written -- "
                              "nothing was changed (the new cloud was discarded).");
            return;
        }
    }
    takeOutputLayers({movModeLayer(job.mode)}, "");
    std::uint64_t deleted = 0;
    for (const MovWriteRecord::ScanDelete& d : r.scanDeletes) {
        // The loop above has just found this id through movCloudUnchanged, so the index is used
        // without a further test.
        const int index = slotIndexForId(d.cloudId);
        CloudSlot& slot = clouds[std::size_t(index)];
        // Points a filter hides are put back for the delete and the filters worked out again after it, so a
        // deleted point never returns as merely hidden.
        auto held = collectHiddenPointClouds(slot.octree);
        deleted += app.document.deleteListedPoints(app.shared, slot.octree, slot.id,
                                               index == selectedCloud && slot.octree == app.cloudList.current, d.indices);
        rehideFilteredPoints(held);
    }
    // The layer, the queued open and the message line below use the identical r.path string; a
    // different spelling of the same path would not match as a key.
    pendingLayers[r.path] = w.layer;
    queuedOpens.push_back(r.path);
    char text[700];
    std::snprintf(text, sizeof text,
                  "%s: %llu %s, %llu points from %zu scan%s moved into one new cloud, %s, on the %s layer. Each scan keeps "
                  "them as one delete -- select it and Shift+Del puts them back; or select points of the new cloud and "
                  "Point cloud edit > Select points > Restore to their scans.%s",
                  w.label, static_cast<unsigned long long>(r.objectCount), plural(r.objectCount, w.noun, w.nouns),
                  static_cast<unsigned long long>(deleted), r.scanDeletes.size(), plural(r.scanDeletes.size()),
                  utf8Of(pathFromUtf8(r.path).filename()).c_str(), w.layer,
                  job.mode == 1 && job.cloudsWithoutNormals
                      ? " Some clouds had no normals and were passed over (View 3D > Compute normals)."
                      : "");
    pendingJobLines[r.path] = text;
    // Has to come last: it clears job.writes, and r refers into it.
    movFinish(text);
}

// Stops the worker without touching the phase or applying a result, so a run that was under way
// still counts as running until movPump handles it.
void CloudList::finishMovDetect()
{
    if (movJob) movJob->run.stop();
}

// Goes by the path alone, not by the points, and tests two layouts: a result folder up to two
// levels above the file, or a result file inside a work folder.
bool CloudList::isDetectionResultCloud(int index) const
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return false;
    const std::filesystem::path source = pathFromUtf8(clouds[std::size_t(index)].sourcePath);
    auto isResultName = [](const std::string& s) { return s == "moving_objects" || s == "foliage"; };
    std::filesystem::path folder = source.parent_path();
    // Accepts both foliage/a.las and foliage/sub/a.las; a result folder three levels up is not
    // looked at.
    for (int up = 0; up < 2 && !folder.empty(); ++up) {
        if (isResultName(lowerFileName(folder))) return true;
        folder = folder.parent_path();
    }
    const std::string twoUp = lowerFileName(source.parent_path().parent_path());
    // The work folder must be the parent of the file's own folder, as in
    // .zelta_work_7/clouds/Foliage.las. Case does not matter, and rfind from position 0 is a test
    // for the prefix.
    return isResultName(lowerAscii(utf8Of(source.stem()))) && twoUp.size() >= 12 && twoUp.rfind(".zelta_work_", 0) == 0;
}

}  // namespace zelt

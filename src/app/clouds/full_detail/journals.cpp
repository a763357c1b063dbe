// Point edits of clouds loaded in part that wait for the next save: the journals by cloud path, the view's
// edits folded into them before a region change, the deletes that can still be brought back, and the
// parked-edits file beside the project that keeps them over a crash.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/common/project_service.h"
#include "app/document/document.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "core/plural.h"
#include "scene/vr_shared.h"
#include "cloud/octree/node_read.h"
#include "cloud/octree/octree_load.h"
#include "platform/utf8_path.h"
#include "cloud/octree/octree_reader.h"
#include "platform/atomic_file.h"
#include "platform/file.h"
#include "platform/file_stamp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace zelt {
namespace {

// The file index of a loaded point through the loaded node list (ordered by first loaded index).
bool fileIndexOf(const LoadedOctree& cloud, std::uint32_t loaded, std::uint64_t& file, std::size_t* node)
{
    // upper_bound finds the first node that starts after the point, so the node before it is the
    // only one that can hold it. With nodes of 100 points starting at 0 and 100, the second with
    // fileFirst 5000, loaded index 130 gives node 1 and file index 5030.
    const auto& nodes = cloud.loadedNodes;
    auto it = std::upper_bound(nodes.begin(), nodes.end(), loaded,
                               [](std::uint32_t v, const LoadedNode& n) { return v < n.first; });
    if (it == nodes.begin()) return false;
    --it;
    // An index beyond the node's last point has no file index. The subtraction cannot wrap,
    // because the search left a node that starts at or before the point.
    if (loaded - it->first >= it->count) return false;
    file = it->fileFirst + (loaded - it->first);
    if (node) *node = std::size_t(it - nodes.begin());
    return true;
}

// The result is ascending and free of repeats, which the binary searches over a kept batch rely
// on. Loaded indices outside the points or in no node are dropped, so it can be shorter than
// count.
std::vector<std::uint64_t> fileIndicesOf(const LoadedOctree& cloud, const std::uint32_t* loaded, std::size_t count)
{
    std::vector<std::uint64_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t f = 0;
        if (loaded[i] < cloud.points.size() && fileIndexOf(cloud, loaded[i], f, nullptr)) out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

// Gives the change per class that a journal makes to the counts of the file's own classes; a null
// journal changes nothing. The index lists run in step with their class lists, and reclassified
// must be ascending for the search below.
std::array<std::int64_t, 256> journalClassDelta(const EditJournal* journal)
{
    std::array<std::int64_t, 256> d{};
    if (!journal) return d;
    for (std::size_t i = 0; i < journal->reclassified.size(); ++i) {
        --d[journal->oldClasses[i]];
        ++d[journal->newClasses[i]];
    }
    for (std::size_t i = 0; i < journal->deleted.size(); ++i) {
        // A deleted point that was also reclassified has already been counted into its new class,
        // so it is taken off there. Changed from 2 to 6 and then deleted, it ends as -1 at 2 and 0
        // at 6; taking it off its file class would leave -2 and +1.
        const auto it = std::lower_bound(journal->reclassified.begin(), journal->reclassified.end(), journal->deleted[i]);
        if (it != journal->reclassified.end() && *it == journal->deleted[i])
            --d[journal->newClasses[std::size_t(it - journal->reclassified.begin())]];
        else
            --d[journal->deletedClasses[i]];
    }
    return d;
}

// Carries the counts from one journal to the next without visiting the points: the effect of
// before is taken out and that of after put in. A class at 990 where before removed 10 and after
// removes 25 becomes 975. A histogram without 256 entries is left as it is.
void followClassHistogram(std::vector<std::uint64_t>& histogram, const EditJournal* before, const EditJournal* after,
                          bool classesKnown)
{
    if (histogram.size() != 256) return;
    if (!classesKnown) {
        // Deletes of points whose class was not known carry class 0: charging them there would show wrong
        // counts, so the histogram is given up and counted again when next needed.
        histogram.clear();
        return;
    }
    const auto a = journalClassDelta(before), b = journalClassDelta(after);
    // The sum is signed and held at 0, since a negative result would wrap to a huge unsigned
    // count.
    for (int k = 0; k < 256; ++k)
        histogram[k] = std::uint64_t(std::max<std::int64_t>(0, std::int64_t(histogram[k]) + b[k] - a[k]));
}

// A parked journal takes precedence over the one the loaded octree carries, so the two have to be
// changed together.
std::shared_ptr<const EditJournal> FullDetailPart::editJournalFor(const std::string& path) const
{
    if (const auto it = parkedJournals.find(path); it != parkedJournals.end()) return it->second;
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (slot.octree && slot.sourcePath == path) return slot.octree->journal;
    return nullptr;
}

// The map and the octree share one journal object. The map takes its copy first, because the move
// on the next line empties the pointer.
void FullDetailPart::installJournal(CloudSlot& slot, std::shared_ptr<const EditJournal> journal)
{
    parkedJournals[slot.sourcePath] = journal;
    slot.octree->journal = std::move(journal);
}

// Folds the view's edits into a new journal keyed by file index, since loaded indices name other
// points once other nodes are loaded. Without unsaved edits it returns true and does nothing.
// Every refusal comes before the new journal is installed, so a failed call leaves the history and
// the current journal as they were.
bool FullDetailPart::keepEditsForMove(int index, std::string* error)
{
    CloudList& list = app.cloudList;
    auto refuse = [&](const char* t) {
        if (error) *error = t;
        return false;
    };
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree)
        return refuse("No cloud is selected.");
    if (!cloudHasUnsavedEdits(index)) return true;
    if (index != list.selectedCloud) return refuse("Only the selected cloud's edits can be kept for a move.");
    if (app.vrSession->sessionRunning()) return refuse("Stop VR first: the VR session holds its own copy of the cloud.");
    PointEditHistory& h = app.document.pointEdits.current;
    if (h.resampled)
        return refuse("This cloud has a resample that is not saved -- save the project first (Ctrl+S); a resample "
                      "cannot be kept aside for a move.");
    CloudSlot& slot = list.clouds[std::size_t(index)];
    LoadedOctree& c = *slot.octree;
    if (!c.source) return refuse("This cloud has no octree to keep its edits against.");
    const std::shared_ptr<const EditJournal> current = editJournalFor(slot.sourcePath);
    // Classes can be compared only when memory has one for each point and the octree has its
    // classes file. Otherwise no file classes are read and the deletes of this view keep class 0,
    // which is why followClassHistogram is told whether they are known.
    const bool classesComplete = c.classes.size() == c.points.size() && c.source->exists(octree_file::classes);
    const bool keepClasses = h.classesEdited && classesComplete;

    // Deleted points of the view, by file index, with the nodes that hold them.
    std::map<std::uint64_t, std::uint8_t> deletedNow;  // file index -> file class (0 until read)
    // With class edits all loaded nodes are read, because the changed points are found by
    // comparing memory with the file. Without them only the nodes that hold a deleted point are
    // marked, to learn the classes of those points.
    std::vector<std::uint8_t> marked(c.loadedNodes.size(), keepClasses ? 1 : 0);
    std::unordered_map<std::uint64_t, std::uint32_t> loadedOfFile;
    for (std::uint32_t loaded : h.deleteIndices) {
        std::uint64_t f = 0;
        std::size_t node = 0;
        if (loaded >= c.points.size() || !fileIndexOf(c, loaded, f, &node)) continue;
        deletedNow.emplace(f, 0);
        marked[node] = 1;
    }
    // Starting from the current journal keeps its reclassifications in nodes that are not loaded
    // now; the loop below only alters entries of loaded points.
    std::map<std::uint64_t, std::pair<std::uint8_t, std::uint8_t>> reclass;  // file index -> (old, new)
    if (current)
        for (std::size_t i = 0; i < current->reclassified.size(); ++i)
            reclass[current->reclassified[i]] = {current->oldClasses[i], current->newClasses[i]};
    if (classesComplete) {
        OctreeReader reader(c.source);
        std::vector<std::uint8_t> fileClasses;
        for (std::size_t n = 0; n < c.loadedNodes.size(); ++n) {
            if (!marked[n]) continue;
            const LoadedNode& l = c.loadedNodes[n];
            fileClasses.resize(l.count);
            if (l.count && !reader.read(octree_file::classes, l.fileFirst, fileClasses.data(), l.count))
                return refuse("The cloud's classes could not be read.");
            for (std::uint32_t k = 0; k < l.count; ++k) {
                const std::uint64_t f = l.fileFirst + k;
                if (auto d = deletedNow.find(f); d != deletedNow.end()) d->second = fileClasses[k];
                if (!keepClasses) continue;
                // The class a point had before this view's edits is the journal's new class if it
                // has an entry, else the file's. Only a difference from that is an edit made in
                // this view.
                std::uint8_t journalled = fileClasses[k];
                if (auto r = reclass.find(f); r != reclass.end()) journalled = r->second.second;
                const std::uint8_t inMemory = c.classes[l.first + k];
                if (inMemory == journalled) continue;
                // The old class is always the file's, and a point set back to it leaves the list.
                // For file class 2 and journalled class 6, memory 2 erases the entry, memory 9
                // makes it 2 to 9, and memory 6 was skipped above.
                if (inMemory == fileClasses[k]) reclass.erase(f);
                else reclass[f] = {fileClasses[k], inMemory};
            }
        }
    }

    auto next = std::make_shared<EditJournal>();
    {
        // The map keeps the merged deletes ascending with one entry per point, as the searches
        // over a journal need. For a point in both lists the class recorded by the current journal
        // wins.
        std::map<std::uint64_t, std::uint8_t> all = deletedNow;
        if (current)
            for (std::size_t i = 0; i < current->deleted.size(); ++i) all[current->deleted[i]] = current->deletedClasses[i];
        for (const auto& [f, cls] : all) {
            next->deleted.push_back(f);
            next->deletedClasses.push_back(cls);
        }
        for (const auto& [f, classes] : reclass) {
            next->reclassified.push_back(f);
            next->oldClasses.push_back(classes.first);
            next->newClasses.push_back(classes.second);
        }
    }
    next->generation = ++journalGeneration;
    if (c.classCounts.size() == 256) {
        // The counts already include the current journal, so they move by the difference between
        // the two. This would count edits twice if the current journal were left out.
        followClassHistogram(c.classCounts, current.get(), next.get(), classesComplete);
        if (c.classes.size() == c.points.size()) countCloudClasses(c.classes, &c.loadedClassCounts);
    }
    // The sizes cut deleteIndices into the separate deletes in their order: sizes 3 and 5 take
    // entries 0 to 2 and 3 to 7. Each becomes its own kept delete, so undo after the move still
    // goes one step at a time. This has to run before the history is cleared and while the loaded
    // nodes are still the ones the indices refer to.
    std::size_t at = 0;
    for (std::uint64_t size : h.deleteBatchSizes) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size, h.deleteIndices.size() - at));
        std::vector<std::uint64_t> batch = fileIndicesOf(c, h.deleteIndices.data() + at, n);
        at += n;
        if (!batch.empty()) keptDeletes.push_back({slot.sourcePath, std::move(batch)});
    }
    // From here the journal holds the edits, so the history is emptied, redo included: its loaded
    // indices would not fit the points of another region.
    installJournal(slot, next);
    h.deleteIndices.clear();
    h.deleteSavedPositions.clear();
    h.deleteBatchSizes.clear();
    h.deleteRedoIndices.clear();
    h.deleteRedoPositions.clear();
    h.deleteRedoBatchSizes.clear();
    h.classesEdited = false;
    if (!h.resampled) h.pointsEdited = false;
    writeParkedEdits();
    char text[512];
    std::snprintf(text, sizeof text,
                  "%zu deleted and %s point edit%s of %s kept beside the project for the move (not saved yet: Ctrl+S "
                  "writes them in).",
                  deletedNow.size(), keepClasses ? "reclassified" : "no class", "s", slot.name.c_str());
    app.shared.setStatus(text);
    return true;
}

// Takes back the newest kept delete of the selected cloud. False means there is none; true means
// the request was answered, with the outcome in message even when it was refused. A refusal to
// wait or a failed read leaves the batch in place for another try.
bool FullDetailPart::undoKeptDelete(std::string* message)
{
    CloudList& list = app.cloudList;
    auto say = [&](const std::string& t) {
        if (message) *message = t;
        return true;
    };
    const int s = list.selectedCloud;
    if (s < 0 || std::size_t(s) >= list.clouds.size() || !list.clouds[std::size_t(s)].octree) return false;
    CloudSlot& slot = list.clouds[std::size_t(s)];
    auto kept = std::find_if(keptDeletes.rbegin(), keptDeletes.rend(), [&](const KeptDelete& k) { return k.cloudPath == slot.sourcePath; });
    if (kept == keptDeletes.rend()) return false;
    if (app.vrSession->sessionRunning()) return say("Stop VR first.");
    if (moveBusy() || app.loader.running.load() || app.loader.done.load())
        return say("Wait for the region move or the load to finish.");
    // The base of a reverse iterator lies one past its element, so stepping on once before base()
    // gives the entry itself. After this call kept and whatever refers into it are gone.
    const auto erase = [&] { keptDeletes.erase(std::next(kept).base()); };
    const std::shared_ptr<const EditJournal> current = editJournalFor(slot.sourcePath);
    if (!current) {
        // The batch cannot come back any more; the user hears so rather than the key doing nothing.
        erase();
        return say("That delete can no longer be undone: the cloud was saved or its kept edits discarded.");
    }
    const std::vector<std::uint64_t>& batch = kept->fileIndices;
    auto inBatch = [&](std::uint64_t f) { return std::binary_search(batch.begin(), batch.end(), f); };
    // The copy brings the reclassifications along unchanged; only the deletes are rebuilt, with
    // their classes in step.
    auto next = std::make_shared<EditJournal>(*current);
    next->deleted.clear();
    next->deletedClasses.clear();
    for (std::size_t i = 0; i < current->deleted.size(); ++i)
        if (!inBatch(current->deleted[i])) {
            next->deleted.push_back(current->deleted[i]);
            next->deletedClasses.push_back(current->deletedClasses[i]);
        }
    LoadedOctree& c = *slot.octree;
    std::vector<std::size_t> touched;
    // Only loaded nodes with a batch point in their file range need reading. For a node of file
    // indices 5000 to 5099 and a batch of 4990 and 5100, the search stops at 5100, which is past
    // the node, so it is left out. If no node is touched, only the journal changes.
    for (std::size_t n = 0; n < c.loadedNodes.size(); ++n) {
        const LoadedNode& l = c.loadedNodes[n];
        const auto it = std::lower_bound(batch.begin(), batch.end(), l.fileFirst);
        if (it != batch.end() && *it < l.fileFirst + l.count) touched.push_back(n);
    }
    std::vector<std::uint32_t> restored;
    if (!touched.empty()) {
        if (!c.nodes) return say("The cloud's octree does not hold those points any more.");
        // Loaded nodes are matched to octree nodes by their first file index. Empty nodes are left
        // out, as one could share that index with the node after it and take its place in the map.
        std::unordered_map<std::uint64_t, const OctNode*> byFirst;
        for (const OctNode& n : *c.nodes)
            if (n.count) byFirst.emplace(n.firstPoint(), &n);
        std::vector<const OctNode*> read;
        for (std::size_t n : touched) {
            const auto it = byFirst.find(c.loadedNodes[n].fileFirst);
            if (it == byFirst.end()) return say("The cloud's octree does not hold those points any more.");
            read.push_back(it->second);
        }
        LoadedOctree scratch;
        std::string error;
        RegionFrame frame;
        // The chunk is read with the new journal, in which the batch is no longer deleted, and not
        // with the one the octree still carries.
        if (!loadNodeChunk(c.source, read, c.gridResolution, &scratch, &error, next.get()))
            return say("The points could not be read back: " + error);
        if (!regionFrame(slot, frame)) return say("The points could not be read back: the octree's frame could not be read");
        fitChunkToFrame(frame, scratch);
        // The position t ties touched, read and the scratch nodes together, so the three have to
        // stay in the same order. The smaller count bounds the loop should the two nodes differ in
        // size.
        for (std::size_t t = 0; t < touched.size(); ++t) {
            const LoadedNode& l = c.loadedNodes[touched[t]];
            const LoadedNode& r = scratch.loadedNodes[t];
            const std::uint32_t n = std::min(l.count, r.count);
            for (std::uint32_t k = 0; k < n; ++k) {
                if (!inBatch(l.fileFirst + k)) continue;
                OctPoint& p = c.points[l.first + k];
                const OctPoint& q = scratch.points[r.first + k];
                // Only the position is put back. The class in memory is not touched, so class
                // edits made in the meantime stay.
                p.x = q.x, p.y = q.y, p.z = q.z;
                restored.push_back(l.first + k);
            }
        }
    }
    // All failures return above, before a point is written, so points, journal and counts change
    // together or not at all.
    next->generation = ++journalGeneration;
    followClassHistogram(c.classCounts, current.get(), next.get(), c.classes.size() == c.points.size());
    // The size is taken now because batch refers into the entry that erase() removes.
    const std::size_t count = batch.size();
    slot.octree->journal = next;
    // An empty journal leaves the parked map, so it no longer counts as parked edits and
    // discardParkedEdits finds nothing to do.
    if (next->empty()) parkedJournals.erase(slot.sourcePath);
    else parkedJournals[slot.sourcePath] = next;
    erase();
    app.document.classCountsValid = false;
    writeParkedEdits();
    std::sort(restored.begin(), restored.end());
    if (!restored.empty()) app.document.changed(slot.octree, restored);
    char text[300];
    std::snprintf(text, sizeof text, "Undid a delete kept from before the region moved: %zu point%s back (%zu in view now).",
                  count, plural(count), restored.size());
    return say(text);
}

// Deletes still in the history are newer than those kept at a region move, so they are undone
// first and the kept ones follow only when the history has no batch left.
void FullDetailPart::undoPointDelete()
{
    CloudList& list = app.cloudList;
    if (!app.cloudList.current) return;
    if (!app.document.pointEdits.current.deleteBatchSizes.empty()) {
        app.document.undoPointDelete(app.shared, app.cloudList.current);
        return;
    }
    (void)list;
    std::string message;
    if (undoKeptDelete(&message) && !message.empty()) app.shared.setStatus(message);
}

// Forgets one cloud's parked journal and kept deletes, then reloads the region it had. A cloud
// with nothing parked returns true without a reload.
bool FullDetailPart::discardParkedEdits(int index, std::string* error)
{
    CloudList& list = app.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) {
        if (error) *error = "No cloud is selected.";
        return false;
    }
    CloudSlot& slot = list.clouds[std::size_t(index)];
    if (!parkedJournals.count(slot.sourcePath)) return true;
    if (cloudHasUnsavedEdits(index)) {
        if (error) *error = "This cloud has newer point edits: undo or save them first (a reload would drop them).";
        return false;
    }
    // A copy, because the reload at the end may replace the octree this region belongs to.
    const LoadRegion region = slot.octree->region;
    parkedJournals.erase(slot.sourcePath);
    std::erase_if(keptDeletes, [&](const KeptDelete& k) { return k.cloudPath == slot.sourcePath; });
    ++journalGeneration;
    writeParkedEdits();
    slot.octree->classCounts.clear();
    // The octree must let go of the discarded journal too, or editJournalFor would find it there
    // once the map entry is gone. The counts are cleared above because they included the discarded
    // edits.
    slot.octree->journal = slot.octree->source ? loadEditJournal(*slot.octree->source) : nullptr;
    reloadReason = "the parked edits were discarded";
    return reloadCloud(index, region, error);
}

// The parked map is emptied for every cloud, while kept deletes and the octree's journal go only
// for the clouds in reloadedClouds. A kept delete that remains is dropped by undoKeptDelete if its
// cloud has no journal by then.
void FullDetailPart::dropParkedAfterSave(const std::string& oldProject, const std::string& newProject,
                                         const std::vector<std::string>& reloadedClouds)
{
    parkedJournals.clear();
    std::erase_if(keptDeletes, [&](const KeptDelete& k) {
        return std::find(reloadedClouds.begin(), reloadedClouds.end(), k.cloudPath) != reloadedClouds.end();
    });
    for (CloudSlot& slot : app.cloudList.clouds)
        if (slot.octree && std::find(reloadedClouds.begin(), reloadedClouds.end(), slot.sourcePath) != reloadedClouds.end())
            slot.octree->journal.reset();
    ++journalGeneration;
    // Both names are handled because a save under a new name would leave the parked file beside
    // the old project. With equal names the second removal finds nothing, and the error code keeps
    // either from throwing.
    for (const std::string& project : {oldProject, newProject}) {
        if (project.empty()) continue;
        std::error_code ec;
        std::filesystem::remove(pathFromUtf8(parkedEditsPath(project)), ec);
    }
}

// Brings the file in line with parkedJournals, so it has to follow each change of the map. When no
// journal holds an edit the file is removed, or the next opening would bring back edits that are
// gone.
void FullDetailPart::writeParkedEdits()
{
    const std::string path = parkedEditsPath(app.projectService->filePath());
    if (path.empty()) return;
    const bool any = std::any_of(parkedJournals.begin(), parkedJournals.end(),
                                 [](const auto& e) { return e.second && !e.second->empty(); });
    const auto target = pathFromUtf8(path);
    if (!any) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
        return;
    }
    // The size and time of the project file go in with the edits, so that readParkedEdits can tell
    // whether they belong to the project as it is now. A project file that does not exist gives 0
    // for both.
    const platform::FileStamp stamp = platform::fileStamp(pathFromUtf8(app.projectService->filePath()));
    const std::string bytes =
        encodeParkedEdits(parkedJournals, stamp.exists ? stamp.size : 0, stamp.exists ? stamp.time : 0);
    // A replacing rename: the old file stays whole until the new one is complete, and every failure is said.
    std::string error;
    if (!platform::replaceFileAtomically(target, bytes, error))
        app.shared.setStatus("The parked point edits could not be written beside the project: " + path + ".tmp");
}

void FullDetailPart::readParkedEdits()
{
    const std::string path = parkedEditsPath(app.projectService->filePath());
    if (path.empty() || !std::filesystem::exists(pathFromUtf8(path))) return;
    std::string bytes, error;
    // A failed read goes on as empty bytes, so it is answered by the same switch as bad content.
    if (!platform::readWholeFile(pathFromUtf8(path), bytes, error)) bytes.clear();
    const platform::FileStamp stamp = platform::fileStamp(pathFromUtf8(app.projectService->filePath()));
    ParkedEditsContent content;
    switch (decodeParkedEdits(bytes, stamp.ok(), stamp.size, stamp.time, content)) {
    case ParkedEditsRead::unreadable:
        app.shared.setStatus("The parked point edits beside the project are unreadable and were not applied: " + path);
        return;
    case ParkedEditsRead::otherState:
        app.shared.setStatus("Point edits parked beside the project were kept for another state of it (the project "
                             "file changed since) and were not applied: " + path);
        return;
    case ParkedEditsRead::damaged:
        app.shared.setStatus("The parked point edits beside the project are damaged and were not applied: " + path);
        return;
    case ParkedEditsRead::applied:
        break;
    }
    // Reached only when the content was accepted; each other outcome returns with the map
    // unchanged.
    parkedJournals.clear();
    for (auto& [cloud, journal] : content.journals) {
        // The number comes from this run's counter, so a journal read from disk cannot repeat one
        // already given out here.
        journal->generation = ++journalGeneration;
        parkedJournals[cloud] = std::move(journal);
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "Point edits parked before (not saved): %llu deleted and %llu reclassified points, applied as the clouds "
                  "open -- Save project (Ctrl+S) writes them in; Point cloud edit > Full detail editable region "
                  "discards them.",
                  static_cast<unsigned long long>(content.deleted), static_cast<unsigned long long>(content.reclassified));
    app.shared.setStatus(text);
}

bool FullDetailPart::parkedEditsExist() const
{
    return std::any_of(parkedJournals.begin(), parkedJournals.end(), [](const auto& e) { return e.second && !e.second->empty(); });
}

// Removes only the file. The journals in memory stay, and the next writeParkedEdits writes them
// out again if they hold edits.
void FullDetailPart::removeParkedEditsFile()
{
    const std::string path = parkedEditsPath(app.projectService->filePath());
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(pathFromUtf8(path), ec);
}

// Clears what belonged to the last project before reading, so its edits cannot reach clouds of the
// new one by an equal path. The project service must already give the new path, as the parked file
// is looked up from it. A recovered project does not read that file.
void FullDetailPart::projectLanded(bool recovered)
{
    parkedJournals.clear();
    keptDeletes.clear();
    stateLineRegions.clear();
    ++journalGeneration;
    if (!recovered) readParkedEdits();
}

}  // namespace zelt

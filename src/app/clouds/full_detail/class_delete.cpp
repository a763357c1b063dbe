// Deleting points of a cloud loaded in part by file index: the journal takes them, the loaded ones leave memory
// and the view's records, and "Delete the class" reads the class file on a worker for the points that are
// not in memory.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/clouds/full_detail/journal_merge.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_reader.h"
#include "core/refusal.h"
#include "core/thread_start.h"
#include "render/screen_selection.h"
#include "ui/property_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>
#include <unordered_set>

namespace zelt {
namespace {

// A NaN position marks a loaded point as out of view while its slot in the arrays stays, so the
// loaded indices of other points do not shift. The code below recognises such a point by its x
// alone.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Only differences between two readings mean anything. The steady clock keeps them right when the
// system time is changed.
double secondsNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A record that would put a point back (a crop's or a delete's saved position) puts back NaN instead: the
// journal deleted the point, and undoing the crop must not bring it into view again.
void forgetSavedPositions(const std::vector<std::uint32_t>& indices, std::vector<float>& positions,
                          const std::unordered_set<std::uint32_t>& gone)
{
    // Each index owns three floats, so entry 2 uses positions 6, 7 and 8. The second bound ends
    // the loop if the positions are shorter than the indices call for.
    for (std::size_t i = 0; i < indices.size() && 3 * i + 2 < positions.size(); ++i)
        if (gone.count(indices[i])) positions[3 * i] = positions[3 * i + 1] = positions[3 * i + 2] = kNaN;
}

void forgetHiddenPoints(std::vector<HiddenPoint>& hidden, const std::unordered_set<std::uint32_t>& gone)
{
    // The saved index is wider than 32 bits, so its range is tested before the cast. Otherwise
    // 4294967296 would wrap to 0 and blank another point's record.
    for (HiddenPoint& h : hidden)
        if (h.index <= std::numeric_limits<std::uint32_t>::max() && gone.count(std::uint32_t(h.index)))
            h.point.x = h.point.y = h.point.z = kNaN;
}

}  // namespace

// The shared entry check of a journal edit. Classes are read in parallel with the points, hence
// the equal counts. The pointer leads into list.clouds and holds only as long as that vector is
// not changed.
CloudSlot* FullDetailPart::journalEditSlot(int index, std::size_t points, std::size_t classes, std::string* error)
{
    CloudList& list = app.cloudList;
    const char* refusal = nullptr;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree)
        refusal = "No cloud is selected.";
    else if (classes != points)
        refusal = "internal: the classes do not match the points";
    if (!refusal) return &list.clouds[std::size_t(index)];
    if (error) *error = refusal;
    return nullptr;
}

// The file indices must be ascending, as the merge walks them beside the journal's list. The new
// journal is built first; only when it holds something new are the loaded points blanked, the undo
// records cleared and the journal installed. `removed` counts the points taken out of view in
// memory, which can be far fewer than those journalled.
bool FullDetailPart::journalDelete(int index, const std::vector<std::uint64_t>& fileIndices,
                                   const std::vector<std::uint8_t>& classes, std::uint64_t* removed, std::string* error)
{
    if (removed) *removed = 0;
    CloudSlot* target = journalEditSlot(index, fileIndices.size(), classes.size(), error);
    if (!target) return false;
    CloudSlot& slot = *target;
    LoadedOctree& c = *slot.octree;
    // The journal in use is shared and never altered in place: a running class search may still be
    // reading it on its worker. The edit goes into a copy.
    const std::shared_ptr<const EditJournal> current = editJournalFor(slot.sourcePath);

    // One merge of two ascending lists: a point deleted before keeps its entry and its class.
    auto next = current ? std::make_shared<EditJournal>(*current) : std::make_shared<EditJournal>();
    std::vector<std::uint64_t> fresh;
    {
        std::vector<std::uint64_t> deleted;
        std::vector<std::uint8_t> deletedClasses;
        deleted.reserve(next->deleted.size() + fileIndices.size());
        deletedClasses.reserve(deleted.capacity());
        // The old lists are read through this name while the new ones grow beside them. They are
        // replaced only after the merge has finished.
        const EditJournal& was = *next;
        auto keep = [&](std::size_t a) {
            deleted.push_back(was.deleted[a]);
            deletedClasses.push_back(was.deletedClasses[a]);
        };
        // The three callbacks take an index found only in the journal, in both lists, or only in
        // the request. With 3 and 7 deleted and 5 and 7 requested, the result is 3, 5, 7; the 7
        // keeps its earlier class and only 5 is fresh.
        mergeJournalIndices(
            was.deleted, fileIndices, keep, [&](std::size_t a, std::size_t) { keep(a); },
            [&](std::size_t b) {
                deleted.push_back(fileIndices[b]);
                deletedClasses.push_back(classes[b]);
                fresh.push_back(fileIndices[b]);
            });
        // Leaves before the cloud, the selection or the installed journal has been touched.
        if (fresh.empty()) return refuse(error, "those points are deleted already");
        next->deleted = std::move(deleted);
        next->deletedClasses = std::move(deletedClasses);
    }
    next->generation = ++journalGeneration;
    followClassHistogram(c.classCounts, current.get(), next.get(), true);

    // The selection mask, the live edit history and the hidden-class record belong to the selected
    // cloud. For another cloud they must stay as they are.
    const bool selected = index == app.cloudList.selectedCloud && app.cloudList.current == slot.octree;
    std::vector<std::uint32_t> taken;
    std::unordered_set<std::uint32_t> alreadyHidden;  // deleted now, but some record holds their positions
    bool selectionChanged = false;
    {
        std::lock_guard lock(app.shared.pointSelectionMutex);
        std::vector<std::uint8_t>& mask = app.shared.pointSelectionMask;
        // A point already at NaN was hidden earlier and some record still holds its position. It
        // is noted for the clean-up below and not counted as taken, since the view does not
        // change.
        forLoadedPoints(c, fresh, [&](std::size_t loaded) {
            OctPoint& p = c.points[loaded];
            if (std::isnan(p.x)) {
                alreadyHidden.insert(std::uint32_t(loaded));
                return;
            }
            p.x = p.y = p.z = kNaN;
            taken.push_back(std::uint32_t(loaded));
            // The mask can be shorter than the cloud, so the index is checked first. A deleted
            // point must not stay selected.
            if (selected && loaded < mask.size() && mask[loaded]) {
                mask[loaded] = 0;
                selectionChanged = true;
            }
        });
    }
    if (!alreadyHidden.empty()) {
        // Cropped, filtered out or deleted in the view: every record that would bring them back forgets them.
        PointEditHistory* h = selected ? &app.document.pointEdits.current : app.document.pointEdits.findStash(slot.id);
        // An unselected cloud's history lies in the stash under its slot id, and there may be
        // none.
        if (h) {
            // Undo and redo records are both cleared, for crops and for deletes, because stepping
            // either way writes saved positions back into the cloud.
            forgetSavedPositions(h->cropHiddenIndices, h->cropSavedPositions, alreadyHidden);
            forgetSavedPositions(h->cropRedoIndices, h->cropRedoPositions, alreadyHidden);
            forgetSavedPositions(h->deleteIndices, h->deleteSavedPositions, alreadyHidden);
            forgetSavedPositions(h->deleteRedoIndices, h->deleteRedoPositions, alreadyHidden);
        }
        if (selected) forgetSavedPositions(app.document.classHidden.indices, app.document.classHidden.positions, alreadyHidden);
        // These two lists live on the octree itself, so they are cleared whether or not the cloud
        // is selected.
        forgetHiddenPoints(c.flatHidden, alreadyHidden);
        forgetHiddenPoints(c.confidenceHidden, alreadyHidden);
    }
    if (c.classes.size() == c.points.size()) countCloudClasses(c.classes, &c.loadedClassCounts);
    // Only the fresh points go in, so this entry does not claim points that an earlier delete had
    // already taken.
    keptDeletes.push_back({slot.sourcePath, fresh});
    installJournal(slot, next);
    writeParkedEdits();
    if (selected) {
        // The points were visited in file order, but nodes can lie in memory in another order, so
        // the loaded indices are sorted before they are passed on.
        std::sort(taken.begin(), taken.end());
        if (!taken.empty()) app.document.changed(slot.octree, taken);
        // The count is taken again from the whole mask under its lock, and the new generation
        // tells readers that the selection differs.
        if (selectionChanged) {
            std::uint64_t count = 0;
            {
                std::lock_guard lock(app.shared.pointSelectionMutex);
                count = countSelected(app.shared.pointSelectionMask);
            }
            app.shared.selectedPointCount = cappedSelectedCount(count);
            ++app.shared.selectionGeneration;
        }
        app.document.classCountsValid = false;
    }
    if (removed) *removed = taken.size();
    return true;
}

// Returns true once the search is running; nothing is deleted yet. classDeletePump does that later
// on the results, and until it has taken them a second request is refused.
bool FullDetailPart::startClassDelete(int cls, const std::string& label, std::string* error)
{
    CloudList& list = app.cloudList;
    if (classDeleteJob) return refuse(error, "a class is being deleted already -- wait for it.");
    const int index = list.selectedCloud;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree)
        return refuse(error, "No cloud is selected.");
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    const std::shared_ptr<LoadedOctree>& cloud = slot.octree;
    // Points that are not in memory have their class only in this file, so without it the class
    // cannot be found in the whole cloud.
    if (!cloud->source || !cloud->source->exists(octree_file::classes))
        return refuse(error, "the cloud has no class file to find the class in.");
    auto job = std::make_shared<ClassDeleteJob>();
    job->cloudId = slot.id;
    // Held weakly: the pump has to lock it, and a search alone does not keep the loaded points of
    // a closed cloud alive.
    job->cloud = cloud;
    job->cls = cls;
    job->label = label;
    classDeleteJob = job;
    try {
        // The worker gets its own references to the source and the journal as they are now, and
        // writes only into the job. It can therefore run detached, even if the slot goes away
        // meanwhile.
        startThread([job, source = cloud->source, journal = editJournalFor(slot.sourcePath), total = cloud->filePoints] {
            const double start = secondsNow();
            try {
                OctreeReader reader(source);
                const std::uint64_t stored = source->size(octree_file::classes);
                // The file holds one byte a point. The smaller of point count and file size is
                // scanned, so 1000 points with 900 stored classes gives 900; a count of 0 means
                // the file size decides.
                const std::uint64_t n = total ? std::min(total, stored) : stored;
                // About four million classes are read at a time, which keeps memory use flat
                // however large the cloud is.
                std::vector<std::uint8_t> chunk(std::size_t(1) << 22);
                // File indices only rise during the scan, so the cursors never step back and each
                // journal list is walked once in all.
                std::size_t d = 0, r = 0;  // cursors into the journal's ascending lists
                job->ok = true;
                for (std::uint64_t first = 0; first < n && job->ok; first += chunk.size()) {
                    const std::size_t count = std::size_t(std::min<std::uint64_t>(chunk.size(), n - first));
                    if (!reader.read(octree_file::classes, first, chunk.data(), count)) {
                        job->ok = false;
                        job->error = "the cloud's classes could not be read -- nothing was deleted.";
                        break;
                    }
                    for (std::size_t k = 0; k < count; ++k) {
                        const std::uint64_t f = first + k;
                        std::uint8_t now = chunk[k];
                        if (journal) {
                            while (d < journal->deleted.size() && journal->deleted[d] < f) ++d;
                            // A point the journal has deleted is passed over whatever its class.
                            // One that was reclassified is compared by its new class.
                            if (d < journal->deleted.size() && journal->deleted[d] == f) continue;
                            while (r < journal->reclassified.size() && journal->reclassified[r] < f) ++r;
                            if (r < journal->reclassified.size() && journal->reclassified[r] == f) now = journal->newClasses[r];
                        }
                        if (now != job->cls) continue;
                        job->indices.push_back(f);
                        // The class kept is the file's, not the one compared. A point stored as 2
                        // and reclassified to 6 is found when deleting 6, but goes into the list
                        // with 2.
                        job->classes.push_back(chunk[k]);
                    }
                }
            } catch (const std::exception& e) {
                job->ok = false;
                job->error = e.what();
            }
            job->seconds = secondsNow() - start;
            // Set last, after every other field: the pump reads the results only once it has seen
            // this flag.
            job->done = true;
        }).detach();
    } catch (const std::exception& e) {
        // Without this the job would count as running for good and every later request would be
        // refused.
        classDeleteJob.reset();
        return refuse(error, std::string("the search could not start: ") + e.what() + " -- nothing was deleted.");
    }
    app.shared.setStatus("Delete the class " + label + ": looking through the whole of " + slot.name + "...");
    return true;
}

// Applies a finished search. The user could go on working during it, so the cloud, the selection
// and the VR state are checked again before anything is deleted.
void FullDetailPart::classDeletePump()
{
    if (!classDeleteJob || !classDeleteJob->done.load()) return;
    const std::shared_ptr<ClassDeleteJob> job = std::move(classDeleteJob);
    classDeleteJob.reset();
    CloudList& list = app.cloudList;
    const std::string& label = job->label;
    if (!job->ok) {
        app.shared.setStatus("Delete the class " + label + ": " + job->error);
        return;
    }
    const int index = list.slotIndexForId(job->cloudId);
    const auto cloud = job->cloud.lock();
    // The slot is looked up by id because its position in the list may have moved. Comparing the
    // octree as well catches a slot that now holds another loaded cloud.
    if (index < 0 || index != list.selectedCloud || !cloud || list.clouds[std::size_t(index)].octree != cloud ||
        app.cloudList.current != cloud) {
        app.shared.setStatus("Delete the class " + label + ": the cloud is not selected any more -- nothing was deleted.");
        return;
    }
    if (app.vrSession->sessionRunning()) {
        app.shared.setStatus("Delete the class: VR started -- nothing was deleted (stop VR and try again).");
        return;
    }
    std::string message;
    // Must come before the points are gathered; when it fails, the delete ends with nothing
    // changed.
    if (cloudHasUnsavedEdits(index) && !keepEditsForMove(index, &message)) {
        app.shared.setStatus("Delete the class: " + message);
        return;
    }
    // The points in memory count as memory has them (a class changed in the view since the file was read);
    // the others as the class file and the journal have them.
    CloudSlot& slot = list.clouds[std::size_t(index)];
    LoadedOctree& c = *slot.octree;
    // Pairs of file index and file class; with the index first, a plain sort puts them in file
    // order.
    std::vector<std::pair<std::uint64_t, std::uint8_t>> points;
    points.reserve(job->indices.size());
    std::vector<const LoadedNode*> nodes;
    // Empty nodes are left out: one could share its start with a filled node, and the search below
    // might then land on it.
    for (const LoadedNode& n : c.loadedNodes)
        if (n.count) nodes.push_back(&n);
    std::sort(nodes.begin(), nodes.end(), [](const LoadedNode* a, const LoadedNode* b) { return a->fileFirst < b->fileFirst; });
    // The loaded index of a file index, -1 when it is not in memory.
    auto loadedIndexOf = [&](std::uint64_t f) -> std::int64_t {
        // Finds the last node starting at or before the index. With a node at file index 500
        // holding 50 points from loaded index 100, file index 520 gives 120, while 560 lies past
        // its end and gives -1.
        auto it = std::upper_bound(nodes.begin(), nodes.end(), f, [](std::uint64_t v, const LoadedNode* n) { return v < n->fileFirst; });
        if (it == nodes.begin() || f >= (*(it - 1))->fileFirst + (*(it - 1))->count) return -1;
        return std::int64_t((*(it - 1))->first + (f - (*(it - 1))->fileFirst));
    };
    // Points a filter hides belong to the cloud too, as in a delete of a cloud loaded whole.
    std::unordered_set<std::uint32_t> filtered;
    // Hidden points are picked up by their loaded index, because the pass over the visible points
    // below skips positions that are NaN.
    for (const std::vector<HiddenPoint>* hidden : {&c.flatHidden, &c.confidenceHidden})
        for (const HiddenPoint& h : *hidden)
            if (h.cls == job->cls && h.index <= std::numeric_limits<std::uint32_t>::max()) filtered.insert(std::uint32_t(h.index));
    // So do the points a crop or a hidden class keeps out of view: the class leaves the whole cloud.
    if (c.classes.size() == c.points.size())
        for (const std::vector<std::uint32_t>* hidden : {&app.document.pointEdits.current.cropHiddenIndices, &app.document.classHidden.indices})
            for (const std::uint32_t i : *hidden)
                if (i < c.classes.size() && c.classes[i] == job->cls) filtered.insert(i);
    for (std::size_t i = 0; i < job->indices.size(); ++i) {
        const std::int64_t loaded = loadedIndexOf(job->indices[i]);
        // The search result decides only for points not in memory and for hidden ones. The other
        // loaded points are left to the next pass, which goes by the class they have in memory
        // now.
        if (loaded < 0 || filtered.count(std::uint32_t(loaded))) points.emplace_back(job->indices[i], job->classes[i]);
    }
    if (c.classes.size() == c.points.size()) {
        OctreeReader reader(c.source);
        std::vector<std::uint8_t> fileClasses;
        // Each node is first scanned in memory, and its part of the class file is read only if it
        // has a visible point of the class.
        for (const LoadedNode* n : nodes) {
            bool any = false;
            for (std::uint32_t k = 0; k < n->count && !any; ++k) {
                const std::size_t at = std::size_t(n->first) + k;
                any = at < c.points.size() && c.classes[at] == job->cls && !std::isnan(c.points[at].x);
            }
            if (!any) continue;
            fileClasses.resize(n->count);
            // The file's classes are read again because the one in memory may have been changed in
            // the view. A failure here still deletes nothing, as journalDelete has not been
            // called.
            if (!reader.read(octree_file::classes, n->fileFirst, fileClasses.data(), n->count)) {
                app.shared.setStatus("Delete the class: the cloud's classes could not be read -- nothing was deleted.");
                return;
            }
            for (std::uint32_t k = 0; k < n->count; ++k) {
                const std::size_t at = std::size_t(n->first) + k;
                if (at < c.points.size() && c.classes[at] == job->cls && !std::isnan(c.points[at].x))
                    points.emplace_back(n->fileFirst + k, fileClasses[k]);
            }
        }
    }
    if (points.empty()) {
        app.shared.setStatus("Class " + label + " has no points to delete.");
        return;
    }
    // The two passes were appended one after the other, and journalDelete needs a single ascending
    // list.
    std::sort(points.begin(), points.end());
    std::vector<std::uint64_t> indices;
    std::vector<std::uint8_t> classes;
    indices.reserve(points.size());
    classes.reserve(points.size());
    for (const auto& [f, cls] : points) {
        indices.push_back(f);
        classes.push_back(cls);
    }
    // Receives how many points left the view in memory, so the status can tell them from the
    // whole-cloud total.
    std::uint64_t loaded = 0;
    if (!journalDelete(index, indices, classes, &loaded, &message)) {
        app.shared.setStatus("Delete the class: " + message);
        return;
    }
    char text[600];
    std::snprintf(text, sizeof text,
                  "Deleted the %s points of class %s from the whole cloud (%s of them loaded) in %.1f s -- kept as an "
                  "edit until the project is saved; Shift+Del brings them back.",
                  ui::fmtThousands(indices.size()).c_str(), label.c_str(), ui::fmtThousands(loaded).c_str(), job->seconds);
    app.shared.setStatus(text);
}

}  // namespace zelt

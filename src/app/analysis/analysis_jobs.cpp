/*
 * Holds the checks that the background classifying tools share at both ends of a run. At the
 * start, classifyingRefusal gives the first reason not to run, and diskReader sets up reading from
 * the cloud's files. At the end, runCloudSlot confirms that the run's cloud is still there. The
 * results are then narrowed to points whose class has not changed since the run saw it:
 * writeLoadedClasses does this on the loaded array, keepUnchangedSince by comparing two journals.
 * An edit made during a run therefore wins over its result.
 */
#include "app/analysis/analysis_jobs.h"

#include "app/analysis/whole_cloud.h"
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/analysis/terrain_tools.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/common/vr_session_service.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/formats/las_export.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/edit_journal.h"
#include "cloud/octree/octree_source.h"

#include <algorithm>

namespace zelt {

AnalysisJobs::AnalysisJobs(App& app) : app_(app) {}

std::string AnalysisJobs::classifyingRefusal(const std::vector<int>& classes, std::string (*lockedText)(int cls))
{
    CloudList& list = app_.cloudList;
    if (!list.selectedCloudUsable()) return "The selected cloud is hidden -- show it to edit it.";
    const CloudSlot& slot = list.clouds[std::size_t(list.selectedCloud)];
    if (list.cloudLayerLocked(slot)) return "The selected cloud's layer is locked -- unlock the layer to edit it.";
    if (app_.vrSession->sessionRunning() || app_.shared.vrRunning.load() != 0) return "stop VR first.";
    if (app_.analysis.terrain.cloudWorkBusy()) return "wait for the load, the save or the merge that is running.";
    const LoadedOctree& c = *app_.cloudList.current;
    if (c.classes.size() != c.points.size()) return "this cloud has no classification.";
    // Each class number indexes classLocks directly, so callers must pass numbers inside that
    // table. The order of the list decides which locked class is named.
    for (int cls : classes)
        if (app_.shared.classLocks[std::size_t(cls)].load()) return lockedText(cls);
    return {};
}

bool AnalysisJobs::diskReader(water::WholeIO& io, std::string& refusal)
{
    const CloudList& list = app_.cloudList;
    const LoadedOctree& c = *app_.cloudList.current;
    if (!c.source || !c.nodes) {
        refusal = partialLoadMessage(c, list.clouds[std::size_t(list.selectedCloud)].name);
        return false;
    }
    // One class byte per point of the file, or the classes of the points not loaded cannot be read.
    if (!c.source->exists(octree_file::classes) || c.source->size(octree_file::classes) != c.filePoints) {
        refusal = "the cloud's classes cannot be read from its octree.";
        return false;
    }
    return waterIoFor(app_, io, &refusal);
}

int AnalysisJobs::runCloudSlot(std::uint64_t cloudId, const std::shared_ptr<LoadedOctree>& cloud,
                               std::uint64_t loadedCount) const
{
    const std::vector<CloudSlot>& clouds = app_.cloudList.clouds;
    int found = -1;
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (clouds[i].id == cloudId) found = int(i);
    if (found < 0) return -1;
    const CloudSlot& slot = clouds[std::size_t(found)];
    // The id alone is not enough: the slot may hold another octree under it, or more or fewer
    // loaded points, and the run's point indices would then no longer fit.
    if (!slot.octree || slot.octree != cloud || slot.octree->points.size() != loadedCount) return -1;
    return found;
}

std::uint64_t AnalysisJobs::writeLoadedClasses(const std::shared_ptr<LoadedOctree>& cloud,
                                               const std::vector<std::uint64_t>& indices,
                                               const std::vector<std::uint8_t>& oldClasses, std::uint8_t newClass,
                                               std::uint64_t* skipped)
{
    std::vector<std::uint32_t> still;
    still.reserve(indices.size());
    const std::vector<std::uint8_t>& now = cloud->classes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint64_t p = indices[i];
        // indices and oldClasses run in parallel. With indices {4, 9}, old classes {2, 2} and
        // point 9 now in class 6, only point 4 is written and skipped grows by one; it is added
        // to, never reset.
        if (p < now.size() && now[p] == oldClasses[i]) still.push_back(std::uint32_t(p));
        else if (skipped) ++*skipped;
    }
    if (still.empty()) return 0;
    return app_.document.setClassOfPoints(app_.shared, cloud, still, newClass, true);
}

namespace {

// The class a journal gives a file point, or `otherwise` when it holds no entry for it.
int journalClass(const EditJournal* j, std::uint64_t id, int otherwise, bool oldOne)
{
    if (!j) return otherwise;
    // The binary search needs reclassified in ascending order, and the position found is used in
    // oldClasses and newClasses, so the three lists must stay parallel.
    const auto it = std::lower_bound(j->reclassified.begin(), j->reclassified.end(), id);
    if (it == j->reclassified.end() || *it != id) return otherwise;
    const std::size_t k = std::size_t(it - j->reclassified.begin());
    return oldOne ? j->oldClasses[k] : j->newClasses[k];
}

}  // namespace

void AnalysisJobs::keepUnchangedSince(const std::shared_ptr<const EditJournal>& read, const std::string& path,
                                      std::vector<std::uint64_t>& ids, std::vector<std::uint8_t>& oldClasses,
                                      std::uint64_t* skipped) const
{
    const std::shared_ptr<const EditJournal> now = app_.fullDetail.editJournalFor(path);
    if (now == read) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Without an entry now, the point has its file class: the old class of the entry the run read, if any.
        const int fileClass = journalClass(read.get(), ids[i], oldClasses[i], true);
        // Say the file has class 1 and the journal read made it 2, so the run saw 2. If that entry
        // is gone now, fileClass is 1, which differs from 2, and the point is dropped.
        if (journalClass(now.get(), ids[i], fileClass, false) != oldClasses[i]) {
            if (skipped) ++*skipped;
            continue;
        }
        // kept never passes i, so the lists are compacted in place without overwriting an entry
        // still to be looked at.
        ids[kept] = ids[i], oldClasses[kept] = oldClasses[i], ++kept;
    }
    ids.resize(kept), oldClasses.resize(kept);
}

}  // namespace zelt

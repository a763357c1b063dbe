// Reclassifying points of a cloud loaded in part by file index: the journal takes the new classes, the loaded
// points take them at once, and the journals are parked beside the project.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "app/clouds/full_detail/journal_merge.h"
#include "cloud/octree/octree_load.h"
#include "core/refusal.h"

#include <algorithm>

namespace zelt {

bool FullDetailPart::journalReclassify(int index, const std::vector<std::uint64_t>& fileIndices,
                                       const std::vector<std::uint8_t>& classes, std::uint8_t newClass,
                                       std::uint64_t* changedCount, std::string* error)
{
    if (changedCount) *changedCount = 0;
    CloudSlot* target = journalEditSlot(index, fileIndices.size(), classes.size(), error);
    if (!target) return false;
    CloudSlot& slot = *target;
    LoadedOctree& c = *slot.octree;
    const std::shared_ptr<const EditJournal> current = editJournalFor(slot.sourcePath);

    // One pass over two ascending lists. An entry that comes back to its old class is dropped, so the journal
    // never holds a change that changes nothing.
    auto next = current ? std::make_shared<EditJournal>(*current) : std::make_shared<EditJournal>();
    std::vector<std::uint64_t> changed;
    {
        std::vector<std::uint64_t> indices;
        std::vector<std::uint8_t> oldClasses, newClasses;
        const std::size_t total = next->reclassified.size() + fileIndices.size();
        indices.reserve(total);
        oldClasses.reserve(total);
        newClasses.reserve(total);
        const EditJournal& was = *next;
        mergeJournalIndices(
            was.reclassified, fileIndices,
            [&](std::size_t a) {
                indices.push_back(was.reclassified[a]);
                oldClasses.push_back(was.oldClasses[a]);
                newClasses.push_back(was.newClasses[a]);
            },
            [&](std::size_t a, std::size_t b) {
                if (newClass != was.newClasses[a]) changed.push_back(fileIndices[b]);
                if (newClass == was.oldClasses[a]) return;
                indices.push_back(fileIndices[b]);
                oldClasses.push_back(was.oldClasses[a]);
                newClasses.push_back(newClass);
            },
            [&](std::size_t b) {
                if (newClass == classes[b]) return;
                indices.push_back(fileIndices[b]);
                oldClasses.push_back(classes[b]);
                newClasses.push_back(newClass);
                changed.push_back(fileIndices[b]);
            });
        if (changed.empty()) return refuse(error, "those points are in that class already");
        next->reclassified = std::move(indices);
        next->oldClasses = std::move(oldClasses);
        next->newClasses = std::move(newClasses);
    }
    next->generation = ++journalGeneration;
    followClassHistogram(c.classCounts, current.get(), next.get(), true);

    std::vector<std::uint32_t> loaded;
    forLoadedPoints(c, changed, [&](std::size_t l) { loaded.push_back(std::uint32_t(l)); });
    std::sort(loaded.begin(), loaded.end());
    installJournal(slot, next);

    std::uint64_t inMemory = 0;
    if (index == app.cloudList.selectedCloud && app.cloudList.current == slot.octree) {
        // The view recolours and refreshes what it shows; the journal holds the edit, not the view's history.
        inMemory = app.document.setClassOfPoints(app.shared, slot.octree, loaded, newClass, false);
    } else {
        for (std::uint32_t l : loaded)
            if (l < c.classes.size() && c.classes[l] != newClass) {
                c.classes[l] = newClass;
                ++inMemory;
            }
    }
    if (c.classes.size() == c.points.size()) countCloudClasses(c.classes, &c.loadedClassCounts);
    writeParkedEdits();
    if (changedCount) *changedCount = inMemory;
    return true;
}

}  // namespace zelt

// Reclassifying points of a cloud loaded in part by file index: the journal takes the new classes, the loaded
// points take them at once, and the journals are parked beside the project.
#include "app/app.h"
#include "cloud/octree_load.h"

#include <algorithm>

namespace zelt {

bool FullDetailPart::journalReclassify(int index, const std::vector<std::uint64_t>& fileIndices,
                                       const std::vector<std::uint8_t>& classes, std::uint8_t newClass,
                                       std::uint64_t* changedCount, std::string* error)
{
    auto refuse = [&](const char* text) {
        if (error) *error = text;
        return false;
    };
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
        std::size_t a = 0, b = 0;
        const std::size_t na = next->reclassified.size(), nb = fileIndices.size();
        while (a < na || b < nb) {
            if (b == nb || (a < na && next->reclassified[a] < fileIndices[b])) {
                indices.push_back(next->reclassified[a]);
                oldClasses.push_back(next->oldClasses[a]);
                newClasses.push_back(next->newClasses[a++]);
                continue;
            }
            const std::uint64_t f = fileIndices[b];
            const std::uint8_t given = classes[b];
            if (b++ > 0 && fileIndices[b - 2] == f) continue;  // a repeat in the given list counts once
            if (a < na && next->reclassified[a] == f) {
                const std::uint8_t was = next->oldClasses[a], now = next->newClasses[a++];
                if (newClass != now) changed.push_back(f);
                if (newClass != was) {
                    indices.push_back(f);
                    oldClasses.push_back(was);
                    newClasses.push_back(newClass);
                }
            } else if (newClass != given) {
                indices.push_back(f);
                oldClasses.push_back(given);
                newClasses.push_back(newClass);
                changed.push_back(f);
            }
        }
        if (changed.empty()) return refuse("those points are in that class already");
        next->reclassified = std::move(indices);
        next->oldClasses = std::move(oldClasses);
        next->newClasses = std::move(newClasses);
    }
    next->generation = ++journalGeneration;
    followClassHistogram(c.classCounts, current.get(), next.get(), true);

    std::vector<std::uint32_t> loaded;
    for (const LoadedNode& node : c.loadedNodes) {
        auto it = std::lower_bound(changed.begin(), changed.end(), node.fileFirst);
        for (; it != changed.end() && *it < node.fileFirst + node.count; ++it) {
            const std::uint64_t l = node.first + (*it - node.fileFirst);
            if (l < c.points.size()) loaded.push_back(std::uint32_t(l));
        }
    }
    std::sort(loaded.begin(), loaded.end());
    installJournal(slot, next);

    std::uint64_t inMemory = 0;
    if (index == app.cloudList.selectedCloud && app.current == slot.octree) {
        // The view recolours and refreshes what it shows; the journal holds the edit, not the view's history.
        inMemory = app.view.setClassOfPoints(app.shared, slot.octree, loaded, newClass, false);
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

#pragma once
// The walks the journal edits of a cloud loaded in part share: a journal's ascending list of file indices merged
// in one pass with the ascending indices an edit gives, and the loaded points of file indices.
#include "cloud/loaded_octree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt {

// In ascending order: kept(a) for the journal's entry a that no given index meets, both(a, b) for the given
// index b the journal holds at a, added(b) for a given index it does not hold. A repeat in the given list counts
// once, so the merged list stays without repeats.
template <class Kept, class Both, class Added>
void mergeJournalIndices(const std::vector<std::uint64_t>& journal, const std::vector<std::uint64_t>& given, Kept&& kept,
                         Both&& both, Added&& added)
{
    std::size_t a = 0, b = 0;
    const std::size_t na = journal.size(), nb = given.size();
    while (a < na || b < nb) {
        if (b == nb || (a < na && journal[a] < given[b])) {
            kept(a++);
            continue;
        }
        const std::size_t at = b++;
        if (at > 0 && given[at - 1] == given[at]) continue;
        if (a < na && journal[a] == given[at])
            both(a++, at);
        else
            added(at);
    }
}

// Calls loaded(i) with the index in memory of each of the ascending file indices that a loaded node holds.
template <class Loaded>
void forLoadedPoints(const LoadedOctree& c, const std::vector<std::uint64_t>& fileIndices, Loaded&& loaded)
{
    for (const LoadedNode& node : c.loadedNodes) {
        auto it = std::lower_bound(fileIndices.begin(), fileIndices.end(), node.fileFirst);
        for (; it != fileIndices.end() && *it < node.fileFirst + node.count; ++it) {
            const std::uint64_t l = node.first + (*it - node.fileFirst);
            if (l < c.points.size()) loaded(std::size_t(l));
        }
    }
}

}  // namespace zelt

#pragma once
// Items grouped into one compressed table: the items of each group in one run, the runs in group order and the
// items of a run in their own order, with no list of its own per group (a drawing may hold a hundred thousand).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelt {

inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;

// Of items 0 .. itemCount - 1, `groupOf(i)` is item i's group (below groupCount) or kNoGroup (left out). `start`
// gets groupCount + 1 entries, group g's run being items[start[g]] .. items[start[g + 1] - 1], and `items` the
// value `valueOf(i)` of every item kept.
template <class Start, class Value, class GroupOf, class ValueOf>
void groupIntoRuns(std::size_t itemCount, std::size_t groupCount, GroupOf groupOf, ValueOf valueOf,
                   std::vector<Start>& start, std::vector<Value>& items)
{
    start.assign(groupCount + 1, 0);
    for (std::size_t i = 0; i < itemCount; ++i)
        if (const std::uint32_t g = groupOf(i); g != kNoGroup) ++start[g + 1];
    for (std::size_t g = 0; g < groupCount; ++g) start[g + 1] += start[g];
    items.resize(start[groupCount]);
    std::vector<Start> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < itemCount; ++i)
        if (const std::uint32_t g = groupOf(i); g != kNoGroup) items[next[g]++] = valueOf(i);
}

}  // namespace zelt

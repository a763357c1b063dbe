#pragma once
// Small list helpers of the mesh operators: selections without repeats, in the order given.
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace zelt::mesh {

// A list that keeps each value once, in the order first added.
template <class T>
struct OrderedSet {
    std::vector<T> ids;
    std::unordered_set<T> seen;

    bool add(T id)
    {
        if (!seen.insert(id).second) return false;
        ids.push_back(id);
        return true;
    }
    bool contains(T id) const { return seen.count(id) != 0; }
};
using OrderedIds = OrderedSet<std::uint32_t>;

template <class T>
std::vector<T> distinctInOrder(const std::vector<T>& values)
{
    OrderedSet<T> set;
    for (const T& v : values) set.add(v);
    return set.ids;
}

}  // namespace zelt::mesh

#pragma once
// Frame inputs hand their lists in by pointer, null meaning none: one empty list stands in for each type.
#include <vector>

namespace zelt {

template <class T>
const std::vector<T>& listOrEmpty(const std::vector<T>* list)
{
    static const std::vector<T> empty;
    return list ? *list : empty;
}

}  // namespace zelt

#pragma once
// The median the road tools take of a window of samples.
#include <algorithm>
#include <vector>

namespace zelt::roads {

// The middle value of an odd count, the higher of the two middle ones of an even count. The values are reordered;
// not for an empty list.
template <class T>
T upperMedian(std::vector<T>& values)
{
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

}  // namespace zelt::roads

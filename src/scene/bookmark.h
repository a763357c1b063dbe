#pragma once
// The saved VR navigations.
#include <array>

namespace zelt {

// One saved VR navigation.
struct Bookmark {
    std::array<float, 16> nav{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float scale = 1.0f;
};

}  // namespace zelt

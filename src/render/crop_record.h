#pragma once
// One crop of a cloud: enough to hide the same points again later, whatever the cloud's placement then.
#include <array>
#include <vector>

namespace zelt {

struct CropRecord {
    // The cloud's file coordinates (w = 1) to the clip space of the view the crop was drawn in, column by column.
    std::array<double, 16> fileToClip{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float viewWidth = 0;
    float viewHeight = 0;
    bool hideInside = false;     // true hides the points inside the outline, false those outside it
    std::vector<float> outline;  // x, y of each vertex in view pixels (origin top left), at least 3 vertices

    bool operator==(const CropRecord&) const = default;
};

}  // namespace zelt

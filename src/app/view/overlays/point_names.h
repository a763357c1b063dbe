#pragma once
// The names of named cloud points (a text cloud's name column) drawn beside them over the 3D view image, for
// every visible cloud, at most 4000 a frame.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/clouds/slot.h"

namespace zelt {

inline constexpr std::size_t kMaxPointNamesPerFrame = 4000;

struct NamedCloud {
    const CloudSlot* slot = nullptr;
    bool current = false;  // the selected cloud: drawn in the brighter colour
};

struct PointNameLabel {
    ImVec2 at{0, 0};  // in the view image
    const std::string* name = nullptr;
    bool current = false;
};

// A point in the shared frame to the view image; false behind the eye or outside the image.
using FrameToImage = std::function<bool(const std::array<double, 3>& frame, ImVec2& at)>;

// The labels in cloud order, then point order; each point through its cloud's pose; capped.
std::vector<PointNameLabel> pointNameLabels(const std::vector<NamedCloud>& clouds, const FrameToImage& project,
                                            std::size_t cap = kMaxPointNamesPerFrame);

}  // namespace zelt

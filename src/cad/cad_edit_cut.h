#pragma once
// The Cut and Stretch edits: the first entity is cut back to, or run on to, where it meets the second.
#include <cstdint>
#include <string>

#include "scene/drawing.h"

namespace zelt::draw {

// Within this distance two lines count as meeting (the tolerance the intersections use).
inline constexpr double kMeetTolerance = 0.001;

bool cutOrStretch(Drawing& drawing, std::uint32_t entityId, std::uint32_t objectId, bool stretch,
                  std::string* error);

}  // namespace zelt::draw

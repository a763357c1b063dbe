#pragma once
// The user's colour scales file ("zelta_scales.txt"): a header line, then per preset "[scale]", "name=",
// "stops=" and one "position red green blue" line per stop.
#include "scene/gradient.h"

#include <string>
#include <vector>

namespace zelt::ui {

inline constexpr std::size_t kMaxScaleStops = 6;  // the point shader carries six

// The presets the text holds; empty for a missing or foreign header. A damaged record ends reading and the
// presets before it are kept; a preset needs a name and two stops.
std::vector<GradientPreset> parseScalePresets(const std::string& text);
std::string formatScalePresets(const std::vector<GradientPreset>& presets);

}  // namespace zelt::ui

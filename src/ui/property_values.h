#pragma once
// The values the Properties panel shows and takes back: typed numbers (refused unless they are finite
// numbers), transparency as percent over the alpha byte, and the measures of a direction.
#include "core/length_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt::ui {

// A typed number: blanks around it allowed, nothing else; NaN and the infinities are refused.
std::optional<double> parseFiniteNumber(const std::string& text);
// The status line's sentence for a refused typed value.
std::string refusedNumberText(const std::string& text);

// Percent shown for an alpha byte (255 opaque): round((255 - alpha) * 100 / 255).
int transparencyPercent(std::uint8_t alpha);
// Alpha stored for a percent, clamped to 0..95: round(255 - percent * 2.55).
std::uint8_t alphaForPercent(int percent);

// "Delta X / Y / Z", "Horizontal length", "Azimuth", "Slope" with their texts, the lengths in the project's unit.
std::vector<std::pair<std::string, std::string>> measureRows(const glm::dvec3& delta, const LengthText& lengths);

}  // namespace zelt::ui

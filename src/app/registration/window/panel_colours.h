#pragma once
// The accents the registration panels share (the palette's orange, green and teal at their defaults), so that
// a start, a fit and the work in hand look alike in each panel.
#include <imgui.h>

namespace zelt {

inline const ImVec4 kPanelOrange(0.88f, 0.53f, 0.18f, 1.0f);
inline const ImVec4 kPanelGreen(0.27f, 0.66f, 0.35f, 1.0f);
inline const ImVec4 kPanelTeal(0.13f, 0.66f, 0.60f, 1.0f);

}  // namespace zelt

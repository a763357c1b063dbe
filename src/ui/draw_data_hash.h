#pragma once
// A hash of everything a frame's draw data puts on the screen (display size, vertices, indices, clip rectangles,
// textures), so an unchanged idle frame need not be drawn and presented again.
#include <imgui.h>

#include <cstdint>

namespace zelt::ui {

std::uint64_t drawDataHash(const ImDrawData* drawData);

}  // namespace zelt::ui

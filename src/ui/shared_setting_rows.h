#pragma once
// Rows that edit a setting shared with the render and VR threads: the value is read once for the row and
// written back only when the user changed it.
#include <atomic>
#include <cstdint>

namespace zelt::ui {

// A checkbox over a 0/1 flag; true when clicked.
bool sharedFlagBox(const char* label, std::atomic<std::uint8_t>& flag);
// A property drag over a float, held to [lo, hi]; true when changed.
bool sharedDrag(const char* label, std::atomic<float>& value, float speed, float lo, float hi, const char* format);

}  // namespace zelt::ui

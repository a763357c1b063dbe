#pragma once
// A picture of a window as the display server shows it (its client area), for the assistant's screenshot.
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace zelt::platform {

// RGBA, top row first, alpha 255; false with a sentence when the window is minimised, has no size or cannot
// be read.
bool captureWindowRgba(GLFWwindow* window, std::vector<std::uint8_t>& rgba, int& width, int& height,
                       std::string& error);

}  // namespace zelt::platform

#pragma once
// The 3D view rendered once more as the panel shows it, for the captures that leave the window (the PNG
// capture, the assistant's screenshot): what a shut layer eye hides stays hidden (app/clouds/layer_eye.h).
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

class App;

// The view at scale times its shown size, RGBA; false with a sentence.
bool captureShownView(App& app, int scale, std::vector<std::uint8_t>& pixels, int& width, int& height,
                      std::string& error);

}  // namespace zelt

#pragma once
// The 3D view rendered once more as the panel shows it, for the captures that leave the window (the PNG
// capture, the project's thumbnail, the assistant's screenshot): what a shut layer eye hides stays hidden.
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

class App;

// For one render: the current cloud, drawn by the view's own eye, is hidden when the eye of its layer is shut,
// as every other cloud is; the eye is put back afterwards.
class CurrentCloudLayerEye {
public:
    explicit CurrentCloudLayerEye(App& app);
    ~CurrentCloudLayerEye();
    CurrentCloudLayerEye(const CurrentCloudLayerEye&) = delete;
    CurrentCloudLayerEye& operator=(const CurrentCloudLayerEye&) = delete;

private:
    App& app_;
    bool shown_;
};

// The view at scale times its shown size, RGBA; false with a sentence.
bool captureShownView(App& app, int scale, std::vector<std::uint8_t>& pixels, int& width, int& height,
                      std::string& error);

}  // namespace zelt

#pragma once
// The current cloud's layer eye over one render of the 3D view (the captures that leave the window: the PNG
// capture, the project's thumbnail, the assistant's screenshot): what a shut layer eye hides stays hidden.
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

}  // namespace zelt

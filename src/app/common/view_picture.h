#pragma once
// The picture of the 3D view as the work parts read and set it: the camera the user steers and the matrices the
// last frame was drawn with (both in render/view_camera.h). The view shell answers it (app/view/shell_picture.h);
// the work parts reach it as the document face's `picture`, not through the view record.
namespace zelt {

struct CameraFrame;
struct CameraSettings;

class ViewPicture {
public:
    virtual ~ViewPicture() = default;
    virtual CameraSettings& camera() = 0;
    virtual const CameraFrame& frame() const = 0;
};

}  // namespace zelt

#include "app/view/shell_picture.h"

#include "render/desktop_view.h"

namespace zelt {

CameraSettings& ShellPicture::camera() { return view_.camera; }

const CameraFrame& ShellPicture::frame() const { return view_.frame; }

}  // namespace zelt

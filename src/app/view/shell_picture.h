#pragma once
// The view record's picture as the work parts see it (app/common/view_picture.h): each answer is the record's
// own member, not a copy.
#include "app/common/view_picture.h"

namespace zelt {

class SpectatorView;

class ShellPicture final : public ViewPicture {
public:
    explicit ShellPicture(SpectatorView& view) : view_(view) {}
    CameraSettings& camera() override;
    const CameraFrame& frame() const override;

private:
    SpectatorView& view_;
};

}  // namespace zelt

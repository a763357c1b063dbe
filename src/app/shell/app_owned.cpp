// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/shell/frame_loop.h"

namespace zelt {

FrameLoop::FrameLoop(App& owner) : app(owner) {}

ZELT_APP_OWNS(FrameLoop);

}  // namespace zelt

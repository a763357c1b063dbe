// The parts of this folder App owns: made and deleted here, beside their headers.
#include "app/app_owned.h"
#include "app/shell/frame_loop.h"
#include "app/shell/input_trickle.h"

namespace zelt {

FrameLoop::FrameLoop(App& owner) : app(owner) { app.frameClock.bind(*this); }
FrameLoop::~FrameLoop() { app.frameClock.unbind(*this); }

void FrameLoop::pointerPlaced() { mainWindowInput().pointerPlaced(app.window); }

ZELT_APP_OWNS(FrameLoop);

}  // namespace zelt

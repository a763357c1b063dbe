// The command line over the 3D view: each frame the view's camera goes to the drafting view, then the console
// takes the keys, the cursor and the clicks over the image and draws its preview on it.
#include "app/app.h"

#include <imgui.h>

namespace zelt {

void App::driveCommandView(const ImVec2& imageOrigin, bool hovered)
{
    cadView.setCamera(view.frame, view.targets().width, view.targets().height, current ? current->cloudMin : nullptr,
                      view.camera.orbitCentre);
    CadCtx ctx = commandContext();
    console().handleInput(ctx, imageOrigin, ImGui::GetMousePos(), hovered);
    console().drawPreview(ctx, ImGui::GetWindowDrawList(), imageOrigin);
}

}  // namespace zelt

// The command line over the 3D view: each frame the view's camera goes to the drafting view, then the console
// takes the keys, the cursor and the clicks over the image; its preview is drawn in the view's late overlays.
#include "app/app.h"

#include <imgui.h>

namespace zelt {

void CommandHost::driveCommandView(const ImVec2& imageOrigin, bool hovered)
{
    cadView.setCamera(app.view.frame, app.view.targets().width, app.view.targets().height, app.current ? app.current->cloudMin : nullptr,
                      app.view.camera.orbitCentre);
    CadCtx ctx = commandContext();
    app.console().handleInput(ctx, imageOrigin, ImGui::GetMousePos(), hovered);
}

void CommandHost::drawCommandPreview(ImDrawList* list, const ImVec2& imageOrigin)
{
    CadCtx ctx = commandContext();
    app.console().drawPreview(ctx, list, imageOrigin);
}

}  // namespace zelt

// The command line over the 3D view: each frame the view's camera goes to the drafting view, then the console
// takes the keys, the cursor and the clicks over the image; its preview is drawn in the view's late overlays.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/common/view_picture.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/undo_stack.h"
#include "app/common/view_maths.h"
#include "ui/cad_console_panels.h"
#include "ui/imgui_glue/screen_point.h"

#include <imgui.h>

#include <cmath>

namespace zelt {

void CommandHost::driveCommandView(const ImVec2& imageOrigin, bool hovered)
{
    if (!cadView.cloudPoint)
        // The cloud snap: the visible point of the current cloud under the cursor, within the snap aperture.
        cadView.cloudPoint = [this](const ScreenPoint& at, glm::dvec3& world) {
            const LoadedOctree* cloud = app.cloudList.current.get();
            if (!cloud || cloud->points.empty()) return false;
            glm::vec3 relative;
            if (!app.document.picture.nearestVisibleCloudPoint(app.shared, *cloud, at.x, at.y,
                                                               uiScaledPx(12.0f, ImGui::GetIO().FontGlobalScale), relative))
                return false;
            world = glm::dvec3(relative) + glm::dvec3(cloud->cloudMin[0], cloud->cloudMin[1], cloud->cloudMin[2]);
            return true;
        };
    ViewPicture& picture = app.document.picture;
    cadView.guides = &picture.guides();
    const glm::vec2 size = picture.pictureSize();
    cadView.setCamera(picture.frame(), int(size.x), int(size.y), app.cloudList.current ? app.cloudList.current->cloudMin : nullptr,
                      picture.camera().orbitCentre);
    CadCtx ctx = commandContext();
    handleCadViewInput(app.document.console, ctx, imageOrigin, ImGui::GetMousePos(), hovered);
}

void CommandHost::drawCommandPreview(ImDrawList* list, const ImVec2& imageOrigin)
{
    CadCtx ctx = commandContext();
    drawCadPreview(app.document.console, ctx, list, imageOrigin);
}

void CommandHost::drawTrackingOverlay(ImDrawList* list, const ImVec2& imageOrigin)
{
    const ImU32 colour = IM_COL32(120, 255, 170, 230);
    auto screen = [&](const glm::dvec3& p, ImVec2& s) {
        ScreenPoint local{};
        if (!cadView.worldToScreen(p, local)) return false;
        s = ImVec2(local.x + imageOrigin.x, local.y + imageOrigin.y);
        return true;
    };
    // The acquired points as small pluses.
    for (const glm::dvec3& p : cadView.tracking.trackedPoints) {
        ImVec2 s;
        if (!screen(p, s)) continue;
        list->AddLine(ImVec2(s.x - 5, s.y), ImVec2(s.x + 5, s.y), colour, 2.0f);
        list->AddLine(ImVec2(s.x, s.y + 5), ImVec2(s.x, s.y - 5), colour, 2.0f);
    }
    if (!commandRunning()) return;
    // The rays of the tracking snap, dashed from their origin through the snapped point and on.
    for (const TrackGuide& g : cadView.tracking.guides) {
        ImVec2 a, b;
        if (!screen(g.start, a) || !screen(g.end, b)) continue;
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::sqrt(dx * dx + dy * dy);
        if (length < 1.0f) continue;
        const float ux = dx / length, uy = dy / length;
        for (float o = 0; o < length + 4000.0f; o += 8.0f)
            list->AddLine(ImVec2(a.x + ux * o, a.y + uy * o), ImVec2(a.x + ux * (o + 3), a.y + uy * (o + 3)), colour, 1.2f);
    }
}

}  // namespace zelt

// The polyline and spline vertex under the cursor, and the menu's "Remove this Point" on it.
#include <cmath>
#include <mutex>

#include "app/app.h"
#include "app/view/maths.h"
#include "app/view/tools/object_tools.h"
#include "scene/undo_stack.h"

namespace zelt {

std::uint32_t ViewObjectTools::pickPolylineVertex(const ImVec2& at, std::uint32_t* entity)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return 0;
    double radius = uiScaledPx(14.0f, ImGui::GetCurrentContext() ? ImGui::GetIO().FontGlobalScale : 1.0f);
    std::uint32_t best = 0, owner = 0;
    std::lock_guard lock(app.shared.stateMutex);
    const draw::Drawing& d = app.shared.drawing;
    for (const draw::Entity& e : d.entities) {
        if (e.k != draw::KindPolyline && e.k != draw::KindSpline) continue;
        if (e.ob != 0 && e.ob != d.openObject) continue;
        for (std::uint32_t id : e.pts) {
            const draw::DrawPoint* p = d.findPoint(id);
            ImVec2 s;
            if (!p || !view.worldToScreen(p->p, s)) continue;
            const double distance = std::hypot(double(s.x - at.x), double(s.y - at.y));
            if (distance < radius) {
                radius = distance;
                best = id;
                owner = e.id;
            }
        }
    }
    if (entity) *entity = owner;
    return best;
}

bool ViewObjectTools::removePolylinePoint(const ImVec2& at)
{
    std::uint32_t entity = 0;
    const std::uint32_t point = pickPolylineVertex(at, &entity);
    if (point == 0) return false;
    VrShared& s = app.shared;
    const std::shared_ptr<const draw::Drawing> before = s.snapshotDrawing();
    const bool removed = s.editDrawing([&](draw::Drawing& d) { return d.removeVertex(entity, point); });
    if (!removed) {
        s.setStatus("It keeps too few Points to lose one");
        return false;
    }
    {
        std::lock_guard editLock(s.editMutex);
        std::lock_guard stateLock(s.stateMutex);
        s.selectEntities({entity});
    }
    std::vector<std::uint32_t>& points = app.commands.cadView.selectedPointIds();
    points.erase(std::remove(points.begin(), points.end(), point), points.end());
    s.editCounter.fetch_add(1);
    recordDrawingUndo(s, app.undoStacks(), before);
    s.setStatus("Point removed");
    return true;
}

}  // namespace zelt

// The object under the cursor, a part of an object picked on its own (Alt+click), and the extrude's refusal to
// extrude a whole object from outside its edit mode.
#include "app/app.h"
#include "cad/cad_view.h"
#include "app/common/command_service.h"
#include "app/common/object_tool_service.h"
#include "app/surfaces/view_surfaces.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/objects/edits.h"

namespace zelt {

// Maps a screen position to an object id and builds the Alt+click pick and the extrude refusal
// around object ids. A pick tries a drawing point first and a line second, and gives 0 when
// nothing is hit. The extrude guard returns true to refuse, with the reason already in the status.
// Where both locks are needed, editMutex is taken before stateMutex; surfacesMutex is released
// before either.
std::uint32_t ObjectEdits::pickObject(const ScreenPoint& at)
{
    CadView& view = *app.commandService->commandView();
    if (!view.hasCamera()) return 0;
    // A drawing point comes before the nearest line.
    if (const std::uint32_t point = view.pickDrawingPoint(at)) {
        std::lock_guard lock(app.shared.stateMutex);
        const draw::DrawPoint* p = app.shared.drawing.findPoint(point);
        // A point that belongs to no object ends the pick with 0; the lines behind it are not
        // tried.
        return p && p->ob ? app.shared.drawing.outermostObject(p->ob) : 0;
    }
    double t = 0.0;
    const int line = view.pickLine(at, t);
    if (line < 0) return 0;
    std::lock_guard lock(app.shared.stateMutex);
    return app.shared.objectOfLine(line);
}

bool ObjectEdits::selectObjectPart(const ScreenPoint& at, int mode)
{
    const std::uint32_t part = pickObject(at);
    if (part == 0) return false;
    if (mode == 0) app.objectToolService->clearDrawingSelection();
    // The part is set before the line is toggled, because what a click hits depends on which part
    // is picked.
    app.shared.setSelectedObject(part);
    double t = 0.0;
    // pickObject gives back only the object, so the line is picked again. If the hit was a point,
    // there may be no line here, and then only the part is selected.
    const int line = app.commandService->commandView()->pickLine(at, t);
    std::string name;
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        // Inside the picked part its entities are the click targets.
        if (line >= 0) app.shared.toggleClickSelection(app.shared.selectedLines, line);
        if (const draw::Object* o = app.shared.drawing.findObject(part)) name = o->nm;
    }
    app.shared.editCounter.fetch_add(1);
    app.shared.setStatus("A part of '" + name + "' (Alt+click) -- Properties shows it; to change it, Edit object");
    return true;
}

bool ObjectEdits::extrudeGuard()
{
    if (objectPartGuard()) return true;
    std::vector<std::uint32_t> objects = selectedObjects();
    std::vector<std::uint32_t> attached;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        for (const SurfacePointRef& r : app.viewSurfaces.selectedSurfacePoints)
            if (r.surface >= 0 && std::size_t(r.surface) < app.shared.surfaces.size())
                if (const std::uint32_t o = app.shared.surfaces[std::size_t(r.surface)].sourceObject)
                    attached.push_back(o);
    }
    std::string name;
    {
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        // Surfaces may come from an inner object, so each source is raised to its outermost
        // object; a 0 result is dropped.
        for (std::uint32_t o : attached)
            if (const std::uint32_t outer = app.shared.drawing.outermostObject(o)) objects.push_back(outer);
        if (objects.empty()) return false;
        // Only the first object is named, and selected objects come before those found through
        // surfaces.
        if (const draw::Object* o = app.shared.drawing.findObject(objects.front())) name = o->nm;
    }
    app.shared.setStatus("Extrude: '" + name +
                         "' is an object -- an object is extruded only while it is edited (double-click it, or "
                         "right-click > Edit object)");
    return true;
}

}  // namespace zelt

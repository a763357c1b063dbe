// The surface point and surface commands as the program's keys, menus and rows call them, with what the status
// line says.
#include "app/surfaces/part.h"

#include <algorithm>

#include "app/app.h"
#include "app/document/document.h"
#include "app/surfaces/view_surfaces.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "model/surface_commands.h"
#include "ui/layers_panel.h"

namespace zelt {

bool SurfacesPanel::deleteSurfacePointsKey()
{
    std::vector<SurfacePointRef>& points = app.viewSurfaces.selectedSurfacePoints;
    if (points.empty()) return false;
    const int n = deleteSurfacePoints(app.shared, app.document.history, points, std::max(app.viewSurfaces.settings.spacing, 0.01f));
    if (n < 1) app.shared.setStatus("Could not delete those points -- too few would remain, or one is on a self-touching outline");
    else app.shared.setStatus(std::to_string(n) + " surface point(s) deleted -- surface re-meshed");
    return true;
}

void SurfacesPanel::propagateHeight(int surface, int vertex)
{
    const int n = propagateSurfaceHeight(app.shared, app.document.history, app.viewSurfaces.selectedSurfacePoints, surface, vertex);
    if (n == 0) app.shared.setStatus("Propagate height: nothing moved");
    else app.shared.setStatus(std::to_string(n) + " surface point(s) set to this height");
}

bool SurfacesPanel::deleteSurfaceRow(int index)
{
    std::string name;
    {
        std::lock_guard lock(app.shared.surfacesMutex);
        if (index >= 0 && std::size_t(index) < app.shared.surfaces.size())
            name = ui::surfaceLabel(app.shared.surfaces[std::size_t(index)], index);
    }
    if (!deleteSurfaceAt(app.shared, app.document.history, index, app.document.surfaceSelection,
                         app.viewSurfaces.selectedSurfacePoints))
        return false;
    app.shared.setStatus("Deleted 3D surface '" + name + "' (Ctrl+Z undoes)");
    return true;
}

}  // namespace zelt

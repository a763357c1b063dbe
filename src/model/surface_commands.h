#pragma once
// The one-shot commands on the shared 3D surfaces, each one undo step (none when nothing changed): delete the
// selected surface points (re-meshing their surfaces), set them to the height of a clicked vertex, delete the
// selected surfaces, delete one surface by its index. The list before is taken under the same hold of the
// surfaces mutex as the change, so an edit of the VR session can neither fall between them nor be undone away.
// The drawing is never touched.
#include <cstdint>
#include <vector>

#include "scene/undo_stack.h"

namespace zelt {

class VrShared;

// A point of a 3D surface: the surface's index in the shared list and the vertex's index in its vertex lists.
struct SurfacePointRef {
    std::int32_t surface = -1;
    std::int32_t vertex = -1;
    bool operator==(const SurfacePointRef&) const = default;
};

// Removes the points surface by surface (each re-meshed); `spacing` is the default grid spacing. The number
// removed; above 0 the selection is emptied, else it stays.
int deleteSurfacePoints(VrShared& shared, UndoHistory& history, std::vector<SurfacePointRef>& selection, double spacing);
// Moves every selected point along its own surface's normal to the height n . a of the clicked vertex a, n the
// clicked surface's normal; pinned outline points of a locked surface stay. The number moved.
int propagateSurfaceHeight(VrShared& shared, UndoHistory& history, const std::vector<SurfacePointRef>& selection,
                           int surface, int vertex);
// Deletes the selected surfaces (both selections emptied); the number of selected indices, 0 for none.
std::size_t deleteSelectedSurfaces(VrShared& shared, UndoHistory& history, std::vector<int>& surfaces,
                                   std::vector<SurfacePointRef>& points);
// Deletes surface `index`; the selections are renumbered past it. False for an index outside the list.
bool deleteSurfaceAt(VrShared& shared, UndoHistory& history, int index, std::vector<int>& surfaces,
                     std::vector<SurfacePointRef>& points);

}  // namespace zelt

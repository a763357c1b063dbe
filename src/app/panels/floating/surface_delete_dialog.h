#pragma once
// Deleting 3D surfaces with the Delete key: the question "Delete 3D surface(s)?##surfdel" with what will go,
// and the deletion itself as one undo step. The surfaces are those picked in the Layers panel.
#include <cstddef>
#include <string>
#include <vector>

namespace zelt {

class App;
class VrShared;
struct UndoHistory;

// What a deletion of the picked surfaces takes: every picked index (valid or not) counts as picked; only the
// surfaces still in the list add their points and break-line links.
struct SurfaceDeleteCounts {
    std::size_t picked = 0, points = 0, links = 0;
};
SurfaceDeleteCounts countSurfacesToDelete(VrShared& shared, const std::vector<int>& picked);
// "%zu point(s)%s will go. The CAD lines stay." with " and N break line link(s)" when there are links.
std::string surfaceDeleteLine(const SurfaceDeleteCounts& counts);

// Removes the picked surfaces still in the list with one undo step. A surface that is locked, or lies on a
// locked layer, stays (and is counted in `kept`). Returns the number removed.
std::size_t deleteSurfaces(VrShared& shared, UndoHistory& history, const std::vector<int>& picked, std::size_t* kept);

struct SurfaceDeleteDialog {
    explicit SurfaceDeleteDialog(App& owner);
    App& app;
    bool deleteSurfacesAsk = false;  // opens the question at the next dialog pass

    // The Delete key: asks when surfaces are picked; false when there is nothing to ask about.
    bool deleteKey();
    void draw();
};

}  // namespace zelt

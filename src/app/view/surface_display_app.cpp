// The desktop's side of the headset's surfaces: the view's contour lines and the shared surfaces turned into the
// published line and point arrays, only when something they are made from changed.
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "scene/vr_shared.h"
#include "app/view/shell.h"
#include "cloud/loaded_octree.h"
#include "render/surface_contours.h"
#include "render/surface_display_build.h"

namespace zelt {

void ViewShell::refreshSurfaceCaches()
{
    VrShared& shared = app_.shared;
    // Must run before the key is made, because key[3] reads the contour revision this call may
    // raise.
    refreshContours(surfaceContours, shared);
    const LoadedOctree* cloud = app_.cloudList.current.get();
    static const double noOrigin[3] = {0, 0, 0};
    static const float noMinimum[3] = {0, 0, 0};
    const double* origin = cloud ? cloud->cloudMin : noOrigin;
    const float* minimum = cloud ? cloud->boundsMin : noMinimum;
    const SectionSettings section = sectionSettingsFrom(shared);
    const std::vector<ClipSlab> planeSlabs = collectClipSlabs(shared);
    std::array<std::int64_t, 5> key{};
    // The revision is read before the surfaces themselves. If it rises in between, the stored key
    // is already out of date and the next call builds again, so the change is not missed.
    key[0] = std::int64_t(shared.surfacesRevision.load());
    {
        std::lock_guard lock(shared.layersMutex);
        key[1] = std::int64_t(shared.layerRevision);
    }
    key[2] = std::int64_t(sectionKey(section, planeSlabs, minimum) ^ renderOriginHash(origin));
    key[3] = surfaceContours.revision;
    key[4] = contourStyleRevision;
    // The stored key starts as all -1. One differing entry is enough to rebuild; equal keys end
    // the call before any array is made.
    if (key == surfaceDisplayKey) return;
    surfaceDisplayKey = key;

    const std::vector<ClipSlab> slabs = sectionSlabs(section, planeSlabs, minimum);
    const std::vector<LayerInfo> layers = shared.copyLayers();
    SurfaceDisplayInputs in;
    in.layers = &layers;
    in.slabs = &slabs;
    in.contours = &surfaceContours.lines;
    for (int i = 0; i < 3; ++i) in.origin[i] = origin[i];
    SurfaceDisplayArrays built;
    {
        std::lock_guard lock(shared.surfacesMutex);
        // The pointer leads into shared data and may be used only under this lock, so the whole
        // build runs inside it.
        in.surfaces = &shared.surfaces;
        buildSurfaceDisplay(in, built);
    }
    {
        std::lock_guard lock(shared.surfaceDisplayMutex);
        shared.surfaceLineVertices = std::move(built.lineVertices);
        shared.surfaceLineRanges = std::move(built.lineRanges);
        shared.surfacePointVertices = std::move(built.pointVertices);
    }
    // Raised after the arrays are in place, so a reader who sees the new number finds the new
    // arrays.
    shared.surfaceDisplayGeneration.fetch_add(1);
}

}  // namespace zelt

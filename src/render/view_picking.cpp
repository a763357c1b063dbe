// The view's selection shapes and picks, over the matrices and size of its last frame.
#include "render/desktop_view.h"

#include "cloud/loaded_octree.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "render/view_targets.h"

namespace zelt {

// Built from the last frame's matrix and size, so pixel positions match the picture the user
// pointed at.
ScreenProjection SpectatorView::screenProjection() const
{
    const ViewTargets& t = gpu_.targets();
    return {frame.mvp, float(t.width), float(t.height)};
}

// The one place here that builds the section, so polygon, brush and pick cut the cloud alike.
PointSection SpectatorView::pointClip(VrShared& shared, const LoadedOctree& cloud) const
{
    return {clipPlanes(shared, &cloud)};
}

bool SpectatorView::selectInScreenPolygon(VrShared& shared, const LoadedOctree& cloud, std::span<const glm::vec2> polygon,
                                          int mode)
{
    return zelt::selectInScreenPolygon(shared, cloud, screenProjection(), pointClip(shared, cloud), polygon, mode);
}

std::uint64_t SpectatorView::brushSelect(VrShared& shared, const LoadedOctree& cloud, glm::vec2 a, glm::vec2 b,
                                         float radius, bool subtract, std::vector<std::uint32_t>* changed)
{
    return zelt::brushSelect(shared, cloud, screenProjection(), pointClip(shared, cloud), a, b, radius, subtract,
                             pointEdits.current.resampled, changed);
}

// Gathers the frame, section and cursor into a PickInput for the free function, which writes out
// and reports whether a point was found.
bool SpectatorView::nearestVisibleCloudPointRel(VrShared& shared, const LoadedOctree& cloud, float x, float y,
                                                float radius, glm::vec3& out) const
{
    PickInput in;
    in.view = screenProjection();
    in.model = frame.base;
    in.eye = frame.eye;
    in.section = pointClip(shared, cloud);
    in.cursor = {x, y};
    in.radius = radius;
    in.resampled = pointEdits.current.resampled;
    // Streamed nodes take part when a pool exists and knows a transform for this cloud; otherwise
    // hasStreamed is left unset here.
    if (detailPool && detailPool->lookTransform(cloud, in.streamTransform)) {
        in.hasStreamed = true;
        // The callback captures the pool's owner and the cloud by reference, so it must not be
        // kept beyond this call.
        in.forEachStreamed = [&](const std::function<void(const OctNode&, const std::vector<OctPoint>&)>& visit) {
            detailPool->forEachStreamedNode(cloud, visit);
        };
    }
    return nearestVisibleCloudPoint(cloud, in, out);
}

}  // namespace zelt

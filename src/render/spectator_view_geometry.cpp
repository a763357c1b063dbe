// The parts of a frame's CPU geometry that come from faces, 3D surfaces, the point selection and the brush.
// Faces and surfaces are drawn from the shared lists once their geometry builders exist; until then these add
// nothing and the frame draws lines alone.
#include "render/spectator_view.h"

namespace zelt {

std::uint32_t SpectatorView::appendFaceGeometry(VrShared&, const LoadedOctree*, std::vector<LineVertex>&)
{
    return 0;
}

void SpectatorView::updateSurfaceGeometry(VrShared&, const LoadedOctree*)
{
    geometry_.surfaceTriangleVertices = 0;
    geometry_.surfaceLineVertices = 0;
    geometry_.surfaceVertexCount = 0;
}

void SpectatorView::updateSelectionHighlight(VrShared&, const LoadedOctree*) { highlightCount_ = 0; }

void SpectatorView::updateBrushPreview(VrShared&, const LoadedOctree*) { brushCount_ = 0; }

}  // namespace zelt

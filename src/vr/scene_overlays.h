#pragma once
// The tool overlays of the scene build: the rubber band of the active drawing tool (or the Move tool's moved
// lines) as tubes and thin lines, and the work plane's grid with the pointer's foot.
#include "vr/shape_preview.h"
#include "vr/vr_vertex.h"

#include <vector>

namespace zelt {

struct VrSession;

// The preview segments of this frame's tool (empty when nothing is being drawn).
void toolPreviewSegments(VrSession& session, std::vector<PreviewSegment3>& out);
// The grid lines of the work plane and the pointer's foot, as line vertices (empty without a plane or grid).
void planeGridLines(VrSession& session, std::vector<VrVertex>& out);
// Fills the preview's tube and thin-line buffers and the grid's buffer.
void buildToolOverlays(VrSession& session);

}  // namespace zelt

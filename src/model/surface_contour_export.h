#pragma once
// The live contours of the selected surfaces made lasting: written to a DXF file (one 3D polyline per line on
// "<layer>_CONTOUR" / "_CONTOUR_MAJOR", elevation labels on "_CONTOUR_TEXT"), or baked into drawing lines on the
// active layer as one undoable edit. Both read a view's contour cache as it stands and never recompute it.
#include <string>
#include <vector>

#include "cad/dxf_export_data.h"
#include "render/face_geometry_surface.h"
#include "scene/undo_stack.h"

namespace zelt {

class VrShared;

using ContourCacheLines = std::vector<std::vector<SurfaceContourPolyline>>;  // per surface index

// The plan direction's angle in degrees, turned into (-90, 90] so a label never reads upside down.
double contourLabelRotation(const glm::dvec3& direction);

// The polylines (and labels) into `out`; their number, 0 with the reason in error.
std::size_t surfaceContoursToDxfData(VrShared& shared, const std::vector<int>& surfaces, const ContourCacheLines& cache,
                                     bool labels, double labelHeight, DxfExportData& out, std::string& error);
// The same written to a DXF file through the placement in force; the polylines written, or 0.
std::size_t surfaceContoursToDxf(VrShared& shared, const std::vector<int>& surfaces, const ContourCacheLines& cache,
                                 const std::string& path, bool labels, double labelHeight, std::string& error);

// Every cached line of the selected surfaces as drawing lines (one undo step), the surfaces' live contours
// switched off. The segments added (a piece whose ends weld into one is left out); *lines the contour lines baked.
std::size_t bakeSurfaceContours(VrShared& shared, UndoHistory& history, const std::vector<int>& surfaces,
                                const ContourCacheLines& cache, int* lines, std::string& error);
// Segments as Line entities on the active layer in its colour, ends welded within 1 mm; one undo step. The
// lines added: a segment whose ends weld into one point is left out, with no point of its own left behind.
std::size_t addSegmentsAsLines(VrShared& shared, UndoHistory& history, const std::vector<std::array<glm::dvec3, 2>>& segments);

}  // namespace zelt

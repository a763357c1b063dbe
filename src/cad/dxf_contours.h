#pragma once
// The project's contour lines on their way into a DXF: one 3D polyline per line, in survey coordinates (the
// set's origin added), on "CONTOURS" or "CONTOURS_MAJOR".
#include "cad/dxf_export_data.h"
#include "cloud/coordinate_system.h"
#include "scene/contour_lines.h"

namespace zelt {

// Appends every line of at least two points; a closed line repeats its first vertex at the end, so the writer
// writes it closed. Points a line names beyond the point list are not read: such a line is left out.
void appendContoursToDxf(const ContourLines& contours, DxfExportData& data);

// Writes the project's contours alone to a DXF file, through the placement in force, with the colours of the
// layers "CONTOURS" and "CONTOURS_MAJOR" of the layer table. The status sentence: "Contours to DXF: N
// polylines -> PATH" (and the project's `system` in brackets when the file is in its coordinates), or "Contours
// to DXF: " and the reason it was not written.
std::string writeContoursDxf(VrShared& shared, const std::string& path, const CoordinateSystem& system = {},
                             const std::string& cloudStatesNone = {});

}  // namespace zelt

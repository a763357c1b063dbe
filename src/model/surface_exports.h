#pragma once
// The 3D surfaces on their way out of the program: their displayed points as DXF points (with elevation
// labels), their TINs with break lines as LandXML in survey coordinates, and surfaces with faces as one mesh
// file. Each export copies the geometry under the surfaces (then the faces) mutex alone and writes with no lock
// held. Indices that name nothing are skipped; the temporary preview surface is never exported.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cad/dxf_export_data.h"
#include "model/landxml.h"
#include "model/mesh_exchange.h"
#include "scene/surface3d.h"

namespace zelt {

class VrShared;

// The surface's layer name ("0" when it has none or the index is outside the layer table).
std::string surfaceLayerName(VrShared& shared, const Surface3d& surface);

// One DXF point set per selected surface on "<layer>_POINTS", every display vertex whose coordinates are all
// numbers; with labels a "%.2f" text of its z at (x + h/2, y + h/2, z) on "<layer>_POINTS_TEXT". The number of
// points; 0 with the reason in error (out untouched).
std::size_t surfacePointsToDxf(VrShared& shared, const std::vector<int>& surfaces, bool labels, double labelHeight,
                               DxfExportData& out, std::string& error);
// The same points written to a DXF file through the placement in force; the points written, or 0.
std::size_t surfacePointsToDxfFile(VrShared& shared, const std::vector<int>& surfaces, const std::string& path,
                                   bool labels, double labelHeight, std::string& error);

// The selected surfaces with a triangle as "surface_<position>" TINs, minus the origin when one is given; the
// surfaces written, or 0.
std::size_t exportSurfaceLandXml(VrShared& shared, const std::vector<int>& surfaces, const std::string& path,
                                 const std::string& projectName, LandXmlStats& stats, std::string& error,
                                 std::optional<std::array<double, 3>> origin, const CoordinateSystem& system = {});

// The selected surfaces ("surface_<position>") and faces ("face_<position>", triangulated with their n-gon kept)
// as one mesh file of the extension's format, the published global shift taken off, naming `system` beside the
// origin; the objects written, or 0.
std::size_t exportSurfaceMesh(VrShared& shared, const std::vector<int>& surfaces, const std::vector<int>& faces,
                              const std::string& path, bool shiftToLocalOrigin, MeshExportReport& report,
                              std::string& error, const CoordinateSystem& system = {});

}  // namespace zelt

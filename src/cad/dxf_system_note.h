#pragma once
// What a DXF export's result line says of the file's coordinates: the R12 header has no place for a unit or a
// coordinate system, so the line the user reads names them.
#include <string>

#include "cad/dxf_placement.h"
#include "cloud/coordinate_system.h"

namespace zelt {

// " (US survey feet, EPSG 2903 ...)" to end the result line when the file is in the source's coordinates (no
// placement, or the global shift alone taken off); empty when the project states no system or a CAD placement
// maps the file into the CAD drawing's own frame. A file written from a cloud that states no system while the
// project has one says so by the cloud's name, `cloudStatesNone`: " (NAME states no coordinate system)".
std::string dxfSystemNote(const DxfPlacement& placement, const CoordinateSystem& system,
                          const std::string& cloudStatesNone = {});

}  // namespace zelt

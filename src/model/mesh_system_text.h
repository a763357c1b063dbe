#pragma once
// How the mesh files name the coordinate system of their coordinates beside the local origin they record: the
// text formats (OBJ, PLY) in comment lines, glTF in the asset's extras, STL's 80-byte header in a compact form.
// A source that states no system leaves the files as they were.
#include <string>

#include "cloud/coordinate_system.h"

namespace zelt {

// The system's WKT on one line, as a ".prj" beside the file would hold it.
std::string meshSystemWkt(const CoordinateSystem& system);

// "EPSG:2903 ftUS", or the name when it has no EPSG code, then the unit ("m", "ft", "ftUS" or PROJ's name).
std::string meshSystemCompact(const CoordinateSystem& system);

}  // namespace zelt

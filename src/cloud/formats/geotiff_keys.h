#pragma once
// The coordinate system of a GeoTIFF key directory (record 34735) with the doubles (34736) and text (34737) its
// keys point into: by EPSG codes, or a projection by its parameters (transverse Mercator, Lambert conformal conic
// of one or two parallels, Albers) on a datum or ellipsoid the keys give; the keys' linear and vertical units in
// place of the coded systems' own, as GDAL reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/coordinate_system.h"

namespace zelt {

// False with the reason when the records are damaged or give no system that can be built; then `unitAlone` takes
// the linear unit key of a projection that could not be built. `partial` names, in clauses, what of the keys was
// left out or overrode a coded system (empty when nothing).
bool systemOfGeoTiffKeys(const std::vector<std::uint8_t>& directory, const std::vector<std::uint8_t>& doubles,
                         const std::vector<std::uint8_t>& ascii, CoordinateSystem& out, std::string& why,
                         std::string& partial, std::optional<LinearUnit>& unitAlone);

}  // namespace zelt

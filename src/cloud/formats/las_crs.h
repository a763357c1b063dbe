#pragma once
// The coordinate system a LAS or LAZ file (1.0 to 1.4) states: its GeoTIFF key directory (34735) with the
// doubles (34736) and text (34737) the keys point into, or its WKT record (2112) among the variable-length
// records or the extended ones after the points; else a ".prj" beside it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cloud/coordinate_system.h"

namespace zelt {

// The projection records of a file, as found.
struct LasProjectionRecords {
    bool wktFlag = false;  // the header's global encoding says the system is WKT
    bool hasKeys = false;
    std::vector<std::uint8_t> keys, doubles, ascii;
    bool hasWkt = false;
    std::string wkt;
};

struct LasCoordinateSystem {
    CoordinateSystem system;  // empty when none was read
    std::string note;         // a sentence naming a record that could not be read and was ignored, else empty
    // The unit a linear unit key gives the coordinates of a file whose system could not be built from its keys.
    std::optional<LinearUnit> unitAlone;
};

// The system of the records; `name` names the file in the note.
LasCoordinateSystem coordinateSystemOfRecords(const LasProjectionRecords& records, const std::string& name);

// Reads the records of the file at `path` (a file that is no LAS gives an empty answer); when the file has
// none, the WKT of its ".prj" sidecar.
LasCoordinateSystem readLasCoordinateSystem(const std::filesystem::path& path);

// The WKT sidecar of a written file: the same name with the extension ".prj".
std::filesystem::path prjSidecarPath(const std::filesystem::path& file);

// Writes the system's WKT to the sidecar of `file`; nothing when the system is empty. False with the reason.
bool writePrjSidecar(const std::filesystem::path& file, const CoordinateSystem& system, std::string& error);

}  // namespace zelt

#pragma once
// The Draw / Edit panel's DXF export and the assistant's: the drawing (with its dimensions when asked), the
// project's contours as 3D polylines, the placement in force, one file.
#include <string>

#include "cloud/coordinate_system.h"

namespace zelt {

class VrShared;

struct DrawingDxfExport {
    bool written = false;
    std::string error;    // why it was not written
    std::string summary;  // "Exported N lines + D dimension(s) + C contour(s)" and how it was placed
    std::string systemNote;  // what ends the result line: the project's system when the file is in its coordinates
};

// `system`: the project's, for the system note.
DrawingDxfExport exportDrawingDxf(VrShared& shared, const std::string& path, bool includeDimensions,
                                  double dimensionTextHeight, const CoordinateSystem& system = {},
                                  const std::string& cloudStatesNone = {});

}  // namespace zelt

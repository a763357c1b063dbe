#include "cad/dxf_system_note.h"

namespace zelt {

std::string dxfSystemNote(const DxfPlacement& placement, const CoordinateSystem& system)
{
    if (placement.on && !placement.shiftOnly) return {};
    const std::string summary = coordinateSystemSummary(system);
    return summary.empty() ? std::string() : " (" + summary + ")";
}

}  // namespace zelt

/*
 * Ends the export's result line: a placement beyond a plain shift silences the note, then a cloud
 * without a system is named, else the summary stands.
 */
#include "cad/dxf_system_note.h"

namespace zelt {

std::string dxfSystemNote(const DxfPlacement& placement, const CoordinateSystem& system,
                          const std::string& cloudStatesNone)
{
    if (placement.on && !placement.shiftOnly) return {};
    if (system.empty() && !cloudStatesNone.empty()) return " (" + cloudStatesNone + " states no coordinate system)";
    const std::string summary = coordinateSystemSummary(system);
    return summary.empty() ? std::string() : " (" + summary + ")";
}

}  // namespace zelt

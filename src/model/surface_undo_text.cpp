/*
 * Uses the step's label, else a default for surface and contour kinds, and prefixes the direction;
 * a cloud pose gives an empty text even when it has a label.
 */
#include "model/surface_undo_text.h"

namespace zelt {

std::string undoStepStatus(const UndoStep& step, bool undo)
{
    std::string what = step.label;
    switch (step.kind) {
    case UndoCloudPose: return {};
    case UndoSurfaces:
    case UndoFacesAndSurfaces:
    case UndoSurfaceFields:
        if (what.empty()) what = "3D surface edit";
        break;
    case UndoContours:
        if (what.empty()) what = "contours";
        break;
    default: break;
    }
    if (what.empty()) return {};
    return std::string(undo ? "Undo: " : "Redo: ") + what;
}

}  // namespace zelt

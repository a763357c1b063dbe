#include "model/surface_undo_text.h"

namespace zelt {

std::string surfaceUndoStatus(const UndoStep& step, bool undo)
{
    const char* kindName = nullptr;
    switch (step.kind) {
    case UndoSurfaces:
    case UndoFacesAndSurfaces:
    case UndoSurfaceFields: kindName = "3D surface edit"; break;
    case UndoContours: kindName = "contours"; break;
    default: return {};
    }
    return std::string(undo ? "Undo: " : "Redo: ") + (step.label.empty() ? std::string(kindName) : step.label);
}

}  // namespace zelt

#pragma once
// What the status line says after Ctrl+Z or Ctrl+Y of a step of the 3D surfaces or of the contours, so the
// user sees what went or came back (the lines the panels showed for the result no longer hold).
#include <string>

#include "scene/undo_stack.h"

namespace zelt {

// "Undo: " or "Redo: " and the step's label ("Transform to 3D surface", "contours"), or without one what its
// kind changes; empty for a step of another kind.
std::string surfaceUndoStatus(const UndoStep& step, bool undo);

}  // namespace zelt

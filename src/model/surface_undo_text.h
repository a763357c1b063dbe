#pragma once
// What the status line says after Ctrl+Z or Ctrl+Y of a step, so the user sees which tool's work went or came
// back (the lines the panels showed for the result no longer hold).
#include <string>

#include "scene/undo_stack.h"

namespace zelt {

// "Undo: " or "Redo: " and the step's label ("Transform to 3D surface", "contours", "Detect water"), or for a
// step of the 3D surfaces or the contours without one what its kind changes; empty for an unnamed step of
// another kind and for a cloud's pose, which the cloud list says itself.
std::string undoStepStatus(const UndoStep& step, bool undo);

}  // namespace zelt

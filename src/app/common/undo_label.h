#pragma once
// Names the undo step an edit has just pushed, so the status line says which tool Ctrl+Z or Ctrl+Y took back
// or did again. Nothing is named when the edit pushed no step.
#include <cstdint>
#include <string>

#include "scene/undo_stack.h"

namespace zelt {

inline void labelNewUndoStep(UndoHistory& history, std::uint64_t serialBefore, std::string label)
{
    if (history.undoStack.empty() || history.topSerial() == serialBefore) return;
    history.undoStack.back().label = std::move(label);
}

}  // namespace zelt

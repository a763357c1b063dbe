#pragma once
// Line records added to the drawing as one edit and one undo step: each on the layer its record names, with its
// colour, both ends welded within 1 mm onto a point of that layer (or a new one). Ctrl+Z removes them together.
#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/line_record.h"
#include "scene/undo_stack.h"

namespace zelt {

class VrShared;

// The number of lines added; nothing (and no undo step) for an empty list.
std::size_t appendLines(VrShared& shared, UndoHistory& history, const std::vector<LineRecord>& records);
// Segments (two points each, drawing coordinates) as lines on the active layer with its colour.
std::size_t addLinesToDrawing(VrShared& shared, UndoHistory& history, const std::vector<std::array<glm::dvec3, 2>>& segments);

}  // namespace zelt

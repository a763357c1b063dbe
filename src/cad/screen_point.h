#pragma once
// A point in view pixels (x to the right, y down), as the drafting commands and the views pass it. The window
// side converts to and from its own vector type where the mouse comes in and the drawing goes out.
#include <glm/vec2.hpp>

namespace zelt {

using ScreenPoint = glm::vec2;

}  // namespace zelt

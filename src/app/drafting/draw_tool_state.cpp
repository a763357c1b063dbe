/*
 * Finds the point the next input is relative to and resets the tool; the returned pointers aim
 * into the state, so changing drawPoints can leave them dangling.
 */
#include "app/drafting/draw_tool_state.h"

namespace zelt {

const glm::dvec3* DrawToolState::previousToolPoint() const
{
    if (drawMode == kDrawLine && chainSet) return &chainPoint;
    if (!drawPoints.empty()) return &drawPoints.back();
    return nullptr;
}

const glm::dvec3* DrawToolState::basePoint() const
{
    if (const glm::dvec3* p = previousToolPoint()) return p;
    return lastPlacedSet ? &lastPlaced : nullptr;
}

void DrawToolState::cancelTool()
{
    drawPoints.clear();
    drawTyped.clear();
    drawAxisLock = -1;
    chainSet = false;
}

}  // namespace zelt

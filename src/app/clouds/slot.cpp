/*
 * Copies a cloud's look between its slot style and the view's settings, and converts between the
 * slot's stored position, rotation and scale and a transform or pose.
 */
#include "app/clouds/slot.h"

#include <algorithm>

#include "render/view_display.h"

namespace zelt {

void readViewLook(CloudPointStyle& style, const CloudDisplay& display)
{
    style.pointSize = display.pointSize;
    style.biggerWhenClose = display.biggerWhenClose;
    style.baseDistance = display.referenceDistance;
    style.roundPoints = display.roundPoints;
    style.pointOpacity = display.opacity;
    style.mixingMode = display.mixingMode;
    style.glowAmount = display.glowAmount;
}

// Mirrors readViewLook field by field; a field added to one belongs in the other, or it is lost
// when the look moves.
void writeViewLook(CloudDisplay& display, const CloudPointStyle& style)
{
    display.pointSize = style.pointSize;
    display.biggerWhenClose = style.biggerWhenClose;
    display.referenceDistance = style.baseDistance;
    display.roundPoints = style.roundPoints;
    display.opacity = style.pointOpacity;
    display.mixingMode = style.mixingMode;
    display.glowAmount = style.glowAmount;
}

CloudTransform CloudSlot::transform() const
{
    CloudTransform t;
    std::copy(position, position + 3, t.position.begin());
    std::copy(rotation, rotation + 3, t.rotation.begin());
    t.scale = scale;
    return t;
}

bool CloudSlot::setPoseMatrix(const PoseMatrix& newPose, std::string* error)
{
    if (!poseIsFinite(newPose)) {
        if (error) *error = "The pose of '" + name + "' holds a value that is not a finite number; it was not applied.";
        return false;
    }
    // The result depends on the active pivot, so the same pose gives another position after the
    // pivot changes.
    const CloudTransform t = transformFromPose(newPose, activePivotPosition());
    // Written as a negated comparison so that a NaN scale is refused too. A scale of 2e9 fails;
    // exactly 1e9 passes.
    if (!(t.scale <= 1e9)) {
        if (error) *error = "The pose of '" + name + "' scales the cloud beyond 1e9; it was not applied.";
        return false;
    }
    // Nothing is written before both checks pass, so a refused pose leaves the slot unchanged.
    std::copy(t.position.begin(), t.position.end(), position);
    std::copy(t.rotation.begin(), t.rotation.end(), rotation);
    scale = t.scale;
    return true;
}

}  // namespace zelt

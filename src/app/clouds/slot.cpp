#include "app/clouds/slot.h"

#include <algorithm>

namespace zelt {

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
    const CloudTransform t = transformFromPose(newPose, activePivotPosition());
    if (!(t.scale <= 1e9)) {
        if (error) *error = "The pose of '" + name + "' scales the cloud beyond 1e9; it was not applied.";
        return false;
    }
    std::copy(t.position.begin(), t.position.end(), position);
    std::copy(t.rotation.begin(), t.rotation.end(), rotation);
    scale = t.scale;
    return true;
}

}  // namespace zelt

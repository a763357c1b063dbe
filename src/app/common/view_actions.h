#pragma once
// What a work part asks of the 3D view besides its picture: whether a gesture on a cloud runs, the view's
// selection, framing a box, the cloud gizmo and the set-pivot tool. The view shell answers it (app/view/shell.h);
// the work parts reach it as the document face's `viewActions`.
#include <glm/vec3.hpp>

namespace zelt {

class ViewActions {
public:
    // A gesture of the view moves, turns or scales a cloud right now.
    virtual bool cloudGestureRunning() const = 0;
    // Drawing elements, faces or a dimension are selected in the view.
    virtual bool viewHasSelection() const = 0;
    virtual void clearViewSelection() = 0;
    // Fits the view to a box relative to the current cloud's origin.
    virtual void frameBox(const glm::vec3& boxMin, const glm::vec3& boxMax) = 0;
    virtual void armCloudGizmo() = 0;
    // The set-pivot tool: the next cloud point clicked in the view becomes the cloud's active pivot.
    virtual bool setPivotArmed() const = 0;
    virtual void toggleSetPivot() = 0;

protected:
    ~ViewActions() = default;
};

}  // namespace zelt

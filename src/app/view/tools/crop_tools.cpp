/*
 * Turns this frame's key flags into at most one crop action, tested in a fixed order, and builds
 * the matrix that carries file coordinates into the drawn view.
 */
#include "app/view/tools/crop_tools.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace zelt {

bool runCropToolKeys(ShapeToolState& st, const ShapeToolKeys& k, ShapeToolServices& s)
{
    if (k.textFocus || k.otherToolBusy || k.ctrl) return false;
    if (k.u) {
        // U counts as used even when no cloud is loaded or the edit is refused.
        if (s.cloudLoaded() && !refusePointEdit(s)) s.clearCrops();
        return true;
    }
    if (k.meshEditMode) return false;
    if (k.c) {
        if (!k.shift) armSelectionTool(st, kShapeBox, kTargetCrop, s);
        else if (s.pickControlPointByKey()) return true;
        else if (s.cloudLoaded() && !refusePointEdit(s)) s.undoLastCrop();
        return true;
    }
    if (k.v && !k.shift) {
        armSelectionTool(st, kShapePolygon, kTargetCrop, s);
        return true;
    }
    return false;
}

glm::dmat4 cropFileToView(const double cloudOrigin[3], const double shift[3], const PoseMatrix& pose)
{
    // In a product the right-hand matrix acts first: shift, then pose, then minus the origin. With
    // an identity pose, x = 5, shift 100 and origin 90 give 15.
    const glm::dmat4 toWorld = glm::make_mat4(pose.data()) *
                               glm::translate(glm::dmat4(1.0), glm::dvec3(shift[0], shift[1], shift[2]));
    return glm::translate(glm::dmat4(1.0), -glm::dvec3(cloudOrigin[0], cloudOrigin[1], cloudOrigin[2])) * toWorld;
}

}  // namespace zelt

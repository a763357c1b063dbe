#pragma once
// The crop side of the 3D view's shape tools: the keys that arm the crop box and polygon, undo the last crop
// and lift all crops, and the matrix a crop records to find the same points again in the cloud's file.
#include <glm/mat4x4.hpp>

#include "app/view/tools/selection_tools.h"
#include "cloud/cloud_pose.h"

namespace zelt {

// C arms the crop box, V the crop polygon, Shift+C undoes the last crop and U lifts every crop (both refused on
// a hidden or locked cloud); none with Ctrl, none in mesh edit mode but U. True when a key was used.
bool runCropToolKeys(ShapeToolState& st, const ShapeToolKeys& keys, ShapeToolServices& s);

// From the cloud's file coordinates to the coordinates it is drawn in: the slot's global shift and pose, then
// less the cloud's origin (the identity pose when no slot is selected).
glm::dmat4 cropFileToView(const double cloudOrigin[3], const double shift[3], const PoseMatrix& pose);

}  // namespace zelt

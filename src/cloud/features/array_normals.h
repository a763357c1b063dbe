#pragma once
// Unit normals of a plain point array (3 floats a point): the direction of least spread of each point and its k
// nearest neighbours, turned towards a viewpoint when there is one, otherwise upwards.
#include <string>
#include <vector>

#include "cloud/features/chunked_loop.h"

namespace zelt {

// k is held to 5..64. True with 3n floats in normals (a point whose neighbourhood has no direction gets
// (0, 0, 0)); false with normals empty and the reason in err.
bool estimateArrayNormals(const std::vector<float>& positions, int k, bool orientToViewpoint, const double* viewpoint,
                          std::vector<float>& normals, CancelProgress* control, std::string* err);

}  // namespace zelt

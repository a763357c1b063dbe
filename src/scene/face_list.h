#pragma once
// A face list frozen once made, held by shared pointer: undo steps and the scene's face snapshot hold one list
// between them instead of a copy each, so an edit that leaves the faces as the last step left them copies none.
#include <cstddef>
#include <memory>
#include <vector>

#include "scene/face.h"

namespace zelt {

struct FaceList {
    std::vector<Face> faces;
    std::size_t bytes = 0;  // what the list holds, counted once when it is made (for the undo budget)
};
using SharedFaces = std::shared_ptr<const FaceList>;

// A frozen list of `faces`.
SharedFaces shareFaces(std::vector<Face> faces);
// The faces a list holds; none for a null list.
const std::vector<Face>& facesOf(const SharedFaces& list);
// Whether two faces are equal in every field.
bool identicalFace(const Face& a, const Face& b);
bool identicalFaces(const std::vector<Face>& a, const std::vector<Face>& b);
// Rough bytes a face list holds.
std::size_t facesBytes(const std::vector<Face>& faces);

}  // namespace zelt

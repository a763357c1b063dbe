#include "scene/face_list.h"

#include <algorithm>
#include <cstring>

namespace zelt {

// A face of another size has a field the comparison below does not know yet.
static_assert(sizeof(Face) == 128, "identicalFace compares every field of Face: add the new one");

SharedFaces shareFaces(std::vector<Face> faces)
{
    auto list = std::make_shared<FaceList>();
    list->faces = std::move(faces);
    list->bytes = facesBytes(list->faces);
    return list;
}

const std::vector<Face>& facesOf(const SharedFaces& list)
{
    static const std::vector<Face> none;
    return list ? list->faces : none;
}

bool identicalFace(const Face& a, const Face& b)
{
    return a.vertices == b.vertices && a.normal == b.normal && a.colour == b.colour &&
           std::memcmp(a.layer, b.layer, sizeof a.layer) == 0 && a.cornerPointIds == b.cornerPointIds &&
           a.fill == b.fill && a.hatch == b.hatch && a.hatchSpacing == b.hatchSpacing && a.hatchAngle == b.hatchAngle &&
           a.colourByLayer == b.colourByLayer && a.outline == b.outline && a.objectId == b.objectId;
}

bool identicalFaces(const std::vector<Face>& a, const std::vector<Face>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), identicalFace);
}

std::size_t facesBytes(const std::vector<Face>& faces)
{
    std::size_t n = faces.capacity() * sizeof(Face);
    for (const Face& f : faces)
        n += f.vertices.capacity() * sizeof(glm::dvec3) + f.cornerPointIds.heapBytes();
    return n;
}

}  // namespace zelt

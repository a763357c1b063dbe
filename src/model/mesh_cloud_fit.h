#pragma once
// The mesh operators that fit the edited mesh to the point cloud: extrude the selection along its normal until it
// meets the cloud (a floor outline up to the ceiling, a wall out to the next wall), and put vertices onto the
// cloud, each to its nearest point or all onto one fitted plane. They read the cloud only through a sampler and
// are run like every other operator (they change the drawing and the Face list in place; a Result that is not
// ok means the caller puts both back). Their success sentence goes into the caller's text.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/length_text.h"
#include "model/cloud_sample.h"
#include "model/mesh_op_context.h"

namespace zelt::mesh {

struct ExtrudeToCloud {
    std::vector<int> faceIndices;       // faces mode
    std::vector<std::uint64_t> edges;   // edges mode
    std::vector<std::uint32_t> vertices;  // vertices mode
    glm::dvec3 fallbackDirection{0.0, 0.0, 1.0};  // when the extrusion has no direction of its own
    gen::CloudSampler sampler;
    bool flat = true;  // every new corner at the middle distance; else each at its own
    std::string* report = nullptr;
    LengthText lengths;  // the unit the texts name
};
Result extrudeToCloud(const ExtrudeToCloud& args, draw::Drawing& drawing, std::vector<Face>& faces,
                      std::uint32_t objectId);

enum OntoCloudMode : int { FlattenToCloudPlane = 0, FlattenToOwnPlane = 1, OntoNearestCloudPoint = 2 };
struct OntoCloud {
    std::vector<std::uint32_t> vertices;
    int mode = OntoNearestCloudPoint;
    gen::CloudSampler sampler;
    std::string* report = nullptr;
    LengthText lengths;  // the unit the texts name
};
Result ontoCloud(const OntoCloud& args, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId);

// The least-squares plane through the points: true with its point (the mean) and unit normal; false for fewer
// than three points or points that do not spread in two directions (outputs untouched).
bool fitPlane(const std::vector<glm::dvec3>& points, glm::dvec3& point, glm::dvec3& normal);

}  // namespace zelt::mesh

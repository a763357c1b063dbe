#pragma once
// Turning a set of line segments into one closed outline for a face: the gaps between open ends are closed by
// connector segments, then the segments are walked end to end.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/face.h"

namespace zelt {

struct FaceSegment {
    glm::dvec3 a{0.0}, b{0.0};
};

struct FaceLoop {
    std::vector<glm::dvec3> vertices;     // corners in walking order, empty on failure
    std::vector<FaceSegment> connectors;  // the gap-closing segments that were added
    double tolerance = 0.0;               // the join tolerance used
    std::optional<std::string> error;     // the failure message
};

// The segments that close the gaps between open ends (ends within the tolerance are one node): the nearest
// pair of open ends first, until fewer than two ends are open.
std::vector<FaceSegment> faceLoopConnectors(const std::vector<FaceSegment>& segments, double tolerance);

// Orders the segments (and the connectors they need) into one closed loop of corners.
FaceLoop buildFaceLoop(const std::vector<FaceSegment>& segments);

// A face of the loop's corners with the default look: filled, no hatch, the colour following the layer.
Face makeFace(const std::vector<glm::dvec3>& corners, const std::array<std::uint8_t, 4>& colour, const char* layer);

// The face's plane: its first corner and unit normal (the stored one, else Newell's); false with fewer than
// three corners or no normal.
bool facePlane(const Face& face, glm::dvec3& point, glm::dvec3& normal);

}  // namespace zelt

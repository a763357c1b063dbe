#pragma once
// The frame's markers (snap point, work-plane origin, standalone drawing points, grips) and the dashes of the
// construction guides, rebuilt from scratch every frame; and the marker instances handed to the GPU.
#include "vr/geometry_builders.h"
#include "vr/line_grips.h"
#include "vr/vr_vertex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

struct VrSession;

inline constexpr std::size_t kPointMarkerLimit = 20000;
inline constexpr std::size_t kMarkerInstanceCapacity = 32768;
inline constexpr std::uint32_t kGuideDashVertices = 32768;

// Base marker size and grip hover radius in cloud metres: the same size in the headset at any scale.
float markerBaseSize(float sphereSize, float cloudScale);
float gripHoverRadius(float sphereSize, float cloudScale);

// Dashes of one segment from a to b with period p (dash p / 2) appended while `out` has room below `limit`.
void appendGuideDashes(std::vector<VrVertex>& out, const glm::vec3& a, const glm::vec3& b, float period,
                       const glm::u8vec4& rgba, std::size_t limit);
// The dashes of every guide (each an even share of what is left) and of the guide being placed.
void buildGuideDashes(VrSession& session, std::vector<VrVertex>& out);

// Refills the marker list and the grips.
void buildMarkers(VrSession& session);
// Writes the markers into the instance buffer, grouped by shape (sphere, cube, pyramid): firsts and counts.
void uploadMarkerInstances(VrSession& session);

}  // namespace zelt

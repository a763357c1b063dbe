#pragma once
// Keeping surfaces linked to the drawing lines they were built with, by position (1 mm at both ends): break
// lines added, selected, split and forgotten, and boundary and break lines following moved drawing points.
// Each operation takes the shared scene's mutexes itself, one at a time, and never while the caller holds one.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/undo_stack.h"

namespace zelt {

using SurfaceSegment = std::array<glm::dvec3, 2>;

// Adds the selected drawing lines to the selected surfaces as break lines and re-meshes them; one undo step.
// The number of segments added, or 0 with the message set.
std::size_t remeshWithBreakLines(VrShared& shared, UndoHistory& history, const std::vector<int>& selectedSurfaces,
                                 double spacing, std::string* message);

// Selects the drawing lines that the selected surfaces hold as boundary lines (or break lines), adding to the
// line selection or replacing it. The number found, or 0 with the message set.
std::size_t selectSurfaceLines(VrShared& shared, const std::vector<int>& selectedSurfaces, bool boundary, bool add,
                               std::string* message);

// The drawing segment a-b was split at m: every surface holding it as a break line holds the two pieces.
void splitSurfaceBreakLine(VrShared& shared, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& m,
                           double spacing);

// Deleted drawing segments leave the surfaces' boundary and break lines; re-meshed where a break line went.
void surfacesForgetLines(VrShared& shared, const std::vector<SurfaceSegment>& deleted, double spacing);

// Removes the faces with an outline edge on one of the segments (both ends within tolerance, either way).
std::size_t removeFacesOnLines(std::vector<Face>& faces, const std::vector<SurfaceSegment>& segments, double tolerance);

// Drawing points moved from oldPositions[k] to newPositions[k]: stored line ends on them follow, vertices on a
// moved boundary line come along, and the surfaces re-mesh. True when a surface changed.
bool surfacesFollowPoints(VrShared& shared, const std::vector<glm::dvec3>& oldPositions,
                          const std::vector<glm::dvec3>& newPositions, double spacing);

}  // namespace zelt

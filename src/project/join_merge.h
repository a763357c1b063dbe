#pragma once
// Merging a joined project (read into a JoinStore) into the open scene, moved by the join offset.
#include <string>

#include <glm/vec3.hpp>

namespace zelt {

class VrShared;
struct JoinStore;

// Moves the store's contents by the offset and appends them to the scene, store by store; layers and
// control points whose names the scene has already are dropped (the scene's win). Faces, surfaces and
// dimensions that name drawing objects or points are pointed at the records' new ids, and surface layer
// indices at the scene's layers. An offset that is not a finite number is refused (false, nothing changed).
bool mergeJoinedProject(VrShared& scene, JoinStore& store, const glm::dvec3& offset, std::string* error = nullptr);

}  // namespace zelt

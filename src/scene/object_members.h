#pragma once
// Direct members of every object, gathered in one pass (store positions), for the passes that visit all objects.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "scene/drawing.h"

namespace zelt::draw {

struct ObjectMembers {
    std::vector<std::size_t> entities;  // positions in the entity store
    std::vector<std::size_t> points;    // positions in the point store
    std::vector<std::size_t> children;  // positions in the object store
};

using MemberIndex = std::unordered_map<std::uint32_t, ObjectMembers>;

MemberIndex gatherMembers(const Drawing& drawing);

// The content signature computed from an object's gathered members.
std::uint64_t signatureOfMembers(const Drawing& drawing, std::uint32_t objectId, const ObjectMembers& members);

}  // namespace zelt::draw

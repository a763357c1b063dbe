#pragma once
// What the Properties panel shows of one object, copied out of the drawing under the state lock, and the rules of
// its placement fields (typed scales, the one "Scale (all)" value, the attributes a user sees).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing.h"

namespace zelt::draw {

struct ObjectSummary {
    bool found = false;
    Object object;
    // What lies directly in it (not inside its sub-objects).
    int lines = 0, points = 0, objects = 0;
    int copies = 0;  // instances of its definition, itself included
    std::string definitionName, parentName;
    bool hasBounds = false;
    glm::dvec3 min{0.0}, max{0.0};
};

// Caller holds the drawing's lock.
ObjectSummary summariseObject(const Drawing& drawing, std::uint32_t objectId);

// A scale typed into the panel is taken only when every component is finite and at least 1e-9 in magnitude.
bool acceptableTypedScale(const glm::dvec3& scale);
// The "Scale (all)" field: the magnitude of X when the three magnitudes agree, else false (shown as mixed).
bool uniformScaleValue(const glm::dvec3& scale, double& value);
// A typed "Scale (all)": every component becomes |typed| with its own sign (0 counts as positive); false for a
// value that is not finite or not above 1e-9 in magnitude.
bool scaleAllFrom(const glm::dvec3& current, double typed, glm::dvec3& out);

// Attributes whose name begins with "_" are the program's own: the indices of those a user sees.
std::vector<std::size_t> userAttributeRows(const std::vector<ObjectAttribute>& attributes);

}  // namespace zelt::draw

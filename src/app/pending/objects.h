#pragma once
// Modifier stacks are not built yet: there is no modifier result to evaluate again, and an object's Modifiers
// section in Properties shows nothing. No primitive is added, so none is recorded for Adjust Last Operation.
#include <cstdint>

#include "scene/last_operation.h"

namespace zelt::pending {

struct Objects {
    void modifiersPump() {}
    void drawModifiersPanel(std::uint32_t) {}
    LastPrimitive lastPrimitive;
    bool addPrimitive(const PrimitiveSpec&, const PrimitivePlacement&) { return false; }
};

}  // namespace zelt::pending

#pragma once
// Modifier stacks are not built yet: there is no modifier result to evaluate again, and an object's Modifiers
// section in Properties shows nothing.
#include <cstdint>

namespace zelt::pending {

struct Objects {
    void modifiersPump() {}
    void drawModifiersPanel(std::uint32_t) {}
};

}  // namespace zelt::pending

#pragma once
// Objects and their modifier stacks are not built yet: there is no object edit to leave and no modifier result to
// evaluate again. No primitive is added, so none is recorded for Adjust Last Operation.
#include "app/panel_adjust_last.h"

namespace zelt::pending {

struct Objects {
    void leaveObjectEdit() {}
    void modifiersPump() {}
    LastPrimitive lastPrimitive;
    bool addPrimitive(const PrimitiveSpec&, const PrimitivePlacement&) { return false; }
};

}  // namespace zelt::pending

#pragma once
// Objects and their modifier stacks are not built yet: there is no object edit to leave and no modifier result to
// evaluate again.
namespace zelt::pending {

struct Objects {
    void leaveObjectEdit() {}
    void modifiersPump() {}
};

}  // namespace zelt::pending

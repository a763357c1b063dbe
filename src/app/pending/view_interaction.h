#pragma once
// View services whose view side is not built yet; the 3D view shell answers them as a view that has nothing of
// the kind: no section planes made from the selected lines, no drafting preview.

namespace zelt::pending {

struct ViewInteraction {
    void noteSnapToggle(int) {}
    void applyPendingSelection() {}
    void sectionPlanesFromLines() {}
    void clearDraftingPreview() {}
};

}  // namespace zelt::pending

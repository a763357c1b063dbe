#pragma once
// View services whose view side is not built yet; the 3D view shell answers them as a view that has nothing of
// the kind: no surface caches to push,
// no section planes made from the selected lines, no drafting preview.

namespace zelt::pending {

struct ViewInteraction {
    // The desktop view does not follow the headset's head yet.
    void vrFlyLook() {}
    void noteSnapToggle(int) {}
    void applyPendingSelection() {}
    void refreshSurfaceCaches() {}
    void sectionPlanesFromLines() {}
    void clearDraftingPreview() {}
};

// The 3D view's side of the VR session's mesh edit mode and pick list: no VR edit mode yet, and no VR pick list
// to keep in step with the view's selected lines.
struct VrViewInteraction {
    bool viewEditModeOn() const { return false; }
    void vrEditMode() {}
    void syncVrLineSelection() {}
};

}  // namespace zelt::pending

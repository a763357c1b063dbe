#pragma once
// The project machinery (the project open jobs and the Autosave panel) is not built yet. In its place no project
// open job runs, no cloud or parked point edit is unsaved and there is no Autosave panel.

namespace zelt::pending {

struct ProjectFiles {
    void projectMachinery() {}
    bool currentCloudHasUnsavedEdits() const { return false; }
    bool parkedPointEditsExist() const { return false; }
    void drawAutosavePanel() {}
};

}  // namespace zelt::pending

#pragma once
// The project machinery (project open and save jobs, autosave and its session markers) is not built yet. In its
// place no project job runs, no cloud or parked point edit is unsaved and autosave never writes.

namespace zelt::pending {

struct ProjectFiles {
    void projectMachinery() {}
    bool currentCloudHasUnsavedEdits() const { return false; }
    bool parkedPointEditsExist() const { return false; }
    void noteAutosaveSavedState() {}
    void loadAutosaveSettings() {}
    void checkSessionMarkers() {}
    void removeSessionMarker() {}
    void drawAutosavePanel() {}
    void drawAutosaveCountdown() {}
};

}  // namespace zelt::pending

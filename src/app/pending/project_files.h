#pragma once
// Autosave with its session markers, the cloud-file windows (saved cloud hand-over, unload and global shift
// questions, colour scales, cloud export results, the build-octree question) and parked point edits are not
// built yet. In their place no cloud or parked point edit is unsaved, autosave never writes and those windows
// never open.

namespace zelt::pending {

struct ProjectFiles {
    bool currentCloudHasUnsavedEdits() const { return false; }
    bool parkedPointEditsExist() const { return false; }
    void noteAutosaveSavedState() {}
    void loadAutosaveSettings() {}
    void checkSessionMarkers() {}
    void removeSessionMarker() {}
    void drawAutosavePanel() {}
    void drawAutosaveCountdown() {}
    void savedCloudHandOver() {}
    void drawUnloadQuestion() {}
    void drawGlobalShiftQuestions() {}
    void drawColourScales() {}
    void drawRecapWriterChoice() {}
    void drawCloudSavedWindows() {}
    void landOctreeRebuild() {}  // the reload of a rebuilt cloud and "Octree updated"
    void cloudMergeResult() {}
    void drawBuildOctreeQuestion() {}
};

}  // namespace zelt::pending

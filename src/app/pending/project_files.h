#pragma once
// The cloud-file windows (saved cloud hand-over, unload and global shift questions, colour
// scales, cloud export results, the build-octree question) are not built yet. In their place no cloud is
// unsaved and those windows never open.

namespace zelt::pending {

struct ProjectFiles {
    bool currentCloudHasUnsavedEdits() const { return false; }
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

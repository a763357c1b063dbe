#pragma once
// The ReCap writer choice (no ReCap export asks for it yet), the landing of a cloud merge in the project machinery
// (the cloud list's merge pump lands it meanwhile) and the build-octree question (the open flow builds at once) are
// not built yet. In their place no cloud is unsaved and those windows never open.

namespace zelt::pending {

struct ProjectFiles {
    bool currentCloudHasUnsavedEdits() const { return false; }
    void drawRecapWriterChoice() {}
    void cloudMergeResult() {}
    void drawBuildOctreeQuestion() {}
};

}  // namespace zelt::pending

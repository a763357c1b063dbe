#pragma once
// Cloud set management beyond the list itself is not built yet: poses, point filters, the open dialog's picked
// files, the global shift, class operations and surface-to-cloud jobs, and the cloud steps of undo. In its place
// no pose changes, no filter hides a point, no job lands and there is no cloud step to apply.
#include <array>

namespace zelt::pending {

struct CloudSets {
    void openLoadPicked() {}  // opens the open dialog's picked files
    void applyCloudUndoStep() {}
    void syncOtherClouds() {}  // the view's list of the other shown clouds
    void publishGlobalShift() {}
    void surfaceToCloudPump() {}
    void classJobPump() {}
    int refreshPointFilters(int) { return 0; }
    void cloudPoseChanged(int, const std::array<double, 16>&, bool) {}
    void giveViewCloudSampler() {}
};

}  // namespace zelt::pending

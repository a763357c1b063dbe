#pragma once
// Cloud set management beyond the list and the open flow is not built yet: the global shift and
// surface-to-cloud jobs. In its place no job lands.
#include <array>

namespace zelt::pending {

struct CloudSets {
    void syncOtherClouds() {}  // the view's list of the other shown clouds
    void publishGlobalShift() {}
    void surfaceToCloudPump() {}
    void giveViewCloudSampler() {}
};

}  // namespace zelt::pending

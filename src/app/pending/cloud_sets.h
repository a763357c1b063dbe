#pragma once
// Cloud set management beyond the list and the open flow is not built yet: the global shift and the view's
// list of the other clouds. In its place nothing is published.
#include <array>

namespace zelt::pending {

struct CloudSets {
    void syncOtherClouds() {}  // the view's list of the other shown clouds
    void publishGlobalShift() {}
    void giveViewCloudSampler() {}
};

}  // namespace zelt::pending

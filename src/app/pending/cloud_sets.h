#pragma once
// The view's cloud sampler for the meshes is not built yet: nothing is handed to the view.
namespace zelt::pending {

struct CloudSets {
    void giveViewCloudSampler() {}
};

}  // namespace zelt::pending

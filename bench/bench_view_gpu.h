#pragma once
// A 3D view with its GPU part on the test device (lavapipe here), for the benchmarks that render through it:
// the Vulkan context, the allocator, the push constants and the view, made and released in their order.
#include <functional>
#include <string>

#include "render/desktop_view.h"
#include "render/gpu_allocator.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"
#include "support/vk_test_context.h"

namespace zelt::bench {

struct BenchView {
    test::VkTestContext vk;
    gpu::Allocator allocator;
    SpectatorView view;
    VrShared shared;
    bool ok = false;  // false without a Vulkan device: the benchmarks skip

    BenchView()
    {
        std::string error;
        if (!vk.ok() || !allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) return;
        setupPushConstants(vk.physicalDevice(), vk.device());
        ViewGpu::Services s;
        s.physicalDevice = vk.physicalDevice();
        s.device = vk.device();
        s.allocator = &allocator;
        s.submitOnce = [this](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); };
        ok = view.initGpu(s, error);
    }
    ~BenchView()
    {
        view.shutdown();
        releasePushConstants(vk.device());
        allocator.shutdown();
    }
    BenchView(const BenchView&) = delete;
    BenchView& operator=(const BenchView&) = delete;
};

}  // namespace zelt::bench

// The streaming pool's GPU buffer on lavapipe: its size rules and the uploads of streamed nodes into it.
#include "render/stream_pool_gpu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "render/gpu_allocator.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"
#include "support/vk_test_context.h"

namespace zelt {
namespace {

class StreamPoolGpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        std::string error;
        ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
        gpu.init({vk.device(), &allocator, [this](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); },
                  {}});
        errorsBefore = vk.validationErrors();
    }
    void TearDown() override
    {
        gpu.releaseStreamPool(pool);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        allocator.shutdown();
        EXPECT_EQ(vk.validationErrors(), errorsBefore);
    }
    std::vector<OctPoint> readBack(std::uint32_t offset, std::size_t n)
    {
        auto host = vk.createBuffer(n * 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        vk.submitAndWait([&](VkCommandBuffer cmd) {
            VkBufferCopy copy{std::uint64_t(offset) * 16, 0, n * 16};
            vkCmdCopyBuffer(cmd, gpu.buffer(), host.buffer, 1, &copy);
        });
        std::vector<OctPoint> out(n);
        std::memcpy(out.data(), host.mapped, n * 16);
        vk.destroyBuffer(host);
        return out;
    }

    test::VkTestContext vk;
    gpu::Allocator allocator;
    StreamPool pool;
    StreamPoolGpu gpu;
    int errorsBefore = 0;
    std::uint64_t frame = 0;
};

TEST_F(StreamPoolGpuTest, APoolBelowSixteenMillionPointsIsNeverMadeAndFailuresHalveTheSize)
{
    gpu.wantedPoints = 15999999;
    gpu.streamFrame(pool, ++frame);
    EXPECT_FALSE(gpu.hasPool());
    EXPECT_EQ(pool.capacity(), 0u);
    gpu.streamFrame(pool, frame);  // a second call in the same frame does nothing

    gpu.failPoolAtOrAbove = 20000000;  // 40 M fails, 20 M fails, 10 M is too small
    gpu.wantedPoints = 40000000;
    gpu.streamFrame(pool, ++frame);
    EXPECT_FALSE(gpu.hasPool());

    gpu.failPoolAtOrAbove = 30000000;  // 40 M fails, 20 M is made
    gpu.wantedPoints = 40000001;
    gpu.streamFrame(pool, ++frame);
    ASSERT_TRUE(gpu.hasPool());
    EXPECT_EQ(gpu.allocatedPoints(), 20000000u);
    EXPECT_EQ(pool.capacity(), 20000000u / 64 * 64);
}

TEST_F(StreamPoolGpuTest, StreamedNodesReachTheirSlotsAsTheyWereRead)
{
    test::TempDir dir;
    std::string error;
    auto cloud = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
    ASSERT_TRUE(cloud) << error;
    gpu.stagingBytes = 16 * 500;  // smaller than a node: every node goes up in parts
    gpu.wantedPoints = StreamPoolGpu::kMinPoolPoints;
    StreamSelectInput in;
    const glm::vec3 eye(1, 1, 1);
    in.clip = glm::perspectiveRH_ZO(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f) *
              glm::lookAtRH(eye, glm::vec3(50, 50, 50), glm::vec3(0, 0, 1));
    in.eye = eye;
    in.minSize = 0.5f;
    in.pixelFloor = 0;
    for (int f = 0; f < 40; ++f) {
        pool.update(*cloud, StreamLook{});
        gpu.streamFrame(pool, ++frame);
        gpu.cullStreamedNodes(pool, *cloud, in);
        for (int w = 0; w < 100 && pool.stats().queued > 0; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(gpu.hasPool());
    const auto* list = gpu.drawList(*cloud);
    ASSERT_NE(list, nullptr);
    ASSERT_FALSE(list->empty());
    const StreamCloud* c = pool.findCloud(cloud->serial.value());
    ASSERT_NE(c, nullptr);
    int checked = 0;
    for (const StreamDrawItem& item : *list) {
        const auto& kept = c->cpuPoints[item.node];
        ASSERT_EQ(kept.size(), item.count);
        const auto gpuPoints = readBack(item.offset, item.count);
        ASSERT_EQ(std::memcmp(gpuPoints.data(), kept.data(), item.count * 16), 0) << "node " << item.node;
        if (++checked == 6) break;
    }
}

}  // namespace
}  // namespace zelt

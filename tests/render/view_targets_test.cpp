#include "render/view_targets.h"
#include "render_harness.h"

#include <gtest/gtest.h>

namespace {

using zelt::test::VkTestContext;

class ViewTargetsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        std::string error;
        ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
        zelt::setupPushConstants(vk.physicalDevice(), vk.device());
        services = zelt::test::viewServices(vk, allocator);
        services.addTexture = [this](VkSampler, VkImageView view, VkImageLayout) {
            ++textures;
            return static_cast<void*>(view);
        };
        services.removeTexture = [this](void*) { --textures; };
        errorsBefore = vk.validationErrors();
    }
    void TearDown() override
    {
        gpu.shutdown();
        EXPECT_EQ(textures, 0) << "every display texture was taken back";
        zelt::releasePushConstants(vk.device());
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "every image and buffer was freed";
        allocator.shutdown();
        EXPECT_EQ(vk.validationErrors(), errorsBefore);
    }

    VkTestContext vk;
    zelt::gpu::Allocator allocator;
    zelt::ViewGpu::Services services;
    zelt::ViewGpu gpu;
    int textures = 0;
    int errorsBefore = 0;
};

TEST_F(ViewTargetsTest, TargetsFollowTheSizeAndTheSampleCount)
{
    std::string error;
    ASSERT_TRUE(gpu.initPipelines(services, 4, error)) << error;
    EXPECT_EQ(gpu.sampleCount(), VK_SAMPLE_COUNT_4_BIT);
    ASSERT_TRUE(gpu.ensureTargets(100, 60, error)) << error;
    const auto& t = gpu.targets();
    EXPECT_EQ(t.width, 100);
    EXPECT_NE(t.sceneMultisample.image, VK_NULL_HANDLE);
    EXPECT_NE(t.displayTexture, nullptr);
    EXPECT_EQ(textures, 1);
    for (const auto& fb : t.pullFramebuffers) EXPECT_NE(fb, VK_NULL_HANDLE);
    EXPECT_NE(t.scenePostSet, VK_NULL_HANDLE);
    for (const auto& set : t.pushSets) EXPECT_NE(set, VK_NULL_HANDLE);

    ASSERT_TRUE(gpu.ensureTargets(3, 2, error)) << error;
    EXPECT_EQ(gpu.targets().width, 8) << "raised to the smallest target";
    EXPECT_EQ(textures, 1);

    ASSERT_TRUE(gpu.buildPipelines(VK_SAMPLE_COUNT_1_BIT, error)) << error;
    EXPECT_EQ(gpu.targets().sceneMultisample.image, VK_NULL_HANDLE);
    EXPECT_EQ(gpu.targets().width, 8);
    EXPECT_TRUE(gpu.initPipelines(services, 8, error)) << "a second call returns the first outcome";
    EXPECT_EQ(gpu.sampleCount(), VK_SAMPLE_COUNT_1_BIT);
}

TEST_F(ViewTargetsTest, ASizeBeyondTheDeviceIsRefusedWithASentenceAndTheOldTargetsStay)
{
    std::string error;
    ASSERT_TRUE(gpu.initPipelines(services, 1, error)) << error;
    ASSERT_TRUE(gpu.ensureTargets(64, 64, error)) << error;
    const int tooBig = int(vk.limits().maxImageDimension2D) + 1;
    EXPECT_FALSE(gpu.ensureTargets(tooBig, 64, error));
    EXPECT_NE(error.find("larger than the graphics device allows"), std::string::npos) << error;
    EXPECT_EQ(gpu.targets().width, 64);
    EXPECT_NE(gpu.targets().sceneColour.image, VK_NULL_HANDLE);
}

TEST_F(ViewTargetsTest, ParkedTargetSetsSwapWithTheLiveOne)
{
    std::string error;
    ASSERT_TRUE(gpu.initPipelines(services, 1, error)) << error;
    ASSERT_TRUE(gpu.ensureTargets(32, 32, error)) << error;
    gpu.swapTargets(2);
    EXPECT_EQ(gpu.targets().width, 0);
    EXPECT_EQ(gpu.parked(2).width, 32);
    ASSERT_TRUE(gpu.ensureTargets(48, 40, error)) << error;
    EXPECT_EQ(textures, 2);
    gpu.swapTargets(2);
    EXPECT_EQ(gpu.targets().width, 32);
    EXPECT_EQ(gpu.parked(2).width, 48);
}

}  // namespace

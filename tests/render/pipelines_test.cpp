/*
 * Builds the renderer's pipelines on a real Vulkan device and watches the validation layer's error
 * count, then checks the failure path, the choice of sample count and the two ways of passing push
 * constants. Handles are made and destroyed by hand inside each test, since the builders only fill
 * the pointers they are given. The push constant mode is kept per device outside the tests, so a
 * test that sets it up also releases it before its context ends.
 */
#include "platform/environment.h"
#include "render/pipeline_builder.h"
#include "render/shader_compiler.h"
#include "render_harness.h"

#include <gtest/gtest.h>

namespace {

using zelt::test::VkTestContext;

// The handles one builder fills. Both start null, so a failed build can still be passed to the
// cleanup loop, and a layout shared by several pipelines is held by one slot only.
struct Slot {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

TEST(Pipelines, EveryBuilderSucceedsAtOneAndFourSamplesWithoutValidationErrors)
{
    VkTestContext vk;
    ASSERT_TRUE(vk.ok()) << vk.failure();
    VkDevice dev = vk.device();
    // The mode is set before the first pipeline is built and released after the last one is
    // destroyed.
    zelt::setupPushConstants(vk.physicalDevice(), dev);
    EXPECT_TRUE(vk.validationOn()) << "the Vulkan validation layer is not installed";
    // The baseline is taken here, so only messages raised by the passes, the builds and the
    // cleanup below count against the test.
    const int errorsBefore = vk.validationErrors();
    VkRenderPass post = zelt::createPostPass(dev);
    VkRenderPass pyramid = zelt::createPyramidPass(dev);
    VkRenderPass composite = zelt::createLineCompositePass(dev);
    VkRenderPass overlay = zelt::createOverlayPass(dev);
    ASSERT_TRUE(post && pyramid && composite && overlay);

    // The four passes above are made once and serve both rounds. The scene pass is made anew for
    // each round, because a pipeline's sample count must match that of the pass it draws in.
    for (VkSampleCountFlagBits s : {VK_SAMPLE_COUNT_1_BIT, VK_SAMPLE_COUNT_4_BIT}) {
        SCOPED_TRACE(int(s));
        zelt::PipelineConfig cfg{zelt::supportedSampleCount(vk.physicalDevice(), s), false};
        // The helper may lower the count to what the device offers. The scene pass below uses s
        // while the pipelines use cfg.samples, so a lowered count must stop the test here.
        ASSERT_EQ(cfg.samples, s);
        VkRenderPass scene = zelt::createScenePass(dev, s);
        ASSERT_TRUE(scene);
        std::vector<Slot> slots;
        std::vector<VkDescriptorSetLayout> setLayouts;
        std::string err;
        // Runs the builder at once and keeps the slot even when it fails, so whatever was made is
        // still destroyed. The reference captures let err show the text of the build just run.
        auto add = [&](auto&& build) {
            Slot slot;
            EXPECT_TRUE(build(slot)) << err;
            slots.push_back(slot);
        };
        using namespace zelt;
        add([&](Slot& x) { return createOpaquePointPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createTranslucentPointPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        // Kinds 1 to 5 are built with the flag false, and kind 0 with it true, which gives six
        // blend pipelines a round.
        for (int kind = 1; kind <= 5; ++kind)
            add([&](Slot& x) {
                return createBlendPointPipeline(dev, cfg, scene, false, kind, &x.pipeline, &x.layout, &err);
            });
        add([&](Slot& x) { return createBlendPointPipeline(dev, cfg, scene, true, 0, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createPointPipeline(dev, cfg, scene, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false, false,
                                                      true, &x.pipeline, &x.layout, &err, false, false, true, 9); });
        add([&](Slot& x) { return createLinePipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createOverlayLinePipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createHiddenLinePipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createOpaqueLinePipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createMeshPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createTranslucentMeshPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createOverlayMeshPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createOctaPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        add([&](Slot& x) { return createSkyPipeline(dev, cfg, scene, &x.pipeline, &x.layout, &err); });
        // The quad pipeline takes its set layout as an input, so the layout is made first and a
        // failure ends the test.
        VkDescriptorSetLayout texLayout = VK_NULL_HANDLE;
        ASSERT_TRUE(createTexQuadLayout(dev, &texLayout, &err));
        setLayouts.push_back(texLayout);
        add([&](Slot& x) { return createTexQuadPipeline(dev, cfg, scene, texLayout, &x.pipeline, &x.layout, &err); });
        // Here the builder makes the set layout itself and returns it through the pointer. It can
        // be stored for cleanup only after the call, as it is null before.
        VkDescriptorSetLayout textLayout = VK_NULL_HANDLE;
        add([&](Slot& x) { return createTextPipeline(dev, cfg, scene, &textLayout, &x.pipeline, &x.layout, &err); });
        setLayouts.push_back(textLayout);
        // The overlay pass is drawn with one sample in both rounds, so this pipeline does not take
        // its count from cfg.
        PipelineConfig single{VK_SAMPLE_COUNT_1_BIT, false};
        add([&](Slot& x) { return createMeshPipeline(dev, single, overlay, &x.pipeline, &x.layout, &err); });
        // Both layouts are outputs of the post builders. postLayout is also an input of the
        // pyramid pipelines, so the post pipeline has to be built before them.
        VkDescriptorSetLayout postLayout = VK_NULL_HANDLE, compositeLayout = VK_NULL_HANDLE;
        add([&](Slot& x) {
            return createPostPipeline(dev, cfg, composite, &compositeLayout, &x.pipeline, &x.layout, &err, true);
        });
        add([&](Slot& x) { return createPostPipeline(dev, cfg, post, &postLayout, &x.pipeline, &x.layout, &err, false); });
        setLayouts.push_back(postLayout);
        setLayouts.push_back(compositeLayout);
        VkPipeline pull0 = VK_NULL_HANDLE, pull = VK_NULL_HANDLE, push = VK_NULL_HANDLE;
        VkPipelineLayout pyrLayout = VK_NULL_HANDLE;
        EXPECT_TRUE(createPyramidPipelines(dev, cfg, pyramid, postLayout, &pull0, &pull, &push, &pyrLayout, &err)) << err;
        // The three pyramid pipelines share one layout. Only the first slot carries it, otherwise
        // the loop below would destroy it three times.
        slots.push_back({pull0, pyrLayout});
        slots.push_back({pull, VK_NULL_HANDLE});
        slots.push_back({push, VK_NULL_HANDLE});

        for (const Slot& x : slots) {
            // A builder that returned true but left its handle null is caught here. Destroying a
            // null pipeline is allowed in Vulkan, so the loop goes on after such a failure.
            EXPECT_NE(x.pipeline, VK_NULL_HANDLE);
            vkDestroyPipeline(dev, x.pipeline, nullptr);
            if (x.layout) vkDestroyPipelineLayout(dev, x.layout, nullptr);
        }
        // The set layouts go after the pipelines and layouts made from them. Null entries left by
        // a failed builder are ignored by Vulkan.
        for (VkDescriptorSetLayout l : setLayouts) vkDestroyDescriptorSetLayout(dev, l, nullptr);
        vkDestroyRenderPass(dev, scene, nullptr);
    }
    for (VkRenderPass p : {post, pyramid, composite, overlay}) vkDestroyRenderPass(dev, p, nullptr);
    zelt::releasePushConstants(dev);
    // The count is compared after the destroy calls, so a mistake in the cleanup fails the test as
    // well.
    EXPECT_EQ(vk.validationErrors(), errorsBefore);
}

TEST(Pipelines, ABadSourceFailsWithTheCompileText)
{
    VkTestContext vk;
    ASSERT_TRUE(vk.ok()) << vk.failure();
    VkRenderPass scene = zelt::createScenePass(vk.device(), VK_SAMPLE_COUNT_1_BIT);
    zelt::PipelineDesc d;
    // The vertex source compiles and only the fragment source is broken, so the message has to
    // name the stage that failed and not just the first one.
    d.vertex = {"\n#version 450\nvoid main() { gl_Position = vec4(0); }\n", "ok.vert"};
    d.fragments = {{"\n#version 450\nvoid main() { broken }\n", "broken.frag"}};
    d.blends = {zelt::blendOff()};
    VkPipeline p = VK_NULL_HANDLE;
    VkPipelineLayout l = VK_NULL_HANDLE;
    std::string err;
    EXPECT_FALSE(zelt::buildPipelines(vk.device(), scene, d, {&p}, &l, &err));
    // rfind with position 0 tests only whether the text begins with the prefix. The compiler's own
    // words follow it and are left unchecked, as they may differ between compilers.
    EXPECT_EQ(err.rfind("shader compile failed (broken.frag): ", 0), 0u) << err;
    EXPECT_EQ(p, VK_NULL_HANDLE);
    // The test accepts a layout made before the failure as well as none, and frees it if there is
    // one.
    if (l) vkDestroyPipelineLayout(vk.device(), l, nullptr);
    vkDestroyRenderPass(vk.device(), scene, nullptr);
}

TEST(SampleCounts, ClampAndSupport)
{
    // The clamp rounds down to a power of two within 1 to 8: 0 is raised to 1, 3 becomes 2, 7
    // becomes 4 and 64 becomes 8.
    EXPECT_EQ(zelt::clampSampleCount(0), VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(zelt::clampSampleCount(3), VK_SAMPLE_COUNT_2_BIT);
    EXPECT_EQ(zelt::clampSampleCount(7), VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(zelt::clampSampleCount(64), VK_SAMPLE_COUNT_8_BIT);
    VkPhysicalDeviceLimits limits{};
    limits.framebufferColorSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT;
    limits.framebufferDepthSampleCounts = limits.framebufferColorSampleCounts;
    limits.sampledImageDepthSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    // 8 is offered for attachments but the post pass could not sample an 8x depth image.
    EXPECT_EQ(zelt::supportedSampleCount(limits, VK_SAMPLE_COUNT_8_BIT), VK_SAMPLE_COUNT_4_BIT);
    // The counts common to all three masks are 1 and 4. A wish for 2 falls to 1 and is not raised
    // to 4.
    EXPECT_EQ(zelt::supportedSampleCount(limits, VK_SAMPLE_COUNT_2_BIT), VK_SAMPLE_COUNT_1_BIT);
}

TEST(PushConstants, ModeFollowsTheDeviceLimitAndTheForceSwitch)
{
    VkTestContext vk;
    ASSERT_TRUE(vk.ok()) << vk.failure();
    VkDevice dev = vk.device();
    // A null force means the variable is unset, which is a different case from the text 0.
    struct Case {
        std::uint32_t limit;
        const char* force;
        bool ring;
    };
    // lavapipe offers 128 bytes, so the 256-byte mode is checked with a faked limit (no draw is recorded there).
    const Case cases[] = {{256, nullptr, false}, {256, "1", true}, {256, "10", true}, {256, "0", false},
                          {256, "true", false}, {128, nullptr, true}};
    // Each case sets the switch; whatever it was before this test comes back at its end.
    const zelt::platform::ScopedEnvironmentVariable keptSwitch("ZELTA_PUSH128", std::nullopt);
    for (const Case& c : cases) {
        if (c.force)
            ::setenv("ZELTA_PUSH128", c.force, 1);
        else
            ::unsetenv("ZELTA_PUSH128");
        // The same device is set up again for each case, so a later call has to replace the mode
        // of the earlier one.
        zelt::setupPushConstantsWithLimit(vk.physicalDevice(), dev, c.limit);
        EXPECT_EQ(zelt::usesPushRing(dev), c.ring) << c.limit << " " << (c.force ? c.force : "-");
        zelt::PushRing ring;
        // Making the ring succeeds in both modes. Without the ring mode its buffer stays null, and
        // destroying it is still part of the sequence.
        ASSERT_TRUE(zelt::createPushRing(vk.physicalDevice(), dev, &ring, 8));
        EXPECT_EQ(ring.buffer != VK_NULL_HANDLE, c.ring);
        zelt::destroyPushRing(&ring);
    }
    zelt::releasePushConstants(dev);
    EXPECT_FALSE(zelt::usesPushRing(dev));  // an unknown device pushes 256 bytes
}

TEST(PushConstants, RingSharesEqualUpperHalvesAndReusesTheLastSlotWhenFull)
{
    VkTestContext vk;
    ASSERT_TRUE(vk.ok()) << vk.failure();
    VkDevice dev = vk.device();
    // A limit of 128 bytes selects the ring whatever the device itself offers, so the test runs
    // the same on every machine.
    zelt::setupPushConstantsWithLimit(vk.physicalDevice(), dev, 128);
    zelt::PushRing ring;
    ASSERT_TRUE(zelt::createPushRing(vk.physicalDevice(), dev, &ring));
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 128};
    VkPipelineLayoutCreateInfo li{};
    li.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    li.pushConstantRangeCount = 1;
    li.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreatePipelineLayout(dev, &li, nullptr, &layout), VK_SUCCESS);

    // Each i gives constants that differ in cubeC, which the ring stores, so each new value asks
    // for a slot of its own. Equal values of i give equal constants.
    auto distinct = [](int i) {
        zelt::PointPushConstants pc{};
        pc.cubeC[0] = float(i);
        return pc;
    };
    // The capture spans both submissions, because the warning is expected once over the two
    // together.
    testing::internal::CaptureStderr();
    vk.submitAndWait([&](VkCommandBuffer cmd) {
        zelt::resetPushRing(&ring);
        zelt::cmdPushPoint(cmd, layout, distinct(0), &ring);
        // The second push equals the first, so it shares slot 0 and the next free slot stays at 1.
        zelt::cmdPushPoint(cmd, layout, distinct(0), &ring);
        EXPECT_EQ(ring.nextSlot, 1u);
        zelt::cmdPushPoint(cmd, layout, distinct(1), &ring);
        EXPECT_EQ(ring.lastSlot, 1u);
        // The ring made with the default size has 4096 slots, 0 to 4095. Value 4095 takes the last
        // one, and value 4096 finds the ring full and stays on slot 4095.
        for (int i = 2; i <= 4096; ++i) zelt::cmdPushPoint(cmd, layout, distinct(i), &ring);
        EXPECT_EQ(ring.lastSlot, 4095u);
        EXPECT_TRUE(ring.warnedFull);
    });
    vk.submitAndWait([&](VkCommandBuffer cmd) {
        // The first submission has finished, so its slots may be written again. The 4097 distinct
        // values are one too many once more, which would bring a second warning if the reset
        // cleared that state.
        zelt::resetPushRing(&ring);
        for (int i = 0; i <= 4096; ++i) zelt::cmdPushPoint(cmd, layout, distinct(i + 10), &ring);
        EXPECT_EQ(ring.lastSlot, 4095u);
    });
    std::string err = testing::internal::GetCapturedStderr();
    std::size_t first = err.find("[push] extension ring full\n");
    EXPECT_NE(first, std::string::npos);
    // Searching on from just past the first match shows that no second warning was written.
    EXPECT_EQ(err.find("[push] extension ring full", first + 1), std::string::npos);

    vkDestroyPipelineLayout(dev, layout, nullptr);
    zelt::destroyPushRing(&ring);
    zelt::releasePushConstants(dev);
}

}  // namespace

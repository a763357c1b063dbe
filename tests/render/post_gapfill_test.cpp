/*
 * Checks the gap filling of the post pass on the GPU by reading back a single pixel. The fixture
 * builds a 33 x 33 scene target, the point and post pipelines and a descriptor set that feeds the
 * scene's images to the post shader. Each case draws a few points around an empty centre pixel,
 * runs the post pass in a second submission and looks at the colour of the centre. The scene has
 * to be rendered first, since the post pass samples its colour and depth.
 */
#include "render/pipeline_builder.h"
#include "render_harness.h"

#include <gtest/gtest.h>

namespace {

using zelt::test::Rgba;
using zelt::test::SceneTarget;
using zelt::test::Vertex16;
using zelt::test::VkTestContext;

// Renders points into a scene target, then runs the post pass over it with gap fill on (no projection data).
class PostGapFill : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        dev = vk.device();
        // Comes before either pipeline is created, and is released at the very end of TearDown,
        // after both are destroyed.
        zelt::setupPushConstants(vk.physicalDevice(), dev);
        scene = std::make_unique<SceneTarget>(vk, kSize);
        std::string err;
        ASSERT_TRUE(zelt::createOpaquePointPipeline(dev, {}, scene->pass(), &points, &pointsLayout, &err)) << err;
        postPass = zelt::createPostPass(dev);
        ASSERT_TRUE(zelt::createPostPipeline(dev, {}, postPass, &postSetLayout, &post, &postLayout, &err, false)) << err;
        // Written as an attachment, then copied out for the check, which needs TRANSFER_SRC. The
        // pass leaves the image in SHADER_READ_ONLY_OPTIMAL, a layout Vulkan allows only for
        // images with a usage such as SAMPLED.
        outColour = vk.createImage(zelt::kViewColorFormat,
                                   VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                       VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                   kSize, kSize);
        outDepth = vk.createImage(zelt::kViewDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, kSize, kSize);
        framebuffer = zelt::test::makeFramebuffer(dev, postPass, outColour.view, outDepth.view, kSize);

        VkSamplerCreateInfo si{};
        si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        // Nearest filtering returns texels unmixed, so colours can be compared exactly. Clamping
        // keeps lookups past the border on the edge texel.
        si.magFilter = si.minFilter = VK_FILTER_NEAREST;
        si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        vkCreateSampler(dev, &si, nullptr, &sampler);
        // Exactly enough for one set with four samplers; another binding needs a larger count
        // here.
        VkDescriptorPoolSize ps{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4};
        VkDescriptorPoolCreateInfo pi{};
        pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        pi.maxSets = 1;
        pi.poolSizeCount = 1;
        pi.pPoolSizes = &ps;
        vkCreateDescriptorPool(dev, &pi, nullptr, &pool);
        VkDescriptorSetAllocateInfo ai{};
        ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        ai.descriptorPool = pool;
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &postSetLayout;
        vkAllocateDescriptorSets(dev, &ai, &set);
        // The array index is the binding: 0 is colour, 1 is depth, and 2 and 3 receive the colour
        // image again so that they hold a valid view. The layouts named here have to be the ones
        // the images are in when the post pass draws.
        const VkDescriptorImageInfo images[4] = {
            {sampler, scene->colour().view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            {sampler, scene->depth().view, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
            {sampler, scene->colour().view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
            {sampler, scene->colour().view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
        VkWriteDescriptorSet writes[4]{};
        for (std::uint32_t i = 0; i < 4; ++i) {
            writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[i].dstSet = set;
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            writes[i].pImageInfo = &images[i];
        }
        vkUpdateDescriptorSets(dev, 4, writes, 0, nullptr);
        // Taken last, so messages raised during setup do not count against the test.
        errorsBefore = vk.validationErrors();
    }
    void TearDown() override
    {
        // Compared before anything is destroyed, so it covers the messages raised by the test
        // body.
        EXPECT_EQ(vk.validationErrors(), errorsBefore);
        vk.destroyBuffer(vb);
        // Destroying the pool frees the descriptor set too, so set needs no call of its own.
        vkDestroyDescriptorPool(dev, pool, nullptr);
        vkDestroySampler(dev, sampler, nullptr);
        vkDestroyFramebuffer(dev, framebuffer, nullptr);
        vk.destroyImage(outColour);
        vk.destroyImage(outDepth);
        vkDestroyPipeline(dev, post, nullptr);
        vkDestroyPipelineLayout(dev, postLayout, nullptr);
        vkDestroyDescriptorSetLayout(dev, postSetLayout, nullptr);
        vkDestroyRenderPass(dev, postPass, nullptr);
        vkDestroyPipeline(dev, points, nullptr);
        vkDestroyPipelineLayout(dev, pointsLayout, nullptr);
        scene.reset();
        zelt::releasePushConstants(dev);
    }

    // Points at pixel offsets from the centre pixel, all one colour.
    Rgba centreAfterPost(const std::vector<std::pair<int, int>>& offsets, float radius)
    {
        std::vector<Vertex16> pts;
        for (auto [dx, dy] : offsets) {
            // Pixel 16 has its centre at 16.5, which maps to 16.5 / 33 * 2 - 1 = 0. An offset of 2
            // gives 18.5 / 33 * 2 - 1, about 0.121, again a pixel centre, so each point lands
            // squarely on its pixel.
            float x = (16.5f + float(dx)) / kSize * 2 - 1, y = (16.5f + float(dy)) / kSize * 2 - 1;
            pts.push_back({x, y, 0.5f, 250, 200, 10, 255});
        }
        auto pc = zelt::test::identityPush();
        // The vertex buffer is a fixture member because the GPU reads it after the recording
        // callback has returned; a local one inside the callback would be gone too early.
        scene->render([&](VkCommandBuffer cmd) { scene->drawPoints(cmd, points, pointsLayout, pc, pts, vb); },
                      {0, 0, 64, 0});
        // 28 floats are 112 bytes, within the 128 that Vulkan guarantees for push constants. The
        // index is the byte offset divided by 4, so gapFillRadius in slot 11 is at byte 44. Slots
        // not set stay 0.
        float push[28] = {};
        push[0] = push[1] = float(kSize);  // resolution
        push[10] = 1;                      // enableGapFill
        push[11] = radius;                 // gapFillRadius
        push[15] = 1;                      // depthScale
        vk.submitAndWait([&](VkCommandBuffer cmd) {
            zelt::test::beginWholePass(cmd, postPass, framebuffer, kSize, kSize);
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, post);
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, postLayout, 0, 1, &set, 0, nullptr);
            vkCmdPushConstants(cmd, postLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
            // Three vertices without a vertex buffer: the vertex shader makes the triangle that
            // covers the target.
            vkCmdDraw(cmd, 3, 1, 0, 0);
            vkCmdEndRenderPass(cmd);
        });
        auto bytes = vk.readImage(outColour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // Row 16, column 16, at 4 bytes per pixel: (16 * 33 + 16) * 4 = 2176.
        const std::size_t i = (std::size_t(16) * kSize + 16) * 4;
        return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }

    // Odd, so that there is a true centre pixel with 16 pixels on each side.
    static constexpr std::uint32_t kSize = 33;
    // Declared first and so destroyed last, after the members that were made from its device.
    VkTestContext vk;
    VkDevice dev = VK_NULL_HANDLE;
    std::unique_ptr<SceneTarget> scene;
    VkPipeline points = VK_NULL_HANDLE, post = VK_NULL_HANDLE;
    VkPipelineLayout pointsLayout = VK_NULL_HANDLE, postLayout = VK_NULL_HANDLE;
    VkRenderPass postPass = VK_NULL_HANDLE;
    VkDescriptorSetLayout postSetLayout = VK_NULL_HANDLE;
    VkTestContext::Image outColour, outDepth;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkTestContext::Buffer vb;
    int errorsBefore = 0;
};

TEST_F(PostGapFill, AHoleIsFilledOnlyWhenDataSurroundsItOnThreeSides)
{
    const Rgba fill{250, 200, 10, 255};
    // The scene is cleared with alpha 0, but the post pass is expected to write 255 whether or not
    // it fills the pixel.
    const Rgba background{0, 0, 64, 255};
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> points;
        float radius;
        bool filled;
    };
    // No case puts a point on the centre pixel itself. An offset of (2, 2) is about 2.83 pixels
    // away, inside a radius of 4 and outside a radius of 2. Both points of the two-quadrant case
    // are on the same side of the centre, as next to the edge of an object, where filling would
    // make the outline grow.
    const Case cases[] = {
        {"four quadrants", {{2, 2}, {-2, 2}, {-2, -2}, {2, -2}}, 4, true},
        {"three quadrants", {{2, 2}, {-2, 2}, {-2, -2}}, 4, true},
        {"two quadrants (just outside an outline)", {{2, 2}, {-2, 2}}, 4, false},
        {"four quadrants beyond the radius", {{2, 2}, {-2, 2}, {-2, -2}, {2, -2}}, 2, false},
    };
    for (const Case& c : cases) {
        Rgba got = centreAfterPost(c.points, c.radius);
        const Rgba& want = c.filled ? fill : background;
        EXPECT_EQ(got.r, want.r) << c.what;
        EXPECT_EQ(got.g, want.g) << c.what;
        EXPECT_EQ(got.b, want.b) << c.what;
        EXPECT_EQ(got.a, 255) << c.what;
    }
}

}  // namespace

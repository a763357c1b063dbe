#include "render/pipeline_builder.h"
#include "render/shader_compiler.h"
#include "render_harness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zelt::test::Rgba;
using zelt::test::SceneTarget;
using zelt::test::Vertex16;
using zelt::test::VkTestContext;

class ShaderRender : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        zelt::setupPushConstants(vk.physicalDevice(), vk.device());
        target = std::make_unique<SceneTarget>(vk, 33);
        std::string err;
        ASSERT_TRUE(zelt::createOpaquePointPipeline(vk.device(), {}, target->pass(), &opaque, &opaqueLayout, &err))
            << err;
        errorsBefore = vk.validationErrors();
    }
    void TearDown() override
    {
        EXPECT_EQ(vk.validationErrors(), errorsBefore);
        vk.destroyBuffer(points);
        vkDestroyPipeline(vk.device(), opaque, nullptr);
        vkDestroyPipelineLayout(vk.device(), opaqueLayout, nullptr);
        target.reset();
        zelt::releasePushConstants(vk.device());
    }
    std::vector<Rgba> drawOne(const zelt::PointPushConstants& pc, Vertex16 v)
    {
        return target->render([&](VkCommandBuffer cmd) {
            target->drawPoints(cmd, opaque, opaqueLayout, pc, {v}, points);
        });
    }
    Rgba at(const std::vector<Rgba>& img, int x, int y) { return img[std::size_t(y) * target->size() + x]; }

    VkTestContext vk;
    std::unique_ptr<SceneTarget> target;
    VkPipeline opaque = VK_NULL_HANDLE;
    VkPipelineLayout opaqueLayout = VK_NULL_HANDLE;
    VkTestContext::Buffer points;
    int errorsBefore = 0;
};

TEST_F(ShaderRender, PerspectiveSizeHasItsFloor)
{
    struct Case {
        float pointSize, attenuation;
        int litPixels;
    };
    // w = 12: 3 * 2 / 12 = 0.5 is raised to 1; with a negative attenuation the set size is the floor.
    const Case cases[] = {{3, 0, 9}, {3, 2, 1}, {3, -2, 9}, {1, 24, 4}};
    for (const Case& c : cases) {
        auto pc = zelt::test::identityPush();
        for (int i = 0; i < 16; ++i) pc.mvp[i] *= 12.0f;
        pc.pointSize = c.pointSize;
        pc.attenuation = c.attenuation;
        pc.tint[3] = 0;
        auto img = drawOne(pc, {0, 0, 0.5f, 255, 255, 255, 255});
        EXPECT_EQ(zelt::test::countLit(img), c.litPixels) << c.pointSize << " " << c.attenuation;
    }
}

TEST_F(ShaderRender, SectionSlabKeepsTheBoundaryAndCullsBeyond)
{
    auto pc = zelt::test::identityPush();
    pc.clipN[0] = 1;
    pc.clipN[3] = 1;       // slab on, normal +x
    pc.clipInfo[0] = 0;    // offset
    pc.clipInfo[1] = 0.25f;  // half thickness
    EXPECT_EQ(zelt::test::countLit(drawOne(pc, {0.25f, 0, 0.5f, 255, 0, 0, 255})), 1);
    EXPECT_EQ(zelt::test::countLit(drawOne(pc, {0.2502f, 0, 0.5f, 255, 0, 0, 255})), 0);
    EXPECT_EQ(zelt::test::countLit(drawOne(pc, {-0.25f, 0, 0.5f, 255, 0, 0, 255})), 1);
}

TEST_F(ShaderRender, TintModes)
{
    auto pc = zelt::test::identityPush();
    const Vertex16 v{0, 0, 0.5f, 200, 100, 50, 7};
    pc.tint[3] = -1;  // the cloud's own colours, opaque whatever the alpha byte holds
    Rgba own = at(drawOne(pc, v), 16, 16);
    EXPECT_EQ(own.r, 200);
    EXPECT_EQ(own.g, 100);
    EXPECT_EQ(own.b, 50);
    EXPECT_EQ(own.a, 255);

    pc.tint[3] = -3;  // turbo ramp of the alpha byte
    Rgba turbo = at(drawOne(pc, {0, 0, 0.5f, 0, 0, 0, 128}), 16, 16);
    const double t = 128 / 255.0;
    const double c[7][3] = {{0.11408901, 0.06288341, 0.22483372},    {6.71641950, 3.18228675, 7.57158159},
                            {-66.09402360, -4.92798270, -10.09439368}, {228.76607915, 25.04986700, -91.54105330},
                            {-334.83515658, -69.31749713, 288.58588506}, {218.76372184, 67.52150568, -305.20457722},
                            {-52.88903478, -21.54527365, 110.51746477}};
    double rgb[3];
    for (int k = 0; k < 3; ++k) {
        double v2 = c[6][k];
        for (int i = 5; i >= 0; --i) v2 = c[i][k] + t * v2;
        rgb[k] = std::clamp(v2, 0.0, 1.0) * 255;
    }
    EXPECT_NEAR(turbo.r, rgb[0], 2);
    EXPECT_NEAR(turbo.g, rgb[1], 2);
    EXPECT_NEAR(turbo.b, rgb[2], 2);

    pc.tint[0] = 0.2f;
    pc.tint[1] = 0.4f;
    pc.tint[2] = 0.6f;
    pc.tint[3] = 1;  // a fixed colour
    Rgba fixed = at(drawOne(pc, v), 16, 16);
    EXPECT_NEAR(fixed.r, 51, 1);
    EXPECT_NEAR(fixed.g, 102, 1);
    EXPECT_NEAR(fixed.b, 153, 1);
}

TEST_F(ShaderRender, SoftSplatsFadeToTheRimAndIgnoreOpacityShaping)
{
    auto pc = zelt::test::identityPush();
    pc.pointSize = 15;
    pc.roundPoints = 2;
    pc.tint[3] = -1;
    pc.tint[0] = 0.5f;  // a cloud opacity that the splat must not apply
    auto img = drawOne(pc, {0, 0, 0.5f, 255, 255, 255, 255});
    EXPECT_EQ(at(img, 16, 16).a, 255);
    EXPECT_EQ(at(img, 16, 16).r, 255);
    EXPECT_EQ(at(img, 16 + 7, 16 + 7).a, 0);  // outside the round point: discarded, the clear stays
    int partial = 0;
    for (const Rgba& p : img)
        if (p.a > 10 && p.a < 245) ++partial;
    EXPECT_GT(partial, 8);
}

TEST_F(ShaderRender, SkyPaintsItsStops)
{
    VkPipeline sky = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::string err;
    ASSERT_TRUE(zelt::createSkyPipeline(vk.device(), {}, target->pass(), &sky, &layout, &err)) << err;
    float block[32] = {};
    block[0] = 1;
    block[3] = 1;  // right, tan(fov/2) = 1 (90 degrees)
    block[5] = 1;
    block[7] = 1;  // up, aspect 1
    block[10] = -1;
    block[11] = 2;  // forward, two stops
    const float stops[2][4] = {{1, 0, 0, 0.2f}, {0, 0, 1, 0.8f}};
    std::memcpy(block + 12, stops, sizeof stops);
    auto img = target->render([&](VkCommandBuffer cmd) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, sky);
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, block);
        vkCmdDraw(cmd, 3, 1, 0, 0);
    });
    Rgba top = at(img, 16, 0), bottom = at(img, 16, 32), middle = at(img, 16, 16);
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(top.r, 0);
    EXPECT_EQ(bottom.r, 255);
    EXPECT_EQ(bottom.b, 0);
    EXPECT_NEAR(middle.r, 128, 2);
    EXPECT_NEAR(middle.b, 128, 2);
    vkDestroyPipeline(vk.device(), sky, nullptr);
    vkDestroyPipelineLayout(vk.device(), layout, nullptr);
}

TEST_F(ShaderRender, TextDropsFaintCoverage)
{
    VkDevice dev = vk.device();
    VkPipeline text = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    std::string err;
    ASSERT_TRUE(zelt::createTextPipeline(dev, {}, target->pass(), &setLayout, &text, &layout, &err)) << err;
    // Left texel 0.01 coverage, right texel 0.02: only the right half is drawn.
    auto atlas = vk.createImage(VK_FORMAT_R32_SFLOAT, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 2, 1);
    const float cov[2] = {0.01f, 0.02f};
    vk.uploadImage(atlas, cov, sizeof cov);
    VkSamplerCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    si.magFilter = si.minFilter = VK_FILTER_NEAREST;
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(dev, &si, nullptr, &sampler);
    VkDescriptorPoolSize ps{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 1;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &ps;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    vkCreateDescriptorPool(dev, &pi, nullptr, &pool);
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = pool;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vkAllocateDescriptorSets(dev, &ai, &set);
    VkDescriptorImageInfo ii{sampler, atlas.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet w{};
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &ii;
    vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);

    struct TextVertex {
        float x, y, z, u, v;
        std::uint8_t r, g, b, a;
    };
    const TextVertex quad[6] = {{-1, -1, 0.5f, 0, 0, 255, 255, 255, 255}, {1, -1, 0.5f, 1, 0, 255, 255, 255, 255},
                                {1, 1, 0.5f, 1, 1, 255, 255, 255, 255},   {-1, -1, 0.5f, 0, 0, 255, 255, 255, 255},
                                {1, 1, 0.5f, 1, 1, 255, 255, 255, 255},   {-1, 1, 0.5f, 0, 1, 255, 255, 255, 255}};
    auto vb = vk.createBuffer(sizeof quad, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    std::memcpy(vb.mapped, quad, sizeof quad);
    auto pc = zelt::test::identityPush();
    auto img = target->render([&](VkCommandBuffer cmd) {
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, text);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
        VkDeviceSize off = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &vb.buffer, &off);
        zelt::cmdPushPoint(cmd, layout, pc, &target->ring());
        vkCmdDraw(cmd, 6, 1, 0, 0);
    });
    EXPECT_EQ(at(img, 4, 16).r, 0);   // 0.01 dropped
    EXPECT_GT(at(img, 28, 16).r, 0);  // 0.02 drawn
    vk.destroyBuffer(vb);
    vkDestroyDescriptorPool(dev, pool, nullptr);
    vkDestroySampler(dev, sampler, nullptr);
    vk.destroyImage(atlas);
    vkDestroyPipeline(dev, text, nullptr);
    vkDestroyPipelineLayout(dev, layout, nullptr);
    vkDestroyDescriptorSetLayout(dev, setLayout, nullptr);
}

}  // namespace

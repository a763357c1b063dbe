// The pull/push gap-fill pyramid on a real device: points drawn into a view's scene target, the seven pyramid
// passes recorded over the view's own targets and descriptor sets, and the finest pushed level read back.
#include "render/view_frame_passes.h"
#include "render/view_targets.h"
#include "render_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zelt::test::Rgba;
using zelt::test::Vertex16;
using zelt::test::VkTestContext;

constexpr int kSize = 64;  // pyramid levels 32, 16, 8, 4

class PyramidFill : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        std::string error;
        ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
        zelt::setupPushConstants(vk.physicalDevice(), vk.device());
        ASSERT_TRUE(gpu.initPipelines(zelt::test::viewServices(vk, allocator), 1, error)) << error;
        ASSERT_TRUE(gpu.ensureTargets(kSize, kSize, error)) << error;
        ASSERT_NE(gpu.pyramidPush, VK_NULL_HANDLE);
        errorsBefore = vk.validationErrors();
    }
    void TearDown() override
    {
        EXPECT_EQ(vk.validationErrors(), errorsBefore);
        for (const std::string& m : vk.validationMessages()) ADD_FAILURE() << m;
        vk.destroyBuffer(vb);
        gpu.shutdown();
        zelt::releasePushConstants(vk.device());
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        allocator.shutdown();
    }

    void pyramidPass(VkCommandBuffer cmd, VkPipeline pipeline, VkDescriptorSet set, VkFramebuffer fb, int w, int h,
                     float rx, float ry, float cx, float cy)
    {
        zelt::test::beginWholePass(cmd, gpu.pyramidPass, fb, std::uint32_t(w), std::uint32_t(h));
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gpu.pyramidLayout, 0, 1, &set, 0, nullptr);
        const float push[6] = {rx, ry, cx, cy, 0.0f, 0.0f};  // perspective: no layer depth
        vkCmdPushConstants(cmd, gpu.pyramidLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
        vkCmdDraw(cmd, 3, 1, 0, 0);
        vkCmdEndRenderPass(cmd);
    }

    // Draws the points (clip-space x, y in pixels of the scene, depth z) and runs the whole pyramid.
    void render(const std::vector<Vertex16>& points)
    {
        const auto& t = gpu.targets();
        if (!vb.buffer) vb = vk.createBuffer(1 << 20, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        ASSERT_LE(points.size() * sizeof(Vertex16), std::size_t(1 << 20));
        std::memcpy(vb.mapped, points.data(), points.size() * sizeof(Vertex16));
        vk.submitAndWait([&](VkCommandBuffer cmd) {
            zelt::resetPushRing(&gpu.pushRing());
            VkClearValue clears[2]{};
            clears[1].depthStencil = {1.0f, 0};
            zelt::test::beginWholePass(cmd, gpu.scenePass, t.sceneFramebuffer, kSize, kSize, clears, 2);
            zelt::test::drawPointBuffer(cmd, gpu.opaquePoint.pipeline, gpu.opaquePoint.layout,
                                        zelt::test::identityPush(), &gpu.pushRing(), vb.buffer,
                                        std::uint32_t(points.size()));
            vkCmdEndRenderPass(cmd);

            auto lw = [](int k) { return float(std::max(1, kSize >> (k + 1))); };
            pyramidPass(cmd, gpu.pyramidPullFirst, t.scenePostSet, t.pullFramebuffers[0], int(lw(0)), int(lw(0)),
                        float(kSize), float(kSize), 0, 0);
            for (int k = 1; k < 4; ++k)
                pyramidPass(cmd, gpu.pyramidPull, t.pullSets[std::size_t(k - 1)], t.pullFramebuffers[std::size_t(k)],
                            int(lw(k)), int(lw(k)), lw(k - 1), lw(k - 1), 0, 0);
            for (int k = 2; k >= 0; --k)
                pyramidPass(cmd, gpu.pyramidPush, t.pushSets[std::size_t(k)], t.pushFramebuffers[std::size_t(k)],
                            int(lw(k)), int(lw(k)), k == 0 ? -lw(k) : lw(k), lw(k), lw(k + 1), lw(k + 1));

            // The post pass as the frame runs it with pull-push fill on and every effect off.
            float push[28] = {};
            push[0] = push[1] = float(kSize);  // resolution
            push[10] = 1;                      // gap fill
            push[11] = 4;                      // its radius
            push[15] = 1;                      // depth scale
            push[26] = 1;                      // the pyramid ran
            // The post pass built for those effects, as the frame asks for it.
            zelt::PostPushConstants block{};
            std::memcpy(&block, push, sizeof block);
            std::string error;
            const zelt::PipelineSlot* post = gpu.postPipeline(false, zelt::postFeatures(block), error);
            ASSERT_NE(post, nullptr) << error;
            zelt::test::beginWholePass(cmd, gpu.postPass, t.postFramebuffer, kSize, kSize);
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, post->pipeline);
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, post->layout, 0, 1, &t.scenePostSet, 0,
                                    nullptr);
            vkCmdPushConstants(cmd, post->layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof push, push);
            vkCmdDraw(cmd, 3, 1, 0, 0);
            vkCmdEndRenderPass(cmd);
        });
        const VkTestContext::Image post{t.postColour.image, VK_NULL_HANDLE, t.postColour.view,
                                        zelt::kViewColorFormat, kSize, kSize};
        const auto bytes = vk.readImage(post, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        colour.assign(std::size_t(kSize) * kSize, Rgba{});
        std::memcpy(colour.data(), bytes.data(), bytes.size());
    }
    Rgba at(int x, int y) const { return colour[std::size_t(y * kSize + x)]; }

    static Vertex16 point(int px, int py, float z, Rgba c)
    {
        return {(float(px) + 0.5f) / kSize * 2 - 1, (float(py) + 0.5f) / kSize * 2 - 1, z, c.r, c.g, c.b, 255};
    }

    VkTestContext vk;
    zelt::gpu::Allocator allocator;
    zelt::ViewGpu gpu;
    VkTestContext::Buffer vb;
    std::vector<Rgba> colour;
    int errorsBefore = 0;
};

TEST_F(PyramidFill, HolesInsideTheCloudAreFilledAndTheOutsideStaysEmpty)
{
    // Every fourth pixel of a square 16..47: three pixels in four are holes at full resolution and every other
    // texel is one at half resolution.
    const Rgba red{240, 20, 20, 255};
    std::vector<Vertex16> pts;
    for (int y = 16; y < 48; y += 4)
        for (int x = 16; x < 48; x += 4) pts.push_back(point(x, y, 0.3f, red));
    render(pts);
    EXPECT_EQ(at(24, 24).r, 240) << "a pixel with its own point keeps it";
    int filled = 0, holes = 0;
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x) {
            if (x % 4 == 0 && y % 4 == 0) continue;
            ++holes;
            filled += at(x, y).r == 240 && at(x, y).g == 20;
        }
    EXPECT_EQ(filled, holes) << "every hole surrounded by the cloud is filled from the pyramid";
    EXPECT_EQ(at(2, 2).r, 0) << "far outside the outline nothing is invented";
    EXPECT_EQ(at(30, 8).r, 0) << "beside the cloud's edge (data on one side only) stays empty";
    EXPECT_EQ(at(56, 30).r, 0);
}

TEST_F(PyramidFill, HolesBetweenANearAndAFarSurfaceTakeTheNearOneOnly)
{
    // A sparse red surface at depth 0.2 over a sparse blue one at 0.9, their points interleaved: the holes
    // are filled with the nearest layer, never a mix of the two.
    const Rgba red{240, 20, 20, 255}, blue{20, 20, 240, 255};
    std::vector<Vertex16> pts;
    for (int y = 16; y < 48; y += 4)
        for (int x = 16; x < 48; x += 4) {
            pts.push_back(point(x, y, 0.2f, red));
            pts.push_back(point(x + 2, y + 2, 0.9f, blue));
        }
    render(pts);
    EXPECT_EQ(at(26, 26).b, 240) << "the far surface's own pixels stay";
    int near = 0, holes = 0;
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x) {
            if ((x % 4 == 0 && y % 4 == 0) || (x % 4 == 2 && y % 4 == 2)) continue;
            ++holes;
            near += at(x, y).r == 240 && at(x, y).b == 20;
        }
    EXPECT_EQ(near, holes);
}

}  // namespace

#pragma once
// Small offscreen scenes for checking what the built-in shaders compute: a scene pass (RGBA8 + D32) of a few
// pixels, a draw through one of the program's pipelines, and a readback.
#include "render/cloud_buffers.h"
#include "render/point_pipeline.h"
#include "render/push_constants.h"
#include "render/view_render_passes.h"
#include "render/view_targets.h"
#include "support/vk_test_context.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace zelt::test {

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct Vertex16 {
    float x, y, z;
    std::uint8_t r, g, b, a;
};

inline PointPushConstants identityPush()
{
    PointPushConstants pc{};
    for (int i = 0; i < 4; ++i) pc.mvp[i * 5] = 1.0f;
    pc.pointSize = 1.0f;
    return pc;
}

// Begins the pass over the whole width x height, with the viewport and scissor to match.
inline void beginWholePass(VkCommandBuffer cmd, VkRenderPass pass, VkFramebuffer framebuffer, std::uint32_t width,
                           std::uint32_t height, const VkClearValue* clears = nullptr, std::uint32_t clearCount = 0)
{
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {width, height}};
    begin.clearValueCount = clearCount;
    begin.pClearValues = clears;
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    VkViewport vp{0, 0, float(width), float(height), 0, 1};
    VkRect2D sc{{0, 0}, {width, height}};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    vkCmdSetScissor(cmd, 0, 1, &sc);
}

// A square framebuffer of a colour and a depth view.
inline VkFramebuffer makeFramebuffer(VkDevice device, VkRenderPass pass, VkImageView colour, VkImageView depth,
                                     std::uint32_t size)
{
    VkImageView views[2] = {colour, depth};
    VkFramebufferCreateInfo fb{};
    fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    fb.renderPass = pass;
    fb.attachmentCount = 2;
    fb.pAttachments = views;
    fb.width = fb.height = size;
    fb.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    vkCreateFramebuffer(device, &fb, nullptr, &framebuffer);
    return framebuffer;
}

// Draws count points of a vertex buffer with the pipeline and push block.
inline void drawPointBuffer(VkCommandBuffer cmd, VkPipeline pipeline, VkPipelineLayout layout,
                            const PointPushConstants& pc, PushRing* ring, VkBuffer buffer, std::uint32_t count)
{
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
    cmdPushPoint(cmd, layout, pc, ring);
    vkCmdDraw(cmd, count, 1, 0, 0);
}

// What a ViewGpu needs of the test device (no display textures).
inline ViewGpu::Services viewServices(VkTestContext& vk, gpu::Allocator& allocator)
{
    ViewGpu::Services services;
    services.physicalDevice = vk.physicalDevice();
    services.device = vk.device();
    services.allocator = &allocator;
    services.submitOnce = [&vk](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); };
    return services;
}

// A test device with the program's allocator and a cloud uploader on it; at the end every block is freed.
class UploaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        std::string error;
        ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
        uploader.init({vk.device(), &allocator,
                       [this](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); }});
    }
    void TearDown() override
    {
        uploader.shutdown();
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        allocator.shutdown();
    }

    VkTestContext vk;
    gpu::Allocator allocator;
    CloudUploader uploader;
};

class SceneTarget {
public:
    SceneTarget(VkTestContext& vk, std::uint32_t size) : vk_(vk), size_(size)
    {
        pass_ = createScenePass(vk.device(), VK_SAMPLE_COUNT_1_BIT);
        colour_ = vk.createImage(kViewColorFormat,
                                 VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                     VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                                 size, size);
        depth_ = vk.createImage(kViewDepthFormat,
                                VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, size, size);
        framebuffer_ = makeFramebuffer(vk.device(), pass_, colour_.view, depth_.view, size);
        createPushRing(vk.physicalDevice(), vk.device(), &ring_);
    }
    ~SceneTarget()
    {
        destroyPushRing(&ring_);
        vkDestroyFramebuffer(vk_.device(), framebuffer_, nullptr);
        vk_.destroyImage(colour_);
        vk_.destroyImage(depth_);
        vkDestroyRenderPass(vk_.device(), pass_, nullptr);
    }
    VkRenderPass pass() const { return pass_; }
    PushRing& ring() { return ring_; }
    const VkTestContext::Image& colour() const { return colour_; }
    const VkTestContext::Image& depth() const { return depth_; }

    // Clears to `clear` (depth 1), runs `draw` inside the pass, returns the colour image.
    std::vector<Rgba> render(const std::function<void(VkCommandBuffer)>& draw, Rgba clear = {0, 0, 0, 0})
    {
        vk_.submitAndWait([&](VkCommandBuffer cmd) {
            resetPushRing(&ring_);
            VkClearValue clears[2]{};
            clears[0].color = {{clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f}};
            clears[1].depthStencil = {1.0f, 0};
            beginWholePass(cmd, pass_, framebuffer_, size_, size_, clears, 2);
            draw(cmd);
            vkCmdEndRenderPass(cmd);
        });
        auto bytes = vk_.readImage(colour_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        std::vector<Rgba> out(std::size_t(size_) * size_);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    // Draws points from a host buffer with the given pipeline and push block.
    void drawPoints(VkCommandBuffer cmd, VkPipeline pipeline, VkPipelineLayout layout, const PointPushConstants& pc,
                    const std::vector<Vertex16>& points, VkTestContext::Buffer& buffer)
    {
        if (!buffer.buffer) buffer = vk_.createBuffer(1 << 16, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        std::memcpy(buffer.mapped, points.data(), points.size() * sizeof(Vertex16));
        drawPointBuffer(cmd, pipeline, layout, pc, &ring_, buffer.buffer, std::uint32_t(points.size()));
    }

    std::uint32_t size() const { return size_; }

private:
    VkTestContext& vk_;
    std::uint32_t size_;
    VkRenderPass pass_ = VK_NULL_HANDLE;
    VkTestContext::Image colour_, depth_;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    PushRing ring_;
};

inline int countLit(const std::vector<Rgba>& img)
{
    int n = 0;
    for (const Rgba& p : img)
        if (p.r || p.g || p.b) ++n;
    return n;
}

}  // namespace zelt::test

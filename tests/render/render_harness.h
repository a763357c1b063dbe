#pragma once
// Small offscreen scenes for checking what the built-in shaders compute: a scene pass (RGBA8 + D32) of a few
// pixels, a draw through one of the program's pipelines, and a readback.
#include "render/point_pipeline.h"
#include "render/push_constants.h"
#include "render/view_render_passes.h"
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
        VkImageView views[2] = {colour_.view, depth_.view};
        VkFramebufferCreateInfo fb{};
        fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fb.renderPass = pass_;
        fb.attachmentCount = 2;
        fb.pAttachments = views;
        fb.width = fb.height = size;
        fb.layers = 1;
        vkCreateFramebuffer(vk.device(), &fb, nullptr, &framebuffer_);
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
            VkRenderPassBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            begin.renderPass = pass_;
            begin.framebuffer = framebuffer_;
            begin.renderArea = {{0, 0}, {size_, size_}};
            begin.clearValueCount = 2;
            begin.pClearValues = clears;
            vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
            VkViewport vp{0, 0, float(size_), float(size_), 0, 1};
            VkRect2D sc{{0, 0}, {size_, size_}};
            vkCmdSetViewport(cmd, 0, 1, &vp);
            vkCmdSetScissor(cmd, 0, 1, &sc);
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
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &buffer.buffer, &offset);
        cmdPushPoint(cmd, layout, pc, &ring_);
        vkCmdDraw(cmd, std::uint32_t(points.size()), 1, 0, 0);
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

// The 3D view's post pass is built for the effects its frames ask for: each set of effects draws, pixel for
// pixel, what the pass built for every effect (its push block's flags deciding) draws over the same targets.
#include "desktop_view_support.h"
#include "render/point_pipeline.h"
#include "render/view_frame_passes.h"
#include "render/view_render_passes.h"
#include "render_harness.h"

#include <map>

namespace zelt::test {
namespace {

// Checks that a post pass tuned to a frame's effects gives the same picture as one built for every
// effect. The test sets the effect switches on the view and the shared state, and render draws a
// frame with them and hands back its pixels. everyEffectPost then runs the other pipeline over the
// targets that frame left behind, with a push block made from the same settings. So render has to
// come first, and no setting may change between the two calls. Pipelines are built on first use,
// kept across cases and destroyed in TearDown.
class SpectatorPost : public SpectatorFixture {
protected:
    void TearDown() override
    {
        // These handles belong to the device, so they go before the base TearDown. Vulkan ignores
        // a null handle in a destroy call, so a partly filled entry is no problem.
        for (auto& [samples, p] : everyEffect) {
            vkDestroyPipeline(vk.device(), p.pipeline, nullptr);
            vkDestroyPipelineLayout(vk.device(), p.layout, nullptr);
            vkDestroyDescriptorSetLayout(vk.device(), p.setLayout, nullptr);
        }
        if (pass) vkDestroyRenderPass(vk.device(), pass, nullptr);
        SpectatorFixture::TearDown();
    }

    // The last frame's post pass run again over the view's targets by the pass built for every effect.
    std::vector<Pixel> everyEffectPost(int samples)
    {
        if (!pass) pass = createPostPass(vk.device());
        // The key is the count that comes out here, not the one asked for, so cases that end at
        // the same count share one pipeline.
        const VkSampleCountFlagBits S = supportedSampleCount(vk.physicalDevice(), clampSampleCount(samples));
        // Indexing inserts an entry of null handles for a new count; the null pipeline below then
        // triggers the build.
        Generic& p = everyEffect[S];
        std::string error;
        if (!p.pipeline) {
            EXPECT_TRUE(createPostPipeline(vk.device(), {S, false}, pass, &p.setLayout, &p.pipeline, &p.layout, &error,
                                           false))
                << error;
        }
        const ViewTargets& t = view.targets();
        // pullPushRan comes from the frame just rendered, so the block tells the shader whether
        // that frame's pyramid was filled.
        const PostPushConstants block = view.postBlock(shared, t.width, t.height, false, view.stats.pullPushRan);
        vk.submitAndWait([&](VkCommandBuffer cmd) {
            beginWholePass(cmd, pass, t.postFramebuffer, std::uint32_t(t.width), std::uint32_t(t.height));
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline);
            // The set was made for the view's own pipeline; Vulkan accepts it here only while this
            // layout's set layout is defined identically.
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.layout, 0, 1, &t.scenePostSet, 0, nullptr);
            vkCmdPushConstants(cmd, p.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof block, &block);
            // No vertex buffer is bound: the three vertices come from the vertex shader alone.
            vkCmdDraw(cmd, 3, 1, 0, 0);
            vkCmdEndRenderPass(cmd);
        });
        return postPicture(t);
    }

    struct Generic {
        VkPipeline pipeline = VK_NULL_HANDLE;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    };
    std::map<VkSampleCountFlagBits, Generic> everyEffect;
    VkRenderPass pass = VK_NULL_HANDLE;
};

std::size_t differingPixels(const std::vector<Pixel>& a, const std::vector<Pixel>& b)
{
    // A size mismatch counts as a full difference: 19200 pixels against none gives 19200, never a
    // misleading 0.
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += std::memcmp(&a[i], &b[i], sizeof(Pixel)) != 0 ? 1 : 0;
    return n;
}

TEST_F(SpectatorPost, EachSetOfEffectsDrawsWhatThePassOfEveryEffectDraws)
{
    struct Case {
        const char* what;
        bool edl, ssao, normals, sobel, curvature, gapFill, interp, localShade, pyramid, ortho;
        int samples;
    };
    // Rows with pyramid set also set gapFill, which the pullPushRan check in the loop relies on.
    const Case cases[] = {
        {"no effect", false, false, false, false, false, false, false, false, false, false, 1},
        {"eye-dome lighting", true, false, false, false, false, false, false, false, false, false, 1},
        {"ambient occlusion", false, true, false, false, false, false, false, false, false, false, 1},
        {"normals", false, false, true, false, false, false, false, false, false, false, 1},
        {"outline", false, false, false, true, false, false, false, false, false, false, 1},
        {"curvature", false, false, false, false, true, false, false, false, false, false, 1},
        {"gap fill by rings", true, false, false, false, false, true, false, false, false, false, 1},
        {"rings, interpolated, shaded here", true, false, true, false, false, true, true, true, false, false, 1},
        {"gap fill by the pyramid", true, false, false, false, false, true, false, false, true, false, 1},
        {"pyramid, shaded here", true, true, false, false, false, true, false, true, true, false, 1},
        {"every effect", true, true, true, true, true, true, true, false, false, false, 1},
        {"every effect, top view", true, true, true, true, true, true, true, true, false, true, 1},
        {"pyramid, top view", false, false, true, true, false, true, false, true, true, true, 1},
        {"eye-dome lighting and rings, 4 samples", true, false, false, false, true, true, false, false, false, false, 4},
    };
    view.cloudDisplay.pointSize = 1.0f;  // gaps for the fills
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The view and shared state outlive each case, so every switch is written each time, off
        // as well as on; otherwise one case's effects would carry into the next.
        view.post.edl = c.edl;
        view.post.ssao = c.ssao;
        view.post.ssne = c.normals;
        view.post.sobel = c.sobel;
        shared.curvEnabled = c.curvature ? 1 : 0;
        shared.gapFill = c.gapFill ? 1 : 0;
        shared.gapFillInterp = c.interp ? 1 : 0;
        shared.gapFillLocalShade = c.localShade ? 1 : 0;
        shared.gapFillPullPush = c.pyramid ? 1 : 0;
        view.camera.orthographic = c.ortho;
        view.antiAliasing = c.samples;
        const std::vector<Pixel> built = render(160, 120);
        EXPECT_EQ(view.stats.pullPushRan, c.pyramid);
        std::size_t drawn = 0;
        for (const Pixel& p : built) drawn += isBackground(p) ? 0 : 1;
        // Two blank pictures would also match, so over 1000 of the 160 x 120 = 19200 pixels must
        // show the scene.
        EXPECT_GT(drawn, 1000u) << "the scene is in the picture";
        EXPECT_EQ(differingPixels(built, everyEffectPost(c.samples)), 0u);
    }
}

}  // namespace
}  // namespace zelt::test

#pragma once
// The GPU state of a desktop 3D view apart from its cloud buffers: render passes, the descriptor pool and
// samplers, the pipelines in their fixed slots, and the size-dependent target set (render/view_target_set.h)
// it makes and frees. Up to four target sets can be parked for the view's further windows, and one more is the
// orthophoto tiles'.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include <vulkan/vulkan.h>

#include "render/gpu_allocator.h"
#include "render/point_pipeline.h"
#include "render/push_constants.h"
#include "render/view_target_set.h"

namespace zelt {

struct PipelineSlot {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
};

// What a view's GPU state is made with (declared at namespace scope so that the view's header can name it).
struct ViewGpuServices {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    gpu::Allocator* allocator = nullptr;
    // Records into a one-time command buffer, submits it and waits.
    std::function<void(const std::function<void(VkCommandBuffer)>&)> submitOnce;
    // The UI's texture registry: the display texture goes through it (a null hook is allowed in tests).
    std::function<void*(VkSampler, VkImageView, VkImageLayout)> addTexture;
    std::function<void(void*)> removeTexture;
};

class ViewGpu {
public:
    using Services = ViewGpuServices;

    ~ViewGpu();

    // First-use set-up; later calls return the stored outcome. antiAliasing is the view's sample setting.
    bool initPipelines(const Services& services, int antiAliasing, std::string& error);
    // Rebuilds the scene pass and every pipeline for a sample count.
    bool buildPipelines(VkSampleCountFlagBits samples, std::string& error);
    // Makes the live target set fit a size. False (nothing built, the frame is to be skipped) with a sentence
    // when the size is beyond the device's image limit or graphics memory runs out.
    bool ensureTargets(int width, int height, std::string& error);
    bool allocateTargetSets();
    // Exchanges the live target set with the parked one of a window slot (0..3).
    void swapTargets(int slot);
    // Frees a window slot's parked targets (the slot gets new ones when it is drawn again).
    void destroyParked(int slot);
    // Exchanges the live target set with the orthophoto tiles' own, which is kept from one tile to the next.
    void swapTileTargets()
    {
        std::swap(live_, tile_);
        tileLive_ = !tileLive_;
    }
    void destroyTileTargets() { destroyTargets(tile_, true); }
    void destroyTargets(ViewTargets& targets, bool keepSets);
    void shutdown();

    VkSampleCountFlagBits sampleCount() const { return samples_; }
    const ViewTargets& targets() const { return live_; }
    const ViewTargets& parked(int slot) const { return parked_[std::size_t(slot)]; }
    PushRing& pushRing() { return ring_; }
    // Moves with every build of the pipelines or of a window's target set: what a target held before is gone.
    std::uint64_t builds() const { return builds_; }

    // Render passes and pipeline slots, for the frame recorder.
    VkRenderPass scenePass = VK_NULL_HANDLE, sceneContinuePass = VK_NULL_HANDLE, postPass = VK_NULL_HANDLE, overlayPass = VK_NULL_HANDLE;
    VkRenderPass postContinuePass = VK_NULL_HANDLE, compositePass = VK_NULL_HANDLE, pyramidPass = VK_NULL_HANDLE;
    PipelineSlot opaquePoint, overlayLine, line, mesh, sky, texQuad, singleSampleMesh, compositePost, scenePost;
    std::array<PipelineSlot, 5> blendPoint;
    VkPipeline pyramidPullFirst = VK_NULL_HANDLE, pyramidPull = VK_NULL_HANDLE, pyramidPush = VK_NULL_HANDLE;
    VkPipelineLayout pyramidLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout postSetLayout = VK_NULL_HANDLE, compositeSetLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout texQuadSetLayout = VK_NULL_HANDLE;
    VkSampler targetSampler = VK_NULL_HANDLE, texQuadSampler = VK_NULL_HANDLE, displaySampler = VK_NULL_HANDLE;
    VkBuffer frameVertexBuffer = VK_NULL_HANDLE;
    gpu::Allocation frameVertexMemory;
    // The last frame's line-layer vertices: their hash, their size, and whether the buffer holds them (not once
    // it is made).
    struct FrameVertices {
        std::uint64_t hash = 0;
        std::size_t bytes = 0;
        bool written = false;
    } frameVertices;

    // The post pass and the line composite are built for the effects of the frames that draw them (the post
    // pass's feature bits, render/point_pipeline.h): a build makes the two slots for these, and a frame asking for
    // others gets pipelines built for those when it first asks, kept until the next build (the last eight of each
    // kind). Null with a sentence when one cannot be built.
    std::int32_t scenePostFeatures = kPostEdl, compositePostFeatures = 0;
    const PipelineSlot* postPipeline(bool composite, std::int32_t features, std::string& error);

    static constexpr VkDeviceSize kFrameVertexBytes = 33554432;  // room for 2,097,152 vertices of 16 bytes

private:
    bool makeTargetImage(VkFormat format, VkImageUsageFlags usage, VkSampleCountFlagBits samples, int w, int h,
                   ViewImage& out, std::string& error);
    void destroyImage(ViewImage& image);
    void destroyPipelines();
    bool buildTargets(int width, int height, std::string& error);

    struct PostVariant {
        bool composite = false;
        std::int32_t features = 0;
        PipelineSlot slot;
    };
    std::int32_t builtScenePost_ = 0, builtCompositePost_ = 0;
    // Oldest first; a list, so the slot handed out stays where it is when a later build adds or drops one.
    std::list<PostVariant> postVariants_;

    Services s_;
    bool initRan_ = false, initOk_ = false;
    std::string initError_;
    VkSampleCountFlagBits samples_ = VK_SAMPLE_COUNT_1_BIT;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    PushRing ring_;
    ViewTargets live_;
    std::array<ViewTargets, 4> parked_;
    ViewTargets tile_;
    bool tileLive_ = false;  // the tiles' set stands in for the live one
    int activeSlot_ = -1;
    std::uint64_t builds_ = 0;
};

}  // namespace zelt

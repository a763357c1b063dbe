/*
 * Owns the GPU objects a 3D view renders with, from passes and pipelines to the images sized to
 * its window. initPipelines runs once and makes what does not depend on the sample count, then has
 * buildPipelines make what does; ensureTargets must follow before drawing, to give the live target
 * set its images. Drawing goes to the live set, and swapTargets exchanges it with one of four
 * parked sets so that several windows share the same pipelines. A new sample count empties the
 * parked sets, because their framebuffers and descriptor sets end with the old one. Objects are
 * destroyed only after the device has gone idle.
 */
#include "render/view_targets.h"

#include "render/point_pipeline.h"
#include "render/view_render_passes.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/parallel.h"

namespace zelt {
namespace {

// Clamping to the edge keeps reads beside the border from wrapping to the other side, and a maxLod
// of 0 fits images with a single mip level. Returns null on failure.
VkSampler makeSampler(VkDevice device, VkFilter filter)
{
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = 0.0f;
    VkSampler s = VK_NULL_HANDLE;
    return vkCreateSampler(device, &info, nullptr, &s) == VK_SUCCESS ? s : VK_NULL_HANDLE;
}

// The views must come in the attachment order of the pass, such as multisampled colour, depth,
// resolve. Returns null on failure, which the callers test.
VkFramebuffer makeFramebuffer(VkDevice device, VkRenderPass pass, std::initializer_list<VkImageView> views, int w,
                              int h)
{
    std::vector<VkImageView> v(views);
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = pass;
    info.attachmentCount = std::uint32_t(v.size());
    info.pAttachments = v.data();
    info.width = std::uint32_t(w);
    info.height = std::uint32_t(h);
    info.layers = 1;
    VkFramebuffer fb = VK_NULL_HANDLE;
    return vkCreateFramebuffer(device, &info, nullptr, &fb) == VK_SUCCESS ? fb : VK_NULL_HANDLE;
}

// Fills bindings 0 to 3 of one set. All four must name a valid view, so callers with fewer images
// repeat one. The set must not be in use by the GPU while it is written.
void writeFourSamplers(VkDevice device, VkDescriptorSet set, VkSampler sampler,
                       const std::array<std::pair<VkImageView, VkImageLayout>, 4>& views)
{
    if (!set) return;
    // The writes point into this array, so both must stay alive until the update call below.
    VkDescriptorImageInfo images[4];
    VkWriteDescriptorSet writes[4]{};
    for (std::uint32_t i = 0; i < 4; ++i) {
        images[i] = {sampler, views[i].first, views[i].second};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    vkUpdateDescriptorSets(device, 4, writes, 0, nullptr);
}

// Clears the slot afterwards, so a second call does nothing. The GPU must no longer be using the
// pipeline.
void destroySlot(VkDevice d, PipelineSlot& s)
{
    if (s.pipeline) vkDestroyPipeline(d, s.pipeline, nullptr);
    if (s.layout) vkDestroyPipelineLayout(d, s.layout, nullptr);
    s = PipelineSlot{};
}

// A descriptor must name the layout its image is in when sampled. These are the final layouts the
// scene pass gives its readable colour and its depth, so a change there has to be made here too.
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkImageLayout kDepthRead = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;

}  // namespace

// Does nothing if shutdown has already run. Otherwise the device and allocator given to
// initPipelines must still exist.
ViewGpu::~ViewGpu() { shutdown(); }

// Only the first call does the work. Later calls return its result and its error text, ignore
// their arguments and do not retry a failure. What was made before a failure stays in the members
// until shutdown.
bool ViewGpu::initPipelines(const Services& services, int antiAliasing, std::string& error)
{
    if (initRan_) {
        error = initError_;
        return initOk_;
    }
    initRan_ = true;
    // Stored before anything is created, so that shutdown can also clean up after a start that
    // stopped halfway.
    s_ = services;
    VkDevice d = s_.device;
    auto fail = [&](const char* what) {
        initError_ = what;
        error = initError_;
        return false;
    };
    // These five passes have single-sampled attachments, so they outlive a change of sample count
    // and only shutdown destroys them.
    postPass = createPostPass(d);
    postContinuePass = createPostContinuePass(d);
    overlayPass = createOverlayPass(d);
    compositePass = createLineCompositePass(d);
    pyramidPass = createPyramidPass(d);
    if (!postPass || !postContinuePass || !overlayPass || !compositePass || !pyramidPass) return fail("the view's render passes could not be made");
    // Five target sets of eight sets of four samplers: the main window's, three further windows' and the tiles'.
    VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 160};
    // 5 x 8 gives the 40 sets and 40 x 4 the 160 descriptors, so a sixth target set needs both
    // raised. Without the flag for freeing single sets, they return only when the whole pool is
    // reset or destroyed.
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 40;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &size;
    if (vkCreateDescriptorPool(d, &pi, nullptr, &pool_) != VK_SUCCESS) return fail("the view's descriptor pool could not be made");
    // Nearest filtering returns texels unmixed: a depth averaged across an edge would lie on
    // neither surface.
    targetSampler = makeSampler(d, VK_FILTER_NEAREST);
    if (!targetSampler) return fail("the view's sampler could not be made");
    std::string e;
    if (!createTexQuadLayout(d, &texQuadSetLayout, &e)) return fail("the view's texture layout could not be made");
    texQuadSampler = makeSampler(d, VK_FILTER_NEAREST);
    VkBufferCreateInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bi.size = kFrameVertexBytes;
    bi.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!s_.allocator->createBuffer(bi, gpu::MemoryUse::HostWrite, frameVertexBuffer, frameVertexMemory, e))
        return fail("the view's vertex buffer could not be made");
    frameVertices = {};
    // The wish is first cut to a count Vulkan knows and then to one the device has: 16 becomes 8,
    // and 4 if 8 is not supported.
    const VkSampleCountFlagBits S = supportedSampleCount(s_.physicalDevice, clampSampleCount(antiAliasing));
    if (!buildPipelines(S, e)) return fail(("3D pipeline unavailable: " + e).c_str());
    initOk_ = true;
    return true;
}

// Removes what is tied to the sample count or built along with it, leaving the pool, the samplers
// and the single-sampled passes. The GPU must be idle; both callers wait first. Handles are
// nulled, so it can run again after a build that stopped partway.
void ViewGpu::destroyPipelines()
{
    VkDevice d = s_.device;
    for (PipelineSlot* slot : {&opaquePoint, &overlayLine, &line, &mesh, &sky, &texQuad, &singleSampleMesh,
                               &compositePost, &scenePost})
        destroySlot(d, *slot);
    for (PipelineSlot& slot : blendPoint) destroySlot(d, slot);
    // Each variant owns its pipeline and pipeline layout but only borrows the set layouts, which
    // are destroyed once, below.
    for (PostVariant& v : postVariants_) destroySlot(d, v.slot);
    postVariants_.clear();
    for (VkPipeline* p : {&pyramidPullFirst, &pyramidPull, &pyramidPush}) {
        if (*p) vkDestroyPipeline(d, *p, nullptr);
        *p = VK_NULL_HANDLE;
    }
    if (pyramidLayout) vkDestroyPipelineLayout(d, pyramidLayout, nullptr);
    pyramidLayout = VK_NULL_HANDLE;
    // createPostPipeline hands these out together with the pipelines, so they are destroyed and
    // made again with them.
    for (VkDescriptorSetLayout* l : {&postSetLayout, &compositeSetLayout}) {
        if (*l) vkDestroyDescriptorSetLayout(d, *l, nullptr);
        *l = VK_NULL_HANDLE;
    }
    for (VkRenderPass* pass : {&scenePass, &sceneContinuePass}) {
        if (*pass) vkDestroyRenderPass(d, *pass, nullptr);
        *pass = VK_NULL_HANDLE;
    }
}

// Used for the first build and for a change of sample count. The old objects go before the new
// ones are made, so after a failure there is no earlier state to fall back on. samples_ changes
// only once every pipeline has been built.
bool ViewGpu::buildPipelines(VkSampleCountFlagBits S, std::string& error)
{
    VkDevice d = s_.device;
    // Nothing may be destroyed, nor the pool reset, while submitted work still uses it.
    vkDeviceWaitIdle(d);
    destroyPipelines();
    // The reset takes back every set at once, so each stored set handle must be forgotten: the
    // live ones here, the others through destroyTargets with keepSets false.
    if (pool_) vkResetDescriptorPool(d, pool_, 0);
    live_.scenePostSet = live_.compositeSet = VK_NULL_HANDLE;
    live_.pullSets = {};
    live_.pushSets = {};
    // Every parked set goes, the one parked for the window drawn now too: its descriptor sets went with the
    // pool reset and its framebuffers belong to the old sample count. Its window rebuilds on its next frame.
    for (int i = 0; i < 4; ++i) destroyTargets(parked_[std::size_t(i)], false);
    destroyTargets(tile_, false);
    // buildTargets raises this count again when it remakes the live images, so one rebuild can add
    // two. Compare it for change, not for a step of one.
    ++builds_;
    scenePass = createScenePass(d, S);
    sceneContinuePass = createSceneContinuePass(d, S);
    if (!scenePass || !sceneContinuePass) {
        error = "the scene render pass could not be made";
        return false;
    }
    const PipelineConfig cfg{S, false};
    // Made on the first build and kept through later ones until shutdown.
    if (!ring_.device) createPushRing(s_.physicalDevice, d, &ring_);
    // The driver compiles each pipeline on the thread that creates it: they are made side by side, the
    // pyramid's after the post pass whose set layout it shares.
    const PipelineConfig single{VK_SAMPLE_COUNT_1_BIT, false};
    // Each job writes only its own slots and its own error text, so they need no lock. A job that
    // needs another's output has to share a lambda with it, as the pyramid does with the post
    // pipeline.
    std::vector<std::function<bool(std::string&)>> builds = {
        [&](std::string& e) { return createOpaquePointPipeline(d, cfg, scenePass, &opaquePoint.pipeline, &opaquePoint.layout, &e); },
        [&](std::string& e) { return createOverlayLinePipeline(d, cfg, scenePass, &overlayLine.pipeline, &overlayLine.layout, &e); },
        [&](std::string& e) { return createLinePipeline(d, cfg, scenePass, &line.pipeline, &line.layout, &e); },
        [&](std::string& e) { return createMeshPipeline(d, cfg, scenePass, &mesh.pipeline, &mesh.layout, &e); },
        [&](std::string& e) { return createSkyPipeline(d, cfg, scenePass, &sky.pipeline, &sky.layout, &e); },
        [&](std::string& e) {
            // A missing set layout counts as success, so the other pipelines are still built.
            return !texQuadSetLayout ||
                   createTexQuadPipeline(d, cfg, scenePass, texQuadSetLayout, &texQuad.pipeline, &texQuad.layout, &e);
        },
        [&](std::string& e) {
            // Drawn in the overlay pass, whose attachments have one sample, so it takes the
            // single-sample configuration instead of the scene's.
            return createMeshPipeline(d, single, overlayPass, &singleSampleMesh.pipeline, &singleSampleMesh.layout, &e);
        },
        [&](std::string& e) {
            return createPostPipeline(d, cfg, compositePass, &compositeSetLayout, &compositePost.pipeline,
                                      &compositePost.layout, &e, true, compositePostFeatures);
        },
        [&](std::string& e) {
            return createPostPipeline(d, cfg, postPass, &postSetLayout, &scenePost.pipeline, &scenePost.layout, &e,
                                      false, scenePostFeatures) &&
                   createPyramidPipelines(d, cfg, pyramidPass, postSetLayout, &pyramidPullFirst, &pyramidPull,
                                          &pyramidPush, &pyramidLayout, &e);
        },
    };
    // i is captured by value because the job runs after the loop has moved on. Slots 0 to 4 get
    // the variants 1 to 5.
    for (int i = 0; i < 5; ++i)
        builds.push_back([&, i](std::string& e) {
            return createBlendPointPipeline(d, cfg, scenePass, false, i + 1, &blendPoint[std::size_t(i)].pipeline,
                                            &blendPoint[std::size_t(i)].layout, &e);
        });
    std::vector<std::string> errors(builds.size());
    // Bytes rather than vector<bool>, which packs several flags into one byte that different
    // threads may not write at once.
    std::vector<char> built(builds.size(), 0);
    parallelForEach(builds.size(), [&](std::uint64_t i) { built[i] = builds[i](errors[i]) ? 1 : 0; });
    bool ok = true;
    // Reports the first failure in list order, not the first to happen, so the message does not
    // depend on thread timing.
    for (std::size_t i = 0; i < builds.size() && ok; ++i)
        if (!built[i]) {
            error = errors[i];
            ok = false;
        }
    if (!ok) return false;
    samples_ = S;
    // Records what the pipelines were built with, so that postPipeline compares a request with
    // that and not with a wish changed since.
    builtScenePost_ = scenePostFeatures;
    builtCompositePost_ = compositePostFeatures;
    if (!allocateTargetSets()) {
        error = "the view's descriptor sets could not be allocated";
        return false;
    }
    // Targets of the old sample count no longer fit the new render pass.
    if (live_.width > 0) {
        // The size is copied first because destroyTargets sets it to 0. The sets are kept, as they
        // were allocated just above and buildTargets will fill them.
        const int w = live_.width, h = live_.height;
        destroyTargets(live_, true);
        return buildTargets(w, h, error);
    }
    return true;
}

// Looks at the built pipeline first, then at the kept variants, and creates one only if neither
// has these features. Returns null if the base pipeline is missing or creation fails. The pointer
// leads into this object's storage and ends when its variant is evicted or the pipelines are
// rebuilt.
const PipelineSlot* ViewGpu::postPipeline(bool composite, std::int32_t features, std::string& error)
{
    const PipelineSlot& built = composite ? compositePost : scenePost;
    if (!built.pipeline) return nullptr;
    if (features == (composite ? builtCompositePost_ : builtScenePost_)) return &built;
    for (const PostVariant& v : postVariants_)
        if (v.composite == composite && v.features == features) return &v.slot;
    // A few sets of effects at most in a session; past that the oldest of its kind goes. Every frame waits for
    // its submission, and a frame asks once for each kind, so no recorded frame still uses it.
    constexpr std::size_t kKeptOfAKind = 8;
    const auto ofThisKind = [composite](const PostVariant& v) { return v.composite == composite; };
    // The two kinds are counted apart: with eight scene variants and three composite ones, a new
    // scene variant evicts a scene one and the composite ones stay.
    if (std::size_t(std::count_if(postVariants_.begin(), postVariants_.end(), ofThisKind)) >= kKeptOfAKind) {
        // New variants go to the end, so the first match is the one created earliest, however
        // recently it was used.
        const auto oldest = std::find_if(postVariants_.begin(), postVariants_.end(), ofThisKind);
        destroySlot(s_.device, oldest->slot);
        postVariants_.erase(oldest);
    }
    PostVariant v{composite, features, {}};
    const PipelineConfig cfg{samples_, false};
    if (!createPostVariant(s_.device, cfg, composite ? compositePass : postPass,
                           composite ? compositeSetLayout : postSetLayout, &v.slot.pipeline, &v.slot.layout, &error,
                           composite, features)) {
        // A failed creation may have left one of the two handles behind; this frees it.
        destroySlot(s_.device, v.slot);
        return nullptr;
    }
    postVariants_.push_back(v);
    return &postVariants_.back().slot;
}

// Takes eight sets from the pool for the live targets, all or none. It overwrites the handles
// without freeing old sets, so it is called only where the live set has lost them or never had
// them.
bool ViewGpu::allocateTargetSets()
{
    VkDescriptorSetLayout layouts[8] = {postSetLayout, compositeSetLayout, postSetLayout, postSetLayout,
                                        postSetLayout, postSetLayout, postSetLayout, postSetLayout};
    VkDescriptorSet sets[8]{};
    VkDescriptorSetAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    ai.descriptorPool = pool_;
    ai.descriptorSetCount = 8;
    ai.pSetLayouts = layouts;
    if (!pool_ || vkAllocateDescriptorSets(s_.device, &ai, sets) != VK_SUCCESS) return false;
    live_.scenePostSet = sets[0];
    live_.compositeSet = sets[1];
    // Pull and push sets alternate from index 2: j = 0 takes 2 and 3, j = 1 takes 4 and 5, j = 2
    // takes 6 and 7. They share one layout, so only index 1 must match the composite layout.
    for (int j = 0; j < 3; ++j) {
        live_.pullSets[std::size_t(j)] = sets[2 + 2 * j];
        live_.pushSets[std::size_t(j)] = sets[3 + 2 * j];
    }
    return true;
}

// If the view fails after the image was made, the image stays in out. The caller must then destroy
// the target set, which buildTargets does.
bool ViewGpu::makeTargetImage(VkFormat format, VkImageUsageFlags usage, VkSampleCountFlagBits samples, int w, int h,
                        ViewImage& out, std::string& error)
{
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {std::uint32_t(w), std::uint32_t(h), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::string why;
    if (!s_.allocator->createImage(info, gpu::MemoryUse::DeviceLocal, out.image, out.memory, why)) {
        error = "capture: not enough GPU memory";
        return false;
    }
    VkImageViewCreateInfo v{};
    v.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    v.image = out.image;
    v.viewType = VK_IMAGE_VIEW_TYPE_2D;
    v.format = format;
    // The pyramid's depth is an R32F colour image, so only D32 takes the depth aspect. The range
    // is one mip level and one layer, both from 0.
    v.subresourceRange = {VkImageAspectFlags(format == VK_FORMAT_D32_SFLOAT ? VK_IMAGE_ASPECT_DEPTH_BIT
                                                                             : VK_IMAGE_ASPECT_COLOR_BIT),
                          0, 1, 0, 1};
    if (vkCreateImageView(s_.device, &v, nullptr, &out.view) != VK_SUCCESS) {
        out.view = VK_NULL_HANDLE;
        error = "capture: not enough GPU memory";
        return false;
    }
    return true;
}

// The view goes before the image it refers to. The record is reset, so an empty or half-made one
// can be passed as well.
void ViewGpu::destroyImage(ViewImage& img)
{
    if (img.view) vkDestroyImageView(s_.device, img.view, nullptr);
    if (img.image) s_.allocator->destroyImage(img.image, img.memory);
    img = ViewImage{};
}

// Cheap to call each frame: with the size unchanged and the sets present it returns at once.
// Otherwise it waits for the GPU and remakes all images of the live set.
bool ViewGpu::ensureTargets(int width, int height, std::string& error)
{
    // A collapsed window still gets valid images: 0 x 600 becomes 8 x 600.
    width = std::max(width, 8);
    height = std::max(height, 8);
    if (live_.width == width && live_.height == height && live_.sceneColour.image && live_.scenePostSet &&
        live_.compositeSet)
        return true;
    // Happens for a slot swapped in for the first time, or one whose sets went with a pool reset.
    if (!live_.scenePostSet || !live_.compositeSet) {
        if (!allocateTargetSets()) {
            error = "the view's descriptor sets could not be allocated";
            return false;
        }
    }
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(s_.physicalDevice, &props);
    const std::uint32_t maxSide = props.limits.maxImageDimension2D;
    // Tested before the old targets are destroyed, so a refused size leaves them as they were.
    if (std::uint32_t(width) > maxSide || std::uint32_t(height) > maxSide) {
        error = "The view of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is larger than the graphics device allows (" + std::to_string(maxSide) + " pixels a side).";
        return false;
    }
    vkDeviceWaitIdle(s_.device);
    destroyTargets(live_, true);
    return buildTargets(width, height, error);
}

// Expects a live set without images but with its descriptor sets allocated. On failure everything
// made so far is destroyed and the size returns to 0, so the next ensureTargets tries again.
bool ViewGpu::buildTargets(int w, int h, std::string& error)
{
    // The tiles' own set is made while it stands in for the live one: what the view's targets hold stays.
    if (!tileLive_) ++builds_;
    const VkSampleCountFlagBits S = samples_;
    const bool ms = S != VK_SAMPLE_COUNT_1_BIT;
    constexpr VkImageUsageFlags colourSampled = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    constexpr VkImageUsageFlags depthSampled = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    ViewTargets& t = live_;
    t.width = w;
    t.height = h;
    // The chain stops at the first image that fails. With several samples, sceneColour and
    // lineColour are the single-sampled resolve targets, while the depths keep all their samples.
    bool ok = makeTargetImage(kViewColorFormat, colourSampled, VK_SAMPLE_COUNT_1_BIT, w, h, t.sceneColour, error) &&
              makeTargetImage(kViewDepthFormat, depthSampled, S, w, h, t.sceneDepth, error) &&
              (!ms || makeTargetImage(kViewColorFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, S, w, h, t.sceneMultisample, error)) &&
              makeTargetImage(kViewColorFormat, colourSampled, VK_SAMPLE_COUNT_1_BIT, w, h, t.postColour, error) &&
              makeTargetImage(kViewDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT, w, h,
                        t.postDepth, error) &&
              makeTargetImage(kViewColorFormat, colourSampled, VK_SAMPLE_COUNT_1_BIT, w, h, t.lineColour, error) &&
              makeTargetImage(kViewDepthFormat, depthSampled, S, w, h, t.lineDepth, error) &&
              (!ms || makeTargetImage(kViewColorFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, S, w, h, t.lineMultisample, error));
    VkDevice d = s_.device;
    if (ok) {
        // The order follows makePass: colour 0, depth 1, resolve 2. The continuing scene pass is
        // compatible, so it can use the same framebuffers.
        t.sceneFramebuffer = ms ? makeFramebuffer(d, scenePass, {t.sceneMultisample.view, t.sceneDepth.view, t.sceneColour.view}, w, h)
                                : makeFramebuffer(d, scenePass, {t.sceneColour.view, t.sceneDepth.view}, w, h);
        t.lineFramebuffer = ms ? makeFramebuffer(d, scenePass, {t.lineMultisample.view, t.lineDepth.view, t.lineColour.view}, w, h)
                               : makeFramebuffer(d, scenePass, {t.lineColour.view, t.lineDepth.view}, w, h);
        t.postFramebuffer = makeFramebuffer(d, postPass, {t.postColour.view, t.postDepth.view}, w, h);
        // The overlay and composite framebuffers reuse the post images, so those passes draw onto
        // the post output itself.
        t.overlayFramebuffer = makeFramebuffer(d, overlayPass, {t.postColour.view, t.postDepth.view}, w, h);
        t.compositeFramebuffer = makeFramebuffer(d, compositePass, {t.postColour.view}, w, h);
        ok = t.sceneFramebuffer && t.lineFramebuffer && t.postFramebuffer && t.overlayFramebuffer &&
             t.compositeFramebuffer;
        if (!ok) error = "capture: not enough GPU memory";
    }
    constexpr VkImageUsageFlags pyramidUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    auto level = [&](int n, ViewImage& c, ViewImage& z, VkFramebuffer& fb) {
        // Level 0 is half the size and level 3 a sixteenth: 1920 x 1080 gives 960 x 540, 480 x
        // 270, 240 x 135 and 120 x 67. The floor of 1 is needed for the smallest targets, where 8
        // >> 4 is 0.
        const int lw = std::max(1, w >> (n + 1)), lh = std::max(1, h >> (n + 1));
        if (!makeTargetImage(kViewColorFormat, pyramidUsage, VK_SAMPLE_COUNT_1_BIT, lw, lh, c, error) ||
            !makeTargetImage(kPyramidDepthFormat, pyramidUsage, VK_SAMPLE_COUNT_1_BIT, lw, lh, z, error))
            return false;
        fb = makeFramebuffer(d, pyramidPass, {c.view, z.view}, lw, lh);
        if (!fb) error = "capture: not enough GPU memory";
        return fb != VK_NULL_HANDLE;
    };
    for (int n = 0; ok && n < 4; ++n)
        ok = level(n, t.pullColour[std::size_t(n)], t.pullDepth[std::size_t(n)], t.pullFramebuffers[std::size_t(n)]);
    for (int n = 0; ok && n < 3; ++n)
        ok = level(n, t.pushColour[std::size_t(n)], t.pushDepth[std::size_t(n)], t.pushFramebuffers[std::size_t(n)]);
    if (!ok) {
        destroyTargets(t, true);
        return false;
    }
    // Every pyramid level is readable even when a frame does not render it.
    s_.submitOnce([&](VkCommandBuffer cmd) {
        std::vector<VkImageMemoryBarrier> barriers;
        auto add = [&](const ViewImage& img) {
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            // The images are new and hold nothing worth keeping, so the old content may be dropped
            // and there is no earlier write to wait for.
            b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            b.newLayout = kRead;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = img.image;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            barriers.push_back(b);
        };
        for (int n = 0; n < 4; ++n) {
            add(t.pullColour[std::size_t(n)]);
            add(t.pullDepth[std::size_t(n)]);
        }
        for (int n = 0; n < 3; ++n) {
            add(t.pushColour[std::size_t(n)]);
            add(t.pushDepth[std::size_t(n)]);
        }
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, std::uint32_t(barriers.size()), barriers.data());
    });
    const VkSampler smp = targetSampler;
    // Bindings 2 and 3 take push level 0, the finest filled level, beside the scene's own colour
    // and depth.
    writeFourSamplers(d, t.scenePostSet, smp,
                      {{{t.sceneColour.view, kRead}, {t.sceneDepth.view, kDepthRead}, {t.pushColour[0].view, kRead},
                        {t.pushDepth[0].view, kRead}}});
    // Only the line colour and its depth matter here; the colour is repeated so that bindings 2
    // and 3 are valid too.
    writeFourSamplers(d, t.compositeSet, smp,
                      {{{t.lineColour.view, kRead}, {t.lineDepth.view, kDepthRead}, {t.lineColour.view, kRead},
                        {t.lineColour.view, kRead}}});
    for (int j = 0; j < 3; ++j) {
        const auto J = std::size_t(j);
        writeFourSamplers(d, t.pullSets[J], smp,
                          {{{t.pullColour[J].view, kRead}, {t.pullDepth[J].view, kRead}, {t.pullColour[J].view, kRead},
                            {t.pullDepth[J].view, kRead}}});
        // Each push set pairs a pull level with the next coarser push level: 0 with push 1, 1 with
        // push 2. There is no push level 3, so level 2 takes pull level 3 instead. The push passes
        // therefore have to run from coarse to fine.
        const ViewImage& coarseC = j == 2 ? t.pullColour[3] : t.pushColour[J + 1];
        const ViewImage& coarseD = j == 2 ? t.pullDepth[3] : t.pushDepth[J + 1];
        writeFourSamplers(d, t.pushSets[J], smp,
                          {{{t.pullColour[J].view, kRead}, {t.pullDepth[J].view, kRead}, {coarseC.view, kRead},
                            {coarseD.view, kRead}}});
    }
    // Made with the first targets and shared by all later ones, so destroyTargets leaves it alone.
    // Linear filtering smooths the image where the UI draws it scaled.
    if (!displaySampler) displaySampler = makeSampler(d, VK_FILTER_LINEAR);
    // Registered in the layout that the post, overlay and composite passes all leave the post
    // colour in. Without the callback the texture stays null.
    if (s_.addTexture) t.displayTexture = s_.addTexture(displaySampler, t.postColour.view, kRead);
    return true;
}

// keepSets says whether the descriptor sets outlive the images. Pass true when the targets may be
// rebuilt, as single sets cannot go back to the pool, and false when the pool is being reset or
// destroyed.
void ViewGpu::destroyTargets(ViewTargets& t, bool keepSets)
{
    if (!s_.device) return;
    // An empty set needs no wait for the GPU. One that failed halfway already has its width and so
    // goes through the full cleanup.
    if (t.width == 0 && !t.sceneColour.image) {
        if (!keepSets) t = ViewTargets{};
        return;
    }
    vkDeviceWaitIdle(s_.device);
    // The UI's texture refers to the post colour's view, so it is removed before that view is
    // destroyed.
    if (t.displayTexture && s_.removeTexture) s_.removeTexture(t.displayTexture);
    t.displayTexture = nullptr;
    auto fb = [&](VkFramebuffer& f) {
        if (f) vkDestroyFramebuffer(s_.device, f, nullptr);
        f = VK_NULL_HANDLE;
    };
    for (VkFramebuffer* f : {&t.sceneFramebuffer, &t.lineFramebuffer, &t.postFramebuffer, &t.overlayFramebuffer,
                             &t.compositeFramebuffer})
        fb(*f);
    for (auto& f : t.pullFramebuffers) fb(f);
    for (auto& f : t.pushFramebuffers) fb(f);
    for (ViewImage* img : {&t.sceneColour, &t.sceneDepth, &t.sceneMultisample, &t.lineColour, &t.lineDepth,
                           &t.lineMultisample, &t.postColour, &t.postDepth})
        destroyImage(*img);
    for (auto& img : t.pullColour) destroyImage(img);
    for (auto& img : t.pullDepth) destroyImage(img);
    for (auto& img : t.pushColour) destroyImage(img);
    for (auto& img : t.pushDepth) destroyImage(img);
    t.width = t.height = 0;
    if (!keepSets) {
        t.scenePostSet = t.compositeSet = VK_NULL_HANDLE;
        t.pullSets = {};
        t.pushSets = {};
    }
}

// Calls come in pairs: swapTargets(1) puts slot 1's targets live and parks the previous ones
// there, and a second swapTargets(1) puts both back. Finish one pair before starting another slot,
// or the sets end up in each other's places.
void ViewGpu::swapTargets(int slot)
{
    if (slot < 0 || slot > 3) return;
    std::swap(live_, parked_[std::size_t(slot)]);
    activeSlot_ = activeSlot_ == slot ? -1 : slot;
}

void ViewGpu::destroyParked(int slot)
{
    // While a slot is active it holds the targets that were live before the swap, so it must not
    // be emptied.
    if (slot < 0 || slot > 3 || slot == activeSlot_) return;
    destroyTargets(parked_[std::size_t(slot)], true);
}

// Targets go first, while the device, allocator and UI callback can still be used, then the
// pipelines, then the shared objects.
void ViewGpu::shutdown()
{
    if (!s_.device) return;
    vkDeviceWaitIdle(s_.device);
    destroyTargets(live_, false);
    for (auto& p : parked_) destroyTargets(p, false);
    destroyTargets(tile_, false);
    destroyPipelines();
    destroyPushRing(&ring_);
    VkDevice d = s_.device;
    for (VkRenderPass* p : {&postPass, &postContinuePass, &overlayPass, &compositePass, &pyramidPass}) {
        if (*p) vkDestroyRenderPass(d, *p, nullptr);
        *p = VK_NULL_HANDLE;
    }
    if (texQuadSetLayout) vkDestroyDescriptorSetLayout(d, texQuadSetLayout, nullptr);
    for (VkSampler* s : {&targetSampler, &texQuadSampler, &displaySampler}) {
        if (*s) vkDestroySampler(d, *s, nullptr);
        *s = VK_NULL_HANDLE;
    }
    if (frameVertexBuffer) s_.allocator->destroyBuffer(frameVertexBuffer, frameVertexMemory);
    // Destroying the pool frees all its sets, which is why they were only forgotten above.
    if (pool_) vkDestroyDescriptorPool(d, pool_, nullptr);
    pool_ = VK_NULL_HANDLE;
    texQuadSetLayout = VK_NULL_HANDLE;
    // Comes last, as the steps above need the device. A null device turns a second shutdown, such
    // as the destructor's, into a no-op.
    s_.device = VK_NULL_HANDLE;
}

}  // namespace zelt

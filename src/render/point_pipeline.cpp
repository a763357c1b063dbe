/*
 * Describes the renderer's graphics pipelines and hands each description to buildPipelines, which
 * fills in the caller's pipeline and layout handles. Points, lines and meshes share one vertex
 * format and one shader pair and differ in topology, depth and blend state; octahedra, markers,
 * the post pass, the depth pyramid, sky, textured quads and text have descriptions of their own.
 * Vertex strides, offsets and locations here must agree with the shaders and with the buffers
 * bound at draw time. Descriptor set layouts come either from the caller or from the small sampler
 * helper, and have to exist before the pipeline that uses them.
 */
#include "render/point_pipeline.h"

#include "render/pipeline_builder.h"
#include "render/push_constants.h"
#include "render/shader_compiler.h"
#include "render/shader_sources.h"

namespace zelt {
namespace {

constexpr VkShaderStageFlags kVertFrag = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// The error string is optional; a caller that passes null still learns of the failure from the
// return value.
void setError(std::string* error, const char* text)
{
    if (error) *error = text;
}

// The point shaders' push block for both stages. On 128-byte devices its upper half comes from stride-0
// inputs at binding 2 (after the pipeline's own bindings).
void usePointPushBlock(PipelineDesc& d, bool ring)
{
    // Call this after bindings and attributes have been assigned, because a later assignment would
    // drop what is appended here. The eight vec4 inputs take locations 4 to 11 and offsets 0 to
    // 112, together 128 bytes, so a pipeline's own inputs must stay clear of those locations and
    // of binding 2. With stride 0 every vertex reads the same bytes, which makes them behave like
    // constants.
    if (ring) {
        d.bindings.push_back({2, 0, VK_VERTEX_INPUT_RATE_VERTEX});
        for (std::uint32_t i = 0; i < 8; ++i) d.attributes.push_back({4 + i, 2, VK_FORMAT_R32G32B32A32_SFLOAT, 16 * i});
    }
    d.pushStages = kVertFrag;
    // 128 pushed bytes plus the 128 read as attributes make up the same 256-byte block that other
    // devices push whole.
    d.pushBytes = ring ? 128 : 256;
}

// Replaces all three settings at once, so when it is called repeatedly the last call decides.
void setDepth(PipelineDesc& d, bool test, bool write, VkCompareOp compare)
{
    d.depthTest = test;
    d.depthWrite = write;
    d.depthCompare = compare;
}

// Colour blended by its alpha; the target's alpha stays.
VkPipelineColorBlendAttachmentState alphaOverKeepingAlpha()
{
    // With source alpha 0.25 the colour becomes a quarter source and three quarters target. The
    // alpha factors zero and one discard the source's alpha.
    return blendState(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                      VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE);
}

// The define switches the shader to reading the upper half of its block from attributes, so ring
// must have the same value here as in usePointPushBlock; otherwise shader and vertex inputs
// disagree.
std::string pointVertex(std::string_view file, const PipelineConfig& config, bool ring)
{
    std::string src = pointVertexSource(builtinShaderSource(file), config.srgbOutput);
    return ring ? insertShaderDefines(src, "ZELT_PC_EXT_ATTR 1") : src;
}

// A set of count combined image samplers for the fragment stage; on failure the error names the family.
bool makeSamplerSetLayout(VkDevice device, std::uint32_t count, VkDescriptorSetLayout* layout, std::string* error,
                          const char* failure)
{
    // Room for four bindings, so count must not exceed 4. Binding numbers run from 0 to count - 1
    // and have to match those in the fragment shader.
    VkDescriptorSetLayoutBinding bindings[4]{};
    for (std::uint32_t i = 0; i < count; ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = count;
    info.pBindings = bindings;
    VkDescriptorSetLayout created = VK_NULL_HANDLE;
    // The handle is reset on failure, so the caller receives either a usable layout or null, never
    // an undefined value. A layout that was made belongs to the caller.
    if (vkCreateDescriptorSetLayout(device, &info, nullptr, &created) != VK_SUCCESS) created = VK_NULL_HANDLE;
    *layout = created;
    if (created) return true;
    setError(error, failure);
    return false;
}

// Here samples is the sample count of the depth image being read, not of the target being drawn.
// GLSL reads multisampled images through a different sampler type, so the declaration has to be
// chosen before the shader is compiled.
std::string depthVariant(std::string_view file, VkSampleCountFlagBits samples)
{
    return insertDepthSampler(builtinShaderSource(file),
                              samples == VK_SAMPLE_COUNT_1_BIT ? kDepthSamplerSingle : kDepthSamplerMulti);
}

}  // namespace

// Maps a blend kind to fixed-function blend factors. StraightAlpha overwrites the target's alpha
// with the source's, LineCoverage accumulates it, and an unknown kind falls back to ordinary
// blending that keeps the target's alpha instead of failing.
VkPipelineColorBlendAttachmentState pointBlendState(int kind)
{
    switch (kind) {
    case StraightAlpha:
        return blendState(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO);
    case NormalGlow:
        // The source colour is added at full strength, so it must already be multiplied by its
        // alpha.
        return blendState(VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE);
    case Screen:
        // Gives s + d * (1 - s): 0.5 over 0.5 becomes 0.75, and the result cannot pass 1 for
        // inputs from 0 to 1. The source alpha plays no part in the colour, so a fragment meant to
        // be faint needs a colour that is already dimmed.
        return blendState(VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE);
    case Lighten:
        // Vulkan ignores the blend factors for MAX and MIN, so the colour factors here and in
        // Darken have no effect.
        return blendState(VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_MAX, VK_BLEND_FACTOR_ZERO,
                          VK_BLEND_FACTOR_ONE);
    case Darken:
        return blendState(VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_MIN, VK_BLEND_FACTOR_ZERO,
                          VK_BLEND_FACTOR_ONE);
    case Multiply:
        // Gives s * d: 0.5 on 0.5 becomes 0.25, and a white source leaves the target's colour
        // unchanged.
        return blendState(VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ZERO,
                          VK_BLEND_FACTOR_ONE);
    case LineCoverage:
        // Alpha builds up as s + d * (1 - s), so two layers of 0.5 leave 0.75 in the target.
        return blendState(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    default:
        return alphaOverKeepingAlpha();
    }
}

// The common builder behind the fixed variants and the blend pipelines below. The three depth
// flags override depthOn and are applied in the order always, greater, less-or-equal, so the last
// one set wins. blendKind has no effect unless blendOn is set.
bool createPointPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                         VkPrimitiveTopology topology, bool depthOn, bool dynamicLineWidth, bool blendOn,
                         VkPipeline* pipeline, VkPipelineLayout* layout, std::string* error, bool depthAlways,
                         bool depthGreater, bool depthLessOrEqual, int blendKind)
{
    const bool ring = usesPushRing(device);
    PipelineDesc d;
    d.vertex = {pointVertex("point.vert", config, ring), "point.vert"};
    d.fragments = {{std::string(builtinShaderSource("point.frag")), "point.frag"}};
    d.bindings = {{0, 16, VK_VERTEX_INPUT_RATE_VERTEX}};
    // A vertex is 16 bytes: three floats of position, then four colour bytes at offset 12, which
    // the shader sees as values from 0 to 1.
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R8G8B8A8_UNORM, 12}};
    usePointPushBlock(d, ring);
    d.topology = topology;
    setDepth(d, depthOn, depthOn, VK_COMPARE_OP_LESS);
    // The test stays enabled although it passes everything, because Vulkan writes no depth while
    // the depth test is off.
    if (depthAlways) setDepth(d, true, true, VK_COMPARE_OP_ALWAYS);
    // Passes just the fragments that lie behind the stored depth, and leaves that depth as it is.
    // Hidden lines use this to show where geometry covers them.
    if (depthGreater) setDepth(d, true, false, VK_COMPARE_OP_GREATER);
    // Tests against the scene without writing, so translucent fragments do not block others drawn
    // after them; equal depth still passes.
    if (depthLessOrEqual) setDepth(d, true, false, VK_COMPARE_OP_LESS_OR_EQUAL);
    d.dynamicLineWidth = dynamicLineWidth;
    d.samples = config.samples;
    d.blends = {blendOn ? pointBlendState(blendKind) : blendOff()};
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

// Generates functions that share one signature and differ in constants alone, so callers can treat
// them alike. The flags are positional booleans: check a new row against this parameter list,
// since a swapped pair would still compile.
#define ZELT_FIXED_POINT_PIPELINE(fn, topo, depthOn, lineWidth, blendOn, always, greater, lessEq, kind)              \
    bool fn(VkDevice device, const PipelineConfig& config, VkRenderPass rp, VkPipeline* pipeline,                 \
            VkPipelineLayout* layout, std::string* error)                                                          \
    {                                                                                                              \
        return createPointPipeline(device, config, rp, topo, depthOn, lineWidth, blendOn, pipeline, layout, error, \
                                   always, greater, lessEq, kind);                                                 \
    }

// Reading a row: createLinePipeline has depthOn false, line width and blending true and lessEq
// true, so it blends by coverage, is hidden behind nearer geometry and writes no depth. The
// overlay rows set always instead, which draws over everything and also stores their depth.
// createMeshPipeline both blends and writes depth, so its result depends on draw order. In the
// rows without blending the kind is a mere placeholder.
ZELT_FIXED_POINT_PIPELINE(createOpaquePointPipeline, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, true, false, false, false,
                          false, false, StraightAlpha)
ZELT_FIXED_POINT_PIPELINE(createTranslucentPointPipeline, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false, false, true,
                          false, false, true, StraightAlpha)
ZELT_FIXED_POINT_PIPELINE(createLinePipeline, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, false, true, true, false, false, true,
                          LineCoverage)
ZELT_FIXED_POINT_PIPELINE(createOverlayLinePipeline, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, false, true, true, true, false,
                          false, LineCoverage)
ZELT_FIXED_POINT_PIPELINE(createHiddenLinePipeline, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, false, true, true, false, true,
                          false, StraightAlpha)
ZELT_FIXED_POINT_PIPELINE(createOpaqueLinePipeline, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, true, true, false, false, false,
                          false, StraightAlpha)
ZELT_FIXED_POINT_PIPELINE(createMeshPipeline, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, true, false, true, false, false,
                          false, StraightAlpha)
ZELT_FIXED_POINT_PIPELINE(createTranslucentMeshPipeline, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false, false, true,
                          false, false, true, StraightAlpha)
ZELT_FIXED_POINT_PIPELINE(createOverlayMeshPipeline, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, false, false, true, true,
                          false, false, StraightAlpha)
#undef ZELT_FIXED_POINT_PIPELINE

bool createBlendPointPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass rp, bool depthWrite,
                              int blendKind, VkPipeline* pipeline, VkPipelineLayout* layout, std::string* error)
{
    // With depth writes the points use StraightAlpha whatever blendKind says, and a nearer point
    // hides farther ones drawn later. Without them, blendKind applies and the points are tested
    // against the depth already there.
    if (depthWrite)
        return createPointPipeline(device, config, rp, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, true, false, true, pipeline,
                                   layout, error, false, false, false, StraightAlpha);
    return createPointPipeline(device, config, rp, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, false, false, true, pipeline,
                               layout, error, false, false, true, blendKind);
}

// Draws one small mesh per point by instancing: binding 0 holds the 12-byte mesh corners, binding
// 1 advances once per instance. The instance record has the same 16-byte layout as a vertex of
// createPointPipeline, position and then colour.
bool createOctaPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass, VkPipeline* pipeline,
                        VkPipelineLayout* layout, std::string* error)
{
    const bool ring = usesPushRing(device);
    PipelineDesc d;
    d.vertex = {pointVertex("octa.vert", config, ring), "octa.vert"};
    d.fragments = {{std::string(builtinShaderSource("point.frag")), "octa.frag"}};
    d.bindings = {{0, 12, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 16, VK_VERTEX_INPUT_RATE_INSTANCE}};
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                    {1, 1, VK_FORMAT_R32G32B32_SFLOAT, 0},
                    {2, 1, VK_FORMAT_R8G8B8A8_UNORM, 12}};
    usePointPushBlock(d, ring);
    setDepth(d, true, true, VK_COMPARE_OP_LESS);
    d.samples = config.samples;
    d.blends = {blendOff()};
    d.layoutError = "vkCreatePipelineLayout (octa) failed";
    d.vertexModuleError = d.fragmentModuleError = "vkCreateShaderModule (octa) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (octa) failed";
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

bool createMarkerPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass, VkPipeline* pipeline,
                          VkPipelineLayout* layout, std::string* error)
{
    const bool ring = usesPushRing(device);
    PipelineDesc d;
    d.vertex = {pointVertex("marker.vert", config, ring), "marker.vert"};
    d.fragments = {{std::string(builtinShaderSource("point.frag")), "marker.frag"}};
    d.bindings = {{0, 16, VK_VERTEX_INPUT_RATE_VERTEX}, {1, kMarkerInstanceBytes, VK_VERTEX_INPUT_RATE_INSTANCE}};
    // The instance inputs start at location 12 because 4 to 11 are taken by the push block on ring
    // devices. Their offsets run from 0 to 64 with bytes 24 to 27 not fetched, so
    // kMarkerInstanceBytes must be at least 64.
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},       {1, 0, VK_FORMAT_R8G8B8A8_UNORM, 12},
                    {12, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0},   {13, 1, VK_FORMAT_R8G8B8A8_UNORM, 16},
                    {14, 1, VK_FORMAT_R32_SFLOAT, 20},           {15, 1, VK_FORMAT_R32G32B32_SFLOAT, 28},
                    {16, 1, VK_FORMAT_R32G32B32_SFLOAT, 40},     {17, 1, VK_FORMAT_R32G32B32_SFLOAT, 52}};
    usePointPushBlock(d, ring);
    // Markers pass over whatever is in front of them and store their own depth, so later
    // depth-tested draws are compared with the marker.
    setDepth(d, true, true, VK_COMPARE_OP_ALWAYS);
    d.samples = config.samples;
    d.blends = {pointBlendState(StraightAlpha)};
    d.layoutError = "vkCreatePipelineLayout (marker) failed";
    d.vertexModuleError = d.fragmentModuleError = "vkCreateShaderModule (marker) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (marker) failed";
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

// Builds a post pipeline on an existing set layout. Variants made with the same layout can use the
// same descriptor sets, so switching between them needs no new ones.
bool createPostVariant(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                       VkDescriptorSetLayout setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                       std::string* error, bool blend, std::int32_t features)
{
    PipelineDesc d;
    d.vertex = {std::string(builtinShaderSource("fullscreen.vert")), "post.vert"};
    // config.samples selects the sampler for the depth image that is read; it is not passed on as
    // the sample count of this pipeline.
    d.fragments = {{depthVariant("post.frag", config.samples), "post.frag"}};
    // A subset of the features goes in as a fragment constant; for the full set the shader keeps
    // its own default.
    if (features != kEveryPostFeature) d.fragmentConstants = {features};
    setDepth(d, true, true, VK_COMPARE_OP_ALWAYS);
    d.blends = {blend ? alphaOverKeepingAlpha() : blendOff()};
    d.setLayouts = {setLayout};
    d.pushStages = VK_SHADER_STAGE_FRAGMENT_BIT;
    d.pushBytes = kPostPushBytes;
    d.layoutError = "vkCreatePipelineLayout (post) failed";
    d.vertexModuleError = d.fragmentModuleError = "vkCreateShaderModule (post) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (post) failed";
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

bool createPostPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                        VkDescriptorSetLayout* setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                        std::string* error, bool blend, std::int32_t features)
{
    // The layout must come first, since the pipeline layout is built from it. It stays in
    // *setLayout even if the pipeline step then fails.
    if (!makeSamplerSetLayout(device, 4, setLayout, error, "vkCreateDescriptorSetLayout (post) failed")) return false;
    return createPostVariant(device, config, renderPass, *setLayout, pipeline, layout, error, blend, features);
}

// Builds three pipelines on one layout, so the set and push constants bound for one pass also suit
// the next.
bool createPyramidPipelines(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                            VkDescriptorSetLayout setLayout, VkPipeline* pullFirst, VkPipeline* pull,
                            VkPipeline* push, VkPipelineLayout* layout, std::string* error)
{
    PipelineDesc d;
    d.vertex = {std::string(builtinShaderSource("fullscreen.vert")), "pyr.vert"};
    // The order of the fragments must match the order of the handles in the last line. The first
    // pull reads depth with config.samples samples, while the second is compiled from the same
    // source for single-sample input.
    d.fragments = {{depthVariant("pyr_pull.frag", config.samples), "pyr_pull_first.frag"},
                   {depthVariant("pyr_pull.frag", VK_SAMPLE_COUNT_1_BIT), "pyr_pull.frag"},
                   {std::string(builtinShaderSource("pyr_push.frag")), "pyr_push.frag"}};
    // One entry per colour attachment: the render pass has to provide two.
    d.blends = {blendOff(), blendOff()};
    d.setLayouts = {setLayout};
    d.pushStages = VK_SHADER_STAGE_FRAGMENT_BIT;
    d.pushBytes = kPyramidPushBytes;
    d.layoutError = "vkCreatePipelineLayout (pyramid) failed";
    d.vertexModuleError = "vkCreateShaderModule (pyr.vert) failed";
    d.fragmentModuleError = "vkCreateShaderModule (pyramid frag) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (pyramid) failed";
    return buildPipelines(device, renderPass, d, {pullFirst, pull, push}, layout, error);
}

// Has no vertex bindings, so the vertex shader has to work out its positions without a buffer, and
// a draw needs none bound.
bool createSkyPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass, VkPipeline* pipeline,
                       VkPipelineLayout* layout, std::string* error)
{
    PipelineDesc d;
    d.vertex = {std::string(builtinShaderSource("sky.vert")), "sky.vert"};
    d.fragments = {{std::string(builtinShaderSource("sky.frag")), "sky.frag"}};
    d.samples = config.samples;
    d.blends = {blendOff()};
    d.pushStages = VK_SHADER_STAGE_FRAGMENT_BIT;
    d.pushBytes = kSkyPushBytes;
    d.layoutError = "vkCreatePipelineLayout (sky) failed";
    d.vertexModuleError = d.fragmentModuleError = "vkCreateShaderModule (sky) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (sky) failed";
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

// Separate from the pipeline so that the caller can make the layout once and pass it to
// createTexQuadPipeline.
bool createTexQuadLayout(VkDevice device, VkDescriptorSetLayout* setLayout, std::string* error)
{
    return makeSamplerSetLayout(device, 1, setLayout, error, "vkCreateDescriptorSetLayout (texquad) failed");
}

bool createTexQuadPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                           VkDescriptorSetLayout setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                           std::string* error)
{
    PipelineDesc d;
    d.vertex = {std::string(builtinShaderSource("texquad.vert")), "texquad.vert"};
    d.fragments = {{std::string(builtinShaderSource("texquad.frag")), "texquad.frag"}};
    d.bindings = {{0, 20, VK_VERTEX_INPUT_RATE_VERTEX}};
    // 20 bytes per vertex: position in the first 12, texture coordinates in the other 8.
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32_SFLOAT, 12}};
    // Equal depth passes, so a quad drawn again at exactly the same depth still shows.
    setDepth(d, true, true, VK_COMPARE_OP_LESS_OR_EQUAL);
    d.samples = config.samples;
    d.blends = {alphaOverKeepingAlpha()};
    d.setLayouts = {setLayout};
    d.pushStages = kVertFrag;
    d.pushBytes = kTexQuadPushBytes;
    d.layoutError = "vkCreatePipelineLayout (texquad) failed";
    d.vertexModuleError = d.fragmentModuleError = "vkCreateShaderModule (texquad) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (texquad) failed";
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

bool createTextPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                        VkDescriptorSetLayout* setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                        std::string* error)
{
    if (!makeSamplerSetLayout(device, 1, setLayout, error, "vkCreateDescriptorSetLayout (text) failed")) return false;
    const bool ring = usesPushRing(device);
    PipelineDesc d;
    std::string vert(builtinShaderSource("text.vert"));
    d.vertex = {ring ? insertShaderDefines(vert, "ZELT_PC_EXT_ATTR 1") : vert, "text.vert"};
    d.fragments = {{std::string(builtinShaderSource("text.frag")), "text.frag"}};
    d.bindings = {{0, 24, VK_VERTEX_INPUT_RATE_VERTEX}};
    // 24 bytes per vertex: position at 0, texture coordinates at 12, colour at 20.
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                    {1, 0, VK_FORMAT_R32G32_SFLOAT, 12},
                    {2, 0, VK_FORMAT_R8G8B8A8_UNORM, 20}};
    d.samples = config.samples;
    // The same factors as LineCoverage: colour is blended by alpha, and the target's alpha grows
    // with the glyphs' coverage instead of being replaced.
    d.blends = {blendState(VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                           VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA)};
    d.setLayouts = {*setLayout};
    d.pushStages = kVertFrag;
    d.pushBytes = ring ? 128 : 256;
    d.layoutError = "vkCreatePipelineLayout (text) failed";
    d.vertexModuleError = d.fragmentModuleError = "vkCreateShaderModule (text) failed";
    d.pipelineError = "vkCreateGraphicsPipelines (text) failed";
    return buildPipelines(device, renderPass, d, {pipeline}, layout, error);
}

}  // namespace zelt

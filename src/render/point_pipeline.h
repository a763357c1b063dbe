#pragma once
// Builders of every graphics pipeline of the desktop 3D view and the VR session from the built-in shaders.
// The sample count and the sRGB choice are parameters of each build (the desktop view and the VR session
// build on their own threads with their own settings).
#include <cstdint>
#include <string>

#include <vulkan/vulkan.h>

namespace zelt {

struct PipelineConfig {
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool srgbOutput = false;  // VR swapchains in an sRGB format: point colours are linearised
};

enum BlendKind : int {
    StraightAlpha = 0,
    NormalGlow = 1,
    Screen = 2,
    Lighten = 3,
    Darken = 4,
    Multiply = 5,
    LineCoverage = 6,
};

inline constexpr std::uint32_t kPostPushBytes = 112;
// The post pass's effects, one bit each in the features it is built for (its specialisation constant 0): the
// driver leaves out the code of those it is not built for, which a CPU renderer runs whatever its flag says.
enum PostFeature : std::int32_t {
    kPostEdl = 1,
    kPostSsao = 2,
    kPostNormals = 4,
    kPostSobel = 8,
    kPostGapFill = 16,
    kPostCurvature = 32,
    kPostGapInterp = 64,
    kPostGapLocalShade = 128,
    kPostGapPullPush = 256,
};
// Built for every effect: the push block's flags decide.
inline constexpr std::int32_t kEveryPostFeature = -1;
inline constexpr std::uint32_t kPyramidPushBytes = 24;
inline constexpr std::uint32_t kSkyPushBytes = 128;
inline constexpr std::uint32_t kTexQuadPushBytes = 80;

bool createPointPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                         VkPrimitiveTopology topology, bool depthOn, bool dynamicLineWidth, bool blendOn,
                         VkPipeline* pipeline, VkPipelineLayout* layout, std::string* error, bool depthAlways = false,
                         bool depthGreater = false, bool depthLessOrEqual = false, int blendKind = StraightAlpha);

bool createOpaquePointPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                               std::string*);
bool createTranslucentPointPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                                    std::string*);
bool createBlendPointPipeline(VkDevice, const PipelineConfig&, VkRenderPass, bool depthWrite, int blendKind,
                              VkPipeline*, VkPipelineLayout*, std::string*);
bool createLinePipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*, std::string*);
bool createOverlayLinePipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                               std::string*);
bool createHiddenLinePipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                              std::string*);
bool createOpaqueLinePipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                              std::string*);
bool createMeshPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*, std::string*);
bool createTranslucentMeshPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                                   std::string*);
bool createOverlayMeshPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*,
                               std::string*);

bool createOctaPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*, std::string*);
// Marker meshes (16-byte vertices at binding 0) drawn once per instance list (binding 1, one 64-byte record per
// marker: position, size, red, green, blue, pad, alpha, shape, 3 x 3 orientation by columns), over the scene.
inline constexpr std::uint32_t kMarkerInstanceBytes = 64;
bool createMarkerPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*, std::string*);

// The post pass (always single-sample; the configured sample count picks how it reads the scene depth).
// features: the effects it is built for (postFeatures), or kEveryPostFeature for one whose push block's flags
// decide. Makes the set layout.
bool createPostPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                        VkDescriptorSetLayout* setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                        std::string* error, bool blend, std::int32_t features = kEveryPostFeature);
// Another post pass over a set layout createPostPipeline made.
bool createPostVariant(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                       VkDescriptorSetLayout setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                       std::string* error, bool blend, std::int32_t features);
bool createPyramidPipelines(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                            VkDescriptorSetLayout setLayout, VkPipeline* pullFirst, VkPipeline* pull,
                            VkPipeline* push, VkPipelineLayout* layout, std::string* error);
bool createSkyPipeline(VkDevice, const PipelineConfig&, VkRenderPass, VkPipeline*, VkPipelineLayout*, std::string*);
bool createTexQuadLayout(VkDevice device, VkDescriptorSetLayout* setLayout, std::string* error);
bool createTexQuadPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                           VkDescriptorSetLayout setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                           std::string* error);
bool createTextPipeline(VkDevice device, const PipelineConfig& config, VkRenderPass renderPass,
                        VkDescriptorSetLayout* setLayout, VkPipeline* pipeline, VkPipelineLayout* layout,
                        std::string* error);

// The colour blend state of a point-shader pipeline for a blend kind (kinds out of range: straight colour alpha,
// destination alpha kept).
VkPipelineColorBlendAttachmentState pointBlendState(int blendKind);

}  // namespace zelt

#pragma once
// The one generic graphics-pipeline builder behind every pipeline of the views: compile the two stages,
// create the layout, the modules and the pipeline in subpass 0 of the caller's render pass, destroy the modules.
#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace zelt {

struct PipelineStageSource {
    std::string source;  // GLSL, defines already inserted
    const char* name;    // for compile error texts
};

struct PipelineDesc {
    PipelineStageSource vertex;
    std::vector<PipelineStageSource> fragments;  // one pipeline per fragment source (the pyramid makes three)
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    bool depthTest = false;
    bool depthWrite = false;
    VkCompareOp depthCompare = VK_COMPARE_OP_LESS;
    bool dynamicLineWidth = false;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    std::vector<VkPipelineColorBlendAttachmentState> blends;  // one per colour attachment
    // The fragment stage's specialisation constants: constant_id i takes fragmentConstants[i] (none: the
    // shader's own defaults).
    std::vector<std::int32_t> fragmentConstants;
    // Layout: either made here from these, or given.
    std::vector<VkDescriptorSetLayout> setLayouts;
    VkShaderStageFlags pushStages = 0;
    std::uint32_t pushBytes = 0;
    // Error texts of this builder family.
    const char* layoutError = "vkCreatePipelineLayout failed";
    const char* vertexModuleError = "vkCreateShaderModule failed";
    const char* fragmentModuleError = "vkCreateShaderModule failed";
    const char* pipelineError = "vkCreateGraphicsPipelines failed";
};

// Builds desc.fragments.size() pipelines (same vertex stage and layout), in order, stopping at the first
// failure. The layout is written to *layout as soon as it exists; pipelines made before a failure stay written.
bool buildPipelines(VkDevice device, VkRenderPass renderPass, const PipelineDesc& desc,
                    const std::vector<VkPipeline*>& pipelines, VkPipelineLayout* layout, std::string* error);

VkPipelineColorBlendAttachmentState blendOff();
VkPipelineColorBlendAttachmentState blendState(VkBlendFactor srcColor, VkBlendFactor dstColor, VkBlendOp colorOp,
                                               VkBlendFactor srcAlpha, VkBlendFactor dstAlpha);

}  // namespace zelt

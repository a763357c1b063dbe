/*
 * Turns GLSL sources and a plain description into Vulkan graphics pipelines that share one layout
 * and one vertex stage. buildPipelines makes the layout first, then the shader modules through
 * makeModule, then one pipeline for each fragment source; once modules may exist, each way out
 * destroys them. The fixed-function state is filled once and reused, so the pipelines of one call
 * differ only in their fragment module. The first failure stops the work and reports its text
 * through setError, while the layout and the pipelines made so far stay with the caller, who has
 * to destroy them.
 */
#include "render/pipeline_builder.h"

#include "render/shader_compiler.h"

namespace zelt {
namespace {

// A null error pointer is allowed: the caller then learns of the failure from the false result
// alone.
void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// Compiles one stage to SPIR-V and wraps it in a module. A compile failure passes on the
// compiler's own text, a failed creation the caller's moduleError. A module that came in null is
// still null after either failure, which the cleanup in buildPipelines depends on.
bool makeModule(VkDevice device, const PipelineStageSource& stage, int kind, const char* moduleError,
                VkShaderModule* module, std::string* error)
{
    std::vector<std::uint32_t> words;
    std::string compileError;
    if (!compileShader(stage.source, kind, stage.name, words, &compileError)) {
        setError(error, compileError);
        return false;
    }
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes although pCode points to 32-bit words: 300 words give 1200.
    info.codeSize = words.size() * 4;
    info.pCode = words.data();
    if (vkCreateShaderModule(device, &info, nullptr, module) != VK_SUCCESS) {
        *module = VK_NULL_HANDLE;
        setError(error, moduleError);
        return false;
    }
    return true;
}

}  // namespace

// The attachment is overwritten by the fragment's output. The write mask has to be set even
// without blending, because a zeroed mask would write no channel at all.
VkPipelineColorBlendAttachmentState blendOff()
{
    VkPipelineColorBlendAttachmentState b{};
    b.blendEnable = VK_FALSE;
    b.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                       VK_COLOR_COMPONENT_A_BIT;
    return b;
}

VkPipelineColorBlendAttachmentState blendState(VkBlendFactor srcColor, VkBlendFactor dstColor, VkBlendOp colorOp,
                                               VkBlendFactor srcAlpha, VkBlendFactor dstAlpha)
{
    VkPipelineColorBlendAttachmentState b = blendOff();
    b.blendEnable = VK_TRUE;
    b.srcColorBlendFactor = srcColor;
    b.dstColorBlendFactor = dstColor;
    b.colorBlendOp = colorOp;
    b.srcAlphaBlendFactor = srcAlpha;
    b.dstAlphaBlendFactor = dstAlpha;
    b.alphaBlendOp = VK_BLEND_OP_ADD;
    return b;
}

// `pipelines` must hold at least as many valid pointers as desc.fragments has entries, since entry
// i receives the pipeline of fragment i and the sizes are not compared.
bool buildPipelines(VkDevice device, VkRenderPass renderPass, const PipelineDesc& desc,
                    const std::vector<VkPipeline*>& pipelines, VkPipelineLayout* layout, std::string* error)
{
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = std::uint32_t(desc.setLayouts.size());
    layoutInfo.pSetLayouts = desc.setLayouts.data();
    VkPushConstantRange range{desc.pushStages, 0, desc.pushBytes};
    // Vulkan does not allow a push constant range of size zero, so without push bytes the layout
    // gets no range.
    if (desc.pushBytes) {
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &range;
    }
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, layout) != VK_SUCCESS) {
        *layout = VK_NULL_HANDLE;
        setError(error, desc.layoutError);
        return false;
    }

    // Compile every stage before creating modules, so a GLSL error is reported as such.
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    // All handles start null, so destroyModules can run after a failure at any stage and destroys
    // just what was made.
    std::vector<VkShaderModule> fragmentModules(desc.fragments.size(), VK_NULL_HANDLE);
    auto destroyModules = [&] {
        if (vertexModule) vkDestroyShaderModule(device, vertexModule, nullptr);
        for (VkShaderModule m : fragmentModules)
            if (m) vkDestroyShaderModule(device, m, nullptr);
    };
    if (!makeModule(device, desc.vertex, kVertexStage, desc.vertexModuleError, &vertexModule, error)) {
        destroyModules();
        return false;
    }
    for (std::size_t i = 0; i < desc.fragments.size(); ++i)
        if (!makeModule(device, desc.fragments[i], kFragmentStage, desc.fragmentModuleError, &fragmentModules[i],
                        error)) {
            destroyModules();
            return false;
        }

    // Both lists may be empty, for a vertex shader that works out its positions without vertex
    // buffers.
    VkPipelineVertexInputStateCreateInfo vertexInput{};

    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = std::uint32_t(desc.bindings.size());
    vertexInput.pVertexBindingDescriptions = desc.bindings.data();
    vertexInput.vertexAttributeDescriptionCount = std::uint32_t(desc.attributes.size());
    vertexInput.pVertexAttributeDescriptions = desc.attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{};

    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = desc.topology;
    assembly.primitiveRestartEnable = VK_FALSE;

    // Only the counts are given here; the rectangles themselves are dynamic state, so a pipeline
    // outlives a change of the target's size.
    VkPipelineViewportStateCreateInfo viewport{};

    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{};

    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Both sides of a triangle are drawn, so the winding order of the geometry does not matter.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};

    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Has to match the sample count of the attachments in the render pass's subpass 0.
    multisample.rasterizationSamples = desc.samples;

    VkPipelineDepthStencilStateCreateInfo depth{};

    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = desc.depthTest ? VK_TRUE : VK_FALSE;
    depth.depthWriteEnable = desc.depthWrite ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = desc.depthCompare;

    VkPipelineColorBlendStateCreateInfo blend{};

    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // The count has to equal the subpass's colour attachments, so a depth-only pass takes an empty
    // list.
    blend.attachmentCount = std::uint32_t(desc.blends.size());
    blend.pAttachments = desc.blends.data();

    // Whatever is listed here must be set in the command buffer before drawing. With the line
    // width in the list, the 1.0 in the rasterization state is ignored.
    std::vector<VkDynamicState> dynamic = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    if (desc.dynamicLineWidth) dynamic.push_back(VK_DYNAMIC_STATE_LINE_WIDTH);
    VkPipelineDynamicStateCreateInfo dynamicState{};
    dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamicState.dynamicStateCount = std::uint32_t(dynamic.size());
    dynamicState.pDynamicStates = dynamic.data();

    // Each constant is a 4-byte integer packed in order, so constant_id 2 reads bytes 8 to 11 of
    // fragmentConstants.
    std::vector<VkSpecializationMapEntry> constantEntries(desc.fragmentConstants.size());
    for (std::size_t i = 0; i < constantEntries.size(); ++i)
        constantEntries[i] = {std::uint32_t(i), std::uint32_t(i * sizeof(std::int32_t)), sizeof(std::int32_t)};
    VkSpecializationInfo constants{};
    constants.mapEntryCount = std::uint32_t(constantEntries.size());
    constants.pMapEntries = constantEntries.data();
    constants.dataSize = desc.fragmentConstants.size() * sizeof(std::int32_t);
    constants.pData = desc.fragmentConstants.data();

    bool ok = true;
    // The loop ends at the first failure: if the second of three fails, the first stays valid, the
    // second is null and the third pointer is not touched.
    for (std::size_t i = 0; i < desc.fragments.size() && ok; ++i) {
        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertexModule;
        stages[0].pName = "main";
        stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragmentModules[i];
        stages[1].pName = "main";
        // Only the fragment stage is specialised; a null pointer here keeps the defaults written
        // in the shader.
        if (!desc.fragmentConstants.empty()) stages[1].pSpecializationInfo = &constants;

        VkGraphicsPipelineCreateInfo info{};

        info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pDepthStencilState = &depth;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamicState;
        info.layout = *layout;
        info.renderPass = renderPass;
        info.subpass = 0;
        if (vkCreateGraphicsPipelines(device, pipelineCache(), 1, &info, nullptr, pipelines[i]) != VK_SUCCESS) {
            *pipelines[i] = VK_NULL_HANDLE;
            setError(error, desc.pipelineError);
            ok = false;
        }
    }
    // A pipeline does not need its modules once it is created, so they go on success as well as on
    // failure.
    destroyModules();
    return ok;
}

}  // namespace zelt

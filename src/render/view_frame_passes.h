#pragma once
// The full-screen passes that follow the scene pass of a 3D view frame: the seven gap-fill pyramid passes, the
// post pass and the line-layer composite, with the values each one pushes.
#include <array>
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "render/vulkan_handles.h"

namespace zelt {

// The post shader's push block (112 bytes, fragment stage); flags are 1.0 or 0.0.
struct PostPushConstants {
    float resolution[2];
    float edlStrength, edlRadius, enableEDL;
    float enableSSAO, ssaoStrength, ssaoRadius;
    float enableSSNE, enableSobel;
    float enableGapFill, gapFillRadius;
    float enableCurv, curvStrength, curvRadius;
    float depthScale;
    float projA[4];  // P[0][0], P[1][1], P[2][0], P[2][1]
    float projB[4];  // P[2][2], P[2][3], P[3][2], P[3][3]
    float gapInterp, gapLocalShade, gapPullPush, keepAlpha;
};
static_assert(sizeof(PostPushConstants) == 112);

// The effects a push block asks for, as the post pass's feature bits (render/point_pipeline.h).
std::int32_t postFeatures(const PostPushConstants& block);

// Writes projA and projB from a projection matrix (column c, row r as P[c][r]).
void setPostProjection(PostPushConstants& block, const glm::mat4& projection);

// Relates depth differences under the frame's near plane to those under the unclipped near plane of 0.02.
float postDepthScale(bool orthographic, float nearPlane, float farPlane);

int pyramidLevelWidth(int level, int width);
int pyramidLevelHeight(int level, int height);

// One of the seven pyramid passes: which pipeline, which descriptor set it reads, which framebuffer it writes
// and the sizes it pushes.
struct PyramidStep {
    enum Pipeline { PullFirst, Pull, Push } pipeline = Pull;
    enum Source { PostSet, PullSet, PushSet } source = PullSet;
    int sourceLevel = 0;
    bool writesPush = false;  // else a pull level
    int targetLevel = 0;
    int targetWidth = 0, targetHeight = 0;
    float resolution[2] = {0, 0};
    float coarse[2] = {0, 0};
};
std::array<PyramidStep, 7> pyramidSteps(int width, int height);

// The pyramid's depth tolerance: 3 % of the equivalent distance in raw depth in an orthographic frame of the
// view's own camera, else 0 (the shaders use their ratio test).
float pyramidLayerTolerance(bool orthographic, bool orthoTile, float orthoEquivalentDistance,
                            const glm::mat4& projection);

void recordPyramidPass(VkCommandBuffer cmd, VkRenderPass renderPass, VkPipeline pipeline, VkPipelineLayout layout,
                       VkDescriptorSet set, VkFramebuffer framebuffer, int targetWidth, int targetHeight,
                       float resolutionX, float resolutionY, float coarseX, float coarseY, float tolerance);

// Viewport (0, 0, width, height, depth 0..1) and a full scissor.
void setFullViewport(VkCommandBuffer cmd, int width, int height);

}  // namespace zelt

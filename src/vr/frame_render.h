#pragma once
// One frame's recording for both eyes: matrices, the cloud with its level-of-detail runs, slabs and point
// modes, the post pass, the desktop mirror copy, one submission, and the projection layer for the frame end.
#include "vr/session_record.h"

#include <chrono>

namespace zelt {

struct LoadedNode;

float srgbToLinear(float x);
// The inverse of translate(pose position) x rotate(pose orientation).
glm::mat4 xrViewMatrix(const XrPosef& pose);
// Asymmetric perspective for Vulkan (y flipped, depth 0 near .. 1 far).
glm::mat4 xrProjectionMatrix(const XrFovf& fov, float nearZ, float farZ);

// The visible nodes of a cloud as contiguous runs: frustum planes from `mvp`, size test against the eye (cloud
// coordinates) at 0.25 / clamp(lodDetail, 0.2, 4); runs merge while spacings stay within 1.25 of each other.
void lodDrawRanges(const std::vector<LoadedNode>& nodes, const glm::mat4& mvp, const glm::vec3& eyeInCloud,
                   float lodDetail, std::vector<VrDrawRange>& out);

// Whether the mirror is copied this frame: at most clamp(mirrorHz, 1, 120) times a second.
bool mirrorIsDue(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point lastCopy,
                 int mirrorHz);
// The copied mirror's size for the width the desktop shows it at (0: full width; at least 64).
void mirrorCopyExtent(int requestedWidth, std::uint32_t mirrorWidth, std::uint32_t mirrorHeight,
                      std::uint32_t& width, std::uint32_t& height);

// Records, submits and waits for both eyes; adds the projection layer to `layers`.
void renderFrame(VrSession& session, std::vector<const XrCompositionLayerBaseHeader*>& layers);

}  // namespace zelt

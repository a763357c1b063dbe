#pragma once
// The session's buffers: the cloud on the device, the constant meshes and the fixed-capacity vertex buffers the
// scene build refills; the one-shot command routine and the point sync's three recorded operations.
#include "vr/session_record.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

inline constexpr VkDeviceSize kVrStagingBytes = 16u * 1024u * 1024u;
inline constexpr std::uint32_t kSelectionOverlayCapacity = 8388608;

std::string vkStepFailure(const std::string& step, VkResult result);

// Host-visible, mapped vertex buffers of count x 16 (VrVertex) or count x 24 (VrTextVertex) bytes. The label
// names the buffer to a refusal set by a test.
bool createVertexBuffer(gpu::Allocator& allocator, std::uint32_t count, VrBuffer& out, std::string_view label = {});
bool createTextVertexBuffer(gpu::Allocator& allocator, std::uint32_t count, VrBuffer& out,
                            std::string_view label = {});

// For tests: while set, a session buffer whose label the function answers with a result other than VK_SUCCESS is
// not made and fails with that result. The labels are the failure texts' ("controller buffer", "cube marker
// buffer", ...) and, for the scene and panel groups, the buffers' own names ("lineTubeBuffer", ...). Null: none.
void setVrBufferRefusal(std::function<VkResult(std::string_view label)> refuse);
// Copies at most the buffer's capacity of vertices into it and keeps the count; returns the count written.
std::uint32_t fillBuffer(VrBuffer& buffer, const VrVertex* vertices, std::size_t count);
std::uint32_t fillTextBuffer(VrBuffer& buffer, const VrTextVertex* vertices, std::size_t count);

// Records through `record` into a fresh command buffer, submits it and waits for the queue to idle.
void runOneShot(VrSession& session, const std::function<void(VkCommandBuffer)>& record);
// The point sync's operations on the cloud buffer.
void fillCloudWithNan(VrSession& session, VkCommandBuffer cmd);
void copyStagingRegions(VrSession& session, VkCommandBuffer cmd, VkBuffer staging,
                        const std::vector<VkBufferCopy>& regions);
void copyStagingRegion(VrSession& session, VkCommandBuffer cmd, VkBuffer staging, VkDeviceSize destination,
                       VkDeviceSize size);

// Lit translucent marker meshes: one vertex per position, shaded by its normal in colour variant 0 or 1.
std::vector<VrVertex> shadedMeshVertices(const std::vector<glm::vec3>& positions,
                                         const std::vector<glm::vec3>& normals, int variant);
// The unit cube (36 corners) and pyramid (18), with one face normal per triangle.
void markerCube(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals);
void markerPyramid(std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals);
// The 24 corners of the unit octahedron.
std::vector<glm::vec3> octahedronCorners();

// Every buffer of the session, in order, with the cloud uploaded; false with the failure text.
bool createSessionBuffers(VrSession& session, const LoadedOctree& cloud, std::string& error);
void destroySessionBuffers(VrSession& session);

}  // namespace zelt

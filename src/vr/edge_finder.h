#pragma once
// The Edge Finder: turns the cloud around the locked work plane into CAD lines in five steps (refine the plane,
// flatten a slab onto it, keep the island under its centre, trace the outline, simplify it), run on the
// desktop's or the headset's requests and left as a preview in the headset until it is committed.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace zelt {

struct VrSession;

// A preview segment: two ends in session coordinates.
using EdgeSegment = std::array<glm::vec3, 2>;

inline constexpr std::size_t kEdgeProjectedCap = 1048576;   // points of the projected list and its buffer
inline constexpr std::uint32_t kEdgePreviewVertexCap = 32768;  // vertices of the preview's line buffer
inline constexpr std::size_t kEdgeTraceCap = 3000;          // segments the alpha shapes and step 5 keep

// The requests of this frame: clear, the refine request, one step, the automatic run, the commit.
void edgeFinderFrame(VrSession& session);

// The steps; each shows its toast and returns true when it produced a usable result.
bool edgeFinderRefinePlane(VrSession& session);
bool edgeFinderProject(VrSession& session);
bool edgeFinderIsland(VrSession& session);
bool edgeFinderTrace(VrSession& session);
bool edgeFinderSimplify(VrSession& session);

// The lists into the session's point and line buffers, with their counts for the desktop.
void uploadEdgeProjected(VrSession& session);
void uploadEdgePreview(VrSession& session);

}  // namespace zelt

#pragma once
// 3D surfaces (TIN) in a 3D view frame: shaded triangles in one host buffer, and in a second one their contour
// lines and wireframes grouped by line width, followed by the vertex points of the surfaces whose vertices are
// shown. Both lists are cached under keys and copied to their buffers only when they were rebuilt (or the
// buffer was replaced), never every frame. Vertices are 16 bytes relative to the selected cloud's origin.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "render/gpu_allocation.h"
#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/layer.h"
#include "scene/surface3d.h"
#include "scene/surface_display.h"

namespace zelt {

class VrShared;

class CloudUploader;

inline constexpr std::size_t kSurfaceVertexCap = 12000000;

// The layer of a surface (an index into the layer table): null when the index names no layer.
const LayerInfo* surfaceLayer(const Surface3d& surface, const std::vector<LayerInfo>& layers);

// Not hidden, faces shown, and the owning object passes the object filter.
bool surfaceShown(const ObjectVisibility& visibility, const Surface3d& surface);

// The four side planes (row 3 +- row 0, row 3 +- row 1) of a view-projection matrix.
std::array<glm::vec4, 4> frustumSidePlanes(const glm::mat4& viewProjection);
// False only when all three corners lie on the negative side of one side plane.
bool triangleInFrustum(const std::array<glm::vec4, 4>& planes, const glm::vec3& a, const glm::vec3& b,
                       const glm::vec3& c);

// One byte per vertex: 1 for both ends of every constraint edge (indices outside the vertex list ignored).
std::vector<std::uint8_t> markEdgeVertices(const Surface3d& surface);

// A surface's contour pen: the surface's own colours when it has them, else the given colour for both; widths
// clamped to 0.5..12 pixels.
struct ContourLineStyle {
    std::array<std::uint8_t, 3> major{}, minor{};
    float majorWidth = 1.0f, minorWidth = 1.0f;
};
ContourLineStyle contourLineStyle(const Surface3d& surface, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// --- triangles ---

struct SurfaceTriangleInputs {
    const std::vector<Surface3d>* surfaces = nullptr;  // read under the surface mutex (or a copy)
    std::uint64_t surfaceGeneration = 0;
    const std::vector<LayerInfo>* layers = nullptr;
    ObjectVisibility visibility;
    float faceOpacity = 1.0f;
    bool xray = false;
    const std::vector<ClipSlab>* slabs = nullptr;
    double cloudOrigin[3] = {0, 0, 0};
    glm::mat4 viewProjectionBase{1.0f};  // VP x B; used (and keyed) only above kSurfaceVertexCap
};

struct SurfaceTriangleCache {
    std::vector<LineVertex> vertices;
    std::uint64_t key = 0;
    bool valid = false;
    bool over = false;      // the shown surfaces hold more than kSurfaceVertexCap vertices: off-screen ones culled
    bool overflow = false;  // triangles were dropped (cap or buffer)
    // What the surface triangle buffer holds: its handle and the key copied into it.
    VkBuffer uploadedBuffer = VK_NULL_HANDLE;
    std::uint64_t uploadedKey = 0;
    std::uint32_t drawCount = 0;  // vertices to draw from the buffer
};

std::uint64_t surfaceTrianglesKey(const SurfaceTriangleInputs& in);
// Rebuilds the triangle list when its key changed; returns whether it did.
bool buildSurfaceTriangles(const SurfaceTriangleInputs& in, SurfaceTriangleCache& cache);
// Appends the fan of a convex polygon (k >= 3) unless the list would pass kSurfaceVertexCap (then flags the
// overflow and adds nothing).
void addSurfaceTriangles(SurfaceTriangleCache& cache, const std::vector<glm::dvec3>& polygon,
                         const std::uint8_t rgba[4]);
// Copies the list into the uploader's surface triangle buffer when it changed or the buffer is new; a buffer
// that cannot grow holds what fits (overflow set). `allocator` flushes memory that is not coherent (may be null).
void uploadSurfaceTriangles(SurfaceTriangleCache& cache, CloudUploader& uploader, gpu::Allocator* allocator);

// --- contour lines, wireframes and vertex points ---

// A contour polyline of a surface as the surface tools cache it (world coordinates).
struct SurfaceContourPolyline {
    std::vector<glm::dvec3> points;
    double level = 0.0;
    bool major = false;
};

struct SurfaceLineInputs {
    const std::vector<Surface3d>* surfaces = nullptr;
    std::uint64_t surfaceGeneration = 0;
    std::uint64_t layerGeneration = 0;
    const std::vector<LayerInfo>* layers = nullptr;
    ObjectVisibility visibility;
    const std::vector<ClipSlab>* slabs = nullptr;
    std::uint64_t sectionKey = 0;  // sectionKey() of the frame's section
    double cloudOrigin[3] = {0, 0, 0};
    // Per surface index: its cached contour polylines, and the two revisions of that cache.
    const std::vector<std::vector<SurfaceContourPolyline>>* contourCaches = nullptr;
    std::uint64_t contourRevisions[2] = {0, 0};
    std::uint64_t contourStyleRevision = 0;  // the look of the contours
    bool contoursAsGeometry = false;  // line eye-dome lighting and "Shade surface contours & points" both on
    const std::vector<std::int32_t>* vertexSurfaces = nullptr;            // surfaces whose vertices are shown
    const std::vector<std::vector<std::uint8_t>>* vertexFlags = nullptr;  // per surface index; flagged: magenta
    const std::vector<std::uint8_t>* edgeVertexMarking = nullptr;         // per surface index; absent: off
};

struct SurfaceLineCache {
    std::vector<LineVertex> vertices;  // lines by ascending width, then the vertex points
    std::vector<SurfaceLineRange> ranges;
    std::uint32_t lineVertices = 0, pointVertices = 0;
    std::uint64_t key = 0;
    bool valid = false;
    VkBuffer uploadedBuffer = VK_NULL_HANDLE;
    std::uint64_t uploadedKey = 0;
    // What to draw from the buffer (cut when the buffer could not hold everything).
    std::vector<SurfaceLineRange> drawRanges;
    std::uint32_t drawPoints = 0;
};

std::uint64_t surfaceLinesKey(const SurfaceLineInputs& in);
// Rebuilds the lines and points when their key changed; returns whether it did.
bool buildSurfaceLines(const SurfaceLineInputs& in, SurfaceLineCache& cache);
// Copies the list into the uploader's surface line buffer when it changed or the buffer is new. When the
// buffer cannot grow it holds what fits: the vertex points go first, then whole ranges from the widest down.
void uploadSurfaceLines(SurfaceLineCache& cache, CloudUploader& uploader, gpu::Allocator* allocator);
// The draw ranges and point count when only the first `fits` vertices reached the buffer.
void cutSurfaceLineDraws(SurfaceLineCache& cache, std::uint64_t fits);

// One frame of both surface lists from the shared surfaces, read in place under the surface mutex (`surfaces`
// and `surfaceGeneration` of both inputs are filled here), then copied to the uploader's buffers when they
// changed. `allocator` may be null.
void updateSharedSurfaces(VrShared& shared, SurfaceTriangleInputs triangleIn, SurfaceLineInputs lineIn,
                          SurfaceTriangleCache& triangles, SurfaceLineCache& lines, CloudUploader& uploader,
                          gpu::Allocator* allocator);

// The per-vertex flag lists of the surfaces, one per surface index, all dropped when the surface generation
// moves; a missing list is taken from `source` (the surface tools' flags) when the surface has vertices.
class SurfaceVertexFlags {
public:
    const std::vector<std::uint8_t>& of(const std::vector<Surface3d>& surfaces, std::uint64_t generation,
                                        std::size_t index, const std::vector<std::vector<std::uint8_t>>& source);

private:
    std::uint64_t generation_ = ~std::uint64_t(0);
    std::vector<std::vector<std::uint8_t>> lists_;
    std::vector<std::uint8_t> filled_;
};

}  // namespace zelt

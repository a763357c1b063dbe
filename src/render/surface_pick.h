#pragma once
// The 3D surfaces under the cursor: the vertices a snap may land on and the surface a click picks (the nearest
// by depth).
#include <functional>
#include <vector>

#include <glm/vec3.hpp>

#include <unordered_set>

#include "render/face_edits.h"
#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/layer.h"
#include "scene/surface3d.h"

namespace zelt {

// What a view shows of the surfaces: its layer table (a surface names its layer by index; an index outside
// the table counts as a shown, unlocked layer), its isolate and hide filter, and its clip slabs in cloud-relative
// coordinates (none: nothing is cut) with the world position of that space's origin.
struct SurfaceViewFilter {
    std::vector<LayerInfo> layers;
    std::unordered_set<std::uint32_t> hiddenObjects;
    std::vector<ClipSlab> slabs;
    glm::dvec3 cloudOrigin{0.0};
};

// Every vertex a surface snap may land on: of surfaces that are not hidden, pass the object filter and lie on a
// shown layer; a pinned outline keeps its vertices (the ends of its outline edges) out, and so does the section.
void forEachSnappableSurfaceVertex(const std::vector<Surface3d>& surfaces, const SurfaceViewFilter& view,
                                   const std::function<void(const glm::dvec3& world)>& visit);

// The surface under the cursor, nearest by depth, among those a click may take: not hidden or locked, faces or
// wireframe drawn, on a shown and unlocked layer, through the object filter; under a section only the triangles
// that keep an area inside one of the slabs (whose union is drawn) count. -1 for none, with depth 1e30.
int pickSurfaceAt(const std::vector<Surface3d>& surfaces, double x, double y, const FaceProjector& project,
                  const SurfaceViewFilter& view, double* depth = nullptr);

// Surface point editing: the vertex of surface `index` nearest the cursor on screen, closer than 11 pixels; the
// vertices of a pinned outline and those the section cuts away are left out. -1 for an invalid index or none.
int nearestSurfaceVertexAt(const std::vector<Surface3d>& surfaces, int index, double x, double y,
                           const FaceProjector& project, const SurfaceViewFilter& view);

// Box and lasso selection of surface points: calls `visit` with every vertex of the listed surfaces (invalid
// indices passed over) that projects inside the screen polygon (even-odd rule): surfaces on a switched-off
// layer, the vertices of a pinned outline and those the section cuts away are left out. Nothing under 3 corners.
void forEachSurfaceVertexInShape(const std::vector<Surface3d>& surfaces, const std::vector<int>& indices,
                                 const std::vector<glm::dvec2>& shape, const FaceProjector& project,
                                 const SurfaceViewFilter& view, const std::function<void(int surface, int vertex)>& visit);

// The surface brush: over the listed surfaces (invalid indices passed over) the vertex nearest the cursor on
// screen, however far; false only when no vertex projects.
bool nearestVertexOfSurfaces(const std::vector<Surface3d>& surfaces, const std::vector<int>& indices, double x,
                             double y, const FaceProjector& project, glm::dvec3& world);

// The on-screen radius of a brush of world radius r at p, measured across the cursor ray `ray`: the screen
// distance between p and p moved by r at right angles to the ray; 0 when it cannot be measured.
double brushRadiusPixels(const glm::dvec3& ray, const glm::dvec3& p, double r, const FaceProjector& project);

// One byte per display vertex: 1 for a vertex that was interpolated rather than measured (its base position,
// or its display position without base vertices, is one of the surface's interpolated points to the millimetre).
std::vector<std::uint8_t> interpolatedVertexMask(const Surface3d& surface);

}  // namespace zelt

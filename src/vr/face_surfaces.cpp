/*
 * Builds the shaded triangles of faces, filled outlines and surfaces and uploads them, along with
 * the surfaces' published lines and points. rebuildFaceGeometry first lets takeSurfaceDisplay make
 * its own check, then compares a key of revisions and settings with the last build's and returns
 * early when they match. Otherwise it copies the shared data under the locks, points a
 * VrFaceInputs at those copies and runs buildFaceGeometry after the locks are released.
 */
#include "vr/face_surfaces.h"

#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/face_geometry.h"
#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/drawing.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"
#include "vr/geometry_builders.h"
#include "vr/gpu_buffers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace zelt {
namespace {

// Gives the first layer of that name, or null for a missing list or an unknown name; callers then
// leave the geometry visible in its own colour. The pointer leads into the list and lasts only as
// long as it does.
const LayerInfo* findLayer(const std::vector<LayerInfo>* layers, const std::string& name)
{
    if (!layers) return nullptr;
    for (const LayerInfo& l : *layers)
        if (l.name == name) return &l;
    return nullptr;
}

std::uint8_t shaded(double s, std::uint8_t channel) { return shadeChannel(channel, s); }

// While an object is open, geometry with id 0 is hidden as well. With 7 open, id 0 is hidden and
// ids 3 and 7 only when listed; with none open, id 0 stays visible even if listed.
bool objectHidden(std::uint32_t objectId, std::uint32_t open, const std::unordered_set<std::uint32_t>* hidden)
{
    const bool listed = objectId != 0 && hidden && hidden->count(objectId);
    return open == 0 ? listed : (objectId == 0 || listed);
}

// The polygon as it is, or once per slab clipped to it.
template <class Add>
void eachPiece(const std::vector<ClipSlab>* slabs, const std::vector<glm::vec3>& polygon, Add add)
{
    if (!slabs || slabs->empty()) return add(polygon);
    for (const ClipSlab& slab : *slabs) add(clipPolygonToSlab(polygon, slab));
}

}  // namespace

void buildFaceGeometry(const VrFaceInputs& in, std::vector<VrVertex>& out)
{
    out.clear();
    // The face is taken by value because the outline branch rewrites its colour and layer.
    auto addFace = [&](Face f, bool outline, bool outlineByLayer) {
        if (outline) {
            if (outlineByLayer)
                if (const LayerInfo* l = findLayer(in.layers, std::string(f.layer, strnlen(f.layer, 32)))) {
                    if (!l->visible) return;
                    f.colour = {l->r, l->g, l->b, f.colour[3]};
                }
            // The layer's colour and visibility are settled by now, so clearing the name and the
            // flag keeps the code below from recolouring the outline.
            f.layer[0] = 0;
            f.colourByLayer = 0;
        }
        if (f.vertices.size() < 3 || !f.fill) return;
        if (!outline && objectHidden(f.objectId, in.openObject, in.hiddenObjects)) return;
        const LayerInfo* layer = findLayer(in.layers, std::string(f.layer, strnlen(f.layer, 32)));
        if (layer && !layer->visible) return;
        // Normal and shade come from the whole polygon before clipping, so the pieces of one face
        // share one brightness.
        const glm::dvec3 n = newellNormal(f.vertices);
        const double s = faceShade(n);
        std::array<std::uint8_t, 3> rgb{f.colour[0], f.colour[1], f.colour[2]};
        if (layer && f.colourByLayer) rgb = {layer->r, layer->g, layer->b};
        // Opacity scales the face's own alpha: 0.5 with 200 gives 100. The clamp matters because
        // converting a float outside the byte's range is undefined.
        VrVertex colour{0, 0, 0, shaded(s, rgb[0]), shaded(s, rgb[1]), shaded(s, rgb[2]),
                        std::uint8_t(std::clamp(in.faceOpacity * float(f.colour[3]), 0.0f, 255.0f))};
        std::vector<glm::vec3> polygon;
        for (const glm::dvec3& v : f.vertices) polygon.push_back(toCloudRelative(in.origin, v));
        eachPiece(in.slabs, polygon, [&](const std::vector<glm::vec3>& piece) {
            addFacePolygon(out, piece, glm::vec3(n), colour);
        });
    };
    if (in.showFaces) {
        if (in.faces)
            for (const Face& f : *in.faces) addFace(f, false, false);
        if (in.outlines)
            for (std::size_t i = 0; i < in.outlines->size(); ++i)
                addFace((*in.outlines)[i], true,
                        in.outlineByLayer && i < in.outlineByLayer->size() && (*in.outlineByLayer)[i]);
    }
    const std::uint8_t alpha = std::uint8_t(std::clamp(in.faceOpacity * 255.0f, 0.0f, 255.0f));
    if (!in.showSurfaces || !in.surfaces) return;
    for (const Surface3d& surface : *in.surfaces) {
        if (surface.hidden || !surface.facesShown || surface.preview) continue;
        if (objectHidden(surface.sourceObject, in.openObject, in.hiddenObjects)) continue;
        if (surface.vertices.size() < 3 || surface.triangles.empty()) continue;
        std::array<std::uint8_t, 3> rgb{surface.rgba[0], surface.rgba[1], surface.rgba[2]};
        // An index outside the layer list leaves the surface its own colour. The surface's own
        // alpha is not used; faceOpacity alone decides it.
        if (in.layers && surface.layer >= 0 && std::size_t(surface.layer) < in.layers->size()) {
            const LayerInfo& l = (*in.layers)[std::size_t(surface.layer)];
            if (!l.visible) continue;
            rgb = {l.r, l.g, l.b};
        }
        for (const auto& t : surface.triangles) {
            // Ends the whole build, not just this surface. Faces and outlines were added earlier,
            // so a full list drops surface triangles first.
            if (out.size() + 3 > kFaceTriangleCapacity) return;
            // The indices are tested before they are used to read vertices; a triangle naming a
            // missing vertex is left out and the rest still drawn.
            if (t[0] >= surface.vertices.size() || t[1] >= surface.vertices.size() || t[2] >= surface.vertices.size())
                continue;
            const glm::vec3 a = toCloudRelative(in.origin, surface.vertices[t[0]]),
                            b = toCloudRelative(in.origin, surface.vertices[t[1]]),
                            c = toCloudRelative(in.origin, surface.vertices[t[2]]);
            const glm::dvec3 cross = glm::cross(glm::dvec3(b - a), glm::dvec3(c - a));
            const double length = glm::length(cross);
            // A triangle with almost no area has no usable normal, so it is shaded as if it faced
            // up rather than divided by a length near zero.
            const double s = faceShade(length > 1e-9 ? cross / length : glm::dvec3(0, 0, 1));
            const VrVertex colour{0, 0, 0, shaded(s, rgb[0]), shaded(s, rgb[1]), shaded(s, rgb[2]), alpha};
            eachPiece(in.slabs, {a, b, c}, [&](const std::vector<glm::vec3>& piece) {
                addSurfacePolygon(out, piece, colour);
            });
        }
    }
}

bool takeSurfaceDisplay(VrSession& s)
{
    VrShared& sh = *s.shared;
    // Loaded before the lock is taken: if the desktop raises it after this, the next call sees a
    // new number and copies again.
    const std::int64_t generation = sh.surfaceDisplayGeneration.load();
    if (generation == s.surfaceDisplaySeen) return false;
    s.surfaceDisplaySeen = generation;
    auto copyInto = [&](VrBuffer& buffer, const std::vector<SurfaceVertex>& from, std::size_t most) {
        s.vertexScratch.resize(std::min(from.size(), most));
        std::transform(from.begin(), from.begin() + std::ptrdiff_t(s.vertexScratch.size()), s.vertexScratch.begin(),
                       [](const SurfaceVertex& v) { return VrVertex{v.x, v.y, v.z, v.r, v.g, v.b, v.a}; });
        return fillBuffer(buffer, s.vertexScratch.data(), s.vertexScratch.size());
    };
    std::lock_guard lock(sh.surfaceDisplayMutex);
    // Clearing the lowest bit makes the room even, 1001 becoming 1000, so the cut never leaves a
    // line with only one end.
    const std::size_t lineRoom = std::min<std::size_t>(kSurfaceDisplayCap, s.surfaceEdgeBuffer.capacity) & ~std::size_t(1);
    const std::uint32_t lines = copyInto(s.surfaceEdgeBuffer, sh.surfaceLineVertices, lineRoom);
    s.surfaceEdgeRanges.clear();
    for (const SurfaceLineRange& r : sh.surfaceLineRanges) {
        // Relies on the ranges being sorted by first. With 100 vertices copied, a range of 20
        // starting at 90 is cut to 10, and one starting at 100 ends the loop.
        if (r.first >= lines) break;
        s.surfaceEdgeRanges.push_back({r.first, std::min(r.count, lines - r.first), r.width});
    }
    copyInto(s.surfacePointBuffer, sh.surfacePointVertices, kSurfaceDisplayCap);
    return true;
}

bool rebuildFaceGeometry(VrSession& s)
{
    VrShared& sh = *s.shared;
    takeSurfaceDisplay(s);
    const SectionSettings section = sectionSettingsFrom(sh);
    const std::vector<ClipSlab> planeSlabs = collectClipSlabs(sh);
    const float cloudMin[3] = {s.cloud ? s.cloud->boundsMin[0] : 0.0f, s.cloud ? s.cloud->boundsMin[1] : 0.0f,
                               s.cloud ? s.cloud->boundsMin[2] : 0.0f};
    // The key is read before the data is copied. A change that lands in between leaves the older
    // key stored, so the next frame builds again instead of missing it.
    std::array<std::int64_t, 4> key{};
    key[0] = std::int64_t(sh.facesRevision.load());
    {
        std::lock_guard lock(sh.layersMutex);
        key[1] = std::int64_t(sh.layerRevision);
    }
    key[2] = std::int64_t(sh.surfacesRevision.load());
    // Section, open object and line generation are folded into one slot by exclusive or, with the
    // object id moved to the upper 32 bits.
    key[3] = std::int64_t(sectionKey(section, planeSlabs, cloudMin) ^
                          (std::uint64_t(std::uint32_t(sh.openObjectId.load())) << 32) ^ sh.lineGeneration.load());
    const float opacity = sh.faceOpacity.load();
    if (s.faceKeyValid && key == s.faceKey && opacity == s.faceKeyOpacity) return false;

    // Holds only pointers to the local copies made below, so it must not outlive this call.
    VrFaceInputs in;
    const std::vector<LayerInfo> layers = sh.copyLayers();
    in.layers = &layers;
    const std::vector<ClipSlab> slabs = sectionSlabs(section, planeSlabs, cloudMin);
    in.slabs = &slabs;
    std::unordered_set<std::uint32_t> hidden;
    std::vector<Face> outlines, faces;
    std::vector<std::uint8_t> byLayer;
    {
        std::lock_guard edit(sh.editMutex);  // drawing-edit first, then the drawing
        std::lock_guard lock(sh.stateMutex);
        hidden = hiddenForFaces(sh);
        sh.drawing.filledOutlines(outlines, byLayer, &sh.filledOutlineIndices());
    }
    in.hiddenObjects = &hidden;
    in.outlines = &outlines;
    in.outlineByLayer = &byLayer;
    in.openObject = std::uint32_t(sh.openObjectId.load());
    in.faceOpacity = opacity;
    in.showFaces = sh.vrShowFaces.load() != 0;
    in.showSurfaces = sh.vrShowSurfaces.load() != 0;
    in.origin[0] = s.cloudOrigin.x, in.origin[1] = s.cloudOrigin.y, in.origin[2] = s.cloudOrigin.z;
    {
        // The mutex is held for the copy alone, so other threads do not wait while the triangles
        // are built.
        std::lock_guard lock(sh.facesMutex);
        faces = sh.faces;
    }
    in.faces = &faces;
    std::vector<Surface3d> surfaces;
    {
        std::lock_guard lock(sh.surfacesMutex);
        surfaces = sh.surfaces;
    }
    in.surfaces = &surfaces;
    buildFaceGeometry(in, s.faceTriangles);
    fillBuffer(s.faceSurfaceBuffer, s.faceTriangles.data(), s.faceTriangles.size());
    s.faceKey = key;
    s.faceKeyOpacity = opacity;
    s.faceKeyValid = true;
    return true;
}

}  // namespace zelt

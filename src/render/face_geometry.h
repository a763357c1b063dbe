#pragma once
// Shaded face triangles of a 3D view frame: the shared faces and the drawing's filled or hatched closed entities
// (turned into faces for the frame), lit from one fixed direction, cut by the section slabs and cached under a
// key so that an unchanged scene is only copied into the frame's line-layer buffer, not rebuilt.
// Vertices are 16 bytes (three floats relative to the selected cloud's origin, RGBA8), like the lines.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/drawing.h"
#include "scene/face.h"
#include "scene/layer.h"

namespace zelt {

class VrShared;

// Sutherland-Hodgman: the part of the polygon with n . x - d <= 0. Empty for fewer than 3 vertices.
void clipPolygonToPlane(const std::vector<glm::dvec3>& polygon, const glm::dvec3& n, double d,
                        std::vector<glm::dvec3>& out);
// The part of the polygon inside the slab (|n . x - offset| <= half); `out` may not alias `polygon`.
void clipPolygonToSlab(std::vector<glm::dvec3>& out, const std::vector<glm::dvec3>& polygon, const ClipSlab& slab);

// Brightness of a surface with unit normal n under the view's fixed light: |n . light| x 0.65 + 0.35.
double faceShade(const glm::dvec3& n);
// A colour channel times the shade, clamped to 0..255 and truncated.
std::uint8_t shadeChannel(std::uint8_t c, double shade);

// The frame's faces made from the drawing's shown, closed, filled or hatched entities (3 to 20,000 segments)
// whose layer is visible or unknown: colour resolved from the layer when the entity follows it, no layer
// name; `places` as Drawing::filledOutlines takes them. The caller holds the drawing's (state) mutex.
std::vector<Face> temporaryFaces(const draw::Drawing& drawing, const std::vector<LayerInfo>& layers,
                                 const std::vector<std::uint32_t>* places = nullptr);

struct FaceGeometryInputs {
    const std::vector<Face>* faces = nullptr;           // the shared face list (copied under its mutex)
    std::uint64_t faceGeneration = 0;
    // sharedFacesHash(*faces) when the caller knows it (SharedFacesHash): the key then walks no shared face.
    bool sharedHashKnown = false;
    std::uint64_t sharedHash = 0;
    const std::vector<Face>* temporaryFaces = nullptr;  // from temporaryFaces()
    const std::vector<LayerInfo>* layers = nullptr;
    ObjectVisibility visibility;
    float faceOpacity = 1.0f;  // 0..1
    bool xray = false;         // faces at 30 % opacity
    const std::vector<ClipSlab>* slabs = nullptr;
    double cloudOrigin[3] = {0, 0, 0};
};

struct FaceCache {
    std::vector<LineVertex> vertices;
    std::uint64_t key = 0;
    bool valid = false;
    std::size_t faceCount = 0;  // the faces it was made from, shared and temporary
    bool dropped = false;     // faces did not fit in the budget it was built with
    std::size_t budget = 0;
};

std::uint64_t faceTrianglesKey(const FaceGeometryInputs& in);

// The shared faces' share of that key: outlines, colours, layers, flags and objects, mixed word by word.
std::uint64_t sharedFacesHash(const std::vector<Face>& faces);

// sharedFacesHash of the shared list, walked again only when the list's revision, count or storage moved since
// the last walk: every writer of the shared faces bumps their revision, so a frame over an unchanged list of
// many faces walks none of them.
class SharedFacesHash {
public:
    std::uint64_t of(const std::vector<Face>& faces, std::uint64_t revision);
    // Fills `in.sharedHash` from `*in.faces` and `in.faceGeneration`.
    void fill(FaceGeometryInputs& in);
    std::uint64_t facesWalked() const { return walked_; }

private:
    bool valid_ = false;
    std::uint64_t revision_ = 0, hash_ = 0, walked_ = 0;
    std::size_t size_ = 0;
    const Face* data_ = nullptr;
};

// The room for face triangles in a frame buffer that holds `frameSize` vertices before them.
std::size_t faceBudget(std::size_t frameSize);
// Whether the cache holds the triangles of `in` for that room: its key is the inputs', its triangles fit, and no
// face it dropped for want of room would fit now.
bool faceTrianglesFresh(const FaceGeometryInputs& in, const FaceCache& cache, std::size_t budget);
// Rebuilds the cache for `in` within `budget` vertices unless it is fresh; whole faces that do not fit are
// dropped. Returns whether it rebuilt.
bool updateFaceTriangles(const FaceGeometryInputs& in, FaceCache& cache, std::size_t budget);
// Appends the face triangles to `frame` (they start at the frame size on entry), the cache updated first for the
// room the frame leaves. Returns whether it rebuilt.
bool buildFaceTriangles(const FaceGeometryInputs& in, FaceCache& cache, std::vector<LineVertex>& frame);

// The frame's steps on the shared state, each under its own mutex: the temporary faces (state mutex), and the
// face triangles over the shared face list read in place (faces mutex); `in.faces` and `in.faceGeneration`
// are filled here, `in.temporaryFaces` and the rest by the caller.
std::vector<Face> sharedTemporaryFaces(VrShared& shared, const std::vector<LayerInfo>& layers);
bool appendSharedFaceTriangles(VrShared& shared, FaceGeometryInputs in, FaceCache& cache,
                               std::vector<LineVertex>& frame);

// Triangulates a planar polygon (cloud-relative) and appends its triangles in one colour when all of them fit
// within `budget` vertices of `out`; false (nothing added) when they do not. Fewer than 3 vertices add nothing.
bool addFaceTriangles(std::vector<LineVertex>& out, const std::vector<glm::dvec3>& polygon, const glm::dvec3& normal,
                      const std::uint8_t rgba[4], std::size_t budget);

}  // namespace zelt

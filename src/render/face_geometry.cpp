/*
 * Turns filled faces into coloured triangles for the frame's vertex buffer and caches them under a
 * hash of their inputs. A build computes the key, compares it and the vertex budget with the
 * cache, and on a mismatch shades, clips and triangulates the faces, in parallel when there are
 * enough. Shared faces come first and temporary ones after them, an order the parallel path keeps.
 * The budget is what the frame's earlier vertices leave under the cap; polygons that do not fit
 * are dropped whole and the cache remembers it. The entry points that take VrShared hold its
 * mutexes while they read its lists.
 */
#include "render/face_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <glm/geometric.hpp>

#include "core/checksum.h"
#include "core/parallel.h"
#include "render/cache_key.h"
#include "render/layer_lookup.h"
#include "scene/polygon.h"
#include "scene/vr_shared.h"
#include "render/list_or_empty.h"

namespace zelt {

namespace {

using cachekey::bitsOf;
using cachekey::hashValue;
using cachekey::kMix;

const glm::dvec3& lightDirection()
{
    static const glm::dvec3 light = glm::normalize(glm::dvec3(0.3, 0.4, 0.85));
    return light;
}

}  // namespace

// Keeps the part where dot(n, p) <= d, walking the edges in order and adding a point wherever one
// crosses the plane. The result is empty when nothing lies on that side. `out` must not be the
// input polygon, since it is cleared first.
void clipPolygonToPlane(const std::vector<glm::dvec3>& polygon, const glm::dvec3& n, double d,
                        std::vector<glm::dvec3>& out)
{
    out.clear();
    if (polygon.size() < 3) return;
    const std::size_t count = polygon.size();
    for (std::size_t i = 0; i < count; ++i) {
        const glm::dvec3& a = polygon[i];
        const glm::dvec3& b = polygon[(i + 1) % count];
        const double da = glm::dot(n, a) - d, db = glm::dot(n, b) - d;
        if (da <= 0.0) out.push_back(a);
        // The ends lie on different sides here, so da - db cannot be zero. With da = -1 and db = 3
        // the factor is -1 / -4 = 0.25, a quarter of the way from a to b.
        if ((da <= 0.0) != (db <= 0.0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
}

void clipPolygonToSlab(std::vector<glm::dvec3>& out, const std::vector<glm::dvec3>& polygon, const ClipSlab& slab)
{
    const glm::dvec3 n(slab.normal);
    const double offset = slab.offset, half = slab.halfThickness;
    std::vector<glm::dvec3> below;
    // Two cuts make the slab: the first keeps dot(n, p) <= offset + half, the second, with normal
    // and distance negated, keeps dot(n, p) >= offset - half. Offset 10 and half 2 leave 8 to 12.
    clipPolygonToPlane(polygon, n, offset + half, below);
    clipPolygonToPlane(below, -n, -(offset - half), out);
}

// The absolute value lights both sides of a face alike, so its winding does not matter. For a unit
// normal the result runs from 0.35, edge-on to the light, to 1.
double faceShade(const glm::dvec3& n) { return std::fabs(glm::dot(n, lightDirection())) * 0.65 + 0.35; }

std::uint8_t shadeChannel(std::uint8_t c, double shade)
{
    // Clamped before the cast, as a double outside the byte's range has no defined conversion. The
    // fraction is cut off: 101 at shade 0.5 gives 50.
    return std::uint8_t(std::clamp(double(c) * shade, 0.0, 255.0));
}

std::vector<Face> temporaryFaces(const draw::Drawing& drawing, const std::vector<LayerInfo>& layers,
                                 const std::vector<std::uint32_t>* places)
{
    std::vector<Face> faces;
    std::vector<std::uint8_t> followsLayer;
    drawing.filledOutlines(faces, followsLayer, places);
    const LayerLookup lookup(layers);
    std::vector<Face> out;
    out.reserve(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        Face& f = faces[i];
        const LayerInfo* layer = lookup.find(f.layer, sizeof f.layer);
        // Only a layer that is found and hidden removes the face; one whose layer is not in the
        // list stays, with its own colour.
        if (layer && !layer->visible) continue;
        if (followsLayer[i] && layer) {
            f.colour[0] = layer->r;
            f.colour[1] = layer->g;
            f.colour[2] = layer->b;
        }
        // The name is cleared after the lookup has used it. Visibility and layer colour are
        // settled by now, so a later change to the layers needs a new call.
        std::memset(f.layer, 0, sizeof f.layer);
        out.push_back(std::move(f));
    }
    return out;
}

std::uint64_t sharedFacesHash(const std::vector<Face>& faces)
{
    // Mixed word by word: they may be many and large, and bytewise hashing would cost more than the triangles
    // it saves. Many faces are hashed in runs on the pool's free workers, the runs' hashes then mixed in order.
    auto hashRun = [&faces](std::size_t begin, std::size_t end) {
        std::uint64_t h = kFnv1a64Start;
        for (std::size_t i = begin; i < end; ++i) {
            const Face& f = faces[i];
            std::uint64_t w = std::uint64_t(f.vertices.size() * 3);
            for (const glm::dvec3& v : f.vertices)
                for (int k = 0; k < 3; ++k) w = (w ^ bitsOf(v[k])) * kMix;
            for (int k = 0; k < 4; ++k) {
                std::uint64_t word;
                // Takes the name's first 32 bytes as four words; memcpy avoids reading a char
                // array through a wider type.
                std::memcpy(&word, f.layer + 8 * k, sizeof word);
                w = (w ^ word) * kMix;
            }
            std::uint32_t hatchWords[2];
            std::memcpy(&hatchWords[0], &f.hatchSpacing, 4);
            std::memcpy(&hatchWords[1], &f.hatchAngle, 4);
            w = (w ^ ((std::uint64_t(hatchWords[0]) << 32) | hatchWords[1])) * kMix;
            std::uint32_t rgbaWord;
            std::memcpy(&rgbaWord, f.colour.data(), sizeof rgbaWord);
            // The flags fill the upper 32 bits and the colour the lower, so neither overwrites the
            // other when they are combined.
            const std::uint64_t flags =
                ((std::uint64_t(f.hatch) * 65536) ^ (std::uint64_t(f.colourByLayer) * 256) ^ f.fill) << 32;
            h = (h ^ ((((flags ^ rgbaWord ^ w) * kMix) ^ f.objectId) * kMix)) * kFnv1a64Prime;
        }
        return h;
    };
    const std::uint64_t threads = parallelWorkerCount(faces.size());
    // The number of runs enters the result, since each run starts its hash afresh: the same faces
    // split differently give another value. Which thread takes a run does not matter, as each
    // writes its own slot and the slots are mixed in order.
    std::vector<std::uint64_t> runs(threads > 1 ? 4 * threads : 1);
    parallelForFromCaller(faces.size(), runs.size(), [&](std::uint64_t r, std::uint64_t begin, std::uint64_t end) {
        runs[r] = hashRun(begin, end);
    });
    std::uint64_t h = kFnv1a64Start;
    hashValue(h, std::uint64_t(faces.size()));
    for (const std::uint64_t run : runs) hashValue(h, run);
    return h;
}

std::uint64_t SharedFacesHash::of(const std::vector<Face>& faces, std::uint64_t revision)
{
    // The faces are walked again only when the revision, the count or the storage address differs.
    // A change made in place must therefore come with a new revision, or the old hash is returned.
    if (!(valid_ && revision_ == revision && size_ == faces.size() && data_ == faces.data())) {
        hash_ = sharedFacesHash(faces);
        walked_ += faces.size();
        valid_ = true;
        revision_ = revision;
        size_ = faces.size();
        data_ = faces.data();
    }
    return hash_;
}

void SharedFacesHash::fill(FaceGeometryInputs& in)
{
    static const std::vector<Face> none;
    // With the hash marked known, faceTrianglesKey takes it instead of walking the shared faces.
    // It must be filled again whenever in.faces or in.faceGeneration changes.
    in.sharedHash = of(in.faces ? *in.faces : none, in.faceGeneration);
    in.sharedHashKnown = true;
}

// Covers the inputs the triangles depend on except the budget, which the freshness test weighs
// separately. An input added to the build must be added here too, or a change to it would leave
// old triangles on screen.
std::uint64_t faceTrianglesKey(const FaceGeometryInputs& in)
{
    static const std::vector<Face> none;
    const std::vector<Face>& shared = in.faces ? *in.faces : none;
    const std::vector<Face>& temporary = in.temporaryFaces ? *in.temporaryFaces : none;
    std::uint64_t h = kFnv1a64Start;
    hashValue(h, in.faceGeneration);
    hashValue(h, std::uint64_t(shared.size()));
    hashValue(h, std::uint64_t(temporary.size()));
    hashValue(h, in.sharedHashKnown ? in.sharedHash : sharedFacesHash(shared));
    for (const Face& f : temporary) {
        if (!f.vertices.empty()) h = fnv1a64(f.vertices.data(), f.vertices.size() * sizeof(glm::dvec3), h);
        h = fnv1a64(f.colour.data(), 4, h);
        h = fnv1a64(f.layer, sizeof f.layer, h);
        hashValue(h, f.fill);
        hashValue(h, f.hatch);
        hashValue(h, f.hatchSpacing);
        hashValue(h, f.hatchAngle);
        hashValue(h, f.colourByLayer);
        hashValue(h, f.objectId);
    }
    if (in.layers)
        for (const LayerInfo& l : *in.layers) {
            h = fnv1a64(l.name, h);
            const std::uint8_t bytes[4] = {l.r, l.g, l.b, std::uint8_t(l.visible ? 1 : 0)};
            h = fnv1a64(bytes, 4, h);
        }
    if (in.visibility.hidden) {
        // Sorted, so equal sets give equal keys whatever their insertion history.
        std::vector<std::uint32_t> ids(in.visibility.hidden->begin(), in.visibility.hidden->end());
        std::sort(ids.begin(), ids.end());
        for (std::uint32_t id : ids) hashValue(h, id);
    }
    hashValue(h, std::int32_t(in.visibility.mode));
    hashValue(h, in.faceOpacity);
    hashValue(h, std::uint8_t(in.xray ? 1 : 0));
    if (in.slabs)
        for (const ClipSlab& s : *in.slabs) h = fnv1a64(&s, sizeof s, h);
    // The cached vertices are relative to this origin, so moving it makes them stale.
    h = fnv1a64(in.cloudOrigin, sizeof(double) * 3, h);
    return h;
}

// Adds a polygon's triangles whole or not at all; false means only that the budget was too small.
// With 9 vertices in `out` and a budget of 12, a quad's 6 are refused, while a single triangle's 3
// just fit. A polygon of fewer than three corners adds nothing and counts as success.
bool addFaceTriangles(std::vector<LineVertex>& out, const std::vector<glm::dvec3>& polygon, const glm::dvec3& normal,
                      const std::uint8_t rgba[4], std::size_t budget)
{
    if (polygon.size() < 3) return true;
    const std::vector<std::uint32_t> indices = triangulatePolygon3d(polygon, normal);
    if (budget < out.size() + indices.size()) return false;
    for (std::uint32_t i : indices) {
        LineVertex v;
        v.x = float(polygon[i].x);
        v.y = float(polygon[i].y);
        v.z = float(polygon[i].z);
        v.r = rgba[0];
        v.g = rgba[1];
        v.b = rgba[2];
        v.a = rgba[3];
        out.push_back(v);
    }
    return true;
}

// The inner minimum keeps the unsigned subtraction from wrapping: a frame at or past the cap
// leaves 0.
std::size_t faceBudget(std::size_t frameSize) { return kLineVertexCap - std::min(frameSize, kLineVertexCap); }

bool faceTrianglesFresh(const FaceGeometryInputs& in, const FaceCache& cache, std::size_t budget)
{
    // A changed budget does not by itself make the cache stale. If 900 vertices were kept under a
    // budget of 1000 and some were dropped, 950 still serves, 1100 calls for a rebuild because
    // more may fit, and 800 does too because the 900 no longer do. The validity test comes first
    // and spares an invalid cache the hashing.
    return cache.valid && cache.key == faceTrianglesKey(in) && cache.vertices.size() <= budget &&
           !(cache.dropped && budget > cache.budget);
}

bool updateFaceTriangles(const FaceGeometryInputs& in, FaceCache& cache, std::size_t budget)
{
    const std::uint64_t key = faceTrianglesKey(in);
    const bool fresh = cache.valid && cache.key == key && cache.vertices.size() <= budget &&
                       !(cache.dropped && budget > cache.budget);
    const std::size_t faceCount = listOrEmpty(in.faces).size() + listOrEmpty(in.temporaryFaces).size();
    if (!fresh) {
        cache.vertices.clear();
        cache.dropped = false;
        cache.budget = budget;
        const LayerLookup layers(listOrEmpty(in.layers));
        const std::vector<ClipSlab>& slabs = listOrEmpty(in.slabs);
        // X-ray multiplies the opacity rather than replacing it: alpha 255 at opacity 0.5 becomes
        // 255 * 0.5 * 0.3 = 38.25, stored as 38.
        const double alphaScale = double(in.faceOpacity) * (in.xray ? 0.3 : 1.0);
        static const std::vector<Face> none;
        const std::vector<Face>& shared = in.faces ? *in.faces : none;
        const std::vector<Face>& temporary = in.temporaryFaces ? *in.temporaryFaces : none;
        // The triangles of faces [begin, end) (shared, then temporary) appended to `out`, the count of each
        // polygon's (a face's, or its part in one slab) noted in `pieces`; with `budget`, a polygon's that would
        // pass it is left out and noted 0.
        auto trianglesOf = [&](std::size_t begin, std::size_t end, std::vector<LineVertex>& out,
                               std::vector<std::uint32_t>* pieces, const std::size_t* room) {
            std::vector<glm::dvec3> polygon, clipped;
            const LayerLookup runLayers = layers;  // its last-name memo is its own run's
            for (std::size_t i = begin; i < end; ++i) {
                // One index runs over both lists: i = shared.size() is the first temporary face.
                const Face& face = i < shared.size() ? shared[i] : temporary[i - shared.size()];
                if (face.vertices.size() <= 2 || !face.fill || !in.visibility.shows(face.objectId)) continue;
                const LayerInfo* layer = runLayers.find(face.layer, sizeof face.layer);
                if (layer && !layer->visible) continue;
                // Taken from the unclipped world corners and used for each clipped part too, since
                // neither moving nor cutting a face turns its plane.
                const glm::dvec3 n = newellNormal(face.vertices);
                const double shade = faceShade(n);
                std::uint8_t rgb[3] = {face.colour[0], face.colour[1], face.colour[2]};
                if (face.colourByLayer && layer) rgb[0] = layer->r, rgb[1] = layer->g, rgb[2] = layer->b;
                const std::uint8_t rgba[4] = {
                    shadeChannel(rgb[0], shade), shadeChannel(rgb[1], shade), shadeChannel(rgb[2], shade),
                    std::uint8_t(std::clamp(double(face.colour[3]) * alphaScale, 0.0, 255.0))};
                polygon.clear();
                // The origin is subtracted in doubles, before addFaceTriangles narrows to float,
                // and before clipping, as the slabs are measured in that same space.
                for (const glm::dvec3& v : face.vertices)
                    polygon.emplace_back(v.x - in.cloudOrigin[0], v.y - in.cloudOrigin[1], v.z - in.cloudOrigin[2]);
                auto add = [&](const std::vector<glm::dvec3>& p) {
                    const std::size_t before = out.size();
                    // Parallel runs pass no room, so nothing is refused and cache.dropped is not
                    // written from several threads; the join below applies the budget instead.
                    if (!addFaceTriangles(out, p, n, rgba, room ? *room : std::numeric_limits<std::size_t>::max()))
                        cache.dropped = true;
                    // An empty or refused polygon is noted as 0, which the join passes over.
                    if (pieces) pieces->push_back(std::uint32_t(out.size() - before));
                };
                if (slabs.empty()) {
                    add(polygon);
                    continue;
                }
                // A face crossing several slabs is drawn once inside each.
                for (const ClipSlab& slab : slabs) {
                    clipPolygonToSlab(clipped, polygon, slab);
                    add(clipped);
                }
            }
        };
        // Many faces are triangulated in runs, each into its own list, by this thread and the pool's free
        // workers, and joined in order polygon by polygon, each kept where it fits in what the budget has left:
        // what one walk over the faces keeps and drops. Four runs a thread: a worker the machine holds back
        // keeps this thread waiting for one small run at most.
        const std::uint64_t threads = parallelWorkerCount(std::uint64_t(faceCount) * 16);
        if (budget == 0) {
            // The lines before them fill the buffer: no face fits, and none is triangulated to be dropped.
            cache.dropped = faceCount > 0;
        } else if (threads > 1) {
            struct Run {
                std::vector<LineVertex> vertices;
                std::vector<std::uint32_t> pieces;
            };
            std::vector<Run> runs(4 * threads);
            parallelForFromCaller(faceCount, runs.size(), [&](std::uint64_t r, std::uint64_t begin, std::uint64_t end) {
                trianglesOf(begin, end, runs[r].vertices, &runs[r].pieces, nullptr);
            });
            std::size_t total = 0;
            for (const Run& run : runs) total += run.vertices.size();
            cache.vertices.reserve(std::min(total, budget));
            for (Run& run : runs) {
                std::size_t from = 0;
                // A polygon that does not fit is skipped, but later smaller ones may still go in.
                // With budget 10 and pieces of 6, 6 and 3, the first is kept, the second would
                // make 12 and is dropped, and the third brings the total to 9. `from` advances
                // past dropped pieces as well, to stay in step with the run's vertices.
                for (const std::uint32_t count : run.pieces) {
                    if (cache.vertices.size() + count <= budget) {
                        cache.vertices.insert(cache.vertices.end(), run.vertices.begin() + std::ptrdiff_t(from),
                                              run.vertices.begin() + std::ptrdiff_t(from + count));
                    } else {
                        cache.dropped = true;
                    }
                    from += count;
                }
                // Frees each run's lists once joined, so they do not all stay in memory beside the
                // growing cache.
                run = Run{};
            }
        } else {
            trianglesOf(0, faceCount, cache.vertices, nullptr, &budget);
        }
        cache.key = key;
        cache.valid = true;
        cache.faceCount = faceCount;
    }
    return !fresh;
}

bool buildFaceTriangles(const FaceGeometryInputs& in, FaceCache& cache, std::vector<LineVertex>& frame)
{
    // The budget is worked out before anything is appended. The triangles are appended on every
    // call, rebuilt or not, so a frame should pass through here once for a given cache.
    const bool rebuilt = updateFaceTriangles(in, cache, faceBudget(frame.size()));
    frame.insert(frame.end(), cache.vertices.begin(), cache.vertices.end());
    return rebuilt;
}

std::vector<Face> sharedTemporaryFaces(VrShared& shared, const std::vector<LayerInfo>& layers)
{
    // Held until the faces are made, as both the drawing and its outline indices are read; the
    // returned list owns its faces and can be used after the lock is gone.
    std::lock_guard lock(shared.stateMutex);
    return temporaryFaces(shared.drawing, layers, &shared.filledOutlineIndices());
}

bool appendSharedFaceTriangles(VrShared& shared, FaceGeometryInputs in, FaceCache& cache,
                               std::vector<LineVertex>& frame)
{
    // The lock covers the whole build because in.faces points straight into the shared list, and
    // it keeps the revision paired with the faces it describes. `in` is a copy, so the caller's
    // inputs keep their own pointer.
    std::lock_guard lock(shared.facesMutex);
    in.faces = &shared.faces;
    in.faceGeneration = shared.facesRevision.load();
    return buildFaceTriangles(in, cache, frame);
}

}  // namespace zelt

/*
 * Picks the reader or writer of a mesh file by its extension and does the work the formats share:
 * shifting, scaling, welding, counting and splitting paths. An export has the caller's offset
 * taken off a copy of its meshes before a format writer gets them. An import runs the format's
 * reader, then scales, adds the recorded origin, welds and evens out the material lists, in that
 * order, because welding compares finished coordinates. Welding numbers positions through a digest
 * table and falls back to an exact map when a digest proves ambiguous. The functions share no
 * state; everything passes through their arguments.
 */
#include "model/mesh_exchange.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/flat_key_table.h"
#include "core/refusal.h"
#include "model/gltf_mesh.h"
#include "model/obj_mesh.h"
#include "model/ply_mesh.h"
#include "model/stl_mesh.h"

namespace zelt {

namespace {

char lowerByte(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The text after the last dot of the whole path, lower-cased (the writer's rule: folders are not looked at).
std::string extensionAfterLastDot(const std::string& path)
{
    // The dot may sit in a folder name: "v1.2/model" gives "2/model", which matches no format and
    // is refused with that text in the message, while meshFileExtension gives an empty string for
    // it.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = lowerByte(c);
    return e;
}

// Written as a negated equality so that a NaN component counts as non-zero; -0.0 counts as zero.
bool anyNonZero(const std::array<double, 3>& v) { return !(v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0); }

struct PositionKey {
    double x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Hashes the raw bits, so equal keys must have equal bits. +0.0 and -0.0 compare equal but differ
// in their sign bit, which is why weldMeshVertices normalises zeros before it builds a key. The
// two multipliers keep points with swapped coordinates from hashing alike by design.
struct PositionHash {
    std::size_t operator()(const PositionKey& k) const
    {
        auto bits = [](double v) {
            std::uint64_t u;
            std::memcpy(&u, &v, sizeof u);
            return u;
        };
        return std::size_t((bits(k.x) * 0x9E3779B97F4A7C15ull) ^ (bits(k.y) * 0xC2B2AE3D27D4EB4Full) ^ bits(k.z));
    }
};

// The vertices numbered by position in first-met order, through a flat table keyed by a 64-bit digest of the
// position. False when a digest is met again for a position that is not equal (two positions alike in all 64
// bits, or a NaN, which equals nothing): the caller then numbers them through the map of positions, so the
// numbering never depends on the digest.
bool numberPositionsByDigest(const std::vector<glm::dvec3>& vertices, std::vector<glm::dvec3>& unique,
                             std::vector<std::int32_t>& remap)
{
    // Each step, a shifted xor or a product with an odd constant, can be undone, so different
    // inputs give different outputs. Points that differ in a single coordinate therefore never
    // share a digest; a clash can only come from folding several differing coordinates into 64
    // bits.
    const auto mix = [](std::uint64_t v) {
        v ^= v >> 30, v *= 0xBF58476D1CE4E5B9ull;
        v ^= v >> 27, v *= 0x94D049BB133111EBull;
        return v ^ (v >> 31);
    };
    const auto bits = [](double v) {
        std::uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    FlatKeyTable<> numbers(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const glm::dvec3 p = vertices[i] + 0.0;  // -0.0 as +0.0: they compare equal
        const auto [number, fresh] = numbers.numberOf(mix(bits(p.x) ^ mix(bits(p.y) ^ mix(bits(p.z)))));
        // The number doubles as the index into unique, so exactly one vertex must be pushed per
        // fresh digest. The vertex is stored as given, sign of zero included, and still compares
        // equal to p. On false, unique and remap are left partly filled and the caller has to
        // start over.
        if (fresh) unique.push_back(vertices[i]);
        else if (!(unique[number] == p)) return false;
        remap[i] = std::int32_t(number);
    }
    return true;
}

}  // namespace

bool writeMeshFile(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
                   MeshExportReport* report, std::string* error)
{
    const std::string ext = extensionAfterLastDot(path);
    if (anyNonZero(options.offset)) {
        // The meshes are const, so the offset is taken off a copy; k % 3 selects the axis in the
        // flat x, y, z list. With offset (100, 0, 0) a vertex (105, 2, 3) becomes (5, 2, 3).
        std::vector<ExportMesh> shifted = meshes;
        for (ExportMesh& m : shifted)
            for (std::size_t k = 0; k < m.vertices.size(); ++k) m.vertices[k] -= options.offset[k % 3];
        MeshExportOptions rest = options;
        // The zeroed offset makes the nested call skip this branch, so the shift happens once and
        // the recursion ends there.
        rest.offset = {0.0, 0.0, 0.0};
        return writeMeshFile(path, shifted, rest, report, error);
    }
    if (ext == "obj") return writeObj(path, meshes, options, report, error);
    if (ext == "stl") return writeStlBinary(path, meshes, options, report, error);
    if (ext == "ply") return writePly(path, meshes, options, report, error);
    if (ext == "glb") return writeGlb(path, meshes, options, report, error);
    return refuse(error, "unknown mesh format '." + ext + "' (use .obj, .stl, .ply or .glb)");
}

bool readMeshFile(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents,
                  std::string& error)
{
    contents = MeshFileContents{};
    const std::string ext = meshFileExtension(path);
    bool ok = false;
    if (ext == "obj") ok = readObj(path, options, contents, error);
    else if (ext == "gltf" || ext == "glb") ok = readGlb(path, options, contents, error);
    else if (ext == "stl") ok = readStl(path, options, contents, error);
    else error = "not a mesh file ZELTA reads (.obj, .gltf, .glb, .stl)";
    if (ok && contents.meshes.empty()) {
        error = "no mesh in the file";
        ok = false;
    }
    // Also drops whatever a reader had filled in before it failed, so callers never see half a
    // file.
    if (!ok) {
        contents = MeshFileContents{};
        return false;
    }
    const bool addOrigin = options.applyOrigin && contents.hasOrigin;
    const glm::dvec3 origin = addOrigin ? glm::dvec3(contents.origin[0], contents.origin[1], contents.origin[2])
                                        : glm::dvec3(0.0);
    for (ImportedMesh& m : contents.meshes) {
        // The origin is added after scaling because it is not in file units: with scale 0.001 and
        // origin 100, a stored 2500 becomes 2.5 + 100 = 102.5.
        for (glm::dvec3& v : m.mesh.vertices) v = options.scale * v + origin;
        if (options.weld) weldMeshVertices(m);
        // Leaves exactly one entry per face: missing ones become -1, meaning no material, and
        // surplus ones are cut.
        m.faceMaterials.resize(m.mesh.faces.size(), -1);
    }
    return true;
}

std::array<double, 3> exportLocalOrigin(const std::vector<ExportMesh>& meshes, bool on)
{
    std::array<double, 3> lo{0.0, 0.0, 0.0};
    if (!on) return lo;
    // Until a first vertex has set all three axes, lo holds zeros that are not data. Without this
    // flag, a model lying wholly above zero would keep 0 as its minimum.
    bool seen = false;
    for (const ExportMesh& m : meshes)
        for (std::size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
            for (int a = 0; a < 3; ++a)
                if (!seen || m.vertices[i + a] < lo[a]) lo[a] = m.vertices[i + a];
            seen = true;
        }
    if (!seen) return {0.0, 0.0, 0.0};
    // Floor, not truncation, keeps the origin at or below the lowest corner: 512.7 gives 512 and
    // -0.5 gives -1, so the shifted coordinates do not go negative.
    return {std::floor(lo[0]), std::floor(lo[1]), std::floor(lo[2])};
}

bool farFromOrigin(const std::vector<ExportMesh>& meshes, const std::array<double, 3>& point)
{
    for (const ExportMesh& m : meshes)
        for (std::size_t i = 0; i + 2 < m.vertices.size(); i += 3)
            for (int a = 0; a < 3; ++a)
                if (std::fabs(m.vertices[i + a] - point[a]) > 100000.0) return true;
    return false;
}

void fillExportCounts(const std::vector<ExportMesh>& meshes, MeshExportReport* report)
{
    if (!report) return;
    report->meshes = std::uint32_t(meshes.size());
    report->vertices = 0;
    report->triangles = 0;
    for (const ExportMesh& m : meshes) {
        // Added as unsigned because a total beyond 2147483647 would overflow a signed integer,
        // which is undefined behaviour.
        report->vertices = std::int32_t(std::uint32_t(report->vertices) + std::uint32_t(m.vertexCount()));
        report->triangles = std::int32_t(std::uint32_t(report->triangles) + std::uint32_t(m.triangleCount()));
    }
}

void reportExport(const std::vector<ExportMesh>& meshes, const std::array<double, 3>& origin, const char* farWarning,
                  MeshExportReport* report)
{
    if (!report) return;
    fillExportCounts(meshes, report);
    report->origin = origin;
    // The warning is assigned only when it applies; otherwise the text already in the report
    // stays.
    if (farWarning && farFromOrigin(meshes, origin)) report->warning = farWarning;
}

bool exportTrianglesInRange(const ExportMesh& mesh)
{
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k)
            if (mesh.triangles[t + k] >= mesh.vertexCount()) return false;
    return true;
}

void weldMeshVertices(ImportedMesh& m)
{
    std::vector<glm::dvec3>& vertices = m.mesh.vertices;
    std::vector<glm::dvec3> unique;
    unique.reserve(vertices.size());
    std::vector<std::int32_t> remap(vertices.size());
    // Face and edge indices must lie within the vertex list, as they index remap directly further
    // down.
    if (!numberPositionsByDigest(vertices, unique, remap)) {
        // The abandoned digest pass may have left entries here, and the map numbers from
        // unique.size(), so it must start at zero. remap needs no reset, since every entry is
        // overwritten.
        unique.clear();
        std::unordered_map<PositionKey, std::int32_t, PositionHash> index;
        index.reserve(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            // Adding +0.0 turns -0.0 into +0.0, so both hash alike and merge as they compare equal.
            const PositionKey key{vertices[i].x + 0.0, vertices[i].y + 0.0, vertices[i].z + 0.0};
            const auto [it, inserted] = index.try_emplace(key, std::int32_t(unique.size()));
            if (inserted) unique.push_back(vertices[i]);
            remap[i] = it->second;
        }
    }
    // Nothing merged means each vertex kept its own number, so the faces and edges stay exactly as
    // they were.
    if (unique.size() == vertices.size()) return;

    std::vector<std::vector<std::int32_t>> faces;
    std::vector<std::int32_t> materials;
    faces.reserve(m.mesh.faces.size());
    materials.reserve(m.mesh.faces.size());
    for (std::size_t b = 0; b < m.mesh.faces.size(); ++b) {
        std::vector<std::int32_t> f;
        f.reserve(m.mesh.faces[b].size());
        for (std::int32_t i : m.mesh.faces[b]) {
            const std::int32_t r = remap[std::size_t(i)];
            // Merged neighbours would leave zero-length sides, so repeats in a row are dropped
            // here and a repeat across the closing side just below. A quad whose corners map to 0,
            // 1, 2, 0 becomes the triangle 0, 1, 2; one mapping to 0, 0, 1, 1 shrinks to two
            // corners and is discarded.
            if (f.empty() || f.back() != r) f.push_back(r);
        }
        while (f.size() >= 2 && f.back() == f.front()) f.pop_back();
        if (f.size() < 3) continue;
        faces.push_back(std::move(f));
        // Pushed only with a kept face, so that both lists stay parallel after faces are dropped.
        materials.push_back(b < m.faceMaterials.size() ? m.faceMaterials[b] : -1);
    }
    std::vector<std::array<std::int32_t, 2>> edges;
    edges.reserve(m.mesh.edges.size());
    for (const auto& e : m.mesh.edges) {
        const std::array<std::int32_t, 2> r{remap[std::size_t(e[0])], remap[std::size_t(e[1])]};
        if (r[0] != r[1]) edges.push_back(r);
    }
    vertices = std::move(unique);
    m.mesh.faces = std::move(faces);
    m.mesh.edges = std::move(edges);
    m.faceMaterials = std::move(materials);
}

std::string meshFileExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return {};
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = lowerByte(c);
    return e;
}

std::uint8_t colourByte(double channel)
{
    const double v = channel * 255.0;
    // The negated test sends NaN to 0 along with negatives, and the next line caps large values
    // and infinity, so lround only sees numbers between 0 and 255. A channel of 0.5 gives 127.5,
    // which rounds to 128.
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return std::uint8_t(std::lround(v));
}

bool hasExportTriangles(const std::vector<ExportMesh>& meshes)
{
    for (const ExportMesh& m : meshes)
        if (m.triangles.size() >= 3) return true;
    return false;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    // Keeping the separator lets a file name be appended directly.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string pathStem(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folder is cut off, so a dot in a folder name is ignored:
    // "v1.2/part.a.obj" gives "part.a".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace zelt

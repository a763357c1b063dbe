/*
 * Builds the whole binary PLY file in one string and hands it to writeExchangeFile in a single
 * call. The meshes are checked and counted first, because the header states the vertex and face
 * totals ahead of the data. The vertices of the meshes follow one another, then their triangles,
 * and both loops must walk the meshes in the same order for the indices to fit.
 */
#include "model/ply_mesh.h"

#include <cstring>

#include "core/refusal.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"
#include "model/mesh_system_text.h"

namespace zelt {

namespace {

template <typename T>
void put(char*& p, T v)
{
    // memcpy, because p is often unaligned after one-byte values. The bytes go out in the
    // machine's order, which must be little-endian to match the header.
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

}  // namespace

bool writePly(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
              MeshExportReport* report, std::string* error)
{
    if (meshes.empty()) return refuse(error, "nothing to export");
    const std::array<double, 3> o = exportLocalOrigin(meshes, options.shiftToLocalOrigin);
    std::uint64_t vertexCount = 0, triangleCount = 0;
    for (const ExportMesh& m : meshes) {
        if (!exportTrianglesInRange(m)) return refuse(error, "triangle index out of range");
        vertexCount += m.vertexCount();
        triangleCount += m.triangleCount();
    }
    // Face indices are stored as 32-bit values, so this limit keeps base plus a mesh's own index
    // from wrapping below.
    if (vertexCount > 0xFFFFFFFFull) return refuse(error, "too many vertices for a PLY file");

    std::string header = "ply\nformat binary_little_endian 1.0\ncomment Exported by ZELTA\n";
    if (options.shiftToLocalOrigin) {
        header += "comment local origin";
        for (int a = 0; a < 3; ++a) {
            header += ' ';
            appendFixedDigits(header, o[a], 6);
        }
        header += '\n';
    }
    if (!options.system.empty()) {
        header += "comment coordinate system " + coordinateSystemSummary(options.system) + "\n";
        header += "comment coordinate system wkt " + meshSystemWkt(options.system) + "\n";
    }
    header += "element vertex " + std::to_string(vertexCount) + "\nproperty double x\nproperty double y\nproperty double z\n";
    if (options.writeMaterials) header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    header += "element face " + std::to_string(triangleCount) + "\nproperty list uchar uint vertex_indices\nend_header\n";

    const std::size_t vertexBytes = options.writeMaterials ? 27 : 24;
    std::string file = header;
    // put checks no bounds, so this size must equal what the loops write: one coloured triangle
    // takes 3 * 27 + (1 + 3 * 4) = 94 bytes after the header.
    file.resize(header.size() + vertexBytes * std::size_t(vertexCount) + 13 * std::size_t(triangleCount));
    char* p = file.data() + header.size();
    for (const ExportMesh& m : meshes)
        for (std::size_t v = 0; v < m.vertexCount(); ++v) {
            for (int a = 0; a < 3; ++a) put(p, m.vertices[3 * v + a] - o[a]);
            if (options.writeMaterials)
                for (int c = 0; c < 3; ++c) put(p, m.rgba[c]);
        }
    // Shifts each mesh's own indices into the merged list: after a mesh of 4 vertices, index 0 of
    // the next one is written as 4.
    std::uint32_t base = 0;
    for (const ExportMesh& m : meshes) {
        for (std::size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
            put(p, std::uint8_t(3));
            for (int k = 0; k < 3; ++k) put(p, std::uint32_t(m.triangles[t + k] + base));
        }
        base += std::uint32_t(m.vertexCount());
    }
    if (!writeExchangeFile(path, file, error)) return false;
    reportExport(meshes, o, nullptr, report);
    return true;
}

}  // namespace zelt

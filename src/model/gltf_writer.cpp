/*
 * Writes triangle meshes as one GLB file: positions and indices go into a binary chunk, and a
 * hand-built JSON chunk describes them. Records are checked and sized first, then the binary data
 * is filled while offsets and bounds are noted, and the JSON is made from those notes. A record's
 * place among the written ones links its node, mesh, material, buffer views and accessors, so all
 * the loops must run in the same order. The file is put together in memory and written after the
 * final size check.
 */
#include "model/gltf_mesh.h"

#include <algorithm>
#include <cstring>

#include "core/refusal.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"
#include "model/mesh_system_text.h"

namespace zelt {

namespace {

// Where one record lies in the binary chunk, in bytes, with its element counts. The bounds are
// those of the stored float32 positions.
struct GlbMeshEntry {
    std::uint32_t positionsOffset = 0, positionsLength = 0, indicesOffset = 0, indicesLength = 0;
    std::int32_t vertexCount = 0, indexCount = 0;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

// Copies the host's byte order, which is what GLB asks for on a little-endian machine.
void putLe32(std::string& out, std::uint32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

void appendFloat(std::string& out, float v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

void appendFloats(std::string& out, const float* v)
{
    out += '[';
    for (int a = 0; a < 3; ++a) {
        if (a) out += ',';
        out += glbNumber(double(v[a]));
    }
    out += ']';
}

constexpr const char* kFarText =
    "GLB stores float32 positions: these coordinates lose precision. Enable 'Shift to local origin'.";

}  // namespace

bool glbSizesFit(std::uint64_t jsonBytes, std::uint64_t binBytes)
{
    // The first two tests keep the 64-bit sum from wrapping. With 1,000 bytes of JSON, up to
    // 4,294,966,267 binary bytes fit.
    return jsonBytes <= 0xFFFFFFFFull && binBytes <= 0xFFFFFFFFull && 28 + jsonBytes + binBytes <= 0xFFFFFFFFull;
}

std::string gltfEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Control characters, line breaks among them, become spaces, as JSON forbids them raw in a
        // string. The cast to unsigned keeps UTF-8 bytes above 0x7F from counting as negative and
        // being replaced too.
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
    }
    return out;
}

std::string glbNumber(double value)
{
    std::string s;
    // Nine significant digits tell any two float32 values apart, so the bounds in the JSON agree
    // with the stored positions.
    appendSignificant(s, value, 9);
    return s;
}

bool writeGlb(const std::string& path, const std::vector<ExportMesh>& meshes, const MeshExportOptions& options,
              MeshExportReport* report, std::string* error)
{
    if (!hasExportTriangles(meshes)) return refuse(error, "nothing to export (no triangles)");
    const std::array<double, 3> o = exportLocalOrigin(meshes, options.shiftToLocalOrigin);

    // Check every record and the 32-bit sizes before anything large is allocated.
    std::uint64_t binBytes = 0;
    for (const ExportMesh& m : meshes) {
        // The same condition must stand in the writing loop below, or the size computed here would
        // not match the data.
        if (m.vertexCount() == 0 || m.triangles.size() < 3) continue;
        for (std::uint32_t i : m.triangles)
            if (i >= m.vertexCount()) return refuse(error, "triangle index out of range");
        // A vertex takes three 4-byte floats, a triangle three 4-byte indices: 8 vertices and 12
        // triangles make 96 + 144 = 240 bytes.
        binBytes += 12 * std::uint64_t(m.vertexCount()) + 12 * std::uint64_t(m.triangleCount());
    }
    // The JSON's size is not known yet, so this tests the binary part alone; it also ensures that
    // the 32-bit offsets below cannot overflow.
    if (!glbSizesFit(0, binBytes)) return refuse(error, "the meshes are too large for a GLB file (over 4 GiB)");

    std::string bin;
    bin.reserve(std::size_t(binBytes));
    std::vector<GlbMeshEntry> entries;
    // Points into the caller's list, entry for entry beside the offsets, so skipped records leave
    // no gaps in the numbering.
    std::vector<const ExportMesh*> written;
    for (const ExportMesh& m : meshes) {
        if (m.vertexCount() == 0 || m.triangles.size() < 3) continue;
        GlbMeshEntry e;
        e.positionsOffset = std::uint32_t(bin.size());
        for (std::size_t v = 0; v < m.vertexCount(); ++v)
            for (int a = 0; a < 3; ++a) {
                // The origin is subtracted in double precision before narrowing. Near 500,000 a
                // float32 moves in steps of about 0.03, so 500000.123 would lose its millimetres,
                // while 0.123 keeps them.
                const float f = float(m.vertices[3 * v + a] - o[a]);
                appendFloat(bin, f);
                // Compared after narrowing, so the bounds equal stored values exactly; the first
                // vertex sets them, since the initial zeros may lie outside the mesh.
                if (v == 0 || f < e.min[a]) e.min[a] = f;
                if (v == 0 || f > e.max[a]) e.max[a] = f;
            }
        e.positionsLength = std::uint32_t(bin.size()) - e.positionsOffset;
        e.indicesOffset = std::uint32_t(bin.size());
        const std::size_t indexCount = m.triangleCount() * 3;
        // Indices are copied as they are in memory. Positions and indices both take multiples of 4
        // bytes, so every block stays aligned.
        bin.append(reinterpret_cast<const char*>(m.triangles.data()), indexCount * 4);
        e.indicesLength = std::uint32_t(indexCount * 4);
        e.vertexCount = std::int32_t(m.vertexCount());
        e.indexCount = std::int32_t(indexCount);
        entries.push_back(e);
        written.push_back(&m);
    }
    if (entries.empty()) return refuse(error, "nothing to export (no triangles)");
    while (bin.size() % 4) bin += '\0';

    const std::size_t n = entries.size();
    std::string j;
    j.reserve((n + 8) * 512);
    j += "{\"asset\":{\"version\":\"2.0\",\"generator\":\"ZELTA";
    if (options.shiftToLocalOrigin)
        j += " (add origin " + glbNumber(o[0]) + " " + glbNumber(o[1]) + " " + glbNumber(o[2]) +
             " for real-world coordinates)";
    // The reader picks up this key as the origin, and the generator's name as the mark of its own
    // files.
    j += "\",\"extras\":{\"ZELTA_origin\":[" + glbNumber(o[0]) + "," + glbNumber(o[1]) + "," + glbNumber(o[2]) + "]";
    if (const CoordinateSystem& s = options.system; !s.empty()) {
        j += ",\"ZELTA_coordinateSystem\":{\"name\":\"" + gltfEscape(s.name) + "\"";
        if (const int code = writtenEpsgOf(s); code != 0) j += ",\"epsg\":" + std::to_string(code);
        j += ",\"unit\":\"" + gltfEscape(s.horizontalUnit) + "\"";
        if (!s.verticalUnit.empty()) j += ",\"verticalUnit\":\"" + gltfEscape(s.verticalUnit) + "\"";
        j += ",\"wkt\":\"" + gltfEscape(meshSystemWkt(s)) + "\"}";
    }
    j += "}},";
    // Node 0 turns Z up into glTF's Y up for all its children: (x, y, z) becomes (x, z, -y). The
    // reader's own turn undoes this, giving (x, y, z) again.
    j += "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"ZELTA\",\"matrix\":[1,0,0,0,0,0,-1,0,0,1,0,0,0,0,0,1],\"children\":[";
    // Node 0 is the root, so record i has node i + 1: two records give the children 1 and 2.
    for (std::size_t i = 0; i < n; ++i) j += (i ? "," : "") + std::to_string(i + 1);
    j += "]}";
    for (std::size_t i = 0; i < n; ++i)
        j += ",{\"name\":\"" + gltfEscape(written[i]->name) + "\",\"mesh\":" + std::to_string(i) + "}";
    j += "],\"meshes\":[";
    for (std::size_t i = 0; i < n; ++i) {
        j += (i ? ",{" : "{");
        // Each record owns two accessors, 2i for positions and 2i + 1 for indices; record 1 uses 2
        // and 3. The buffer views are numbered alike.
        j += "\"name\":\"" + gltfEscape(written[i]->name) + "\",\"primitives\":[{\"attributes\":{\"POSITION\":" +
             std::to_string(2 * i) + "},\"indices\":" + std::to_string(2 * i + 1);
        if (options.writeMaterials) j += ",\"material\":" + std::to_string(i);
        j += "}]}";
    }
    j += "]";
    if (options.writeMaterials) {
        j += ",\"materials\":[";
        for (std::size_t i = 0; i < n; ++i) {
            const ExportMesh& m = *written[i];
            j += (i ? ",{" : "{");
            j += "\"name\":\"" + gltfEscape(m.layer.empty() ? m.name : m.layer) +
                 "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
            for (int c = 0; c < 4; ++c) j += (c ? "," : "") + glbNumber(m.rgba[c] / 255.0);
            j += "],\"metallicFactor\":0,\"roughnessFactor\":1},\"doubleSided\":true";
            // glTF materials are opaque by default and their alpha is then ignored, so blending is
            // switched on when the alpha is below 255.
            if (m.rgba[3] != 255) j += ",\"alphaMode\":\"BLEND\"";
            j += "}";
        }
        j += "]";
    }
    // A buffer without a URI stands for the binary chunk that follows the JSON.
    j += ",\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],\"bufferViews\":[";
    for (std::size_t i = 0; i < n; ++i) {
        const GlbMeshEntry& e = entries[i];
        j += (i ? "," : "");
        // 34962 marks vertex data and 34963 index data; the accessors' 5126 and 5125 are float32
        // and unsigned 32-bit integers.
        j += "{\"buffer\":0,\"byteOffset\":" + std::to_string(e.positionsOffset) + ",\"byteLength\":" +
             std::to_string(e.positionsLength) + ",\"target\":34962},{\"buffer\":0,\"byteOffset\":" +
             std::to_string(e.indicesOffset) + ",\"byteLength\":" + std::to_string(e.indicesLength) +
             ",\"target\":34963}";
    }
    j += "],\"accessors\":[";
    for (std::size_t i = 0; i < n; ++i) {
        const GlbMeshEntry& e = entries[i];
        j += (i ? "," : "");
        j += "{\"bufferView\":" + std::to_string(2 * i) + ",\"componentType\":5126,\"count\":" +
             std::to_string(e.vertexCount) + ",\"type\":\"VEC3\",\"min\":";
        appendFloats(j, e.min);
        j += ",\"max\":";
        appendFloats(j, e.max);
        j += "},{\"bufferView\":" + std::to_string(2 * i + 1) + ",\"componentType\":5125,\"count\":" +
             std::to_string(e.indexCount) + ",\"type\":\"SCALAR\"}";
    }
    j += "]}";
    while (j.size() % 4) j += ' ';
    // Tested once more with the padded JSON, whose size is now final, so the total below fits its
    // 32-bit field.
    if (!glbSizesFit(j.size(), bin.size()))
        return refuse(error, "the meshes are too large for a GLB file (over 4 GiB)");

    std::string file;
    file.reserve(28 + j.size() + bin.size());
    putLe32(file, 0x46546C67);
    putLe32(file, 2);
    putLe32(file, std::uint32_t(28 + j.size() + bin.size()));
    // The chunk length includes the padding spaces, which JSON allows after its last brace.
    putLe32(file, std::uint32_t(j.size()));
    putLe32(file, 0x4E4F534A);
    file += j;
    putLe32(file, std::uint32_t(bin.size()));
    putLe32(file, 0x004E4942);
    file += bin;
    if (!writeExchangeFile(path, file, error)) return false;
    // Reached after a successful write, so a failed export leaves the report untouched.
    reportExport(meshes, o, kFarText, report);
    return true;
}

}  // namespace zelt

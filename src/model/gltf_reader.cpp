/*
 * Turns a GLB container or glTF JSON text into materials and triangle or edge meshes in a Z-up
 * space. The container is split into its JSON and binary chunks, the JSON is parsed, the buffers
 * are loaded, and the node tree is then walked from its roots, each node's transform multiplied
 * onto its parent's. One reader state goes through the whole read: it owns the parsed document and
 * the buffers and counts the values taken, so the buffers must be loaded before the first accessor
 * is read. A failing step leaves its reason in an error string and ends the read; meshes and
 * materials added to the contents before that stay there.
 */
#include "model/gltf_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/base64.h"
#include "model/mesh_exchange_file.h"

namespace zelt {

namespace {

// GLB's magic and chunk types as 32-bit words; in file order their bytes spell "glTF", "JSON" and
// "BIN" with a closing zero.
constexpr std::uint32_t kGlbMagic = 0x46546C67;
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;
// Values one read may take from its accessors together (a GiB of doubles); past it the read is refused before
// anything is allocated. A file names accessors by index, so a small one can name a large accessor many times.
constexpr std::uint64_t kMaxReadValues = std::uint64_t(1) << 27;
// Zeros that accessors without a buffer view may give one read together (64 MiB as doubles, some 2.8 M vertices):
// a file of a few bytes can claim any count of them, and the mesh made of them holds several times their bytes.
constexpr std::uint64_t kMaxZeroValues = std::uint64_t(1) << 23;
// What the read's budget still allows.
std::uint64_t valuesLeft(const GltfReader& r) { return r.valuesRead < kMaxReadValues ? kMaxReadValues - r.valuesRead : 0; }

// A depth of 64 below a root is still read.
constexpr int kMaxNodeDepth = 64;

// Does no range check: the caller must know that four bytes exist at the offset. The bytes are
// copied in the host's order, which matches GLB's little-endian words on a little-endian machine.
std::uint32_t le32(const std::string& bytes, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// A value taken as an integer: numbers truncated (outside the 32-bit range the lowest value, which finds
// nothing), true as 1, everything else 0.
std::int32_t gltfInt(const JsonValue& v)
{
    if (v.kind == JsonKind::Bool) return v.boolValue ? 1 : 0;
    if (v.kind != JsonKind::Number) return 0;
    const double t = std::trunc(v.numberValue);
    // Written as a negated range test so that NaN, which fails every comparison, also takes this
    // branch; casting such a value to an integer would be undefined.
    if (!(t >= double(std::numeric_limits<std::int32_t>::min()) && t <= double(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(t);
}

// A value taken as an unsigned whole number: negative and unrepresentable numbers become too large to find
// anything.
std::uint64_t gltfUnsigned(const JsonValue& v)
{
    if (v.kind == JsonKind::Bool) return v.boolValue ? 1 : 0;
    if (v.kind != JsonKind::Number) return 0;
    const double t = std::trunc(v.numberValue);
    // The bound is 2^64, the first double that no longer fits, hence the strict comparison. A
    // count of 3.9 becomes 3, -1 becomes the largest value and then fails the count or range tests
    // of whoever uses it.
    if (!(t >= 0.0 && t < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(t);
}

// Gives a shared empty value instead of failing, so lookups can be chained and the caller tests
// the kind once at the end. Negative indices are caught here, before the cast would turn them into
// huge ones.
const JsonValue& element(const JsonValue& array, std::int32_t index)
{
    static const JsonValue none;
    if (index < 0 || array.kind != JsonKind::Array) return none;
    return array.at(std::uint64_t(index));
}

// The reference points into the document or to a shared empty list, so a loop over it needs no
// check for an absent or wrongly typed value. It holds as long as the document is left unchanged.
const std::vector<JsonValue>& itemsOf(const JsonValue& v)
{
    static const std::vector<JsonValue> none;
    return v.kind == JsonKind::Array ? v.items : none;
}

// Column-major product a x b: applied to a point, b acts first and a second. The tree walk
// therefore passes the parent's matrix as a and the node's own as b.
GltfMatrix multiply(const GltfMatrix& a, const GltfMatrix& b)
{
    GltfMatrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

constexpr GltfMatrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

// Buffers from the BIN chunk, from data URIs, or from files beside the glTF file (never outside its folder).
bool loadBuffers(GltfReader& r, const std::string* bin, std::string& error)
{
    // Each entry appends exactly one string, even an empty one, because accessors find their bytes
    // by the buffer's position in this list.
    for (const JsonValue& b : itemsOf(r.document.get("buffers"))) {
        std::string uri = b.get("uri").asString();
        if (uri.empty()) {
            // A buffer without a URI takes the binary chunk. Without such a chunk it stays empty,
            // and an accessor that wants values from it is refused by the range test later.
            r.buffers.push_back(bin ? *bin : std::string());
        } else if (uri.rfind("data:", 0) == 0) {
            const std::size_t comma = uri.find(',');
            std::string bytes;
            if (comma != std::string::npos) {
                const std::vector<std::uint8_t> decoded = base64Decode(std::string_view(uri).substr(comma + 1));
                bytes.assign(decoded.begin(), decoded.end());
            }
            r.buffers.push_back(std::move(bytes));
        } else {
            // Done before the folder check, so the check sees the same name that is opened:
            // "a%20b.bin" is looked up as "a b.bin".
            for (std::size_t at = uri.find("%20"); at != std::string::npos; at = uri.find("%20", at + 1))
                uri.replace(at, 3, " ");
            std::string file;
            if (!nameInsideFolder(r.baseDir, uri, file)) return fail(error, "glTF: buffer outside the file's folder");
            std::string bytes;
            if (!readExchangeFile(file, bytes)) return fail(error, "glTF: cannot read the buffer " + uri);
            r.buffers.push_back(std::move(bytes));
        }
    }
    return true;
}

// Determinant of the upper left 3 x 3 part, translation left out. Its sign tells whether the
// transform mirrors: a scale of (-1, 1, 1) gives -1.
double determinant3(const GltfMatrix& m)
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

std::uint32_t indexValue(double v)
{
    // Casting a non-finite or too large double to an integer is undefined, so these become the
    // highest index. The read budget keeps a primitive below 45 million vertices, so that index
    // fails the usable test and its triangle or edge is dropped.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return 0xFFFFFFFFu;
    return std::uint32_t(std::int64_t(v));
}

// One node's mesh as an ImportedMesh in program space; false only for a failing accessor.
bool readNodeMesh(GltfReader& r, const JsonValue& node, const GltfMatrix& world, MeshFileContents& contents,
                  std::string& error)
{
    // A node naming a mesh that does not exist is passed over without an error; the rest of the
    // tree is still read.
    const JsonValue& mesh = r.document.get("meshes").at(gltfUnsigned(node.get("mesh")));
    if (mesh.kind == JsonKind::Null) return true;
    ImportedMesh out;
    out.name = node.get("name").asString();
    if (out.name.empty()) out.name = mesh.get("name").asString();
    if (out.name.empty()) out.name = "mesh_" + std::to_string(contents.meshes.size() + 1);
    const double det = determinant3(world);
    // A mirroring transform turns triangles inside out, so their winding is reversed below. The
    // later turn from Y up to Z up is a pure rotation and needs no such correction.
    const bool swap = det < 0.0;

    for (const JsonValue& prim : itemsOf(mesh.get("primitives"))) {
        // glTF's default mode is 4, separate triangles, when the primitive names none.
        const std::int32_t mode = prim.has("mode") ? gltfInt(prim.get("mode")) : 4;
        const JsonValue& attributes = prim.get("attributes");
        if (!attributes.has("POSITION")) continue;
        std::vector<double> positions;
        int components = 0;
        if (!readGltfAccessor(r, gltfInt(attributes.get("POSITION")), positions, components) || components != 3)
            return fail(error, "glTF: " + r.error);
        const std::size_t n = positions.size() / 3;
        // The primitives of one mesh are joined into a single vertex list, so each primitive's
        // indices are shifted by the vertices already there. After a first primitive of 4
        // vertices, the triangle 0, 1, 2 of the second is stored as 4, 5, 6.
        const std::size_t base = out.mesh.vertices.size();
        std::vector<std::uint32_t> indices;
        if (prim.has("indices")) {
            std::vector<double> values;
            int indexComponents = 0;
            if (!readGltfAccessor(r, gltfInt(prim.get("indices")), values, indexComponents))
                return fail(error, "glTF: " + r.error);
            indices.reserve(values.size());
            for (double v : values) indices.push_back(indexValue(v));
        } else {
            // Without an index accessor the vertices are used in their stored order, which lets
            // the mode switch below work on one index list in both cases.
            indices.resize(n);
            for (std::size_t i = 0; i < n; ++i) indices[i] = std::uint32_t(i);
        }
        out.mesh.vertices.reserve(base + n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = positions[3 * i], y = positions[3 * i + 1], z = positions[3 * i + 2];
            const double wx = world[0] * x + world[4] * y + world[8] * z + world[12];
            const double wy = world[1] * x + world[5] * y + world[9] * z + world[13];
            const double wz = world[2] * x + world[6] * y + world[10] * z + world[14];
            // Y up to Z up: glTF's up vector (0, 1, 0) becomes (0, 0, 1), and its (0, 0, 1)
            // becomes (0, -1, 0).
            out.mesh.vertices.push_back({wx, -wz, wy});
        }
        // -1 marks a primitive without a material; otherwise the number is the position in the
        // file's material list, which is not checked here.
        const std::int32_t material = prim.has("material") ? gltfInt(prim.get("material")) : -1;
        const std::size_t count = indices.size();
        // Tested against this primitive's own vertex count, before the shift by base; an index
        // past it could otherwise land on a vertex of another primitive.
        auto usable = [&](std::uint32_t i) { return i < n; };
        auto addTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
            // Triangles with a repeated corner have no area. Strips commonly repeat indices to
            // join pieces, so these are dropped without an error.
            if (!usable(a) || !usable(b) || !usable(c) || a == b || b == c || a == c) return;
            if (swap) std::swap(b, c);
            out.mesh.faces.push_back({std::int32_t(a + base), std::int32_t(b + base), std::int32_t(c + base)});
            // One material entry per face: the two lists must grow together, so a dropped triangle
            // adds to neither.
            out.faceMaterials.push_back(material);
        };
        auto addEdge = [&](std::uint32_t a, std::uint32_t b) {
            if (usable(a) && usable(b) && a != b) out.mesh.edges.push_back({std::int32_t(a + base), std::int32_t(b + base)});
        };
        switch (mode) {
        case 4:
            for (std::size_t k = 0; k + 2 < count; k += 3) addTriangle(indices[k], indices[k + 1], indices[k + 2]);
            break;
        case 5:
            for (std::size_t k = 0; k + 2 < count; ++k) {
                // Every second triangle of a strip runs the other way round, so its first two
                // corners are exchanged to keep one facing. Indices 0, 1, 2, 3 give (0, 1, 2) and
                // (2, 1, 3).
                if (k % 2 == 0) addTriangle(indices[k], indices[k + 1], indices[k + 2]);
                else addTriangle(indices[k + 1], indices[k], indices[k + 2]);
            }
            break;
        case 6:
            // A fan shares its first index: 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3).
            if (count >= 3)
                for (std::size_t k = 1; k + 1 < count; ++k) addTriangle(indices[0], indices[k], indices[k + 1]);
            break;
        case 1:
            for (std::size_t k = 0; k + 1 < count; k += 2) addEdge(indices[k], indices[k + 1]);
            break;
        case 2:
        case 3:
            for (std::size_t k = 0; k + 1 < count; ++k) addEdge(indices[k], indices[k + 1]);
            // Mode 2 is a closed loop, mode 3 an open strip. With two indices the closing edge
            // would repeat the one already added, hence the minimum of three.
            if (mode == 2 && count >= 3) addEdge(indices[count - 1], indices[0]);
            break;
        default:
            break;
        }
    }
    // A mesh left with neither faces nor edges, such as one of points, is not handed on, and the
    // number in a generated name is then used again.
    if (!out.mesh.faces.empty() || !out.mesh.edges.empty()) contents.meshes.push_back(std::move(out));
    return true;
}

}  // namespace

bool readGlb(const std::string& path, const MeshReadOptions& options, MeshFileContents& contents, std::string& error)
{
    std::string bytes;
    if (!readExchangeFile(path, bytes)) return fail(error, "cannot open " + path);
    if (bytes.size() >= 12 && le32(bytes, 0) == kGlbMagic) {
        contents.formatName = "GLB";
        // The 12-byte header and the first chunk's 8-byte header make 20 bytes; anything shorter
        // cannot hold the JSON.
        if (bytes.size() < 20) return fail(error, "GLB: no JSON chunk");
        const std::uint64_t total = le32(bytes, 8);
        std::string json, bin;
        bool haveBin = false;
        std::uint64_t at = 12;
        while (at + 8 <= bytes.size()) {
            // The length stated in the header ends the walk even when the file has further bytes
            // after it.
            if (at + 8 > total) break;
            const std::uint64_t length = le32(bytes, std::size_t(at));
            const std::uint32_t type = le32(bytes, std::size_t(at + 4));
            if (at + 8 + length > bytes.size()) break;
            // Chunks of other types are stepped over. If a type occurs twice, the later chunk
            // replaces the earlier one.
            if (type == kChunkJson) json = bytes.substr(std::size_t(at + 8), std::size_t(length));
            else if (type == kChunkBin) bin = bytes.substr(std::size_t(at + 8), std::size_t(length)), haveBin = true;
            // Chunks start on 4-byte boundaries, so the length is rounded up: a chunk of 5 bytes
            // moves on by 8 + 8 = 16. The 64-bit sums cannot wrap with 32-bit lengths.
            at += 8 + ((length + 3) & ~std::uint64_t(3));
        }
        if (json.empty()) return fail(error, "GLB: no JSON chunk");
        return readGltf(path, json, haveBin ? &bin : nullptr, options, contents, error);
    }
    // Anything without the GLB magic is taken as JSON text; if it is something else, the parser
    // reports it.
    contents.formatName = "glTF";
    return readGltf(path, bytes, nullptr, options, contents, error);
}

bool readGltf(const std::string& path, std::string_view json, const std::string* bin, const MeshReadOptions&,
              MeshFileContents& contents, std::string& error)
{
    GltfReader r;
    r.baseDir = directoryOf(path);
    std::string parseError;
    if (!JsonValue::parse(json, r.document, &parseError)) return fail(error, "glTF: " + parseError);
    const JsonValue& asset = r.document.get("asset");
    const std::string& version = asset.get("version").asString();
    // The first character decides, so "2.0" and "2.1" both pass.
    if (version.empty() || version[0] != '2') return fail(error, "only glTF 2.0 is read");
    if (asset.get("generator").asString().find("ZELTA") != std::string::npos) contents.writtenByZelta = true;
    const JsonValue& origin = asset.get("extras").get("ZELTA_origin");
    // The origin is handed on beside the meshes; the vertices are not moved by it here.
    if (origin.size() == 3) {
        contents.hasOrigin = true;
        for (int a = 0; a < 3; ++a) contents.origin[a] = origin.at(std::uint64_t(a)).number(0.0);
    }
    if (!loadBuffers(r, bin, error)) return false;

    // Every entry is kept, in file order and with a made-up name if needed, because the faces
    // refer to materials by position.
    const std::vector<JsonValue>& materials = itemsOf(r.document.get("materials"));
    for (std::size_t j = 0; j < materials.size(); ++j) {
        MeshMaterial m;
        m.name = materials[j].get("name").asString();
        if (m.name.empty()) m.name = "material_" + std::to_string(j + 1);
        const JsonValue& colour = materials[j].get("pbrMetallicRoughness").get("baseColorFactor");
        if (colour.size() == 4) {
            for (int c = 0; c < 4; ++c) m.rgba[c] = colourByte(colour.at(std::uint64_t(c)).number(0.0));
            m.hasColour = true;
        }
        contents.materials.push_back(std::move(m));
    }

    const JsonValue& nodes = r.document.get("nodes");
    const std::size_t nodeCount = itemsOf(nodes).size();
    const std::int32_t sceneIndex = r.document.has("scene") ? gltfInt(r.document.get("scene")) : 0;
    std::vector<std::int32_t> roots;
    for (const JsonValue& n : itemsOf(element(r.document.get("scenes"), sceneIndex).get("nodes")))
        roots.push_back(gltfInt(n));
    if (roots.empty())
        for (std::size_t i = 0; i < nodeCount && i <= std::size_t(std::numeric_limits<std::int32_t>::max()); ++i)
            roots.push_back(std::int32_t(i));

    struct GltfNodeVisit {
        std::int32_t node;
        GltfMatrix parent;
        std::int32_t depth;
    };
    std::vector<GltfNodeVisit> stack;
    // Pushed in reverse so that the stack gives the roots back in file order; the children below
    // are treated alike, and a node's own mesh comes before those of its children.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, kIdentity, 0});
    // The nodes from the root down to the one visited: a child already on it would close a cycle and is left
    // out. The visits are capped as well, so a node shared many times over cannot multiply the work.
    std::vector<std::int32_t> line;
    // Ten nodes allow 640 visits. Going past the cap fails the read, whereas a branch deeper than
    // the depth limit is merely cut off.
    const std::uint64_t maxVisits = std::uint64_t(kMaxNodeDepth) * std::max<std::uint64_t>(nodeCount, 1);
    std::uint64_t visits = 0;
    while (!stack.empty()) {
        const GltfNodeVisit v = std::move(stack.back());
        stack.pop_back();
        if (++visits > maxVisits) return fail(error, "glTF: the node tree is too deep or cyclic");
        if (v.depth > kMaxNodeDepth) continue;
        const JsonValue& node = element(nodes, v.node);
        if (node.kind != JsonKind::Object) continue;
        // The walk is depth first, so the first depth entries are this node's ancestors; cutting
        // the list there removes what an earlier branch left behind.
        line.resize(std::size_t(v.depth));
        line.push_back(v.node);
        // The parent's matrix already holds all transforms above it, so a single product per node
        // is enough.
        const GltfMatrix world = multiply(v.parent, gltfNodeMatrix(node));
        const std::vector<JsonValue>& children = itemsOf(node.get("children"));
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const std::int32_t child = gltfInt(*it);
            if (std::find(line.begin(), line.end(), child) != line.end()) continue;
            stack.push_back({child, world, v.depth + 1});
        }
        if (node.has("mesh") && !readNodeMesh(r, node, world, contents, error)) return false;
    }
    return true;
}

// Everything is checked before the result is allocated: element type, component type, count,
// budget, then the byte range in the buffer. Integers of each width and floats all come out as
// doubles, element after element.
bool readGltfAccessor(GltfReader& r, std::int32_t index, std::vector<double>& values, int& components)
{
    const JsonValue& accessor = element(r.document.get("accessors"), index);
    if (accessor.kind != JsonKind::Object) return fail(r.error, "an accessor is missing");
    const std::string& type = accessor.get("type").asString();
    int comps = 0;
    if (type == "SCALAR") comps = 1;
    else if (type == "VEC2") comps = 2;
    else if (type == "VEC3") comps = 3;
    else if (type == "VEC4") comps = 4;
    else if (type == "MAT4") comps = 16;
    else return fail(r.error, "an accessor of type " + type);
    const std::int32_t componentType = gltfInt(accessor.get("componentType"));
    std::uint64_t size = 0;
    switch (componentType) {
    case 5120: case 5121: size = 1; break;
    case 5122: case 5123: size = 2; break;
    case 5125: case 5126: size = 4; break;
    default: return fail(r.error, "an accessor's component type");
    }
    const std::uint64_t count = gltfUnsigned(accessor.get("count"));
    components = comps;
    // Dividing the limit avoids a product that could overflow: a VEC3 may have at most 2^27 / 3 =
    // 44,739,242 elements. After this test count x components is small enough for the sums below.
    if (count > kMaxReadValues / std::uint64_t(comps)) return fail(r.error, "an accessor holds too many values");
    // Same test against what earlier accessors left over, so naming a large accessor again and
    // again runs into it.
    if (count > valuesLeft(r) / std::uint64_t(comps))
        return fail(r.error, "its accessors, as often as it names them, hold too many values to read");
    // glTF defines an accessor without a buffer view as all zeros. It gets a tighter limit of its
    // own because no file size bounds its count.
    if (!accessor.has("bufferView")) {
        const std::uint64_t zeros = r.zeroValuesRead + count * std::uint64_t(comps);
        if (zeros > kMaxZeroValues)
            return fail(r.error, "accessors without a buffer view give " + std::to_string(zeros) +
                                     " zero values here, more than the " + std::to_string(kMaxZeroValues) +
                                     " a read holds");
        r.valuesRead += count * std::uint64_t(comps);
        r.zeroValuesRead = zeros;
        values.assign(std::size_t(count * comps), 0.0);
        return true;
    }
    r.valuesRead += count * std::uint64_t(comps);
    const JsonValue& view = r.document.get("bufferViews").at(gltfUnsigned(accessor.get("bufferView")));
    const std::uint64_t bufferIndex = gltfUnsigned(view.get("buffer"));
    if (bufferIndex >= r.buffers.size()) return fail(r.error, "a buffer is missing");
    const std::string& buffer = r.buffers[std::size_t(bufferIndex)];
    const std::uint64_t length = buffer.size();
    const std::uint64_t viewOffset = gltfUnsigned(view.get("byteOffset"));
    const std::uint64_t accessorOffset = gltfUnsigned(accessor.get("byteOffset"));
    const std::uint64_t elementSize = std::uint64_t(comps) * size;
    // Without a stated stride the elements are packed: a VEC3 of floats then steps by 12 bytes.
    const std::uint64_t stride = view.has("byteStride") ? gltfUnsigned(view.get("byteStride")) : elementSize;
    std::uint64_t start = 0;
    // An empty accessor reads no bytes, so its offsets do not matter.
    if (count != 0) {
        // start + stride x (count - 1) + element size <= length, tested without overflow.
        if (viewOffset > length || accessorOffset > length - viewOffset) return fail(r.error, "an accessor runs past its buffer");
        start = viewOffset + accessorOffset;
        if (elementSize > length - start) return fail(r.error, "an accessor runs past its buffer");
        // Room left after the first element. With 100 bytes, start 20, 12-byte elements, stride 16
        // and count 5, room is 68 and 68 / 16 = 4 further elements fit; the last ends at byte 96.
        const std::uint64_t room = length - start - elementSize;
        if (count > 1 && stride != 0 && count - 1 > room / stride) return fail(r.error, "an accessor runs past its buffer");
    }
    values.assign(std::size_t(count * comps), 0.0);
    const char* data = buffer.data();
    for (std::uint64_t i = 0; i < count; ++i) {
        const char* e = data + start + stride * i;
        for (int j = 0; j < comps; ++j) {
            // The offsets come from the file and need not be aligned, so each value is copied out
            // instead of read through a typed pointer.
            const char* p = e + size * std::uint64_t(j);
            double v = 0.0;
            switch (componentType) {
            case 5120: { std::int8_t x; std::memcpy(&x, p, 1); v = x; break; }
            case 5121: { std::uint8_t x; std::memcpy(&x, p, 1); v = x; break; }
            case 5122: { std::int16_t x; std::memcpy(&x, p, 2); v = x; break; }
            case 5123: { std::uint16_t x; std::memcpy(&x, p, 2); v = x; break; }
            case 5125: { std::uint32_t x; std::memcpy(&x, p, 4); v = x; break; }
            default: { float x; std::memcpy(&x, p, 4); v = x; break; }
            }
            values[std::size_t(i * comps + j)] = v;
        }
    }
    return true;
}

// The node's local transform. A full 16-number matrix takes precedence; otherwise translation,
// rotation and scale are combined, and a part that is absent or of the wrong length counts as
// identity.
GltfMatrix gltfNodeMatrix(const JsonValue& node)
{
    const JsonValue& matrix = node.get("matrix");
    if (matrix.size() == 16 && matrix.kind == JsonKind::Array) {
        GltfMatrix m;
        for (int i = 0; i < 16; ++i) m[i] = matrix.at(std::uint64_t(i)).number(0.0);
        return m;
    }
    auto vec = [&](const char* name, std::size_t n, std::array<double, 4> fallback) {
        const JsonValue& v = node.get(name);
        if (v.kind == JsonKind::Array && v.size() == n)
            for (std::size_t i = 0; i < n; ++i) fallback[i] = v.at(std::uint64_t(i)).number(0.0);
        return fallback;
    };
    const auto t = vec("translation", 3, {0, 0, 0, 0});
    const auto q = vec("rotation", 4, {0, 0, 0, 1});
    const auto s = vec("scale", 3, {1, 1, 1, 0});
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // The rotation's columns one after another, from a quaternion stored x, y, z, w and taken to
    // be of unit length. A quarter turn about Z, (0, 0, 0.7071, 0.7071), gives (0, 1, 0) as first
    // column: X turns to Y.
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y),
                         2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                         2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
    GltfMatrix m{};
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[c * 3 + row] * s[c];
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1.0;
    return m;
}

}  // namespace zelt

/*
 * Checks reading and writing of glTF as JSON and as GLB. Most read tests build a small document
 * with gltfDoc(), save it through readDoc() and compare the meshes or the exact error text; the
 * document's single buffer holds seven shared positions with the indices behind them. The budget
 * test instead fills a GltfReader by hand and calls readGltfAccessor directly. The writer tests
 * export sample meshes and then read the file back or look into its JSON chunk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "core/base64.h"
#include "core/json_value.h"
#include "mesh_samples.h"
#include "model/gltf_mesh.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Seven positions (in a buffer with the indices behind them) that the hand-made documents below share.
const std::vector<float> kPositions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0, 3, 0, 0};

// Copies the numbers in the machine's byte order, which has to be little-endian because glTF
// buffers are.
std::string bufferBytes(const std::vector<std::uint32_t>& indices)
{
    std::string b(reinterpret_cast<const char*>(kPositions.data()), kPositions.size() * 4);
    b.append(reinterpret_cast<const char*>(indices.data()), indices.size() * 4);
    return b;
}

std::string dataUri(const std::string& bytes)
{
    return "data:application/octet-stream;base64," +
           base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A document with the positions as accessor 0 and the indices as accessor 1; `primitive` is the members of the
// one primitive besides its attributes, `nodes` the nodes array (node 0 a root).
std::string gltfDoc(const std::vector<std::uint32_t>& indices, const std::string& primitive,
                    const std::string& nodes = R"([{"mesh":0}])", const std::string& uri = "",
                    const std::string& version = "2.0")
{
    // Seven positions of three 4-byte floats fill 84 bytes, which is why the second view starts at
    // 84. An empty `uri` embeds the buffer in the document; a given one replaces only the
    // reference, and byteLength still tells the size of these bytes. Other tests search for pieces
    // of this text, such as "count":7, so its spelling and spacing must stay in step with them.
    const std::string bytes = bufferBytes(indices);
    return R"({"asset":{"version":")" + version + R"("},"scenes":[{"nodes":[0]}],"nodes":)" + nodes +
           R"(,"meshes":[{"name":"m","primitives":[{"attributes":{"POSITION":0})" + primitive + R"(}]}],)" +
           R"("buffers":[{"uri":")" + (uri.empty() ? dataUri(bytes) : uri) + R"(","byteLength":)" +
           std::to_string(bytes.size()) + R"(}],"bufferViews":[{"buffer":0,"byteLength":84},{"buffer":0,"byteOffset":84,"byteLength":)" +
           std::to_string(indices.size() * 4) +
           R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":7,"type":"VEC3"},{"bufferView":1,"componentType":5125,"count":)" +
           std::to_string(indices.size()) + R"(,"type":"SCALAR"}]})";
}

bool readDoc(const test::TempDir& dir, const std::string& json, MeshFileContents& contents, std::string& error,
             const char* name = "t.gltf")
{
    const std::string path = (dir / name).string();
    test::writeFile(path, json);
    MeshReadOptions options;
    // Without welding the vertices stay as the accessor lists them, so tests can compare indices
    // directly.
    options.weld = false;
    return readMeshFile(path, options, contents, error);
}

using Faces = std::vector<std::vector<std::int32_t>>;
using Edges = std::vector<std::array<std::int32_t, 2>>;

TEST(Gltf, PrimitiveModesTable)
{
    // `primitive` is spliced in behind the attributes, so it begins with a comma or is empty.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> indices;
        std::string primitive;
        Faces faces;
        Edges edges;
    };
    // The strip's second triangle is 2, 1, 3 and not 1, 2, 3, which keeps its winding equal to the
    // first. A loop of two would close with the same edge again, so one edge remains. In the loop
    // with index 9 both edges touching it are dropped. Seven vertices without indices give two
    // triangles and leave the last vertex over. In the last row the triples 0, 0, 1 and 0, 1, 99
    // are the ones left out.
    const Case cases[] = {
        {"triangle strip", {0, 1, 2, 3}, R"(,"indices":1,"mode":5)", {{0, 1, 2}, {2, 1, 3}}, {}},
        {"triangle fan", {0, 1, 3, 2}, R"(,"indices":1,"mode":6)", {{0, 1, 3}, {0, 3, 2}}, {}},
        {"line loop of three", {0, 1, 2}, R"(,"indices":1,"mode":2)", {}, {{0, 1}, {1, 2}, {2, 0}}},
        {"line loop of two", {0, 1}, R"(,"indices":1,"mode":2)", {}, {{0, 1}}},
        {"closing index beyond the vertices", {0, 1, 9}, R"(,"indices":1,"mode":2)", {}, {{0, 1}}},
        {"no indices, seven vertices", {}, R"()", {{0, 1, 2}, {3, 4, 5}}, {}},
        {"bad and repeated indices are left out", {0, 1, 2, 0, 0, 1, 0, 1, 99}, R"(,"indices":1)", {{0, 1, 2}}, {}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFileContents contents;
        std::string error;
        ASSERT_TRUE(readDoc(dir, gltfDoc(c.indices, c.primitive), contents, error)) << error;
        ASSERT_EQ(contents.meshes.size(), 1u);
        EXPECT_EQ(contents.meshes[0].mesh.faces, c.faces);
        EXPECT_EQ(contents.meshes[0].mesh.edges, c.edges);
        // Vertices that no face or edge uses are kept too.
        EXPECT_EQ(contents.meshes[0].mesh.vertices.size(), 7u);
        EXPECT_EQ(contents.formatName, "glTF");
    }
}

TEST(Gltf, NodeTransformsYUpAndMirroring)
{
    test::TempDir dir;
    MeshFileContents contents;
    std::string error;
    ASSERT_TRUE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", R"([{"mesh":0,"scale":[-1,1,1],"translation":[0,5,0]}])"),
                        contents, error))
        << error;
    // Scaling x by -1 mirrors the mesh, so the corners are reversed to keep the face pointing
    // outward.
    EXPECT_EQ(contents.meshes[0].mesh.faces, (Faces{{0, 2, 1}}));
    // glTF (0, 1, 0) moved up 5: program (0, -0, 6).
    EXPECT_EQ(contents.meshes[0].mesh.vertices[2], glm::dvec3(0, 0, 6));
}

TEST(Gltf, PointsOnlyIsNoMesh)
{
    test::TempDir dir;
    MeshFileContents contents;
    std::string error;
    // Mode 0 draws points, which give neither faces nor edges.
    EXPECT_FALSE(readDoc(dir, gltfDoc({}, R"(,"mode":0)"), contents, error));
    EXPECT_EQ(error, "no mesh in the file");
    EXPECT_TRUE(contents.meshes.empty());
}

// Builds a chain of `depth` nodes in which node i has child i + 1, ending in the one node with a
// mesh. nestedNodes(2) gives 0 -> 1 -> 2 with the mesh at node 2.
std::string nestedNodes(int depth)
{
    std::string nodes = "[";
    for (int i = 0; i < depth; ++i) nodes += R"({"children":[)" + std::to_string(i + 1) + "]},";
    return nodes + R"({"mesh":0}])";
}

TEST(Gltf, NodeDepthCyclesAndSharedNodes)
{
    test::TempDir dir;
    MeshFileContents contents;
    std::string error;
    // 64 links down is the deepest node still read. One level more is cut off without an error of
    // its own, and since the chain's only mesh sits there, the file counts as having none.
    EXPECT_TRUE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", nestedNodes(64)), contents, error)) << error;
    EXPECT_FALSE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", nestedNodes(65)), contents, error));
    EXPECT_EQ(error, "no mesh in the file");

    // A node that is its own child, and one that lists its child again below it: each is read once.
    ASSERT_TRUE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", R"([{"children":[0,1]},{"mesh":0,"children":[0,1]}])"),
                        contents, error))
        << error;
    EXPECT_EQ(contents.meshes.size(), 1u);

    // Each level names its child twice: 2^64 paths end at the visit limit instead of hanging.
    std::string nodes = "[";
    for (int i = 0; i < 64; ++i) nodes += R"({"mesh":0,"children":[)" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
    nodes += R"({"mesh":0}])";
    // The nodes here do carry meshes, yet the read fails as a whole: running into the visit limit
    // is an error, unlike the depth cut above.
    EXPECT_FALSE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", nodes), contents, error));
    EXPECT_EQ(error, "glTF: the node tree is too deep or cyclic");
}

TEST(Gltf, BuffersFromDataUrisAndFilesBeside)
{
    test::TempDir dir;
    const std::string bytes = bufferBytes({0, 1, 2});
    MeshFileContents contents;
    std::string error;
    // Text before the comma is not looked at; line breaks and padding in the payload are skipped.
    std::string b64 = base64Encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The two characters, backslash and n, are a JSON escape; the reader meets a real line break
    // once the document is parsed.
    b64.insert(40, "\\n");
    EXPECT_TRUE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", R"([{"mesh":0}])", "data:not base64 at all," + b64),
                        contents, error))
        << error;

    // The name on disk has a space, so the read succeeds only if %20 in the URI is decoded.
    test::writeFile(dir / "my mesh.bin", bytes);
    EXPECT_TRUE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", R"([{"mesh":0}])", "my%20mesh.bin"), contents, error))
        << error;
    // No such file exists, decoded or not; the message repeats the URI as the document spells it.
    EXPECT_FALSE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", R"([{"mesh":0}])", "my%2Dmesh.bin"), contents, error));
    EXPECT_EQ(error, "glTF: cannot read the buffer my%2Dmesh.bin");

    // The file exists and holds valid bytes, so the refusal comes from its place and not from a
    // failed read. Both the relative and the absolute spelling are tried.
    test::writeFile(dir.path().parent_path() / "outside.bin", bytes);
    for (const std::string& uri : {std::string("../outside.bin"), (dir.path().parent_path() / "outside.bin").string()}) {
        EXPECT_FALSE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)", R"([{"mesh":0}])", uri), contents, error));
        EXPECT_EQ(error, "glTF: buffer outside the file's folder");
    }
    // The file lies beside the test's own folder, so it is removed by hand. The loop uses EXPECT
    // so that a failed check still gets here.
    std::filesystem::remove(dir.path().parent_path() / "outside.bin");
}

TEST(Gltf, RefusalsTable)
{
    struct Case {
        const char* what;
        std::string json;
        const char* text;
    };
    const std::string good = gltfDoc({0, 1, 2}, R"(,"indices":1)");
    // Changes the first match only: "count":7 is the position accessor. If `from` is not in the
    // document, find gives npos and replace throws, so a stale pattern cannot pass as an unchanged
    // document.
    auto with = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Nine positions need 108 bytes of an 84-byte view. The offset 18446744073709551615 is the
    // largest 64-bit value and would wrap round if simply added to, and the stride is 2^32, which
    // would be 0 in 32 bits. The JSON text that breaks off is 9 bytes long, hence byte 9 in its
    // message.
    const Case cases[] = {
        {"version 1.0", gltfDoc({0, 1, 2}, "", R"([{"mesh":0}])", "", "1.0"), "only glTF 2.0 is read"},
        {"no version", with(R"("version":"2.0")", R"("v":"2.0")"), "only glTF 2.0 is read"},
        {"not JSON", "{\"asset\":", "glTF: not valid JSON (near byte 9)"},
        {"count past the buffer", with(R"("count":7)", R"("count":9)"), "glTF: an accessor runs past its buffer"},
        {"huge count", with(R"("count":7)", R"("count":1e15)"), "glTF: an accessor holds too many values"},
        {"negative count", with(R"("count":7)", R"("count":-1)"), "glTF: an accessor holds too many values"},
        {"huge offset", with(R"({"buffer":0,"byteLength":84})", R"({"buffer":0,"byteOffset":18446744073709551615,"byteLength":84})"),
         "glTF: an accessor runs past its buffer"},
        {"huge stride", with(R"({"buffer":0,"byteLength":84})", R"({"buffer":0,"byteLength":84,"byteStride":4294967296})"),
         "glTF: an accessor runs past its buffer"},
        {"missing buffer", with(R"({"buffer":0,"byteLength":84})", R"({"buffer":3,"byteLength":84})"), "glTF: a buffer is missing"},
        {"missing accessor", with(R"("POSITION":0)", R"("POSITION":5)"), "glTF: an accessor is missing"},
        {"MAT3 positions", with(R"("type":"VEC3")", R"("type":"MAT3")"), "glTF: an accessor of type MAT3"},
        {"VEC2 positions", with(R"("type":"VEC3")", R"("type":"VEC2")"), "glTF: "},
        {"signed 32-bit", with(R"("componentType":5125)", R"("componentType":5124)"), "glTF: an accessor's component type"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFileContents contents;
        std::string error;
        EXPECT_FALSE(readDoc(dir, c.json, contents, error));
        EXPECT_EQ(error, c.text);
        // A refused file leaves no partial meshes or materials behind.
        EXPECT_TRUE(contents.meshes.empty() && contents.materials.empty());
    }
}

TEST(Gltf, AccessorsNamedAgainAndZeroOnesShareOneReadBudget)
{
    // Accessor 0 has no buffer view (zeros, a success); accessor 1 reads real bytes.
    GltfReader r;
    // Accessor 0 gives 1000 x 3 = 3000 values and accessor 1 a single one, which explains the
    // totals of 3000 and 3001 below.
    ASSERT_TRUE(JsonValue::parse(R"({"accessors":[{"componentType":5126,"count":1000,"type":"VEC3"},)"
                                 R"({"bufferView":0,"componentType":5126,"count":1,"type":"SCALAR"}],)"
                                 R"("bufferViews":[{"buffer":0,"byteLength":4}]})",
                                 r.document));
    // Four bytes are exactly the one float of accessor 1. The buffers are filled directly, so no
    // file is involved.
    r.buffers.push_back(std::string(4, '\0'));
    std::vector<double> values;
    int components = 0;
    ASSERT_TRUE(readGltfAccessor(r, 0, values, components)) << r.error;
    EXPECT_EQ(values, std::vector<double>(3000, 0.0));
    EXPECT_EQ(r.valuesRead, 3000u) << "a zero accessor counts";
    ASSERT_TRUE(readGltfAccessor(r, 1, values, components)) << r.error;
    EXPECT_EQ(r.valuesRead, 3001u);

    // Near the end of the budget the accessor named once more is refused before its values are allocated.
    const std::uint64_t budget = std::uint64_t(1) << 27;
    // Leaves room for 2999 values, one fewer than accessor 0 needs.
    r.valuesRead = budget - 2999;
    // Emptied here because it still holds the previous read; otherwise the check for an untouched
    // vector would say nothing.
    values.clear();
    EXPECT_FALSE(readGltfAccessor(r, 0, values, components));
    EXPECT_EQ(r.error, "its accessors, as often as it names them, hold too many values to read");
    EXPECT_TRUE(values.empty());
    // Now 3000 values fit exactly. The read uses up the budget, so even the single value of
    // accessor 1 is refused after it. The error left from the refusal above does not stop the
    // read.
    r.valuesRead = budget - 3000;
    EXPECT_TRUE(readGltfAccessor(r, 0, values, components)) << "what fits exactly is read";
    EXPECT_FALSE(readGltfAccessor(r, 1, values, components)) << "and then nothing more";
}

TEST(Gltf, StrideZeroReadsOneElementForAll)
{
    test::TempDir dir;
    std::string json = gltfDoc({0, 1, 2}, R"(,"indices":1)");
    // 28 is the length of the text searched for. A stride of 0 that is written out keeps every
    // read at the first element, (0, 0, 0), whereas a missing stride means that the elements are
    // packed one behind the other.
    json.replace(json.find(R"({"buffer":0,"byteLength":84})"), 28, R"({"buffer":0,"byteLength":84,"byteStride":0})");
    MeshFileContents contents;
    std::string error;
    ASSERT_TRUE(readDoc(dir, json, contents, error)) << error;
    for (const glm::dvec3& v : contents.meshes[0].mesh.vertices) EXPECT_EQ(v, glm::dvec3(0, 0, 0));
}

// Lays out a GLB: a 12-byte header, then each chunk as length, type and data. The JSON is padded
// with spaces to a multiple of four; `bin` is not padded, so callers pass a multiple of four, as
// bufferBytes() does. An empty `bin` leaves its chunk out.
std::string glbBytes(const std::string& json, const std::string& bin)
{
    std::string out(12, '\0');
    auto put = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    std::string j = json;
    while (j.size() % 4) j += ' ';
    put(std::uint32_t(j.size()));
    put(0x4E4F534A);
    out += j;
    if (!bin.empty()) {
        put(std::uint32_t(bin.size()));
        put(0x004E4942);
        out += bin;
    }
    // Filled in last because the header holds the total length, known only once the chunks are in
    // place.
    const std::uint32_t header[3] = {0x46546C67, 2, std::uint32_t(out.size())};
    std::memcpy(out.data(), header, 12);
    return out;
}

TEST(Gltf, ContainerIsToldByItsBytes)
{
    test::TempDir dir;
    MeshFileContents contents;
    std::string error;
    // JSON under a .glb name here and a binary container under a .gltf name below: the contents
    // decide, not the extension.
    ASSERT_TRUE(readDoc(dir, gltfDoc({0, 1, 2}, R"(,"indices":1)"), contents, error, "json.glb")) << error;
    EXPECT_EQ(contents.formatName, "glTF");
    std::string json = gltfDoc({0, 1, 2}, R"(,"indices":1)");
    const std::size_t uri = json.find(R"("uri":")");
    // Removes the whole "uri":"...", member. uri + 7 is the first character of the value, and the
    // + 2 takes the closing quote and the comma along. A buffer without a URI refers to the binary
    // chunk.
    json.erase(uri, json.find('"', uri + 7) + 2 - uri);
    ASSERT_TRUE(readDoc(dir, glbBytes(json, bufferBytes({0, 1, 2})), contents, error, "binary.gltf")) << error;
    EXPECT_EQ(contents.formatName, "GLB");
    // With both arguments empty the container is 20 bytes: the header and a JSON chunk of length
    // 0. Cut to 12 bytes below, even the chunk's own header is gone.
    EXPECT_FALSE(readDoc(dir, glbBytes("", "").substr(0, 20), contents, error, "empty.glb"));
    EXPECT_EQ(error, "GLB: no JSON chunk");
    EXPECT_FALSE(readDoc(dir, glbBytes("", "").substr(0, 12), contents, error, "short.glb"));
    EXPECT_EQ(error, "GLB: no JSON chunk");
}

TEST(Gltf, WrittenGlbReadsBackWithOriginMaterialsAndMark)
{
    test::TempDir dir;
    std::vector<ExportMesh> meshes{test::boxMesh("box", "WALLS", 500123.25, 6100456.5, 12.125, 2, 3, 4),
                                   test::quadMesh("quad", "", 500100.5, 6100400.75, 10)};
    meshes[1].rgba = {10, 20, 30, 128};
    MeshExportOptions options;
    options.shiftToLocalOrigin = true;
    options.writeMaterials = true;
    MeshExportReport report;
    std::string error;
    const std::string path = (dir / "site.glb").string();
    ASSERT_TRUE(writeGlb(path, meshes, options, &report, &error)) << error;
    // This is the quad's corner (500100.5, 6100400.75, 10) with the fractions dropped.
    EXPECT_EQ(report.origin, (std::array<double, 3>{500100, 6100400, 10}));
    EXPECT_TRUE(report.warning.empty());

    MeshFileContents contents;
    MeshReadOptions read;
    read.weld = false;
    ASSERT_TRUE(readMeshFile(path, read, contents, error)) << error;
    EXPECT_TRUE(contents.writtenByZelta);
    EXPECT_TRUE(contents.hasOrigin);
    ASSERT_EQ(contents.meshes.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        const ImportedMesh& got = contents.meshes[m];
        EXPECT_EQ(got.name, meshes[m].name);
        ASSERT_EQ(got.mesh.vertices.size(), meshes[m].vertexCount());
        for (std::size_t v = 0; v < got.mesh.vertices.size(); ++v)
            for (int a = 0; a < 3; ++a) {
                const double local = meshes[m].vertices[3 * v + a] - report.origin[a];
                // Repeats the writer's rounding, the local value narrowed to float32 and the
                // origin added back in double, so the comparison can be exact. For x = 500100.5
                // the local value is 0.5, which float32 holds exactly.
                EXPECT_EQ(got.mesh.vertices[v][a], double(float(local)) + report.origin[a]);
            }
        ASSERT_EQ(got.mesh.faces.size(), meshes[m].triangleCount());
        for (std::size_t t = 0; t < got.mesh.faces.size(); ++t)
            EXPECT_EQ(got.mesh.faces[t], (std::vector<std::int32_t>{std::int32_t(meshes[m].triangles[3 * t]),
                                                                    std::int32_t(meshes[m].triangles[3 * t + 1]),
                                                                    std::int32_t(meshes[m].triangles[3 * t + 2])}));
        EXPECT_EQ(got.faceMaterials[0], std::int32_t(m));
    }
    ASSERT_EQ(contents.materials.size(), 2u);
    EXPECT_EQ(contents.materials[0].name, "WALLS");
    // The quad was given an empty material name, so its mesh name stands in.
    EXPECT_EQ(contents.materials[1].name, "quad");
    EXPECT_EQ(contents.materials[1].rgba, (MeshRgba{10, 20, 30, 128}));

    // Near 6100400 neighbouring float32 values are 0.5 apart, so 6100400.75 cannot be stored. The
    // file is written all the same, with a warning.
    options.shiftToLocalOrigin = false;
    ASSERT_TRUE(writeGlb(path, meshes, options, &report, &error)) << error;
    EXPECT_EQ(report.warning, "GLB stores float32 positions: these coordinates lose precision. Enable 'Shift to local origin'.");
}

TEST(Gltf, WriterJsonDetails)
{
    test::TempDir dir;
    std::vector<ExportMesh> meshes{ExportMesh{}, test::quadMesh("say \"hi\"\tnow", "", 0.1, 0, 0)};
    meshes[0].name = "empty";
    MeshExportReport report;
    std::string error;
    const std::string path = (dir / "q.glb").string();
    ASSERT_TRUE(writeGlb(path, meshes, {}, &report, &error)) << error;
    // The report counts the mesh without triangles as well, while the document below lists one
    // mesh only.
    EXPECT_EQ(report.meshes, 2u);
    const std::string bytes = test::readFile(path);
    std::uint32_t jsonLength;
    // The JSON chunk's length follows the 12-byte header; its type takes the next four bytes, so
    // the text starts at byte 20.
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    const std::string json = bytes.substr(20, jsonLength);
    // Quotes in a name are escaped and the tab becomes a space.
    EXPECT_NE(json.find(R"("name":"say \"hi\" now")"), std::string::npos) << json;
    EXPECT_EQ(json.find("materials"), std::string::npos);
    JsonValue doc;
    ASSERT_TRUE(JsonValue::parse(json, doc));
    EXPECT_EQ(doc.get("meshes").size(), 1u);
    // min and max are the float32 extremes of the written values.
    EXPECT_EQ(float(doc.get("accessors").at(std::uint64_t(0)).get("min").at(std::uint64_t(0)).number(0)), 0.1f);
    EXPECT_EQ(float(doc.get("accessors").at(std::uint64_t(0)).get("max").at(std::uint64_t(0)).number(0)), 1.1f);
    // 0.1 as a float32 needs nine digits to read back unchanged, hence 0.100000001.
    EXPECT_NE(json.find(R"("min":[0.100000001,0,0])"), std::string::npos) << json;

    // The quad has vertices 0 to 3, so 4 is the first index out of range. The refusal must leave
    // no file behind.
    meshes[1].triangles[2] = 4;
    EXPECT_FALSE(writeGlb((dir / "bad.glb").string(), meshes, {}, nullptr, &error));
    EXPECT_EQ(error, "triangle index out of range");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.glb"));
    EXPECT_FALSE(writeGlb((dir / "none.glb").string(), {ExportMesh{}}, {}, nullptr, &error));
    EXPECT_EQ(error, "nothing to export (no triangles)");
}

TEST(Gltf, SizesOverFourGibibytesAreRefused)
{
    // 28 bytes are the file header (12) and two chunk headers (8 each). The first pair adds up to
    // exactly 0xFFFFFFFF, the largest length the 32-bit field can hold, and the second is one byte
    // over. The third size would become 0 if cut to 32 bits.
    EXPECT_TRUE(glbSizesFit(1000, 0xFFFFFFFFull - 28 - 1000));
    EXPECT_FALSE(glbSizesFit(1000, 0xFFFFFFFFull - 28 - 999));
    EXPECT_FALSE(glbSizesFit(0x100000000ull, 0));
}

}  // namespace
}  // namespace zelt

/*
 * Checks the mesh writers, the reader and their small helpers against hand-made meshes and texts
 * with known answers. Tests that touch the disk work in a temporary folder of their own, write
 * through writeMeshFile, and look at the result either with readMeshFile or as raw bytes. The
 * failure tests first put old files in place, then make a chosen write fail inside a short block,
 * and inspect the folder after that block has ended. No state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "mesh_samples.h"
#include "model/mesh_exchange.h"
#include "model/mesh_exchange_file.h"
#include "platform/file_faults.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Writer and reader judge a path separately: a .gltf can be read but not written, and letter case
// does not matter to either.
TEST(MeshExchange, ExtensionsPickTheWriterAndTheReader)
{
    struct Case {
        const char* name;      // under the test's folder
        bool writes;           // writeMeshFile accepts it
        const char* writeText; // its text when not
        const char* readExt;   // meshFileExtension
    };
    // In the last row the only dot after the test's folder is in a directory name. The writer's
    // message quotes everything after that dot, slash included, while meshFileExtension sees no
    // extension at all.
    const Case cases[] = {
        {"a.OBJ", true, "", "obj"},
        {"b.Obj", true, "", "obj"},
        {"c.stl", true, "", "stl"},
        {"d.ply", true, "", "ply"},
        {"e.GLB", true, "", "glb"},
        {"f.gltf", false, "unknown mesh format '.gltf' (use .obj, .stl, .ply or .glb)", "gltf"},
        {"data.v2/model", false, "unknown mesh format '.v2/model' (use .obj, .stl, .ply or .glb)", ""},
    };
    test::TempDir dir;
    std::filesystem::create_directories(dir / "data.v2");
    const std::vector<ExportMesh> meshes{test::quadMesh("q", "L", 0, 0, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::string error;
        EXPECT_EQ(writeMeshFile(path, meshes, {}, nullptr, &error), c.writes) << error;
        if (!c.writes) {
            EXPECT_EQ(error, c.writeText);
        }
        EXPECT_EQ(meshFileExtension(path), c.readExt);
    }
    std::string error;
    EXPECT_FALSE(writeMeshFile("nodot", meshes, {}, nullptr, &error));
    EXPECT_EQ(error, "unknown mesh format '.' (use .obj, .stl, .ply or .glb)");
    MeshFileContents contents;
    // This file was never created, yet the error speaks of the format, so the extension is judged
    // before the file is opened.
    EXPECT_FALSE(readMeshFile((dir / "data.v2/model").string(), {}, contents, error));
    EXPECT_EQ(error, "not a mesh file ZELTA reads (.obj, .gltf, .glb, .stl)");
}

// The offset is taken off first and the local origin is found from what remains: 1012.7, 2056.2,
// -3.5 less 1000, 2000, 0 is 12.7, 56.2, -3.5. Rounding down gives 12, 56, -4, so the reported
// origin does not include the offset.
TEST(MeshExchange, OffsetIsSubtractedAndNotRecordedLocalOriginIsRecorded)
{
    test::TempDir dir;
    const std::vector<ExportMesh> meshes{test::quadMesh("q", "L", 1012.7, 2056.2, -3.5)};
    MeshExportOptions options;
    options.offset = {1000, 2000, 0};
    const std::string plain = (dir / "plain.obj").string();
    ASSERT_TRUE(writeMeshFile(plain, meshes, options));
    EXPECT_EQ(meshes[0].vertices[0], 1012.7);  // the caller's records stay as they were
    MeshFileContents contents;
    std::string error;
    ASSERT_TRUE(readMeshFile(plain, {}, contents, error)) << error;
    EXPECT_FALSE(contents.hasOrigin);
    // Near rather than equal, because 1012.7 - 1000 in doubles is not exactly 12.7.
    EXPECT_NEAR(contents.meshes[0].mesh.vertices[0].x, 12.7, 1e-9);
    EXPECT_NEAR(contents.meshes[0].mesh.vertices[0].y, 56.2, 1e-9);
    EXPECT_EQ(test::readFile(plain).find("1000"), std::string::npos);

    options.shiftToLocalOrigin = true;
    MeshExportReport report;
    ASSERT_TRUE(writeMeshFile((dir / "shifted.stl").string(), meshes, options, &report, &error)) << error;
    EXPECT_EQ(report.origin, (std::array<double, 3>{12, 56, -4}));
    // With the shift off the origin is zero, however far out the mesh lies.
    EXPECT_EQ(exportLocalOrigin(meshes, false), (std::array<double, 3>{0, 0, 0}));
}

TEST(MeshExchange, FarFromOriginIsStrictlyBeyondOneHundredKilometres)
{
    std::vector<ExportMesh> meshes{test::quadMesh("q", "", 100000, 0, 0)};
    // A single vertex replaces the quad's corners, so that x alone decides on which side of the
    // limit the mesh falls.
    meshes[0].vertices = {100000, 0, 0};
    EXPECT_FALSE(farFromOrigin(meshes, {0, 0, 0}));
    meshes[0].vertices = {100000.001, 0, 0};
    EXPECT_TRUE(farFromOrigin(meshes, {0, 0, 0}));
    // The second argument is subtracted before the comparison: 100000.001 - 1 is back within the
    // limit.
    EXPECT_FALSE(farFromOrigin(meshes, {1, 0, 0}));
}

// The quad gives 4 vertices and 7 indices, the other record 4 numbers. Whole triples count, so
// that is 4 + 1 = 5 vertices and 7 / 3 = 2 triangles; a record without triangles still counts as a
// mesh.
TEST(MeshExchange, ReportCountsEveryRecordAndWholeTriangles)
{
    std::vector<ExportMesh> meshes{test::quadMesh("a", "", 0, 0, 0), ExportMesh{}};
    meshes[0].triangles.push_back(0);  // an incomplete triple counts nothing
    meshes[1].vertices = {0, 0, 0, 1};
    MeshExportReport report;
    fillExportCounts(meshes, &report);
    EXPECT_EQ(report.meshes, 2u);
    EXPECT_EQ(report.vertices, 5);
    EXPECT_EQ(report.triangles, 2);
}

ImportedMesh meshOf(std::vector<glm::dvec3> vertices, std::vector<std::vector<std::int32_t>> faces,
                    std::vector<std::array<std::int32_t, 2>> edges = {})
{
    ImportedMesh m;
    m.mesh.vertices = std::move(vertices);
    m.mesh.faces = std::move(faces);
    m.mesh.edges = std::move(edges);
    // One material per face, sized from the moved-to list because the parameter has been emptied
    // by then.
    m.faceMaterials.assign(m.mesh.faces.size(), 7);
    return m;
}

// Vertices of equal coordinates become one, numbered by first appearance, and faces and edges are
// renumbered to suit. Faces left with fewer than three corners go, but two faces that become alike
// both stay.
TEST(MeshExchange, WeldCases)
{
    struct Case {
        const char* what;
        ImportedMesh mesh;
        std::size_t vertices;
        std::vector<std::vector<std::int32_t>> faces;
        std::size_t edges;
    };
    const glm::dvec3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    std::vector<Case> cases;
    // The second a and c map to 0 and 2, and d moves up to 3, so face 3, 4, 5 becomes 0, 2, 3.
    cases.push_back({"two triangles of six vertices share an edge", meshOf({a, b, c, a, c, d}, {{0, 1, 2}, {3, 4, 5}}),
                     4, {{0, 1, 2}, {0, 2, 3}}, 0});
    cases.push_back({"two corners of equal coordinates drop the triangle", meshOf({a, b, a}, {{0, 1, 2}}), 2, {}, 0});
    // This row and the next hold the same 0, 1, 1 face: faces are cleaned only when some vertex
    // has merged.
    cases.push_back({"a repeated index stays when nothing merges", meshOf({a, b, c}, {{0, 1, 1}}), 3, {{0, 1, 1}}, 0});
    cases.push_back({"a repeated index goes when something merges", meshOf({a, b, c, c}, {{0, 1, 1}, {0, 1, 2}, {0, 1, 3}}),
                     3, {{0, 1, 2}, {0, 1, 2}}, 0});
    // The corners map to 0, 1, 1, 2, 0; the repeated 1 goes, then the last 0 because it equals the
    // first. Vertex d is used by no face and is kept, hence 4 vertices.
    cases.push_back({"a b b c a keeps a b c", meshOf({a, b, b, c, d}, {{0, 1, 2, 3, 0}}), 4, {{0, 1, 2}}, 0});
    cases.push_back({"-0.0 and +0.0 merge", meshOf({{-0.0, 0, 0}, b, c, {0.0, -0.0, 0}}, {{0, 1, 2}, {3, 1, 2}}), 3,
                     {{0, 1, 2}, {0, 1, 2}}, 0});
    // The two b vertices merge, so the weld does run here; the NaN pair still stays apart, since
    // NaN equals nothing, itself included.
    cases.push_back({"NaN never merges", meshOf({{NAN, 0, 0}, {NAN, 0, 0}, b, b}, {{0, 2, 1}}, {{2, 3}}), 3, {{0, 2, 1}}, 0});
    cases.push_back({"an edge whose ends merge goes", meshOf({a, b, a}, {}, {{0, 2}, {0, 1}}), 2, {}, 1});
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        weldMeshVertices(k.mesh);
        EXPECT_EQ(k.mesh.mesh.vertices.size(), k.vertices);
        EXPECT_EQ(k.mesh.mesh.faces, k.faces);
        EXPECT_EQ(k.mesh.mesh.edges.size(), k.edges);
        // The materials run parallel to the faces, so dropping a face must drop its entry too.
        EXPECT_EQ(k.mesh.faceMaterials.size(), k.mesh.mesh.faces.size());
    }
}

// The scale applies to the file's coordinates and not to the recorded origin: 1000 * 0.001 + 100 =
// 101. Adding first would give 1.1.
TEST(MeshExchange, ReadScalesThenAddsTheRecordedOrigin)
{
    test::TempDir dir;
    const std::string path = (dir / "mm.obj").string();
    test::writeFile(path, "# Exported by ZELTA\n# LOCAL ORIGIN (add these back for real-world coordinates): 100 200 0\n"
                          "v 1000 2000 3000\nv 2000 2000 3000\nv 2000 3000 3000\nf 1 2 3\n");
    MeshReadOptions options;
    options.scale = 0.001;
    MeshFileContents contents;
    std::string error;
    ASSERT_TRUE(readMeshFile(path, options, contents, error)) << error;
    EXPECT_EQ(contents.meshes[0].mesh.vertices[0], glm::dvec3(101, 202, 3));
    // The text names no material, which reads as -1.
    ASSERT_EQ(contents.meshes[0].faceMaterials, std::vector<std::int32_t>{-1});
}

TEST(MeshExchange, ColourBytesRoundHalvesAwayAndClamp)
{
    // 0.5 * 255 is 127.5, which goes up to 128.
    EXPECT_EQ(colourByte(0.5), 128);
    EXPECT_EQ(colourByte(1.5), 255);
    EXPECT_EQ(colourByte(-1), 0);
    EXPECT_EQ(colourByte(NAN), 0);
    // Both kinds of slash separate folders, and the stem loses only its last extension.
    EXPECT_EQ(directoryOf("a\\b/c.obj"), "a\\b/");
    EXPECT_EQ(pathStem("C:\\scan\\wall.part.obj"), "wall.part");
}

// A failed write of any format leaves the file that was there as it was, and no temporary beside it.
TEST(MeshExchange, FailedWriteKeepsTheOldFile)
{
    test::TempDir dir;
    const std::vector<ExportMesh> meshes{test::boxMesh("b", "L", 0, 0, 0, 1, 1, 1)};
    const char* const names[] = {"old.obj", "old.stl", "old.ply", "old.glb"};
    for (std::size_t i = 0; i < 4; ++i) {
        const char* name = names[i];
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        test::writeFile(path, "the good file");
        std::string error;
        {
            // The block limits the failure to this one export, which fails at its first write.
            platform::FileFailureScope fail(platform::FileOp::Write, 1, ENOSPC);
            EXPECT_FALSE(writeMeshFile(path, meshes, {false, true, {0, 0, 0}, {}}, nullptr, &error));
        }
        EXPECT_EQ(error, "write failed (disk full?)");
        EXPECT_EQ(test::readFile(path), "the good file");
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
        // The folder is shared by all four rounds, so round i must find i + 1 files; a leftover
        // old.mtl would already make two in the first.
        EXPECT_EQ(files, i + 1);  // no temporary and no material library left behind
    }
}

// The OBJ and its material library are replaced together: a failure on the second leaves neither behind.
TEST(MeshExchange, ObjAndMtlAreReplacedTogether)
{
    test::TempDir dir;
    const std::string path = (dir / "pair.obj").string();
    test::writeFile(path, "old obj");
    test::writeFile(dir / "pair.mtl", "old mtl");
    std::string error;
    {
        // The first write succeeds and the second fails, so part of the new pair exists by then.
        // EIO gives the same message as ENOSPC above.
        platform::FileFailureScope fail(platform::FileOp::Write, 2, EIO);
        EXPECT_FALSE(writeMeshFile(path, {test::quadMesh("q", "L", 0, 0, 0)}, {false, true, {0, 0, 0}, {}}, nullptr, &error));
    }
    EXPECT_EQ(error, "write failed (disk full?)");
    EXPECT_EQ(test::readFile(path), "old obj");
    EXPECT_EQ(test::readFile(dir / "pair.mtl"), "old mtl");
    // The same export now succeeds, so the failed one left nothing that blocks a retry.
    ASSERT_TRUE(writeMeshFile(path, {test::quadMesh("q", "L", 0, 0, 0)}, {false, true, {0, 0, 0}, {}}, nullptr, &error));
    EXPECT_NE(test::readFile(dir / "pair.mtl").find("newmtl L"), std::string::npos);
}

// An export killed while it replaced the pair left the old files under their kept names; the next export of
// the pair removes those of a process that no longer runs, and no other file.
TEST(MeshExchange, AnExportRemovesTheKeptOldFilesAKilledExportLeft)
{
    test::TempDir dir;
    const std::string path = (dir / "pair.obj").string();
    test::writeFile(path, "old obj");
    test::writeFile(dir / "pair.mtl", "old mtl");
    const std::string gone = "4999999";  // above the largest process id Linux hands out
    // Only the export's own file name, a process number and .old, with nothing after it, make a
    // kept file. The rows that stay differ from that in one point each, or name a running process.
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {"pair.obj." + gone + ".old", true},
        {"pair.mtl." + gone + ".old", true},
        {"pair.obj.1.old", false},  // of a process that runs
        {"pair.obj.old", false},
        {"pair.obj.12x.old", false},
        {"pair.obj." + gone + ".old.bak", false},
        {"pair.objx." + gone + ".old", false},
        {"other.obj." + gone + ".old", false},
    };
    for (const auto& f : files) test::writeFile(dir / f.name, "kept");
    std::string error;
    ASSERT_TRUE(writeMeshFile(path, {test::quadMesh("q", "L", 0, 0, 0)}, {false, true, {0, 0, 0}, {}}, nullptr, &error))
        << error;
    for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_NE(test::readFile(dir / "pair.mtl").find("newmtl L"), std::string::npos);
}

// The name is joined to a folder that already ends in a slash. Backslashes count as separators and
// drive letters as absolute on every platform, and a/../../x.bin is refused because its second
// step up leaves the folder.
TEST(MeshExchange, NamesFromFilesStayInsideTheirFolder)
{
    std::string path;
    EXPECT_TRUE(nameInsideFolder("/d/", "sub/my mesh.bin", path));
    EXPECT_EQ(path, "/d/sub/my mesh.bin");
    for (const char* bad : {"/etc/passwd", "../x.bin", "a/../../x.bin", "C:\\x.bin", "\\\\server\\share\\x.bin",
                            "a\\..\\..\\x", ""})
        EXPECT_FALSE(nameInsideFolder("/d/", bad, path)) << bad;
}

}  // namespace
}  // namespace zelt

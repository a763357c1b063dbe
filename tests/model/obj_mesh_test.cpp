/*
 * Exercises the OBJ reader and writer through real files in a temporary folder. Small texts go
 * through readText, which writes them to disk and reads them back with fixed options, so the
 * expected indices and coordinates follow from the text alone. The round trip runs the other way:
 * writeObj makes the files, their exact text is compared, and readMeshFile must then return the
 * meshes that went in. The refusal tests check the error text and that a refused export leaves an
 * older file at the same path as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mesh_samples.h"
#include "model/obj_mesh.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

using Faces = std::vector<std::vector<std::int32_t>>;

// The error text is dropped, so a caller sees only success or failure. Tests pass the same
// contents again and again and expect just the new file's meshes in it, so a read has to replace
// what was there. A name with a folder in it, such as "job/a.obj", needs that folder to be created
// first.
bool readText(const test::TempDir& dir, const std::string& text, MeshFileContents& contents, const char* name = "t.obj")
{
    const std::string path = (dir / name).string();
    test::writeFile(path, text);
    MeshReadOptions options;
    options.weld = false;
    // Zero keeps the coordinates as they stand in the text. The default would take these files as
    // Y up and turn (1, 2, 3) into (1, -3, 2).
    options.upAxis = 0;
    std::string error;
    return readMeshFile(path, options, contents, error);
}

// The corners of a unit cube, 1 to 4 at z = 0 and 5 to 8 above them at z = 1. The file counts from
// 1, so corner 6 is (1, 0, 1).
const char* const kEightVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";

TEST(Obj, FaceLinesTable)
{
    struct Case {
        const char* what;
        const char* faces;
        Faces expected;
        // Whether the reader leaves a note about dropped faces; compared only when the read
        // succeeds.
        bool note;
    };
    // Expected indices are the object's own, from 0 in order of first use. In the missing-vertex
    // row, "f 1 2 3" gives 0 1 2, "f 1 2 9" is dropped, and "f 2 3 4" reuses 1 and 2 and adds 3.
    // With slashes, the number before the first one names the vertex.
    const Case cases[] = {
        {"closing repeat removed", "f 1 2 3 1\n", {{0, 1, 2}}, false},
        {"repeat in a row removed", "f 1 1 2 3\n", {{0, 1, 2}}, false},
        {"1 2 1 gives nothing", "f 1 2 1\n", {}, false},
        {"negative indices", "f -3 -2 -1\n", {{0, 1, 2}}, false},
        {"slashes", "f 1/4/2 2//7 3/1\n", {{0, 1, 2}}, false},
        {"a missing vertex drops the face and notes it", "f 1 2 3\nf 1 2 9\nf 2 3 4\n", {{0, 1, 2}, {1, 2, 3}}, true},
        {"zero is no vertex", "f 0 1 2\nf 1 2 3\n", {{0, 1, 2}}, true},
        {"backslash joins lines", "f 1 2\\\n 3\n", {{0, 1, 2}}, false},
        {"backslash on the last line is dropped", "f 1 2 3 \\", {{0, 1, 2}}, false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFileContents contents;
        const bool ok = readText(dir, std::string(kEightVertices) + c.faces, contents);
        // A file that yields no mesh at all is a failed read, so an empty expectation stands for
        // false and the contents are not looked at.
        EXPECT_EQ(ok, !c.expected.empty());
        if (ok) {
            // -3 -2 -1 name the sixth to eighth vertices, which become the object's own 0, 1, 2.
            EXPECT_EQ(contents.meshes[0].mesh.faces, c.expected);
            EXPECT_EQ(contents.note.empty(), !c.note);
        }
    }
    // The table cannot tell "f -3 -2 -1" from "f 1 2 3", since both become 0 1 2. The position
    // can: with eight vertices, -3 is the sixth, (1, 0, 1).
    MeshFileContents contents;
    ASSERT_TRUE(readText(dir, std::string(kEightVertices) + "f -3 -2 -1\n", contents));
    EXPECT_EQ(contents.meshes[0].mesh.vertices[0], glm::dvec3(1, 0, 1));
}

TEST(Obj, ObjectsGroupsAndSharedVertices)
{
    test::TempDir dir;
    MeshFileContents contents;
    // Without an "o" or "g" line the mesh takes the file's name, and only the last extension is
    // cut from it.
    ASSERT_TRUE(readText(dir, std::string(kEightVertices) + "f 1 2 3\n", contents, "wall.part.obj"));
    EXPECT_EQ(contents.meshes[0].name, "wall.part");

    // No face comes between the two names, so the later one wins and "first" leaves no empty mesh
    // behind.
    ASSERT_TRUE(readText(dir, std::string(kEightVertices) + "o first\ng named\nf 1 2 3\n", contents));
    ASSERT_EQ(contents.meshes.size(), 1u);
    EXPECT_EQ(contents.meshes[0].name, "named");

    // "l 5 6 7" is a chain of two edges, so "second" uses 3, 4, 1 from its face and 5, 6, 7 from
    // its line: six vertices. "edges" is kept for its one edge alone, while "none" has nothing and
    // gives no mesh.
    ASSERT_TRUE(readText(dir, std::string(kEightVertices) + "o first\nf 1 2 3\ng second\nf 3 4 1\nl 5 6 7\no edges\nl 7 8\no none\n",
                         contents));
    ASSERT_EQ(contents.meshes.size(), 3u);
    EXPECT_EQ(contents.meshes[0].mesh.vertices.size(), 3u);  // only the vertices it uses
    EXPECT_EQ(contents.meshes[1].mesh.vertices.size(), 6u);  // vertex 1 and 3 shared with the first
    EXPECT_EQ(contents.meshes[1].mesh.edges.size(), 2u);
    EXPECT_EQ(contents.meshes[2].name, "edges");
    EXPECT_TRUE(contents.meshes[2].mesh.faces.empty());
}

TEST(Obj, MaterialsFromLibrariesInsideTheFolderOnly)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "job");
    test::writeFile(dir / "job/lib.mtl", "newmtl Road  \r\nKd 0.5 0.25 1\r\nd 0.5\nnewmtl Other\nKd 0 0 0\n");
    // The same material name with another colour: if this library were read, the second half of
    // the test would find a colour on Road.
    test::writeFile(dir / "secret.mtl", "newmtl Road\nKd 0 1 0\n");
    MeshFileContents contents;
    // "usemtl" before "mtllib", a trailing blank on the "usemtl" name, and the library's own trailing blanks:
    // one material with the library's colour.
    ASSERT_TRUE(readText(dir, std::string(kEightVertices) + "usemtl Road \nmtllib lib.mtl\nf 1 2 3\n", contents, "job/a.obj"));
    // Road and Other: a library material that no face uses is listed too.
    ASSERT_EQ(contents.materials.size(), 2u);
    EXPECT_EQ(contents.materials[0].name, "Road");
    EXPECT_TRUE(contents.materials[0].hasColour);
    // 0.5 * 255 = 127.5 rounds to 128 and 0.25 * 255 = 63.75 to 64; "d" becomes the alpha in the
    // same way.
    EXPECT_EQ(contents.materials[0].rgba, (MeshRgba{128, 64, 255, 128}));
    EXPECT_EQ(contents.meshes[0].faceMaterials, std::vector<std::int32_t>{0});

    // A library outside the file's folder is skipped like a missing one.
    ASSERT_TRUE(readText(dir, std::string(kEightVertices) + "mtllib ../secret.mtl\nusemtl Road\nf 1 2 3\n", contents, "job/b.obj"));
    // The material survives by its name, so the faces can still refer to it, but it carries no
    // colour.
    ASSERT_EQ(contents.materials.size(), 1u);
    EXPECT_FALSE(contents.materials[0].hasColour);
}

TEST(Obj, WrittenFilesReadBackWithOriginColoursAndNames)
{
    test::TempDir dir;
    // Chosen to collide: a name with characters that are replaced, an empty name, and the layers
    // "Road A" and "Road_A", which would both be written as Road_A. The first two meshes share a
    // layer but differ in colour.
    std::vector<ExportMesh> meshes{test::quadMesh("Wall #2/left", "Road A", 1000.25, 2000.5, 30),
                                   test::boxMesh("", "Road A", 1003, 2001, 31, 1, 1, 1, {1, 2, 3, 255}),
                                   test::boxMesh("b", "Road_A", 1005, 2001, 31, 1, 1, 1, {9, 9, 9, 255}),
                                   ExportMesh{}};
    // A mesh without geometry still puts its layer into the material library, but no object into
    // the OBJ file, so three meshes come back and not four.
    meshes[3].layer = "Empty";
    MeshExportOptions options;
    options.shiftToLocalOrigin = true;
    options.writeMaterials = true;
    MeshExportReport report;
    std::string error;
    const std::string path = (dir / "site.v2.obj").string();
    ASSERT_TRUE(writeObj(path, meshes, options, &report, &error)) << error;
    // The origin is in whole units: the quad's 1000.25 and 2000.5 give 1000 and 2000, and the
    // fractions stay in the written coordinates.
    EXPECT_EQ(report.origin, (std::array<double, 3>{1000, 2000, 30}));
    const std::string obj = test::readFile(path);
    EXPECT_NE(obj.find("mtllib site.v2.mtl\n"), std::string::npos);
    // The blank, "#" and "/" each become an underscore. The second layer that ends up as Road_A
    // gets the suffix _2, which keeps the two colours apart.
    EXPECT_NE(obj.find("o Wall__2_left\nusemtl Road_A\n"), std::string::npos);
    EXPECT_NE(obj.find("o mesh\nusemtl Road_A\n"), std::string::npos);
    EXPECT_NE(obj.find("o b\nusemtl Road_A_2\n"), std::string::npos);
    // The quad goes out as one polygon, not as its two triangles.
    EXPECT_NE(obj.find("f 1 2 3 4\n"), std::string::npos);
    // One material per layer, with the colour of the layer's first mesh: 200 / 255 = 0.784314. The
    // box's 1, 2, 3 on the same layer does not appear.
    EXPECT_EQ(test::readFile(dir / "site.v2.mtl"),
              "# ZELTA material library\nnewmtl Empty\nKd 1 1 1\nd 1\n\nnewmtl Road_A\nKd 0.784314 0.156863 0.156863\nd 1\n\n"
              "newmtl Road_A_2\nKd 0.0352941 0.0352941 0.0352941\nd 1\n\n");

    MeshFileContents contents;
    // Default options must do here: the file is recognised as the program's own, so the axes stay,
    // and the shift to the local origin is undone, since the comparisons below use the unshifted
    // coordinates.
    ASSERT_TRUE(readMeshFile(path, MeshReadOptions{}, contents, error)) << error;
    EXPECT_TRUE(contents.writtenByZelta);
    ASSERT_EQ(contents.meshes.size(), 3u);
    // Corner by corner (the reader keeps each object's vertices in the order its faces first use them).
    for (std::size_t m = 1; m < 3; ++m) {
        const ImportedMesh& got = contents.meshes[m];
        ASSERT_EQ(got.mesh.faces.size(), meshes[m].triangleCount());
        // The export arrays are flat. Corner k of triangle t is triangles[3 * t + k], and
        // coordinate a of vertex v is vertices[3 * v + a].
        for (std::size_t t = 0; t < got.mesh.faces.size(); ++t)
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 3; ++a)
                    EXPECT_NEAR(got.mesh.vertices[std::size_t(got.mesh.faces[t][k])][a],
                                meshes[m].vertices[3 * meshes[m].triangles[3 * t + k] + a], 1e-9);
    }
    // The quad's only face names its vertices as 1 2 3 4, so their order is unchanged and they can
    // be compared by index.
    for (std::size_t v = 0; v < 4; ++v)
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(contents.meshes[0].mesh.vertices[v][a], meshes[0].vertices[3 * v + a], 1e-9);
    const MeshMaterial& road = contents.materials[std::size_t(contents.meshes[0].faceMaterials[0])];
    // Six digits are enough for a byte: 0.784314 * 255 is just above 200 and rounds back to it.
    EXPECT_EQ(road.rgba, meshes[0].rgba);
}

TEST(Obj, WriterRefusals)
{
    test::TempDir dir;
    const std::string path = (dir / "x.obj").string();
    std::string error;
    EXPECT_FALSE(writeObj(path, {}, {}, nullptr, &error));
    EXPECT_EQ(error, "nothing to export");
    std::vector<ExportMesh> meshes{test::quadMesh("q", "L", 0, 0, 0)};
    // The triangles are still good, so the refusal can come only from the polygon. It is cleared
    // again below so that the triangle check is reached.
    meshes[0].faces[0].push_back(-1);
    test::writeFile(path, "old");
    EXPECT_FALSE(writeObj(path, meshes, {false, true, {0, 0, 0}, {}}, nullptr, &error));
    EXPECT_EQ(error, "polygon index out of range");
    meshes[0].faces.clear();
    // One past the end: the quad has vertices 0 to 3.
    meshes[0].triangles[0] = 4;
    EXPECT_FALSE(writeObj(path, meshes, {}, nullptr, &error));
    EXPECT_EQ(error, "triangle index out of range");
    // Indices are checked before anything is written, so neither refusal touches the old file or
    // leaves a material library.
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.mtl"));
    // The mesh is good here and only the folder is missing; the writer does not create it.
    EXPECT_FALSE(writeObj((dir / "no/such/x.obj").string(), {test::quadMesh("q", "L", 0, 0, 0)}, {}, nullptr, &error));
    EXPECT_EQ(error, "cannot write " + (dir / "no/such/x.obj").string());
}

TEST(Obj, UpAxisAndUnreadableFile)
{
    test::TempDir dir;
    const std::string path = (dir / "y.obj").string();
    test::writeFile(path, "v 1 2 3\nv 0 0 0\nv 1 0 0\nf 1 2 3\n");
    MeshFileContents contents;
    std::string error;
    ASSERT_TRUE(readMeshFile(path, MeshReadOptions{}, contents, error));
    EXPECT_EQ(contents.meshes[0].mesh.vertices[0], glm::dvec3(1, -3, 2));  // automatic: not ours, so Y up
    EXPECT_FALSE(readMeshFile((dir / "missing.obj").string(), MeshReadOptions{}, contents, error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.obj").string());
}

}  // namespace
}  // namespace zelt

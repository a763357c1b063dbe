/*
 * Writes small meshes as binary STL and PLY and compares the files with sizes, offsets and texts
 * worked out by hand. STL files are also read back, through readMeshFile or readStl, with welding
 * switched off where the test counts the corners or faces as stored. The local origin links the
 * two directions: the writer subtracts it and notes it in the file, and the STL reader finds it
 * there and adds it back. Refused input is checked by its exact message, and in one case by the
 * older file staying as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "mesh_samples.h"
#include "model/ply_mesh.h"
#include "model/stl_mesh.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Copied with memcpy because an offset into the file need not be aligned for a float. The caller
// must leave four bytes from the offset on; nothing is checked here.
float floatAt(const std::string& bytes, std::size_t at)
{
    float f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

TEST(Stl, BinaryRoundTripWithOriginAndMark)
{
    test::TempDir dir;
    // The corner's fractions are chosen to be exact in float32: less the origin 500012, 6100034,
    // 101 it becomes 0.5, 0.25, 0.75.
    const std::vector<ExportMesh> meshes{test::boxMesh("b", "L", 500012.5, 6100034.25, 101.75, 2, 3, 4)};
    MeshExportOptions options;
    options.shiftToLocalOrigin = true;
    MeshExportReport report;
    std::string error;
    const std::string path = (dir / "box.stl").string();
    ASSERT_TRUE(writeStlBinary(path, meshes, options, &report, &error)) << error;
    EXPECT_TRUE(report.warning.empty());
    const std::string bytes = test::readFile(path);
    // 80 bytes of header, 4 of triangle count and 50 for each of the box's 12 triangles: 684.
    ASSERT_EQ(bytes.size(), 84u + 50 * 12);
    // STL has no field for an origin, so it travels in the header text. The comparison stops at
    // the first zero byte after it.
    EXPECT_STREQ(bytes.c_str(), "ZELTA binary STL; add origin 500012.000 6100034.000 101.000");

    MeshFileContents contents;
    MeshReadOptions read;
    read.weld = false;
    ASSERT_TRUE(readMeshFile(path, read, contents, error)) << error;
    EXPECT_TRUE(contents.writtenByZelta);
    EXPECT_EQ(contents.origin, report.origin);
    const ImportedMesh& m = contents.meshes[0];
    // The name comes from the file box.stl, not from the "b" given to the exported mesh.
    EXPECT_EQ(m.name, "box");
    ASSERT_EQ(m.mesh.vertices.size(), 36u);  // three of its own per triangle
    for (std::size_t c = 0; c < 36; ++c)
        for (int a = 0; a < 3; ++a) {
            // The expected value repeats the journey through the file: subtract the origin, round
            // to float32, add the origin back as double. Because the same rounding is applied, the
            // comparison can be exact.
            const double local = meshes[0].vertices[3 * meshes[0].triangles[c] + a] - report.origin[a];
            EXPECT_EQ(m.mesh.vertices[c][a], double(float(local)) + report.origin[a]);
        }
    ASSERT_TRUE(readMeshFile(path, MeshReadOptions{}, contents, error));
    EXPECT_EQ(contents.meshes[0].mesh.vertices.size(), 8u);  // welded

    options.shiftToLocalOrigin = false;
    ASSERT_TRUE(writeStlBinary(path, meshes, options, &report, &error));
    // At 6100034.25 neighbouring float32 values are 0.5 apart, so the quarter metre cannot be
    // stored without the shift. The write still succeeds and reports a warning.
    EXPECT_EQ(report.warning, "STL stores float32: these coordinates lose precision. Enable 'Shift to local origin'.");
}

TEST(Stl, ReaderCasesTable)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::vector<std::size_t> faceSizes;
        const char* error;
    };
    // One record after the 84 bytes, filled with zeros; the low byte of the count at offset 80
    // says 1. The size fits the count exactly, and this must outweigh the word "solid" at the
    // start.
    std::string binary(84 + 50, '\0');
    std::memcpy(binary.data(), "solid but binary", 16);
    binary[80] = 1;
    std::string eightyEight(88, '\0');
    // This count would need 84 + 50 x 85000000 = 4250000084 bytes, far from the 88 present, so the
    // file must be refused and not read as binary.
    const std::uint32_t huge = 85000000;
    std::memcpy(eightyEight.data() + 80, &huge, 4);
    std::string empty(84, '\0');
    // Count 0 is a valid file: one mesh without faces. In the ASCII cases a four-vertex loop stays
    // one face of four corners, a two-vertex loop is dropped without an error, and a loop with an
    // unreadable vertex yields no face, which leaves nothing to read.
    const Case cases[] = {
        {"binary whose header begins with solid", binary, true, {3}, ""},
        {"binary with two bytes appended is read as ASCII", binary + "xx", false, {}, "STL: no triangles found"},
        {"88 bytes declaring 85 M records", eightyEight, false, {}, "STL: no triangles found"},
        {"count 0", empty, true, {}, ""},
        {"ASCII quad and a two-vertex loop",
         "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\n"
         "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid s\n",
         true, {4}, ""},
        {"ASCII with a bad number", "solid s\nouter loop\nvertex 0 0 x\nvertex 1 0 0\nvertex 1 1 0\nendloop\n", false, {},
         "STL: no triangles found"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "t.stl").string();
        test::writeFile(path, c.bytes);
        MeshFileContents contents;
        std::string error;
        MeshReadOptions options;
        options.weld = false;
        const bool ok = readStl(path, options, contents, error);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(error, c.error);
        if (!ok) continue;
        ASSERT_EQ(contents.meshes.size(), 1u);
        std::vector<std::size_t> sizes;
        for (const auto& f : contents.meshes[0].mesh.faces) sizes.push_back(f.size());
        EXPECT_EQ(sizes, c.faceSizes);
        EXPECT_FALSE(contents.writtenByZelta);
    }
}

TEST(Stl, UpAxisDegenerateNormalAndWholeTriangles)
{
    test::TempDir dir;
    ExportMesh m;
    // The first three corners coincide, so the triangles have no area and no normal can be
    // computed from them.
    m.vertices = {1, 2, 3, 1, 2, 3, 1, 2, 3, 5, 5, 5};
    m.triangles = {0, 1, 2, 0, 1, 2, 3};  // two whole triangles and a leftover index
    const std::string path = (dir / "d.stl").string();
    std::string error;
    ASSERT_TRUE(writeStlBinary(path, {m}, {}, nullptr, &error)) << error;
    const std::string bytes = test::readFile(path);
    EXPECT_EQ(bytes.size(), 84u + 100);
    // Offset 84 + 8 is the third float of the first record, the z of its normal. A fixed upward
    // normal is written in place of a division by zero length.
    EXPECT_EQ(floatAt(bytes, 84 + 8), 1.0f);  // normal (0, 0, 1)
    MeshFileContents contents;
    MeshReadOptions options;
    options.weld = false;
    ASSERT_TRUE(readStl(path, options, contents, error));
    EXPECT_EQ(contents.meshes[0].mesh.vertices[0], glm::dvec3(1, 2, 3));
    // With axis 1 up, a stored (x, y, z) becomes (x, -z, y): (1, 2, 3) turns into (1, -3, 2).
    options.upAxis = 1;
    // The contents are reset within the call, so the earlier reading cannot supply the mesh that
    // is checked.
    ASSERT_TRUE(readStl(path, options, contents = {}, error));
    EXPECT_EQ(contents.meshes[0].mesh.vertices[0], glm::dvec3(1, -3, 2));

    // There are four vertices, 0 to 3, so index 4 is one too far. The file from the first write
    // must survive the refusal byte for byte.
    m.triangles = {0, 1, 4};
    EXPECT_FALSE(writeStlBinary(path, {m}, {}, nullptr, &error));
    EXPECT_EQ(error, "triangle index out of range");
    EXPECT_EQ(test::readFile(path), bytes);
    EXPECT_FALSE(writeStlBinary(path, {ExportMesh{}}, {}, nullptr, &error));
    EXPECT_EQ(error, "nothing to export (no triangles)");
}

TEST(Ply, TwoMeshesWithColoursShareOneVertexList)
{
    test::TempDir dir;
    std::vector<ExportMesh> meshes{test::quadMesh("a", "", 10.5, 20.5, 1), test::quadMesh("b", "", 12, 20, 1, {1, 2, 3, 255})};
    // Three vertices and five indices remain: one whole triangle and two leftover indices to be
    // ignored. With the first quad that makes 4 + 3 = 7 vertices and 2 + 1 = 3 faces, as in the
    // header.
    meshes[1].vertices.resize(9);
    meshes[1].triangles = {0, 1, 2, 2, 1};
    MeshExportOptions options;
    options.writeMaterials = true;
    options.shiftToLocalOrigin = true;
    MeshExportReport report;
    std::string error;
    const std::string path = (dir / "m.ply").string();
    ASSERT_TRUE(writePly(path, meshes, options, &report, &error)) << error;
    const std::string bytes = test::readFile(path);
    const std::string header = "ply\nformat binary_little_endian 1.0\ncomment Exported by ZELTA\n"
                               "comment local origin 10.000000 20.000000 1.000000\nelement vertex 7\n"
                               "property double x\nproperty double y\nproperty double z\n"
                               "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 3\n"
                               "property list uchar uint vertex_indices\nend_header\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // A vertex takes three doubles and three colour bytes, 27 in all; a face takes one count byte
    // and three 4-byte indices, 13 in all.
    ASSERT_EQ(bytes.size(), header.size() + 7 * 27 + 3 * 13);
    double x;
    std::memcpy(&x, bytes.data() + header.size(), 8);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(bytes[header.size() + 4 * 27 + 24], 1);  // the second mesh's red
    std::uint32_t firstOfSecond;
    // Two faces of the first mesh and a count byte are skipped. Index 0 of the second mesh must
    // have become 4, because the first mesh's four vertices stand before it in the shared list.
    std::memcpy(&firstOfSecond, bytes.data() + header.size() + 7 * 27 + 2 * 13 + 1, 4);
    EXPECT_EQ(firstOfSecond, 4u);
    EXPECT_EQ(report.triangles, 3);
    EXPECT_FALSE(writePly(path, {}, options, nullptr, &error));
    EXPECT_EQ(error, "nothing to export");
}

}  // namespace
}  // namespace zelt

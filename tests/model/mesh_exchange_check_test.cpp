// Our mesh files against outside programs: the glTF validator for GLB, assimp for OBJ, STL and PLY, files that
// assimp and Open3D write read back with their counts, and the coordinate system each format names beside its
// origin read by a reader of our own outside the program (with GDAL for the WKT).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "mesh_samples.h"
#include "model/mesh_exchange.h"
#include "support/test_files.h"

namespace zelt {
namespace {

// The coordinates are map-sized, with fractions that doubles hold exactly. The lowest corner takes
// x 400010.25 and y 5600030.5 from the pad and z 100 from the shed; rounded down, that is the
// local origin 400010, 5600030, 100 expected below. Moving a mesh changes it and the STL header
// texts.
std::vector<ExportMesh> sampleMeshes()
{
    std::vector<ExportMesh> meshes{test::boxMesh("box", "WALLS", 400012.5, 5600034.25, 101.75, 2, 3, 4),
                                   test::quadMesh("pad", "GROUND", 400010.25, 5600030.5, 100.5),
                                   test::boxMesh("shed", "WALLS", 400020, 5600040, 100, 1, 1, 2, {10, 20, 30, 128})};
    // The pad keeps its triangle list alone, so writing must not depend on faces being filled.
    meshes[1].faces.clear();
    return meshes;
}

// The system the exports name in the checks below (US survey feet).
CoordinateSystem newMexicoCentral()
{
    CoordinateSystem system;
    std::string why;
    // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(coordinateSystemFromEpsg(2903, 0, 0, system, why)) << why;
    return system;
}

struct AssimpInfo {
    // No real count is -1, so a number that does not parse cannot pass as a match.
    long faces = -1;
    double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

// Picks the tool's text apart by label. All three labels must be found first, since an offset from
// a missing one would point outside the string.
bool assimpInfo(const std::string& path, AssimpInfo& info, std::string& output)
{
    if (!test::runTool({"assimp", "info", path}, output)) return false;
    const std::size_t f = output.find("\nFaces:");
    const std::size_t lo = output.find("Minimum point");
    const std::size_t hi = output.find("Maximum point");
    if (f == std::string::npos || lo == std::string::npos || hi == std::string::npos) return false;
    // Seven characters cover the newline and "Faces:"; searching with the newline ties the label
    // to the start of a line.
    std::sscanf(output.c_str() + f + 7, "%ld", &info.faces);
    std::sscanf(output.c_str() + lo, "Minimum point (%lf %lf %lf)", &info.min[0], &info.min[1], &info.min[2]);
    std::sscanf(output.c_str() + hi, "Maximum point (%lf %lf %lf)", &info.max[0], &info.max[1], &info.max[2]);
    return true;
}

// The expected values come from the exporter's own report, so an independent reader confirms what
// the writer said it wrote. The second round writes over the first round's file.
TEST(MeshExchangeCheck, GlbPassesTheValidatorWithOurCounts)
{
    ZELT_REQUIRE_GLTF_VALIDATOR();
    test::TempDir dir;
    for (bool shift : {true, false}) {
        SCOPED_TRACE(shift);
        const std::string path = (dir / "site.glb").string();
        MeshExportReport report;
        std::string error;
        ASSERT_TRUE(writeMeshFile(path, sampleMeshes(), {shift, true, {0, 0, 0}, newMexicoCentral()}, &report, &error))
            << error;
        std::string out;
        ASSERT_TRUE(test::runTool({"node", test::exchangeData("validate_gltf.cjs").string(),
                                   test::validatorModules().string(), path},
                                  out))
            << out;
        JsonValue result;
        ASSERT_TRUE(JsonValue::parse(out, result)) << out;
        EXPECT_EQ(result.get("numErrors").number(-1), 0) << out;
        EXPECT_EQ(result.get("totalVertexCount").number(-1), report.vertices);
        EXPECT_EQ(result.get("totalTriangleCount").number(-1), report.triangles);
    }
}

// The bounds assimp prints are compared with bounds computed here from the records less the
// reported origin, so a lost mesh or a wrong origin shows even when the triangle count agrees.
TEST(MeshExchangeCheck, ObjStlPlyOpenInAssimpWithOurCountsAndBox)
{
    ZELT_REQUIRE_PROGRAM("assimp");
    test::TempDir dir;
    std::vector<ExportMesh> meshes = sampleMeshes();
    // Six quads over the box's eight corners, each corner in three of them. They stand for 12
    // triangles, so the expected total stays 12 + 2 + 12 = 26.
    meshes[0].faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};  // n-gons
    for (const char* name : {"site.obj", "site.stl", "site.ply"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        MeshExportReport report;
        std::string error;
        ASSERT_TRUE(writeMeshFile(path, meshes, {true, true, {0, 0, 0}, newMexicoCentral()}, &report, &error)) << error;
        AssimpInfo info;
        std::string out;
        ASSERT_TRUE(assimpInfo(path, info, out)) << out;
        EXPECT_EQ(info.faces, report.triangles);
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (const ExportMesh& m : meshes)
            for (std::size_t k = 0; k < m.vertices.size(); ++k) {
                // Vertices are one flat x, y, z list, so k % 3 is the axis. The file holds shifted
                // values: the pad's x of 400010.25 less 400010 is 0.25.
                lo[k % 3] = std::min(lo[k % 3], m.vertices[k] - report.origin[k % 3]);
                hi[k % 3] = std::max(hi[k % 3], m.vertices[k] - report.origin[k % 3]);
            }
        for (int a = 0; a < 3; ++a) {
            // This tolerance needs the shift: binary STL stores 32-bit floats, which near 5600030
            // are 0.5 apart.
            EXPECT_NEAR(info.min[a], lo[a], 1e-5);
            EXPECT_NEAR(info.max[a], hi[a], 1e-5);
        }
    }
}

// Each case is written twice with the same options, without a system and then with one, so a
// difference between the two files comes from the system alone. Our own reader then shows that the
// added text does not hide the origin.
TEST(MeshExchangeCheck, EachFormatNamesTheSystemBesideItsOriginAndStillOpens)
{
    ZELT_REQUIRE_PYTHON("json");
    CoordinateSystem system;
    std::string why;
    ASSERT_TRUE(coordinateSystemFromEpsg(2903, 0, 0, system, why)) << why;
    const std::string summary = "US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)";
    struct Case {
        const char* file;
        bool shift;
        std::string named;  // the summary the file gives (the glTF's fields; the STL's whole header)
    };
    // A binary STL header is 80 bytes, and the shifted text below already takes 75 of them.
    const Case cases[] = {
        {"site.obj", true, summary},
        {"site.obj", false, summary},
        {"site.ply", true, summary},
        {"site.glb", true, "NAD83(HARN) / New Mexico Central (ftUS)|2903|US survey foot|None"},
        {"site.stl", true, "ZELTA binary STL; add origin 400010.000 5600030.000 100.000; EPSG:2903 ftUS"},
        {"site.stl", false, "ZELTA binary STL; real-world coordinates; EPSG:2903 ftUS"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.shift ? " shifted" : ""));
        const std::string plain = (dir / ("plain_" + std::string(c.file))).string();
        const std::string stated = (dir / c.file).string();
        MeshExportOptions options{c.shift, true, {0, 0, 0}, {}};
        std::string error;
        ASSERT_TRUE(writeMeshFile(plain, sampleMeshes(), options, nullptr, &error)) << error;
        options.system = system;
        ASSERT_TRUE(writeMeshFile(stated, sampleMeshes(), options, nullptr, &error)) << error;

        std::string out;
        ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("mesh_system.py").string(), plain, "2903"}, out))
            << out;
        JsonValue none;
        ASSERT_TRUE(JsonValue::parse(out, none)) << out;
        // The summary check does not apply to an STL; for it the search of the raw bytes for EPSG
        // does the work.
        const bool stl = std::string(c.file).find(".stl") != std::string::npos;
        EXPECT_TRUE(stl || none.get("summary").kind == JsonKind::Null) << "no system stated, none named: " << out;
        EXPECT_EQ(test::readFile(plain).find("EPSG"), std::string::npos);

        ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("mesh_system.py").string(), stated, "2903"}, out))
            << out;
        JsonValue named;
        ASSERT_TRUE(JsonValue::parse(out, named)) << out;
        EXPECT_EQ((stl ? named.get("stl") : named.get("summary")).asString(), c.named) << out;
        if (!stl && named.get("same").kind != JsonKind::Null) {
            EXPECT_TRUE(named.get("same").boolValue) << "GDAL reads the WKT as EPSG 2903: " << out;
        }

        // The program's own reader still finds the origin (PLY is written, not read).
        if (std::string(c.file).find(".ply") != std::string::npos) continue;
        MeshFileContents contents;
        ASSERT_TRUE(readMeshFile(stated, MeshReadOptions{}, contents, error)) << error;
        // An unshifted file must come back without an origin, as there is nothing to add to its
        // coordinates.
        EXPECT_EQ(contents.hasOrigin, c.shift);
        if (c.shift) {
            EXPECT_EQ(contents.origin, (std::array<double, 3>{400010, 5600030, 100}));
        }
    }
    // A header with no room left for the whole system names none rather than a part of it.
    std::vector<ExportMesh> far = sampleMeshes();
    // Steps of three move x alone. Its lowest value becomes -123456389001.75, rounded down to
    // -123456389002, seven characters longer than 400010: the 75 characters above would grow to
    // 82, two too many.
    for (ExportMesh& m : far)
        for (std::size_t k = 0; k < m.vertices.size(); k += 3) m.vertices[k] -= 123456789012.0;
    const std::string path = (dir / "far.stl").string();
    std::string error;
    ASSERT_TRUE(writeMeshFile(path, far, {true, false, {0, 0, 0}, system}, nullptr, &error)) << error;
    const std::string header = test::readFile(path).substr(0, 80);
    EXPECT_EQ(header.find("EPSG"), std::string::npos) << header;
    // rfind from position 0 can match only at the start, so this is a prefix test: the origin
    // stays when the system is dropped.
    EXPECT_EQ(header.rfind("ZELTA binary STL; add origin ", 0), 0u) << header;
}

// A polygon of n corners counts as n - 2 triangles, so a quad gives 2 and files that keep quads
// compare with files that split them. The subtraction is unsigned, so faces need at least two
// corners.
std::size_t triangleCount(const MeshFileContents& contents)
{
    std::size_t n = 0;
    for (const ImportedMesh& m : contents.meshes)
        for (const auto& f : m.mesh.faces) n += f.size() - 2;
    return n;
}

// Our OBJ is only the input here; assimp converts it, and the reader is tested on assimp's files.
TEST(MeshExchangeCheck, FilesAssimpWritesReadWithTheirCounts)
{
    ZELT_REQUIRE_PROGRAM("assimp");
    test::TempDir dir;
    const std::string source = (dir / "source.obj").string();
    std::string error;
    ASSERT_TRUE(writeMeshFile(source, sampleMeshes(), {true, true, {0, 0, 0}, {}}, nullptr, &error)) << error;
    // Box, pad and shed in turn.
    const std::size_t triangles = 12 + 2 + 12;
    struct Case {
        const char* format;
        const char* name;
    };
    for (const Case c : {Case{"obj", "a.obj"}, Case{"stl", "a_ascii.stl"}, Case{"stlb", "a_binary.stl"},
                         Case{"glb2", "a.glb"}, Case{"gltf2", "a.gltf"}}) {
        SCOPED_TRACE(c.format);
        const std::string path = (dir / c.name).string();
        std::string out;
        ASSERT_TRUE(test::runTool({"assimp", "export", source, path, std::string("-f") + c.format}, out)) << out;
        MeshFileContents contents;
        ASSERT_TRUE(readMeshFile(path, MeshReadOptions{}, contents, error)) << error;
        EXPECT_EQ(triangleCount(contents), triangles);
        // The mark of our own exporter must not survive the conversion, although the source
        // carried it.
        EXPECT_FALSE(contents.writtenByZelta);
        if (std::string(c.format) == "gltf2") {
            // This format keeps its buffer in a separate file, so the counts above also show that
            // the reader followed the reference to it.
            EXPECT_TRUE(std::filesystem::exists(dir / "a.bin"));
            EXPECT_EQ(contents.meshes.size(), 3u);
        }
    }
}

// One run of the script writes all four files and prints a single pair of counts, which each file
// must match.
TEST(MeshExchangeCheck, FilesOpen3dWritesReadWithTheirCounts)
{
    ZELT_REQUIRE_PYTHON("open3d");
    test::TempDir dir;
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("open3d_write.py").string(), dir.path().string()}, out))
        << out;
    JsonValue counts;
    // Parsing starts at the first brace, so text printed ahead of the JSON does no harm.
    ASSERT_TRUE(JsonValue::parse(out.substr(out.find('{')), counts)) << out;
    for (const char* name : {"o3d.obj", "o3d.stl", "o3d.glb", "o3d.gltf"}) {
        SCOPED_TRACE(name);
        MeshFileContents contents;
        std::string error;
        ASSERT_TRUE(readMeshFile((dir / name).string(), MeshReadOptions{}, contents, error)) << error;
        EXPECT_EQ(double(triangleCount(contents)), counts.get("triangles").number(-1));
        // STL repeats the corners for each triangle, so for that file the vertex count also
        // depends on equal corners being joined on reading.
        EXPECT_EQ(double(contents.meshes[0].mesh.vertices.size()), counts.get("vertices").number(-1));
    }
}

}  // namespace
}  // namespace zelt

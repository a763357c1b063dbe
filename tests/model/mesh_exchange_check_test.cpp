// Our mesh files against outside programs: the glTF validator for GLB, assimp for OBJ, STL and PLY, and files
// that assimp and Open3D write read back with their counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "mesh_samples.h"
#include "model/mesh_exchange.h"

namespace zelt {
namespace {

std::vector<ExportMesh> sampleMeshes()
{
    std::vector<ExportMesh> meshes{test::boxMesh("box", "WALLS", 400012.5, 5600034.25, 101.75, 2, 3, 4),
                                   test::quadMesh("pad", "GROUND", 400010.25, 5600030.5, 100.5),
                                   test::boxMesh("shed", "WALLS", 400020, 5600040, 100, 1, 1, 2, {10, 20, 30, 128})};
    meshes[1].faces.clear();
    return meshes;
}

struct AssimpInfo {
    long faces = -1;
    double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

bool assimpInfo(const std::string& path, AssimpInfo& info, std::string& output)
{
    if (!test::runTool({"assimp", "info", path}, output)) return false;
    const std::size_t f = output.find("\nFaces:");
    const std::size_t lo = output.find("Minimum point");
    const std::size_t hi = output.find("Maximum point");
    if (f == std::string::npos || lo == std::string::npos || hi == std::string::npos) return false;
    std::sscanf(output.c_str() + f + 7, "%ld", &info.faces);
    std::sscanf(output.c_str() + lo, "Minimum point (%lf %lf %lf)", &info.min[0], &info.min[1], &info.min[2]);
    std::sscanf(output.c_str() + hi, "Maximum point (%lf %lf %lf)", &info.max[0], &info.max[1], &info.max[2]);
    return true;
}

TEST(MeshExchangeCheck, GlbPassesTheValidatorWithOurCounts)
{
    ZELT_REQUIRE_GLTF_VALIDATOR();
    test::TempDir dir;
    for (bool shift : {true, false}) {
        SCOPED_TRACE(shift);
        const std::string path = (dir / "site.glb").string();
        MeshExportReport report;
        std::string error;
        ASSERT_TRUE(writeMeshFile(path, sampleMeshes(), {shift, true, {0, 0, 0}}, &report, &error)) << error;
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

TEST(MeshExchangeCheck, ObjStlPlyOpenInAssimpWithOurCountsAndBox)
{
    ZELT_REQUIRE_PROGRAM("assimp");
    test::TempDir dir;
    std::vector<ExportMesh> meshes = sampleMeshes();
    meshes[0].faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};  // n-gons
    for (const char* name : {"site.obj", "site.stl", "site.ply"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        MeshExportReport report;
        std::string error;
        ASSERT_TRUE(writeMeshFile(path, meshes, {true, true, {0, 0, 0}}, &report, &error)) << error;
        AssimpInfo info;
        std::string out;
        ASSERT_TRUE(assimpInfo(path, info, out)) << out;
        EXPECT_EQ(info.faces, report.triangles);
        double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
        for (const ExportMesh& m : meshes)
            for (std::size_t k = 0; k < m.vertices.size(); ++k) {
                lo[k % 3] = std::min(lo[k % 3], m.vertices[k] - report.origin[k % 3]);
                hi[k % 3] = std::max(hi[k % 3], m.vertices[k] - report.origin[k % 3]);
            }
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(info.min[a], lo[a], 1e-5);
            EXPECT_NEAR(info.max[a], hi[a], 1e-5);
        }
    }
}

std::size_t triangleCount(const MeshFileContents& contents)
{
    std::size_t n = 0;
    for (const ImportedMesh& m : contents.meshes)
        for (const auto& f : m.mesh.faces) n += f.size() - 2;
    return n;
}

TEST(MeshExchangeCheck, FilesAssimpWritesReadWithTheirCounts)
{
    ZELT_REQUIRE_PROGRAM("assimp");
    test::TempDir dir;
    const std::string source = (dir / "source.obj").string();
    std::string error;
    ASSERT_TRUE(writeMeshFile(source, sampleMeshes(), {true, true, {0, 0, 0}}, nullptr, &error)) << error;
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
        EXPECT_FALSE(contents.writtenByZelta);
        if (std::string(c.format) == "gltf2") {
            EXPECT_TRUE(std::filesystem::exists(dir / "a.bin"));
            EXPECT_EQ(contents.meshes.size(), 3u);
        }
    }
}

TEST(MeshExchangeCheck, FilesOpen3dWritesReadWithTheirCounts)
{
    ZELT_REQUIRE_PYTHON("open3d");
    test::TempDir dir;
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("open3d_write.py").string(), dir.path().string()}, out))
        << out;
    JsonValue counts;
    ASSERT_TRUE(JsonValue::parse(out.substr(out.find('{')), counts)) << out;
    for (const char* name : {"o3d.obj", "o3d.stl", "o3d.glb", "o3d.gltf"}) {
        SCOPED_TRACE(name);
        MeshFileContents contents;
        std::string error;
        ASSERT_TRUE(readMeshFile((dir / name).string(), MeshReadOptions{}, contents, error)) << error;
        EXPECT_EQ(double(triangleCount(contents)), counts.get("triangles").number(-1));
        EXPECT_EQ(double(contents.meshes[0].mesh.vertices.size()), counts.get("vertices").number(-1));
    }
}

}  // namespace
}  // namespace zelt

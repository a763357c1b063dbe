// The surfaces' exports on a small scene: DXF points (audited by ezdxf), LandXML (xmllint and a re-read in
// survey coordinates) and the mesh formats (assimp and the glTF validator), with the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json_value.h"
#include "exchange_tools.h"
#include "model/gltf_mesh.h"
#include "model/obj_mesh.h"
#include "model/surface_exports.h"
#include "scene/vr_shared.h"
#include "support/test_files.h"

namespace zelt {
namespace {

// A 3 x 3 grid of 1 m at (x0, y0) lifted by z0, eight triangles.
Surface3d gridSurface(double x0, double y0, double z0, std::int32_t layer)
{
    // Heights rise by 0.1 m per column, so the grid is tilted and its points can be told apart by
    // height as well. The base vertices are left empty; the exports tested here work from the
    // vertices filled below.
    Surface3d s;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) s.vertices.push_back({x0 + i, y0 + j, z0 + 0.1 * i});
    for (std::uint32_t j = 0; j < 2; ++j)
        for (std::uint32_t i = 0; i < 2; ++i) {
            // Vertices are numbered row by row, three to a row. Cell 0 gives {0, 1, 4} and {0, 4,
            // 3}, both counterclockwise from above and sharing the diagonal 0 to 4.
            const std::uint32_t a = j * 3 + i;
            s.triangles.push_back({a, a + 1, a + 4});
            s.triangles.push_back({a, a + 4, a + 3});
        }
    s.layer = layer;
    return s;
}

// Three surfaces (the last on the unnamed layer), the middle one with a break line, and two faces.
struct Scene {
    VrShared shared;
    Scene()
    {
        shared.layers.resize(2);
        std::snprintf(shared.layers[0].name, sizeof shared.layers[0].name, "A");
        shared.surfaces.push_back(gridSurface(1000, 2000, 10, 0));
        shared.surfaces.push_back(gridSurface(1010, 2010, 20, 0));
        shared.surfaces[1].breakLines.push_back({glm::dvec3(1010, 2010, 20), glm::dvec3(1012, 2012, 20.2)});
        shared.surfaces.push_back(gridSurface(1020, 2020, 5, 1));
        // The same object is filled twice, so the second face keeps the layer PADS. The first has
        // four corners and the second five, which gives different triangle counts.
        Face f;
        f.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
        std::snprintf(f.layer, sizeof f.layer, "PADS");
        shared.faces.push_back(f);
        f.vertices = {{5, 0, 0}, {7, 0, 0}, {7, 1, 0}, {6, 2, 0}, {5, 1, 0}};
        shared.faces.push_back(f);
    }
};

TEST(SurfaceExports, PointsGoToTheirLayersSkipNaNAndCarryLabelsBesideThem)
{
    Scene scene;
    // One of the nine points has no height and must be left out with its label: 9 + 8 = 17.
    // Selected index 7 does not exist.
    scene.shared.surfaces[2].vertices[4].z = std::numeric_limits<double>::quiet_NaN();
    scene.shared.surfaces[2].contourDatumShift = 100;  // the datum never moves the written heights
    DxfExportData data;
    std::string error;
    ASSERT_EQ(surfacePointsToDxf(scene.shared, {0, 7, 2}, true, 0.3, data, error), 17u) << error;
    ASSERT_EQ(data.points.size(), 2u);
    EXPECT_EQ(data.points[0].layer, "A_POINTS");
    EXPECT_EQ(data.points[1].layer, "0_POINTS");
    EXPECT_EQ(data.points[1].xyz.size(), 8u);
    ASSERT_EQ(data.texts.size(), 17u);
    EXPECT_EQ(data.texts[0].text, "10.00");
    EXPECT_EQ(data.texts[0].layer, "A_POINTS_TEXT");
    // The label stands beside its point by half the text height, 0.3 / 2 = 0.15, in both x and y.
    EXPECT_NEAR(data.texts[0].position.x, 1000.15, 1e-9);
    EXPECT_NEAR(data.texts[0].position.y, 2000.15, 1e-9);
    // The first surface has nine labels, so index 9 is the first label of the second. It reads
    // 5.00 and not 105.00.
    EXPECT_EQ(data.texts[9].layer, "0_POINTS_TEXT");
    EXPECT_EQ(data.texts[9].text, "5.00");

    EXPECT_EQ(surfacePointsToDxf(scene.shared, {}, false, 0.3, data, error), 0u);
    EXPECT_EQ(error, "select a 3D surface first");
    // A selection that holds no points, because one surface is empty and the other does not exist,
    // gets its own message, different from that for an empty selection.
    scene.shared.surfaces[0].vertices.clear();
    EXPECT_EQ(surfacePointsToDxf(scene.shared, {0, 9}, false, 0.3, data, error), 0u);
    EXPECT_EQ(error, "the selected surface(s) have no points to export");

    ZELT_REQUIRE_PYTHON("ezdxf");
    test::TempDir dir;
    const std::string path = (dir / "surface_points.dxf").string();
    // Surface 0 has just been emptied, so surface 1 stands in for it on layer A. Surface 2 still
    // carries its NaN, which again gives 9 + 8 points, now counted in the written file.
    ASSERT_EQ(surfacePointsToDxfFile(scene.shared, {1, 2}, path, true, 0.5, error), 17u) << error;
    std::string out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("check_profile_dxf.py").string(), path}, out)) << out;
    JsonValue result;
    ASSERT_TRUE(JsonValue::parse(out.substr(out.find('{')), result)) << out;
    EXPECT_EQ(result.get("errors").number(-1), 0) << out;
    EXPECT_EQ(result.get("counts").get("A_POINTS/POINT").number(0), 9) << out;
    EXPECT_EQ(result.get("counts").get("0_POINTS/POINT").number(0), 8) << out;
    EXPECT_EQ(result.get("counts").get("0_POINTS_TEXT/TEXT").number(0), 8) << out;
}

TEST(SurfaceExports, LandXmlIsInSurveyCoordinatesWithBreakLines)
{
    ZELT_REQUIRE_PROGRAM("xmllint");
    ZELT_REQUIRE_PYTHON("xml.etree.ElementTree");
    Scene scene;
    test::TempDir dir;
    const std::string path = (dir / "surface.xml").string();
    LandXmlStats stats;
    std::string error;
    // The array is the shift taken off the coordinates on writing. Of the three selected indices 4
    // does not exist, so two surfaces are written, with 2 x 9 points and 2 x 8 triangles.
    ASSERT_EQ(exportSurfaceLandXml(scene.shared, {1, 4, 2}, path, "Site", stats, error,
                                   std::array<double, 3>{1000, 2000, 0}),
              2u)
        << error;
    EXPECT_EQ(stats.surfaces, 2u);
    EXPECT_EQ(stats.points, 18u);
    EXPECT_EQ(stats.triangles, 16u);
    EXPECT_EQ(stats.breaklines, 1u);
    std::string out;
    // A schema error is recorded without ending the test, so the values read back below are still
    // checked.
    EXPECT_TRUE(test::runTool({"xmllint", "--noout", "--schema", test::exchangeData("landxml_subset.xsd").string(), path}, out))
        << out;
    ASSERT_TRUE(test::runTool({test::kPython, test::exchangeData("read_landxml.py").string(), path}, out)) << out;
    JsonValue doc;
    ASSERT_TRUE(JsonValue::parse(out, doc)) << out;
    const JsonValue& first = doc.get("surfaces").at(0);
    // Names count from 1 while the selection counts from 0, so surface 1 is written as surface_2.
    EXPECT_EQ(first.get("name").asString(), "surface_2");
    EXPECT_EQ(doc.get("surfaces").at(1).get("name").asString(), "surface_3");
    // Northing Easting Elevation: the first point of surface 2 is at (1010, 2010) less the shift.
    const JsonValue& p = first.get("points").at(0);
    // The numbers follow the point's id, which is why they start at 1: 2010 - 2000 = 10, 1010 -
    // 1000 = 10, and the height unchanged because its shift is 0.
    EXPECT_DOUBLE_EQ(std::stod(p.at(1).asString()), 10.0);
    EXPECT_DOUBLE_EQ(std::stod(p.at(2).asString()), 10.0);
    EXPECT_DOUBLE_EQ(std::stod(p.at(3).asString()), 20.0);
    ASSERT_EQ(first.get("breaklines").size(), 1u);

    Scene bare;
    // A surface with points but no triangles cannot be exported as a mesh. Together with an index
    // that does not exist, it is answered as if nothing had been selected.
    bare.shared.surfaces[0].triangles.clear();
    EXPECT_EQ(exportSurfaceLandXml(bare.shared, {0, 5}, path, "Site", stats, error, std::nullopt), 0u);
    EXPECT_EQ(error, "select a 3D surface to export");
    MeshExportReport report;
    EXPECT_EQ(exportSurfaceMesh(bare.shared, {0}, {}, (dir / "m.obj").string(), false, report, error), 0u);
    EXPECT_EQ(error, "select a 3D surface (or a face) to export");
}

TEST(SurfaceExports, OneSurfaceAndTwoFacesWriteThreeObjectsThatAssimpAndTheValidatorOpen)
{
    Scene scene;
    // This export takes the shift from the shared scene, where the LandXML export above was given
    // it as an argument.
    scene.shared.publishedShiftSet = 1;
    scene.shared.publishedShift[0] = 1000;
    scene.shared.publishedShift[1] = 2000;
    test::TempDir dir;
    std::string error;
    MeshExportReport report;
    // Face 9 does not exist, so one surface and two faces are left.
    ASSERT_EQ(exportSurfaceMesh(scene.shared, {2}, {0, 1, 9}, (dir / "surface.obj").string(), false, report, error), 3u) << error;
    EXPECT_EQ(report.meshes, 3u);
    EXPECT_EQ(report.vertices, 9 + 4 + 5);
    // A face with n corners becomes n - 2 triangles: 2 for the quad and 3 for the pentagon,
    // besides the 8 of the grid.
    EXPECT_EQ(report.triangles, 8 + 2 + 3);
    const std::string obj = test::readFile(dir / "surface.obj");
    for (const char* name : {"surface_3", "face_1", "face_2"}) EXPECT_NE(obj.find(name), std::string::npos) << name;
    // 1020 - 1000 = 20. Without the shift the line would begin with "v 1020", which this search
    // does not match.
    EXPECT_NE(obj.find("v 20"), std::string::npos) << "the shift is taken off";
    // The format is chosen by the file's extension, and an unknown one is refused by name.
    EXPECT_EQ(exportSurfaceMesh(scene.shared, {2}, {}, (dir / "surface.dae").string(), false, report, error), 0u);
    EXPECT_EQ(error, "unknown mesh format '.dae' (use .obj, .stl, .ply or .glb)");

    ZELT_REQUIRE_PROGRAM("assimp");
    for (const char* name : {"surface.obj", "surface.stl", "surface.ply"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        ASSERT_EQ(exportSurfaceMesh(scene.shared, {0, 1}, {}, path, true, report, error), 2u) << error;
        std::string out;
        ASSERT_TRUE(test::runTool({"assimp", "info", path}, out)) << out;
        // The leading line break ties the search to the start of a line. The match is seven
        // characters long, so the number is read from seven places further on; 16 is two grids of
        // 8 triangles.
        const std::size_t f = out.find("\nFaces:");
        ASSERT_NE(f, std::string::npos) << out;
        EXPECT_EQ(std::atol(out.c_str() + f + 7), 16) << out;
    }
    ZELT_REQUIRE_GLTF_VALIDATOR();
    const std::string glb = (dir / "surface.glb").string();
    // Three surfaces and the pentagon. The validator's totals are compared with the report, so the
    // counts given to the user must agree with what is really in the file.
    ASSERT_EQ(exportSurfaceMesh(scene.shared, {0, 1, 2}, {1}, glb, true, report, error), 4u) << error;
    std::string out;
    ASSERT_TRUE(test::runTool({"node", test::exchangeData("validate_gltf.cjs").string(), test::validatorModules().string(), glb}, out))
        << out;
    JsonValue result;
    ASSERT_TRUE(JsonValue::parse(out, result)) << out;
    EXPECT_EQ(result.get("numErrors").number(-1), 0) << out;
    EXPECT_EQ(result.get("totalVertexCount").number(-1), report.vertices);
    EXPECT_EQ(result.get("totalTriangleCount").number(-1), report.triangles);
}

TEST(SurfaceExports, OnlyThePointsThatFacesUseAreWritten)
{
    // A surface with a vertex in no triangle before its grid and one after it, as a trimmed build leaves them.
    VrShared shared;
    Surface3d s = gridSurface(1000, 2000, 10, 0);
    s.vertices.insert(s.vertices.begin(), glm::dvec3(900, 1900, 0));
    // The vertex inserted at the front moved the grid up by one, so the indices must follow or the
    // triangles would use the stray point.
    for (auto& t : s.triangles)
        for (auto& v : t) ++v;
    s.vertices.push_back({1100, 2100, 50});
    shared.surfaces.push_back(s);
    test::TempDir dir;
    std::string error;
    LandXmlStats stats;
    // The surface holds 11 vertices, of which the triangles use the nine numbered 1 to 9.
    ASSERT_EQ(exportSurfaceLandXml(shared, {0}, (dir / "s.xml").string(), "Site", stats, error, std::nullopt), 1u) << error;
    EXPECT_EQ(stats.points, 9u);
    EXPECT_EQ(stats.triangles, 8u);
    const std::string xml = test::readFile(dir / "s.xml");
    EXPECT_EQ(xml.find("1900.000000"), std::string::npos) << "the unused point is not listed";
    // The points that are left are numbered without gaps from 1, so 9 is the last id and there is
    // no 10.
    EXPECT_NE(xml.find("<P id=\"9\">"), std::string::npos);
    EXPECT_EQ(xml.find("<P id=\"10\">"), std::string::npos);

    for (const char* name : {"s.obj", "s.glb"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        MeshExportReport report;
        ASSERT_EQ(exportSurfaceMesh(shared, {0}, {}, path, false, report, error), 1u) << error;
        EXPECT_EQ(report.vertices, 9u);
        MeshReadOptions options;
        // With welding off the count is what the file holds; merging on reading could hide points
        // written twice.
        options.weld = false;
        MeshFileContents contents;
        const bool read = std::string(name) == "s.obj" ? readObj(path, options, contents, error)
                                                       : readGlb(path, options, contents, error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(contents.meshes.size(), 1u);
        // Nine vertices and eight faces: the stray points are gone, and no triangle was lost with
        // them.
        EXPECT_EQ(contents.meshes[0].mesh.vertices.size(), 9u);
        EXPECT_EQ(contents.meshes[0].mesh.faces.size(), 8u);
    }
}

}  // namespace
}  // namespace zelt

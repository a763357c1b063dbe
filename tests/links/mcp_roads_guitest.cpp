// Detect roads in the real window as the assistant runs it: a generated street opened as a cloud, rough centre
// lines brought onto ROADS_INPUT by opening a DXF and pressing Append, Detect roads and the road's points through
// zelta_run_tool, and the result as a user sees it: edge lines on ROADS along the kerbs in the exported drawing
// (read by ezdxf), and the road's Ground points in class 11.
#include "app/project_pack.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "links/mcp_window_test.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

constexpr double kX = 200000, kY = 600000, kZ = 50, kHalf = 3.5;

// A 7 m road between 0.15 m kerbs along x, ground every 0.2 m from x -15 to 115, y -15 to 15, with its octree.
// Gives how many of its points lie on the road between x 0 and 100.
std::size_t writeStreet(const fs::path& las, std::string& error)
{
    LasFileSink sink("roads window test");
    if (!sink.open(las, false, &error)) return 0;
    sink.setOffset(kX, kY, 0);
    std::size_t onRoad = 0;
    for (int i = 0; i <= 650; ++i)
        for (int j = 0; j <= 150; ++j) {
            const double x = -15 + 0.2 * i, y = -15 + 0.2 * j;
            const bool road = std::abs(y) <= kHalf;
            onRoad += road && x >= 0 && x <= 100;
            LasPointIn p;
            p.x = kX + x, p.y = kY + y, p.z = kZ + (road ? 0.0 : 0.15);
            p.classification = 2;
            p.red = p.green = p.blue = 30000;
            sink.add(p);
        }
    if (sink.commit() != LasFileSink::Commit::ok) return 0;
    OctreeBuildOptions options;
    return buildOctree(las.string(), octreePathFor(las).string(), &options, nullptr, &error) ? onRoad : 0;
}

using McpRoadsGui = test::McpWindowTest;

TEST_F(McpRoadsGui, RoughCentreLinesFromADxfBecomeKerbEdgesAndRoadPoints)
{
    ZELT_REQUIRE_PYTHON("ezdxf");
    std::string out;
    const fs::path cloud = dir_.path() / "street.las", centre = dir_.path() / "centre.dxf",
                   drawing = dir_.path() / "roads.dxf", project = dir_.path() / "street.zelta";
    std::string error;
    const std::size_t onRoad = writeStreet(cloud, error);
    ASSERT_GT(onRoad, 0u) << error;
    // The centre line as a user sketches it: two pieces, a little off the middle and not quite straight.
    const fs::path writer = dir_.path() / "write_centre.py";
    std::ofstream(writer) << "import ezdxf, sys\n"
                             "doc = ezdxf.new('R2010')\n"
                             "doc.layers.add('ROADS_INPUT')\n"
                             "m = doc.modelspace()\n"
                             "for a, b in (((0, 0.3), (50, -0.2)), ((50, -0.2), (100, 0.2))):\n"
                             "    m.add_line((200000 + a[0], 600000 + a[1], 50), (200000 + b[0], 600000 + b[1], 50),\n"
                             "               dxfattribs={'layer': 'ROADS_INPUT'})\n"
                             "doc.saveas(sys.argv[1])\n";
    ASSERT_TRUE(test::runTool({test::kPython, writer.string(), centre.string()}, out)) << out;

    ASSERT_EQ(test::writeEmptyPack(project, false), "");
    ASSERT_FALSE(call("zelta_open", "{\"path\":" + jsonQuote(project.string()) + "}").get("isError").boolValue);
    ASSERT_TRUE(app_.waitForText("[project] " + project.string() + ": landed")) << app_.stderrText();
    const auto waitIdle = [&] {
        JsonValue w;
        for (int i = 0; i < 8; ++i) {
            w = call("zelta_wait", "{\"timeout_s\":40}");
            JsonValue answer;
            if (w.get("isError").boolValue || !JsonValue::parse(textOf(w), answer) || !answer.get("busy").boolValue)
                return answer;
        }
        return JsonValue{};
    };
    const JsonValue opened = call("zelta_open", "{\"path\":" + jsonQuote(cloud.string()) + "}");
    ASSERT_FALSE(opened.get("isError").boolValue) << textOf(opened);
    ASSERT_TRUE(app_.waitForText("[cloud] " + cloud.string() + ": Loaded")) << app_.stderrText();
    waitIdle();

    // Refused while ROADS_INPUT is empty; then the centre lines come in through the DXF import's Append.
    const JsonValue early = call("zelta_run_tool", R"({"tool":"roads"})");
    EXPECT_TRUE(early.get("isError").boolValue) << textOf(early);
    EXPECT_NE(textOf(early).find("ROADS_INPUT"), std::string::npos) << textOf(early);
    const JsonValue dxf = call("zelta_open", "{\"path\":" + jsonQuote(centre.string()) + "}");
    ASSERT_FALSE(dxf.get("isError").boolValue) << textOf(dxf);
    // The import's question comes up once the open flow has read the file; Append is pressed when it is there.
    JsonValue append;
    for (int i = 0; i < 50 && !test::pastTestDeadline(); ++i)
        if (!(append = call("zelta_ui", R"({"action":"press","label":"Append"})")).get("isError").boolValue) break;
    ASSERT_FALSE(append.get("isError").boolValue) << textOf(append);

    const JsonValue roads = call("zelta_run_tool", R"({"tool":"roads"})");
    ASSERT_FALSE(roads.get("isError").boolValue) << textOf(roads);
    const JsonValue roadsDone = waitIdle();
    const std::string roadsSummary = roadsDone.get("status").asString();
    EXPECT_EQ(roadsSummary.rfind("Detect roads: ", 0), 0u) << roadsSummary;
    EXPECT_NE(roadsSummary.find(" -- 1 roads, 0 junctions, 2 open ends, "), std::string::npos) << roadsSummary;

    const JsonValue classes = call("zelta_run_tool", R"({"tool":"road_classes"})");
    ASSERT_FALSE(classes.get("isError").boolValue) << textOf(classes);
    const std::string classSummary = waitIdle().get("status").asString();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(classSummary, m, std::regex(R"(^Classify the road's points: ([\d,]+) Ground \(2\) points into class 11)")))
        << classSummary;
    const std::size_t eleven = std::stoul(std::regex_replace(m[1].str(), std::regex(","), ""));
    EXPECT_NEAR(double(eleven), double(onRoad), 0.01 * double(onRoad)) << classSummary;

    // The edges as another program reads the exported drawing: lines along both kerbs, at the ground's height.
    const JsonValue exported = call("zelta_export", "{\"path\":" + jsonQuote(drawing.string()) + ",\"kind\":\"dxf\"}");
    ASSERT_FALSE(exported.get("isError").boolValue) << textOf(exported);
    const fs::path reader = dir_.path() / "read_roads.py";
    std::ofstream(reader) << "import ezdxf, sys\n"
                             "doc = ezdxf.readfile(sys.argv[1])\n"
                             "m = doc.modelspace()\n"
                             "pts = [p for e in m.query('LINE[layer==\"ROADS\"]') for p in (e.dxf.start, e.dxf.end)]\n"
                             "pts += [v.dxf.location for e in m.query('POLYLINE[layer==\"ROADS\"]') for v in e.vertices]\n"
                             "pts += [(x, y, e.dxf.elevation) for e in m.query('LWPOLYLINE[layer==\"ROADS\"]')\n"
                             "        for x, y in e.get_points('xy')]\n"
                             "for p in pts: print(p[0] - 200000, p[1] - 600000, p[2])\n";
    ASSERT_TRUE(test::runTool({test::kPython, reader.string(), drawing.string()}, out)) << out;
    std::istringstream rows(out);
    int left = 0, right = 0;
    double lo = 1e9, hi = -1e9;
    for (double x, y, z; rows >> x >> y >> z;) {
        // The outline steps along the cells' edges up to a cell inside the kerb, and bends in a little where the
        // road ends; it lies on the road, not on the kerb.
        EXPECT_NEAR(std::abs(y), kHalf, x > 5 && x < 95 ? 0.3 : 0.4) << x << " " << y;
        EXPECT_NEAR(z, kZ, 0.05) << x << " " << y;
        (y > 0 ? left : right) += 1;
        lo = std::min(lo, x), hi = std::max(hi, x);
    }
    EXPECT_GT(left, 1) << out;
    EXPECT_GT(right, 1) << out;
    EXPECT_LT(lo, 5.0) << "the edges run the road's length";
    EXPECT_GT(hi, 95.0) << "the edges run the road's length";
}

// The same street as an assistant reaches it through the official MCP SDK client: ROADS_INPUT added in the
// Layers panel, the centre line drawn on it with zelta_command, zelta_run_tool roads, zelta_wait, and the ROADS
// lines read back from the command line's LIST.
TEST_F(McpRoadsGui, TheSdkClientDrawsTheCentreLineAndReadsTheEdgesBack)
{
    if (const std::string missing = sdkClientMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const fs::path cloud = dir_.path() / "street.las", project = dir_.path() / "street.zelta";
    std::string error;
    ASSERT_GT(writeStreet(cloud, error), 0u) << error;
    ASSERT_EQ(test::writeEmptyPack(project, false), "");
    ASSERT_FALSE(call("zelta_open", "{\"path\":" + jsonQuote(project.string()) + "}").get("isError").boolValue);
    ASSERT_TRUE(app_.waitForText("[project] " + project.string() + ": landed")) << app_.stderrText();
    std::string out;
    EXPECT_TRUE(runSdkClient("mcp_roads_client.mjs",
                             {cloud.string(), std::to_string(kX), std::to_string(kY), std::to_string(kZ), std::to_string(kHalf)}, out))
        << out;
    EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;
}

}  // namespace
}  // namespace zelt

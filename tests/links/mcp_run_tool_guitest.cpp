// The assistant's run-tool in the real window, through the official MCP SDK client and zelta_mcp: a generated
// classified terrain becomes a height grid on HEIGHT and then contours, whose summary, Layers-panel rows and
// picture the client checks; the picture shows the major contours' colour.
#include "app/automation_client.h"
#include "app/project_pack.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "links/mcp_window_test.h"
#include "platform/local_pipe.h"
#include "render/image_codecs.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// A 60 x 50 m slope with a knoll, ground (class 2) under shrubs (class 3), its octree beside it.
bool writeTerrain(const fs::path& las, std::string& error)
{
    LasFileSink sink("run-tool window test");
    if (!sink.open(las, false, &error)) return false;
    sink.setOffset(200000, 600000, 0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ux(0, 60), uy(0, 50), up(0.5, 3);
    for (int i = 0; i < 40000; ++i) {
        const double x = ux(rng), y = uy(rng);
        const double ground = 300 + 0.25 * x + std::max(0.0, 8.0 - 0.8 * std::hypot(x - 30, y - 25));
        LasPointIn p;
        const bool plant = i % 6 == 0;
        p.x = 200000 + x, p.y = 600000 + y, p.z = ground + (plant ? up(rng) : 0.0);
        p.classification = plant ? 3 : 2;
        p.red = p.green = p.blue = 30000;
        sink.add(p);
    }
    if (sink.commit() != LasFileSink::Commit::ok) return false;
    OctreeBuildOptions options;
    return buildOctree(las.string(), octreePathFor(las).string(), &options, nullptr, &error);
}

using McpRunToolGui = test::McpWindowTest;

TEST_F(McpRunToolGui, TheAssistantMakesAHeightGridAndItsContours)
{
    if (const std::string missing = sdkClientMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const fs::path cloud = dir_.path() / "terrain.las", png = dir_.path() / "contours.png", dxf = dir_.path() / "site.dxf";
    std::string error;
    ASSERT_TRUE(writeTerrain(cloud, error)) << error;
    const fs::path project = dir_.path() / "site.zelta";
    ASSERT_EQ(test::writeEmptyPack(project, false), "");
    ASSERT_FALSE(call("zelta_open", "{\"path\":" + jsonQuote(project.string()) + "}").get("isError").boolValue);
    ASSERT_TRUE(app_.waitForText("[project] " + project.string() + ": landed")) << app_.stderrText();

    std::string out;
    EXPECT_TRUE(runSdkClient("mcp_run_tool_client.mjs", {cloud.string(), png.string(), dxf.string()}, out)) << out;
    EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;

    std::ifstream file(png, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(decodeImageRgba(bytes.data(), bytes.size(), &rgba, &w, &h, nullptr)) << png;
    std::size_t major = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (std::abs(rgba[i] - 255) < 30 && std::abs(rgba[i + 1] - 200) < 30 && std::abs(rgba[i + 2] - 80) < 40) ++major;
    EXPECT_GT(major, 50u) << "the major contours are drawn in CONTOURS_MAJOR's colour";

    // The export as another program reads it: the contour set as 3D polylines on its two layers.
    ZELT_REQUIRE_PYTHON("ezdxf");
    const fs::path reader = dir_.path() / "read_contours.py";
    std::ofstream(reader) << "import ezdxf, sys\n"
                             "doc = ezdxf.readfile(sys.argv[1])\n"
                             "lines = [e for e in doc.modelspace().query('POLYLINE') if e.is_3d_polyline]\n"
                             "print(len(doc.audit().errors), sum(e.dxf.layer == 'CONTOURS' for e in lines),\n"
                             "      sum(e.dxf.layer == 'CONTOURS_MAJOR' for e in lines))\n";
    std::string read;
    ASSERT_TRUE(test::runTool({test::kPython, reader.string(), dxf.string()}, read)) << read;
    int errors = -1, minor = 0, majors = 0;
    ASSERT_EQ(std::sscanf(read.c_str(), "%d %d %d", &errors, &minor, &majors), 3) << read;
    EXPECT_EQ(errors, 0) << read;
    EXPECT_GT(minor, 0) << read;
    EXPECT_GT(majors, 0) << read;
}

}  // namespace
}  // namespace zelt

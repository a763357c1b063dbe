// The assistant link in the real window: zelta_mcp --check finds the running program; the official MCP SDK
// client drives it through the bridge (state, the command line, a screenshot, opening a cloud, waiting, the
// selection, the view, a DXF export read back by ezdxf, close); and zelta_ui
// reads, types into and presses the controls of the Command line panel.
#include "app/automation_client.h"
#include "app/project_pack.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "platform/local_pipe.h"
#include "links/mcp_window_test.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

using McpLinkGui = test::McpWindowTest;

TEST_F(McpLinkGui, TheSdkClientDrivesTheProgramThroughTheBridge)
{
    std::string said;
    EXPECT_TRUE(test::runTool({test::kMcpBridge.string(), "--check"}, said)) << said;
    EXPECT_EQ(said, "ZELTA is listening\n");

    if (const std::string missing = sdkClientMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const std::filesystem::path png = dir_.path() / "shot.png", cloud = dir_.path() / "cloud.las",
                                dxf = dir_.path() / "drawing.dxf";
    ASSERT_TRUE(test::writeSampleLas(cloud, 5000));
    // With its octree beside it the cloud opens straight away; a fresh file would stop at the "Build octree?"
    // question, which is the user's to answer.
    OctreeBuildOptions options;
    std::string buildError;
    ASSERT_TRUE(buildOctree(cloud.string(), octreePathFor(cloud.string()).string(), &options, nullptr, &buildError))
        << buildError;
    // A cloud opens into a saved project (an untitled one asks the user to save it first): the program works in
    // one from the start.
    const std::filesystem::path project = dir_.path() / "site.zelta";
    ASSERT_EQ(test::writeEmptyPack(project, false), "");
    ASSERT_FALSE(call("zelta_open", "{\"path\":" + jsonQuote(project.string()) + "}").get("isError").boolValue);
    ASSERT_TRUE(app_.waitForText("[project] " + project.string() + ": landed")) << app_.stderrText();
    std::string out;
    EXPECT_TRUE(runSdkClient("mcp_sdk_client.mjs", {png.string(), cloud.string(), dxf.string()}, out)) << out;
    EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;

    // The exported drawing as another program reads it: the two lines typed, end to end.
    ZELT_REQUIRE_PYTHON("ezdxf");
    const std::string script =
        "import ezdxf, sys\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "for e in doc.modelspace().query('LINE'):\n"
        "    s, t = e.dxf.start, e.dxf.end\n"
        "    print('%g,%g,%g %g,%g,%g' % (s.x, s.y, s.z, t.x, t.y, t.z))\n";
    const std::filesystem::path reader = dir_.path() / "read_lines.py";
    std::ofstream(reader) << script;
    std::string read;
    ASSERT_TRUE(test::runTool({test::kPython, reader.string(), dxf.string()}, read)) << read;
    EXPECT_EQ(read, "0,0,0 5,0,0\n5,0,0 5,3,0\n");
}

// Called straight after the first frame, while a first run's panels are still being laid out: the tool waits
// for them before it looks for the field.
TEST_F(McpLinkGui, TheUiToolReadsTypesAndPressesInTheCommandLinePanel)
{
    JsonValue listed = text(call("zelta_ui", R"({"action":"list","window":"Command line"})"));
    bool field = false;
    for (const JsonValue& c : listed.get("controls").items)
        if (c.get("label").asString() == "##cadin" && c.get("kind").asString() == "field") field = true;
    EXPECT_TRUE(field) << jsonWrite(listed);

    const JsonValue typed = call("zelta_ui", R"({"action":"set","label":"##cadin","value":"CIRCLE"})");
    EXPECT_EQ(text(typed).get("result").asString(), "typed, Enter pressed") << jsonWrite(typed);
    JsonValue state = text(call("zelta_state", "{}"));
    EXPECT_EQ(state.get("command_waiting").get("name").asString(), "CIRCLE") << jsonWrite(state);
    EXPECT_EQ(state.get("command_waiting").get("prompt").asString(), "Specify center point for circle");

    const JsonValue pressed = call("zelta_ui", R"({"action":"press","label":"3P","window":"Command line"})");
    EXPECT_EQ(text(pressed).get("result").asString(), "pressed") << jsonWrite(pressed);
    state = text(call("zelta_state", "{}"));
    EXPECT_EQ(state.get("command_waiting").get("prompt").asString(), "Specify first point on circle") << jsonWrite(state);

    call("zelta_command", R"({"cancel":true})");
}

// A combo is listed by its label, a press opens it, and its choices are then listed and pressed like any control.
TEST_F(McpLinkGui, TheUiToolOpensACombo)
{
    const JsonValue shown = call("zelta_ui", R"({"action":"show","window":"Open"})");
    ASSERT_FALSE(shown.get("isError").boolValue) << jsonWrite(shown);
    JsonValue listed = text(call("zelta_ui", R"({"action":"list","window":"Open","filter":"memory guard"})"));
    ASSERT_EQ(listed.get("total").number(0), 1) << jsonWrite(listed);
    EXPECT_EQ(listed.get("controls").at(std::uint64_t(0)).get("label").asString(), "Memory guard");
    EXPECT_FALSE(listed.get("controls").at(std::uint64_t(0)).get("open").boolValue);

    const JsonValue pressed = call("zelta_ui", R"({"action":"press","label":"Memory guard","window":"Open"})");
    EXPECT_TRUE(text(pressed).get("open").boolValue) << jsonWrite(pressed);
    listed = text(call("zelta_ui", R"({"action":"list","filter":"2D only"})"));
    ASSERT_EQ(listed.get("total").number(0), 1) << "the open combo's choices: " << jsonWrite(listed);
    const JsonValue chosen = call("zelta_ui", R"({"action":"press","label":"2D only"})");
    EXPECT_EQ(text(chosen).get("result").asString(), "pressed") << jsonWrite(chosen);
    listed = text(call("zelta_ui", R"({"action":"list","window":"Open","filter":"memory guard"})"));
    EXPECT_FALSE(listed.get("controls").at(std::uint64_t(0)).get("open").boolValue) << "closed by the choice";
}

TEST_F(McpLinkGui, OpeningOverUnsavedWorkIsTheUsersAnswer)
{
    const JsonValue typed = call("zelta_command", R"({"lines":["LINE","#0,0,0","#2,0,0",""]})");
    ASSERT_FALSE(typed.get("isError").boolValue) << jsonWrite(typed);
    const std::filesystem::path other = dir_.path() / "other.zelta";
    std::ofstream(other) << "{}";
    const std::string path = jsonQuote(other.string());

    // Without the assistant's word nothing happens; with it, the program asks the user in its own question.
    JsonValue opened = call("zelta_open", "{\"path\":" + path + "}");
    EXPECT_TRUE(opened.get("isError").boolValue) << jsonWrite(opened);
    EXPECT_NE(opened.get("content").at(std::uint64_t(0)).get("text").asString().find("has unsaved changes"),
              std::string::npos) << jsonWrite(opened);
    opened = call("zelta_open", "{\"path\":" + path + ",\"discard_changes\":true}");
    EXPECT_FALSE(opened.get("isError").boolValue) << jsonWrite(opened);
    EXPECT_NE(text(opened).get("result").asString().find("asks the user"), std::string::npos) << jsonWrite(opened);
    const JsonValue windows = text(call("zelta_ui", R"({"action":"windows"})"));
    EXPECT_EQ(windows.get("dialog_waiting").asString(), "Save the current project?") << jsonWrite(windows);

    // That question is the user's: the assistant cannot answer it for them.
    const JsonValue pressed = call("zelta_ui", R"({"action":"press","label":"Open without saving"})");
    EXPECT_TRUE(pressed.get("isError").boolValue) << jsonWrite(pressed);
    JsonValue state = text(call("zelta_state", "{}"));
    EXPECT_TRUE(state.get("project").get("unsaved_changes").boolValue) << jsonWrite(state);

    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, c, error)) << error;
    EXPECT_TRUE(test::clickShownItem(c, "Cancel"));
    c.close();
    for (int i = 0; !test::pastTestDeadline(); ++i) {
        if (text(call("zelta_ui", R"({"action":"windows"})")).get("dialog_waiting").kind == JsonKind::Null) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    state = text(call("zelta_state", "{}"));
    EXPECT_EQ(state.get("drawing").get("entities").number(0), 1) << "the user's line is still there";
}

}  // namespace
}  // namespace zelt

// The assistant link in the real window: zelta_mcp --check finds the running program; the official MCP SDK
// client drives it through the bridge (state, the command line, a screenshot, opening a cloud, waiting, the
// selection, the view, a DXF export read back by ezdxf, close); and zelta_ui
// reads, types into and presses the controls of the Command line panel.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/project_pack.h"
#include "cloud/octree_builder.h"
#include "cloud/octree_paths.h"
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

const std::filesystem::path kBridge = std::filesystem::path(ZELT_BINARY_DIR) / "src/app/zelta_mcp";  // beside the program
const std::filesystem::path kClientFolder = std::filesystem::path(ZELT_BINARY_DIR) / "mcp_client";

// Runs a command line, returning its exit code and what it printed.
int runCapture(const std::string& command, std::string& out)
{
    out.clear();
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class McpLinkGui : public testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        pipe_ = "zeltamcpgui" + std::to_string(::getpid());
        ::setenv("ZELTA_MCP_PIPE", pipe_.c_str(), 1);
        ASSERT_TRUE(app_.start(dir_.path(), {"ZELTA_MCP=1", "ZELTA_MCP_PIPE=" + pipe_}));
        ASSERT_TRUE(app_.waitForText("[app] first frame presented")) << app_.stderrText();
    }
    void TearDown() override
    {
        // A test that drew something is asked whether to quit without saving: it answers "Quit".
        EXPECT_EQ(test::closeApp(app_, true), 0) << app_.stderrText();
        ::unsetenv("ZELTA_MCP_PIPE");
    }
    // One tool call over the link; the tool result object.
    JsonValue call(const std::string& tool, const std::string& arguments)
    {
        platform::PipeConnection c;
        std::string error, reply;
        JsonValue v;
        if (!platform::connectPipe(links::mcpPipeName(), 10000, c, error)) return v;
        const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                    R"(","arguments":)" + arguments + "}}";
        if (!c.writeMessage(request, 5000, error) || !c.readMessage(reply, links::kMcpMaxReplyBytes, 60000, error))
            return v;
        JsonValue::parse(reply, v);
        return v.get("result");
    }
    static JsonValue text(const JsonValue& result)
    {
        JsonValue v;
        JsonValue::parse(result.get("content").at(std::uint64_t(0)).get("text").asString(), v);
        return v;
    }
    test::TempDir dir_;
    test::AppProcess app_;
    std::string pipe_;
};

TEST_F(McpLinkGui, TheSdkClientDrivesTheProgramThroughTheBridge)
{
    std::string said;
    EXPECT_EQ(runCapture(kBridge.string() + " --check", said), 0) << said;
    EXPECT_EQ(said, "ZELTA is listening\n");

    std::string version;
    if (runCapture("node --version", version) != 0) GTEST_SKIP() << "node is not installed: the MCP SDK client cannot run";
    if (!std::filesystem::exists(kClientFolder / "node_modules/@modelcontextprotocol/sdk/package.json"))
        GTEST_SKIP() << "the MCP SDK client is not installed in " << kClientFolder << " (scripts/install-deps.sh does it)";
    std::filesystem::copy_file(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/links/mcp_sdk_client.mjs",
                               kClientFolder / "mcp_sdk_client.mjs", std::filesystem::copy_options::overwrite_existing);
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
    const std::string command = "cd " + kClientFolder.string() + " && env -i PATH=\"$PATH\" HOME=\"$HOME\" ZELTA_MCP_PIPE=" +
                                pipe_ + " node mcp_sdk_client.mjs " + kBridge.string() + " " + png.string() + " " +
                                cloud.string() + " " + dxf.string();
    std::string out;
    EXPECT_EQ(runCapture(command, out), 0) << out;
    EXPECT_NE(out.find("all checks passed"), std::string::npos) << out;

    // The exported drawing as another program reads it: the two lines typed, end to end.
    std::string read;
    if (runCapture("/usr/bin/python3 -c 'import ezdxf'", read) != 0) GTEST_SKIP() << "ezdxf is not installed: " << read;
    const std::string script =
        "import ezdxf, sys\n"
        "doc = ezdxf.readfile(sys.argv[1])\n"
        "for e in doc.modelspace().query('LINE'):\n"
        "    s, t = e.dxf.start, e.dxf.end\n"
        "    print('%g,%g,%g %g,%g,%g' % (s.x, s.y, s.z, t.x, t.y, t.z))\n";
    const std::filesystem::path reader = dir_.path() / "read_lines.py";
    std::ofstream(reader) << script;
    ASSERT_EQ(runCapture("/usr/bin/python3 " + reader.string() + " " + dxf.string(), read), 0) << read;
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

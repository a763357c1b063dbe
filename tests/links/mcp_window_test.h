#pragma once
// The assistant link in the real window: the program started with the link on a pipe of this test's own, one tool
// call over it, and the official MCP SDK client (node, installed into the build tree by scripts/install-deps.sh)
// run against the bridge beside the program.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/assistant_calls.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::test {

inline const std::filesystem::path kMcpBridge = std::filesystem::path(ZELT_BINARY_DIR) / "src/app/zelta_mcp";
inline const std::filesystem::path kMcpClientFolder = std::filesystem::path(ZELT_BINARY_DIR) / "mcp_client";

class McpWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        std::vector<std::string> env = assistantLinkEnv("zeltamcpgui");
        pipe_ = env.back().substr(env.back().find('=') + 1);
        ASSERT_TRUE(app_.start(dir_.path(), env));
        ASSERT_TRUE(app_.waitForText("[app] first frame presented")) << app_.stderrText();
    }
    void TearDown() override
    {
        // A test that drew something is asked whether to quit without saving: it answers "Quit".
        EXPECT_EQ(closeApp(app_, true), 0) << app_.stderrText();
        ::unsetenv("ZELTA_MCP_PIPE");
    }
    // One tool call over the link; the tool result object.
    static JsonValue call(const std::string& tool, const std::string& arguments)
    {
        return callAssistantToolResult(tool, arguments);
    }
    static JsonValue text(const JsonValue& result) { return resultText(result); }
    // The text of a call's answer as it stands (a summary line, not JSON).
    static std::string textOf(const JsonValue& result)
    {
        const JsonValue& content = result.get("content");
        for (std::size_t i = 0; i < content.size(); ++i)
            if (content.at(i).get("type").asString() == "text") return content.at(i).get("text").asString();
        return {};
    }

    // Why the SDK client cannot run here; empty when it can.
    static std::string sdkClientMissing()
    {
        std::string version;
        if (!runTool({"node", "--version"}, version)) return "node is not installed: the MCP SDK client cannot run";
        if (!std::filesystem::exists(kMcpClientFolder / "node_modules/@modelcontextprotocol/sdk/package.json"))
            return "the MCP SDK client is not installed in " + kMcpClientFolder.string() +
                   " (scripts/install-deps.sh does it)";
        return {};
    }
    // Runs tests/links/<script> from the client folder (where its node_modules are) with nothing of this
    // process's environment but PATH, HOME and the pipe, the bridge as its first argument; false with what it
    // printed when it fails.
    bool runSdkClient(const std::string& script, const std::vector<std::string>& arguments, std::string& out) const
    {
        std::filesystem::copy_file(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/links" / script,
                                   kMcpClientFolder / script, std::filesystem::copy_options::overwrite_existing);
        const char* path = std::getenv("PATH");
        const char* home = std::getenv("HOME");
        std::vector<std::string> argv = {"env", "-i", "-C", kMcpClientFolder.string(),
                                         std::string("PATH=") + (path ? path : ""),
                                         std::string("HOME=") + (home ? home : ""),
                                         "ZELTA_MCP_PIPE=" + pipe_, "node", script, kMcpBridge.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runTool(argv, out, 300000);
    }

    TempDir dir_;
    AppProcess app_;
    std::string pipe_;
};

}  // namespace zelt::test

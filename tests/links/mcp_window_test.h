// The program in the real window with its assistant link on a pipe of this test's own, and the MCP tool calls
// a client makes, sent straight to that pipe.
#pragma once

#include "app/app_process.h"
#include "app/automation_client.h"
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelt::test {

// Runs a shell command; its output and errors together in out, its exit code back (-1 when it did not end).
inline int runCapture(const std::string& command, std::string& out)
{
    out.clear();
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class McpWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        pipe_ = "zeltamcpwin" + std::to_string(::getpid());
        ::setenv("ZELTA_MCP_PIPE", pipe_.c_str(), 1);
        ASSERT_TRUE(app_.start(dir_.path(), {"ZELTA_MCP=1", "ZELTA_MCP_PIPE=" + pipe_}));
        ASSERT_TRUE(app_.waitForText("[app] first frame presented")) << app_.stderrText();
    }
    void TearDown() override
    {
        EXPECT_EQ(test::closeApp(app_, true), 0) << app_.stderrText();
        ::unsetenv("ZELTA_MCP_PIPE");
    }
    // One tools/call; its result object (empty when the pipe failed).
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
    // The text of a call's answer.
    static std::string textOf(const JsonValue& result)
    {
        const JsonValue& content = result.get("content");
        for (std::size_t i = 0; i < content.size(); ++i)
            if (content.at(i).get("type").asString() == "text") return content.at(i).get("text").asString();
        return {};
    }
    TempDir dir_;
    AppProcess app_;
    std::string pipe_;
};

}  // namespace zelt::test

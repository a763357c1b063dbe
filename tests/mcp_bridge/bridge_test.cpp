// The bridge's lines in and out: its own answers byte for byte, notifications left unanswered, calls forwarded
// to a program on the pipe and the failure texts when none answers; and the catalogue declares exactly the
// argument names that the program's dispatcher reads.
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "links/mcp_tool_table.h"
#include "mcp_bridge/bridge.h"
#include "mcp_bridge/tool_catalogue.h"
#include "platform/local_pipe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace zelt::mcp {
namespace {

// Feeds the input to one bridge run, which ends with exit code 0 when the stream runs out, and
// returns everything it wrote. The name is a char array because argv needs writable strings, which
// literals are not.
std::string serve(const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    char name[] = "zelta_mcp";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(mcpBridgeMain(1, argv, in, out), 0);
    return out.str();
}

// Runs the bridge with --check instead; the exit code is the answer, 0 when a program is listening
// and 1 when none is.
int check(std::string& said)
{
    std::istringstream in;
    std::ostringstream out;
    char name[] = "zelta_mcp", arg[] = "--check";
    char* argv[] = {name, arg, nullptr};
    const int code = mcpBridgeMain(2, argv, in, out);
    said = out.str();
    return code;
}

// Each test has a pipe name of its own, so a program running beside the tests is never reached.
class Bridge : public testing::Test {
protected:
    // The process id in the name keeps test processes running at the same time apart, and the
    // final 1 replaces a value already in the environment.
    void SetUp() override
    {
        ::setenv("ZELTA_MCP_PIPE", ("zeltabridgetest" + std::to_string(::getpid())).c_str(), 1);
    }
    void TearDown() override { ::unsetenv("ZELTA_MCP_PIPE"); }
};

TEST_F(Bridge, AnswersItsOwnMethodsByteForByte)
{
    struct Case {
        std::string line;
        std::string reply;  // empty: no reply at all
    };
    // Stops at the opening quote of the instructions, so their wording can change without touching
    // the test.
    const std::string init = R"(,"capabilities":{"tools":{}},"serverInfo":{"name":"zelta","title":"ZELTA","version":"1.0"},"instructions":")";
    // An unknown protocol version, or none, is answered with 2025-06-18. A notification gets no
    // reply, nor does an id without a method, but a ping with an explicit null id does. Ids come
    // back in their own type, such as 5.25 or "abc". Broken JSON and a bare 42 are both parse
    // errors, while an array is an invalid request.
    const Case cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-03-26")" + init},
        {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})",
         R"({"jsonrpc":"2.0","id":2,"result":{"protocolVersion":"2025-06-18")" + init},
        {R"({"jsonrpc":"2.0","id":3,"method":"initialize"})", R"({"jsonrpc":"2.0","id":3,"result":{"protocolVersion":"2025-06-18")" + init},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {R"({"jsonrpc":"2.0","id":4})", ""},
        {R"({"jsonrpc":"2.0","id":5,"method":"ping"})" "\r  ", R"({"jsonrpc":"2.0","id":5,"result":{}})"},
        {R"({"id":5.25,"method":"ping"})", R"({"jsonrpc":"2.0","id":5.25,"result":{}})"},
        {R"({"id":"abc","method":"ping"})", R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {"    ", ""},
        {"{oops", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"42", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {R"({"id":6,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":6,"error":{"code":-32601,"message":"Method not found: resources/list"}})"},
    };
    for (const Case& c : cases) {
        const std::string got = serve(c.line + "\n");
        if (c.reply.empty()) {
            EXPECT_EQ(got, "") << c.line;
        } else {
            // Compares only the start, because the initialize replies go on past the expected
            // text.
            EXPECT_EQ(got.substr(0, c.reply.size()), c.reply) << c.line;
        }
        if (!got.empty()) {
            // The first line feed being the last character proves there is exactly one.
            EXPECT_EQ(got.find('\n'), got.size() - 1) << "one line a reply: " << c.line;
        }
    }
}

TEST_F(Bridge, TheCatalogueIsValidAndTheSameOnEveryCall)
{
    // Both requests carry the same id, so the two reply lines can be compared whole.
    const std::string once = serve("{\"id\":1,\"method\":\"tools/list\"}\n{\"id\":1,\"method\":\"tools/list\"}\n");
    const std::size_t cut = once.find('\n');
    EXPECT_EQ(once.substr(0, cut + 1), once.substr(cut + 1)) << "byte for byte the same, with no program running";
    JsonValue reply;
    ASSERT_TRUE(JsonValue::parse(once.substr(0, cut), reply));
    const JsonValue& tools = reply.get("result").get("tools");
    ASSERT_EQ(tools.size(), 13u);
    // Picked by position, so the index depends on the order of the tools in the catalogue.
    const JsonValue& value = tools.at(std::uint64_t(6)).get("inputSchema").get("properties").get("value");
    // A JSON schema without a type accepts any value, and a lone description adds no limit.
    EXPECT_EQ(value.size(), 1u);
    EXPECT_TRUE(value.has("description")) << "zelta_ui's value takes any JSON value";
}

TEST(ToolCatalogue, DeclaresExactlyTheToolsAndArgumentsTheDispatcherReads)
{
    JsonValue tools;
    ASSERT_TRUE(JsonValue::parse(toolCatalogue(), tools));
    ASSERT_EQ(tools.size(), links::kMcpTools.size());
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const JsonValue& tool = tools.at(std::uint64_t(i));
        const links::McpToolArgs& declared = links::kMcpTools[i];
        EXPECT_EQ(tool.get("name").asString(), declared.tool) << "tool " << i;
        const JsonValue& schema = tool.get("inputSchema");
        EXPECT_EQ(schema.get("type").asString(), "object");
        const JsonValue& properties = schema.get("properties");
        EXPECT_EQ(properties.size(), declared.count()) << declared.tool;
        // With the counts already equal, finding every catalogue name among the declared ones
        // means neither side has an extra, given that names do not repeat.
        for (const auto& [name, _] : properties.members) EXPECT_TRUE(declared.declares(name)) << declared.tool << " " << name;
        for (const JsonValue& required : schema.get("required").items)
            EXPECT_TRUE(declared.declares(required.asString())) << declared.tool;
    }
    EXPECT_EQ(links::findMcpTool("ZELTA_STATE"), nullptr) << "names are compared exactly";
}

TEST_F(Bridge, WithNoProgramACallIsAReadableToolFailureAndCheckSaysSo)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string got = serve(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"zelta_state"}})" "\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The failure travels as a normal result whose content reports the error, not as a JSON-RPC
    // error, and it keeps the request's id.
    EXPECT_EQ(got, links::mcpResultReply("7", links::mcpErrorContent(kNotRunningText)) + "\n");
    std::string said;
    EXPECT_EQ(check(said), 1);
    EXPECT_EQ(said, "no ZELTA is listening\n");
}

TEST_F(Bridge, ACallIsForwardedAsItCameAndTheReplyWrittenAsOneLine)
{
    platform::PipeServer server;
    std::string error;
    // Listening starts before the thread does, so the first probe finds the pipe already there.
    ASSERT_TRUE(server.listen(links::mcpPipeName(), error)) << error;
    std::string received;
    std::thread program([&] {
        // The three turns match the calls below in order: the --check probe, a call that gets an
        // answer, and a call that is dropped. The connection ends with each turn as c goes out of
        // scope.
        for (int k = 0; k < 3; ++k) {
            platform::PipeConnection c;
            std::string e;
            if (server.accept(c, 5000, e) != platform::PipeServer::Accept::Connected) return;
            std::string body;
            if (!c.readMessage(body, links::kMcpMaxRequestBytes, 5000, e)) continue;  // the --check probe
            if (k == 1) {
                received = body;
                c.writeMessage("{\"jsonrpc\":\"2.0\",\r\n\"id\":8,\"result\":{\"text\":\"a\\nb\"}}", 5000, e);
            }
            // k == 2: closes without answering
        }
    });
    std::string said;
    EXPECT_EQ(check(said), 0);
    EXPECT_EQ(said, "ZELTA is listening\n");
    const std::string line = R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"zelta_state"}})";
    // Replies are separated by line feeds, so a raw break would split this one. Between JSON
    // tokens it is only white space, so taking it out changes no value.
    EXPECT_EQ(serve(line + "  \r\n"), "{\"jsonrpc\":\"2.0\",\"id\":8,\"result\":{\"text\":\"a\\nb\"}}\n")
        << "raw line breaks of the reply are taken out, escaped ones stay";
    EXPECT_EQ(received, line) << "the line without its CR and spaces";
    // The connection was made and the request read, so the text differs from the one given when no
    // program is running.
    EXPECT_EQ(serve(line + "\n"), links::mcpResultReply("8", links::mcpErrorContent(kStoppedAnsweringText)) + "\n");
    // The thread uses server and received by reference, so it must end before they are destroyed.
    program.join();
}

}  // namespace
}  // namespace zelt::mcp

#pragma once
// The assistant link as a window test uses it: one tool called through the program's bridge pipe (the
// decoded text of its answer; empty when the call failed), and the lines the command line's LIST printed.
#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "platform/local_pipe.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace zelt::test {

// The program's environment for a test that talks to it through the assistant link: the link on, on a pipe of
// this test's own (also set here, where the calls below look for it).
inline std::vector<std::string> assistantLinkEnv(const std::string& name)
{
    const std::string pipe = name + std::to_string(::getpid());
    ::setenv("ZELTA_MCP_PIPE", pipe.c_str(), 1);
    return {"ZELTA_MCP=1", "ZELTA_MCP_PIPE=" + pipe};
}

// The tool's result object (its content and isError); empty when the call failed.
inline JsonValue callAssistantToolResult(const std::string& tool, const std::string& arguments)
{
    platform::PipeConnection c;
    std::string error, reply;
    JsonValue v;
    if (!platform::connectPipe(links::mcpPipeName(), 10000, c, error)) return v;
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                R"(","arguments":)" + arguments + "}}";
    if (!c.writeMessage(request, 5000, error) || !c.readMessage(reply, links::kMcpMaxReplyBytes, 60000, error)) return v;
    JsonValue::parse(reply, v);
    return v.get("result");
}

// The JSON the tool answered with, decoded from its first text.
inline JsonValue resultText(const JsonValue& result)
{
    JsonValue text;
    JsonValue::parse(result.get("content").at(std::uint64_t(0)).get("text").asString(), text);
    return text;
}

inline JsonValue callAssistantTool(const std::string& tool, const std::string& arguments)
{
    return resultText(callAssistantToolResult(tool, arguments));
}

// The drawing's lines the selection holds, from the state report (-1 when the call failed).
inline double selectedLineCount()
{
    return callAssistantTool("zelta_state", "{}").get("selection").get("lines").number(-1);
}

struct ListedSegment {
    double a[3], b[3];
    double dx() const { return b[0] - a[0]; }
    double dy() const { return b[1] - a[1]; }
    double length() const { return std::hypot(dx(), dy()); }
};

// The "from x, y, z   to x, y, z" lines of a LIST answer, in the order printed.
inline std::vector<ListedSegment> listedSegments(const JsonValue& listed)
{
    const std::regex from(R"re(from (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)   to (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+))re");
    std::vector<ListedSegment> lines;
    for (const JsonValue& line : listed.get("printed").items) {
        const std::string text = line.asString();
        std::smatch s;
        if (!std::regex_search(text, s, from)) continue;
        ListedSegment seg;
        for (int i = 0; i < 3; ++i) seg.a[i] = std::stod(s[i + 1]), seg.b[i] = std::stod(s[i + 4]);
        lines.push_back(seg);
    }
    return lines;
}

}  // namespace zelt::test

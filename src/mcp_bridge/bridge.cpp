/*
 * Serves JSON-RPC requests one line at a time and relays tool calls to the running program over a
 * pipe. The main loop trims each line and passes it to the dispatcher, which answers simple
 * methods locally and hands the raw text of a tool call to the forwarder. Replies leave through
 * one writer that keeps each on a single line. Nothing is kept between requests, and they run
 * strictly in turn, so a long tool call also delays a ping sent after it.
 */
#include "mcp_bridge/bridge.h"

#include "core/json_value.h"
#include "links/mcp_protocol.h"
#include "mcp_bridge/tool_catalogue.h"
#include "platform/local_pipe.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace zelt::mcp {
namespace {

using links::mcpErrorContent;
using links::mcpErrorReply;
using links::mcpIdText;
using links::mcpResultReply;

constexpr const char* kInstructions =
    "ZELTA is a Windows program for drawing over point clouds (laser scans, aerial LiDAR) on the desktop and in "
    "VR. These tools drive the ZELTA that is running on this computer, in the project the user has open: what "
    "you change, the user sees change. Start with zelta_state. Coordinates are metres in the project's own frame. "
    "A tool that starts a long job returns at once; call zelta_wait to follow it. Nothing here saves the project.";

// The first entry is the fallback offered to a client that asks for a version not listed, so keep
// the preferred one in front.
const char* const kVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// A call may wait 330 s in the program, after the calls of other assistants queued before it.
constexpr int kReplyWaitMs = 360000;

// Connects within the limit (retrying while no program listens yet, for at most 1.5 s); the program on the
// pipe must run as this user, which the platform layer checks.
bool openMcpPipeClient(int limitMs, platform::PipeConnection& conn)
{
    std::string error;
    // The cap shortens the 20000 ms of a tool call to 1500, while the 0 of "--check" stays 0.
    return platform::connectPipe(links::mcpPipeName(), limitMs < 1500 ? limitMs : 1500, conn, error);
}

bool writeAllToPipe(platform::PipeConnection& conn, const std::string& bytes)
{
    std::string error;
    return conn.writeMessage(bytes, 20000, error);
}

void writeReplyLine(std::ostream& out, const std::string& text)
{
    std::string line;
    line.reserve(text.size() + 1);
    // A line break ends a message here, so breaks inside the text must go. Valid JSON escapes them
    // within strings, so only layout between tokens is lost.
    for (char c : text)
        if (c != '\r' && c != '\n') line += c;
    line += '\n';
    out.write(line.data(), std::streamsize(line.size()));
    // The client may wait for this reply before sending more, so it cannot stay in a buffer.
    out.flush();
}

void sendErrorReply(std::ostream& out, const std::string& id, int code, const std::string& message)
{
    writeReplyLine(out, mcpErrorReply(id, code, message));
}

void sendResultReply(std::ostream& out, const std::string& id, std::string_view result)
{
    writeReplyLine(out, mcpResultReply(id, result));
}

void handleLine(std::ostream& out, const std::string& line)
{
    JsonValue request;
    if (!JsonValue::parse(line, request)) return sendErrorReply(out, "null", -32700, "Parse error");
    // A batch is valid JSON-RPC that this server does not take: not a parse error.
    if (request.kind == JsonKind::Array) return sendErrorReply(out, "null", -32600, "Invalid Request");
    if (request.kind != JsonKind::Object) return sendErrorReply(out, "null", -32700, "Parse error");
    // Returning silently matters: JSON-RPC forbids answering a notification. A message with an id
    // but no method gets no reply either.
    if (!request.has("method") || !request.has("id")) return;  // a notification, or no request at all
    const std::string id = mcpIdText(request);
    const std::string& method = request.get("method").asString();
    if (method == "initialize") {
        const std::string& asked = request.get("params").get("protocolVersion").asString();
        // Asking for "2024-11-05" gets that back; an unknown or absent version gets "2025-06-18".
        std::string version = kVersions[0];
        for (const char* v : kVersions)
            if (asked == v) version = v;
        sendResultReply(out, id,
                        "{\"protocolVersion\":" + jsonQuote(version) +
                            ",\"capabilities\":{\"tools\":{}},\"serverInfo\":{\"name\":\"zelta\",\"title\":\"ZELTA\","
                            "\"version\":\"1.0\"},\"instructions\":" +
                            jsonQuote(kInstructions) + "}");
    } else if (method == "ping") {
        sendResultReply(out, id, "{}");
    } else if (method == "tools/list") {
        std::string result = "{\"tools\":";
        result.append(toolCatalogue());
        sendResultReply(out, id, result + "}");
    } else if (method == "tools/call") {
        std::string reply;
        // On success the reply is already a complete response; on failure it holds plain text,
        // which is wrapped as a tool result under this request's id.
        if (forwardToolCall(line, reply))
            writeReplyLine(out, reply);
        else
            sendResultReply(out, id, mcpErrorContent(reply));
    } else {
        sendErrorReply(out, id, -32601, "Method not found: " + method);
    }
}

}  // namespace

bool forwardToolCall(const std::string& line, std::string& reply)
{
    // Each call opens its own connection, so a program started after a failed call is reached by
    // the next one.
    platform::PipeConnection conn;
    if (!openMcpPipeClient(20000, conn)) {
        reply = kNotRunningText;
        return false;
    }
    std::string error;
    if (!writeAllToPipe(conn, line) || !conn.readMessage(reply, links::kMcpMaxReplyBytes, kReplyWaitMs, error)) {
        reply = kStoppedAnsweringText;
        return false;
    }
    return true;
}

int mcpBridgeMain(int argc, char** argv, std::istream& in, std::ostream& out)
{
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) {
        platform::PipeConnection conn;
        const bool listening = openMcpPipeClient(0, conn);
        writeReplyLine(out, listening ? "ZELTA is listening" : "no ZELTA is listening");
        return listening ? 0 : 1;
    }
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        handleLine(out, line);
    }
    return 0;
}

}  // namespace zelt::mcp

#pragma once
// zelta_mcp: the assistant's side of the link. It serves the Model Context Protocol as JSON-RPC 2.0 lines on
// its standard input and output, answers initialize, ping and tools/list itself and forwards each tools/call
// over the assistant-link pipe to the running program, writing the program's reply unchanged.
#include <iosfwd>
#include <string>

namespace zelt::mcp {

inline constexpr const char* kNotRunningText =
    "ZELTA is not running, or its link for AI assistants is off. Start ZELTA and tick File > AI assistant link "
    "(MCP) > \"Let an AI assistant drive this ZELTA\", then call the tool again.";
inline constexpr const char* kStoppedAnsweringText = "ZELTA stopped answering while it ran this call (was it closed?).";

// The whole program: "--check" probes the pipe (exit 0 when a program listens, else 1); otherwise it serves
// the lines of `in` until they end and returns 0.
int mcpBridgeMain(int argc, char** argv, std::istream& in, std::ostream& out);

// Sends the request line as one frame and reads the reply frame; false with one of the two failure texts.
bool forwardToolCall(const std::string& line, std::string& reply);

}  // namespace zelt::mcp

#pragma once
// The assistant link's wire rules, shared by the program and the console bridge (which compiles this file into
// itself): the pipe name, the frame limits, the id text and the reply shapes of JSON-RPC 2.0.
// Depends on nothing but the JSON value code.
#include <cstdint>
#include <string>
#include <string_view>

struct JsonValue;

namespace zelt::links {

inline constexpr std::uint32_t kMcpMaxRequestBytes = 8388608;  // what the program reads
inline constexpr std::uint32_t kMcpMaxReplyBytes = 67108863;   // what the bridge accepts

// The link name from the value of ZELTA_MCP_PIPE (null when unset): its ASCII letters, digits, '-' and '_',
// at most 64 of them; "zelta-mcp" when nothing is left.
std::string mcpLinkName(const char* variable);
// "\\.\pipe\" and the link name of this process's environment.
std::string mcpPipeName();

// The request's id as JSON text: a string quoted, an integral number as an integer, another number by %.17g,
// anything else (or a number without a JSON form) null. The range is checked before any conversion.
std::string mcpIdText(const JsonValue& request);

std::string mcpResultReply(const std::string& id, std::string_view result);
std::string mcpErrorReply(const std::string& id, std::int32_t code, std::string_view message);
// A tools/call that could not run: a tool result with isError true (never a JSON-RPC error).
std::string mcpErrorContent(std::string_view text);

}  // namespace zelt::links

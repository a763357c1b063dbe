/*
 * Builds the texts both ends of the link must agree on: the pipe's name and the JSON-RPC reply
 * envelopes, joined as plain strings. The id from mcpIdText is already JSON and enters a reply as
 * it stands, while messages pass through jsonQuote.
 */
#include "links/mcp_protocol.h"

#include "core/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zelt::links {

std::string mcpLinkName(const char* variable)
{
    std::string kept;
    // The limit counts kept characters, so dropped ones use up none of the 64: "my link/2" gives
    // "mylink2".
    for (const char* p = variable; p && *p && kept.size() < 64; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            kept += c;
    }
    return kept.empty() ? std::string("zelta-mcp") : kept;
}

std::string mcpPipeName() { return "\\\\.\\pipe\\" + mcpLinkName(std::getenv("ZELTA_MCP_PIPE")); }

std::string mcpIdText(const JsonValue& request)
{
    if (request.kind != JsonKind::Object) return "null";
    const JsonValue& id = request.get("id");
    if (id.kind == JsonKind::String) return jsonQuote(id.stringValue);
    if (id.kind != JsonKind::Number || !std::isfinite(id.numberValue)) return "null";
    const double x = id.numberValue;
    char text[40];
    std::to_chars_result r;
    // Integral and inside the 64-bit range: converted only after that check (%lld, else %.17g).
    if (x == std::trunc(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0)
        r = std::to_chars(text, text + sizeof text, static_cast<long long>(x));
    else
        r = std::to_chars(text, text + sizeof text, x, std::chars_format::general, 17);
    // to_chars writes no terminating zero, so r.ptr marks the end. 7.0 gives 7, and 0.5 gives 0.5.
    return std::string(text, r.ptr);
}

// result must already be valid JSON text; it is inserted without quoting or checking.
std::string mcpResultReply(const std::string& id, std::string_view result)
{
    std::string out = "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"result\":";
    out.append(result);
    return out + "}";
}

std::string mcpErrorReply(const std::string& id, std::int32_t code, std::string_view message)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":{\"code\":" + std::to_string(code) +
           ",\"message\":" + jsonQuote(message) + "}}";
}

std::string mcpErrorContent(std::string_view text)
{
    return "{\"content\":[{\"type\":\"text\",\"text\":" + jsonQuote(text) + "}],\"isError\":true}";
}

}  // namespace zelt::links

/*
 * Builds JSON as plain strings, without a document tree. Text from outside goes through ensureUtf8
 * and then jsonQuote, and numbers go through jsonNumberText. Objects grow in a caller's string
 * through the jsonAdd functions, which all end in jsonAddRaw, until jsonClose ends them. The
 * finished text then usually becomes the quoted text of mcpToolResult, so a tool's JSON answer is
 * a string inside the outer JSON.
 */
#include "links/mcp_tool_result.h"

#include "core/json_value.h"

#include <cmath>

namespace zelt::links {

std::string mcpToolResult(std::string_view text, bool isError)
{
    return "{\"content\":[{\"type\":\"text\",\"text\":" + jsonQuote(ensureUtf8(text)) +
           "}],\"isError\":" + (isError ? "true" : "false") + "}";
}

bool failTool(std::string& result, std::string_view text)
{
    result = mcpToolResult(text, true);
    return true;
}

std::string jsonNumberText(double x) { return std::isfinite(x) ? jsonNumber(x) : std::string("null"); }

std::string jsonString(std::string_view text) { return jsonQuote(ensureUtf8(text)); }

// The elements must be JSON already, since they are joined unquoted; an empty list gives "[]".
std::string jsonArrayOfTexts(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
    return out + "]";
}

std::string jsonArrayOfStrings(const std::vector<std::string>& strings)
{
    std::vector<std::string> quoted;
    quoted.reserve(strings.size());
    for (const std::string& s : strings) quoted.push_back(jsonString(s));
    return jsonArrayOfTexts(quoted);
}

std::string jsonRounded(double x, int decimals)
{
    // With 4 decimals 2.34567 becomes 23456.7, then 23457, then 2.3457. A non-finite outcome is
    // written as null.
    const double scale = std::pow(10.0, decimals);
    return jsonNumberText(std::round(x * scale) / scale);
}

std::string jsonVec3(double x, double y, double z)
{
    return "[" + jsonRounded(x, 4) + "," + jsonRounded(y, 4) + "," + jsonRounded(z, 4) + "]";
}

std::string& jsonAddRaw(std::string& object, std::string_view name, std::string_view json)
{
    // The empty string marks an object with no members yet, so the first member writes the brace
    // and later ones a comma. Nothing may be added after jsonClose.
    object += object.empty() ? "{" : ",";
    object += jsonQuote(name);
    object += ":";
    object.append(json);
    return object;
}

std::string& jsonAddString(std::string& object, std::string_view name, std::string_view value)
{
    return jsonAddRaw(object, name, jsonString(value));
}

std::string& jsonAddNumber(std::string& object, std::string_view name, double value)
{
    return jsonAddRaw(object, name, jsonNumberText(value));
}

std::string& jsonAddBool(std::string& object, std::string_view name, bool value)
{
    return jsonAddRaw(object, name, value ? "true" : "false");
}

std::string& jsonClose(std::string& object)
{
    if (object.empty())
        object = "{}";
    else
        object += "}";
    return object;
}

std::string ensureUtf8(std::string_view text)
{
    std::size_t i = 0;
    bool valid = true;
    while (i < text.size() && valid) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
        // stray continuation byte.
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            valid = false;
            break;
        }
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) valid = false;
        i += n;
    }
    if (valid) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Latin-1 byte 0xE9 becomes 0xC3 0xA9: the top two bits go into the first byte, the
            // low six into the second.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace zelt::links

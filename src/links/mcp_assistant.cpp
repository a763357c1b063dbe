/*
 * Carries an assistant's tool call from the mailbox to its answer, one step per frame. runMcpCall
 * takes a posted call into call_, and runMcpTool picks the tool by name again each frame until
 * that tool returns true. Whatever a tool must remember between frames therefore lives in call_,
 * not in local variables. No second call is taken while one is active.
 */
#include "links/mcp_assistant.h"

#include "cad/cad_console.h"
#include "platform/notes.h"
#include "links/mcp_host.h"
#include "links/mcp_mailbox.h"
#include "links/mcp_tool_result.h"

#include <imgui.h>

#include <cmath>
#include <ctime>

namespace zelt::links {

bool argTrue(const JsonValue& args, const char* name)
{
    const JsonValue& v = args.get(name);
    return (v.kind == JsonKind::Bool && v.boolValue) || (v.kind == JsonKind::Number && v.numberValue != 0);
}

double argNumber(const JsonValue& args, const char* name, double fallback)
{
    const JsonValue& v = args.get(name);
    return v.kind == JsonKind::Number || v.kind == JsonKind::Bool ? v.number(fallback) : fallback;
}

long long argCount(const JsonValue& args, const char* name, long long fallback, long long lo, long long hi)
{
    const double x = argNumber(args, name, double(fallback));
    if (std::isnan(x)) return fallback;
    const double t = std::trunc(x);
    if (t <= double(lo)) return lo;
    if (t >= double(hi)) return hi;
    return static_cast<long long>(t);
}

const std::string& argText(const JsonValue& args, const char* name) { return args.get(name).asString(); }

std::string McpAssistant::callSummary(const std::string& tool, const JsonValue& args)
{
    // The order here is the order in the summary; an argument under another name is left out of
    // it.
    static const char* const keys[] = {"tool", "action", "window", "label", "value", "what", "zoom_to", "look",
                                       "looks", "name", "lines", "path", "kind", "steps", "sample_frames", "timeout_s"};
    auto valueText = [](const JsonValue& v, std::string& out) {
        switch (v.kind) {
        case JsonKind::String: out = v.stringValue; return true;
        case JsonKind::Number: out = jsonNumberText(v.numberValue); return true;
        case JsonKind::Bool: out = v.boolValue ? "true" : "false"; return true;
        case JsonKind::Array:
            // At most six items are shown: eight give six joined by bars, then the dots.
            out.clear();
            for (std::size_t i = 0; i < v.items.size() && i < 6; ++i) {
                if (i) out += " | ";
                const JsonValue& e = v.items[i];
                out += e.kind == JsonKind::String ? e.stringValue : jsonNumberText(e.number(NAN));
            }
            if (v.items.size() > 6) out += " ...";
            return true;
        default: return false;
        }
    };
    std::string summary = tool;
    for (const char* key : keys) {
        if (!args.has(key)) continue;
        std::string text;
        if (!valueText(args.get(key), text)) continue;
        // A text of 91 bytes becomes 87 plus three dots, so 90. The cut counts bytes and can split
        // a multi-byte character, so ensureUtf8 runs after it.
        if (text.size() > 90) text = text.substr(0, 87) + "...";
        summary += std::string("  ") + key + ": " + text;
    }
    return ensureUtf8(summary);
}

void McpAssistant::runMcpCall(McpHost& host, bool linkOn)
{
    CadConsole& console = host.console();
    // Done before the link check, so the mirror keeps up while the link is off, and before logMark
    // is read below.
    log_.follow(console.history, console.linesLogged);
    if (!linkOn) return;
    if (!call_.active) {
        McpCall taken;
        if (!takePendingMcpCall(taken)) return;
        call_ = McpActiveCall{};
        call_.active = true;
        call_.tool = taken.tool;
        call_.arguments = std::move(taken.arguments);
        call_.sequence = taken.sequence;
        call_.startTime = host.now();
        call_.logMark = log_.total();
        char clock[16] = "";
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&t, &local)) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        recent_.add(std::string(clock) + "  " + callSummary(call_.tool, call_.arguments));
        note("mcp call: %s", call_.tool.c_str());
    }
    std::string result;
    if (runMcpTool(host, result)) {
        // The sequence number ties the answer to its call. The slot is freed even if the mailbox
        // drops the answer, so the next call can be taken.
        postMcpResult(call_.sequence, result);
        call_.active = false;
    }
}

void McpAssistant::deliverTypedInput()
{
    // Without a context the text stays in typed_ for a later frame.
    if (typed_.empty() || !ImGui::GetCurrentContext()) return;
    ImGui::GetIO().AddInputCharactersUTF8(typed_.c_str());
    typed_.clear();
}

bool McpAssistant::runMcpTool(McpHost& host, std::string& result)
{
    // With skipFrames at 2, two frames pass and the tool runs on the third.
    if (call_.skipFrames > 0) {
        --call_.skipFrames;
        return false;
    }
    const std::string& t = call_.tool;
    if (t == "zelta_state") return mcpStateTool(host, *this, result);
    if (t == "zelta_list_commands") return mcpListCommandsTool(host, *this, result);
    if (t == "zelta_command") return mcpCommandTool(host, *this, result);
    if (t == "zelta_screenshot") return mcpScreenshotTool(host, *this, result);
    if (t == "zelta_ui") return mcpUiTool(host, *this, result);
    if (t == "zelta_layers") return mcpLayersTool(host, *this, result);
    if (t == "zelta_wait") return mcpWaitTool(host, *this, result);
    if (t == "zelta_undo") return mcpUndoTool(host, *this, result);
    if (t == "zelta_select") return mcpSelectTool(host, *this, result);
    if (t == "zelta_view") return mcpViewTool(host, *this, result);
    if (t == "zelta_open") return mcpOpenTool(host, *this, result);
    if (t == "zelta_export") return mcpExportTool(host, *this, result);
    if (t == "zelta_run_tool") return mcpRunTool(host, *this, result);
    return failTool(result, "ZELTA has no tool named " + t + ".");
}

}  // namespace zelt::links

#pragma once
// The UI thread's side of the assistant link: once a frame it follows the command line's log, takes a posted
// tool call, runs it through the dispatcher over as many frames as the tool needs, and posts the answer.
#include "core/json_value.h"
#include "links/mcp_log_mirror.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelt::links {

class McpHost;

// The call being run and the dispatcher's working fields; reset at every take.
struct McpActiveCall {
    bool active = false;
    std::string tool;
    JsonValue arguments;
    std::uint64_t sequence = 0;
    double startTime = 0;
    std::uint64_t logMark = 0;
    int phase = 0;
    int skipFrames = 0;
    double deadline = 0;
    std::vector<std::string> typeLines;
    std::uint64_t typeNext = 0;
    std::vector<std::string> notTyped;
    std::uint64_t mark = 0;
    std::uint64_t refusedMark = 0;
    std::vector<std::string> notesBefore;  // the notes notice as a cloud open found it
    int counter = 0;
    std::string note;
    std::uint8_t flag = 0;
};

class McpAssistant {
public:
    // The frame loop's call (after the command line, inside the UI frame). linkOn: the assistant-link switch.
    void runMcpCall(McpHost& host, bool linkOn);
    // One frame of the active call; true when it finished (result then holds the tool result).
    bool runMcpTool(McpHost& host, std::string& result);
    // Hands the characters a tool typed to Dear ImGui's input queue. Called after the frame was rendered and
    // before the next one begins: this Dear ImGui empties the queue at the end of each frame, so characters
    // queued during a frame would never reach the field.
    void deliverTypedInput();
    void typeCharacters(std::string text) { typed_ += std::move(text); }

    const McpLogMirror& log() const { return log_; }
    const McpRecentCalls& recentCalls() const { return recent_; }
    bool callActive() const { return call_.active; }
    McpActiveCall& call() { return call_; }
    // The recent-calls line of a call: the tool and its main arguments.
    static std::string callSummary(const std::string& tool, const JsonValue& arguments);

private:
    McpLogMirror log_;
    McpRecentCalls recent_;
    McpActiveCall call_;
    std::string typed_;
};

// ---- lenient argument readers (a missing or mistyped argument takes its default) ----
bool argTrue(const JsonValue& args, const char* name);  // true, or a number other than 0
// A number (true 1, false 0) else the default; counts are clamped as doubles before they are converted.
double argNumber(const JsonValue& args, const char* name, double fallback);
long long argCount(const JsonValue& args, const char* name, long long fallback, long long lo, long long hi);
const std::string& argText(const JsonValue& args, const char* name);

// ---- the tools ----
bool mcpStateTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpListCommandsTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpCommandTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpScreenshotTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpUiTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpLayersTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpWaitTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpUndoTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpSelectTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpViewTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpOpenTool(McpHost& host, McpAssistant& a, std::string& result);
bool mcpExportTool(McpHost& host, McpAssistant& a, std::string& result);
// Starts, stops or lists the analysis tools (two phases: the start, then the answer a frame later).
bool mcpRunTool(McpHost& host, McpAssistant& a, std::string& result);

// The display label of the modal question that waits for the user, as JSON: a text, or null when none waits.
std::string mcpDialogWaitingJson();

// The selection object: lines, points, faces, surfaces and the objects it touches.
std::string mcpSelectionJson(McpHost& host);

// The command-line prompt object, or null when no command runs.
std::string mcpPromptState(McpHost& host);
// zelta_wait's longest wait a call: below the 60 s that MCP clients give a request by default.
inline constexpr double kMcpWaitMaxSeconds = 50;

}  // namespace zelt::links

// The window "AI assistant link (MCP)": the switch, whether the link listens and where, the texts that tell an
// outside assistant how to start the bridge, and the calls made so far.
#include "app/links/assistant_link.h"

#include "app/app.h"
#include "app/panels/host.h"
#include "links/mcp_pipe.h"
#include "platform/paths.h"

#include "ui/property_rows.h"
#include "ui/imgui_glue/window_appearing.h"

#include <imgui.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace zelt {
namespace {

// Tells the user what an assistant can and cannot do, so it has to be kept in step with the tools
// on offer.
constexpr const char* kSwitchHelp =
    "An AI assistant that speaks MCP (Claude Code, the Claude desktop app) can then read what is open, type into "
    "the command line, select, run the Beta tools, take pictures of the window, open projects and export the "
    "drawing -- in THIS ZELTA, on the project that is open. It cannot save the project or close ZELTA. Only "
    "programs on this computer can connect.\n\nWhat the assistant reads (counts, names, the pictures) goes to the "
    "service that runs it. The point clouds stay on this computer.";


// The button text must carry its own "##" suffix: ImGui builds a widget's id from the label, and
// two plain "Copy" buttons in one window would share one. The text is drawn unformatted because a
// path may contain a percent sign.
void copyLine(const char* label, const char* button, const std::string& text)
{
    ImGui::TextDisabled("%s", label);
    ImGui::SameLine();
    if (ImGui::SmallButton(button)) ImGui::SetClipboardText(text.c_str());
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

}  // namespace

void AssistantLink::drawWindow()
{
    // A reference to the panel host's flag, so the close button in the title bar, which gets its
    // address below, closes the window there as well.
    bool& shown = app_.panelHost.assistantLinkOpen;
    if (!shown || !ui::windowMayAppear("AI assistant link (MCP)")) return;
    ImGui::SetNextWindowSize(ImVec2(540, 0), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("AI assistant link (MCP)", &shown)) {
        // ImGui wants End for every Begin, even when Begin returns false for a collapsed window.
        ImGui::End();
        return;
    }
    // The checkbox has already written the new value into the switch when it returns true, so the
    // branches act on the new state. Saving comes last and also clears switchedByEnv.
    if (ImGui::Checkbox("Let an AI assistant drive this ZELTA", &on)) {
        if (on)
            links::startMcpPipe();
        else
            links::stopMcpPipe();
        saveSetting();
    }
    ui::helpMarker(kSwitchHelp);
    ImGui::SameLine();
    // The switch alone is not enough: if it is on but the link is not running, this still reads
    // "off", while the pipe name below is shown regardless.
    if (on && links::mcpLinkRunning())
        ImGui::TextColored(ImVec4(0.45f, 0.9f, 0.5f, 1), "listening");
    else
        ImGui::TextDisabled("off");
    if (on)
        ImGui::TextDisabled("%s%s", links::mcpPipeNameText().c_str(),
                            switchedByEnv ? "   (set by ZELTA_MCP for this run)" : "");

    ImGui::Separator();
    ImGui::TextDisabled("Connecting an assistant");
    const std::string bridge = (platform::executableDir() / "zelta_mcp").string();
    std::error_code ec;
    // The error-code form does not throw; a path that cannot be examined is treated like a missing
    // program and brings up the notice.
    if (!std::filesystem::is_regular_file(bridge, ec))
        ImGui::TextColored(ImVec4(1, 0.75f, 0.3f, 1), "zelta_mcp is not beside ZELTA -- the assistant starts that program.");
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("The assistant starts the program zelta_mcp, which passes its calls on to ZELTA. Tell it "
                           "where that program is, once. An assistant that starts it with a bare environment finds "
                           "ZELTA by your user alone; for another link name, pass ZELTA_MCP_PIPE in its env.");
    ImGui::PopTextWrapPos();
    copyLine("Claude Code (in a terminal):", "Copy##mcpcc", "claude mcp add zelta -- \"" + bridge + "\"");
    std::string escaped;
    // Doubles each backslash, as a JSON string requires: C:\zelta becomes C:\\zelta. The terminal
    // line above uses the path as it is.
    for (char c : bridge) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    copyLine("Claude desktop app (inside \"mcpServers\" in claude_desktop_config.json):", "Copy##mcpcd",
             "\"zelta\": { \"command\": \"" + escaped + "\" }");

    ImGui::Separator();
    ImGui::TextDisabled("Calls");
    const links::McpRecentCalls& calls = assistant_.recentCalls();
    if (calls.lines().empty()) {
        ImGui::TextDisabled("None yet.");
    } else {
        ImGui::TextDisabled("%llu so far%s", static_cast<unsigned long long>(calls.total()),
                            assistant_.callActive() ? " -- one is running" : "");
        ImGui::BeginChild("##mcpcalls", ImVec2(0, ImGui::GetTextLineHeightWithSpacing() * 8.5f), true);
        for (const std::string& line : calls.lines()) ImGui::TextUnformatted(line.c_str());
        // Follows new calls only while the list is within 4 pixels of its end, so someone who has
        // scrolled up to read keeps their place.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4) ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
    }
    ImGui::End();
}

}  // namespace zelt

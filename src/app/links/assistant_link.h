#pragma once
// The links part: the assistant link, the phone link and the live CAD link's push. It calls view.
//
// The App's part of the assistant link: the switch and its settings file "zelta_mcp.txt", the frame loop's
// runner of tool calls (through the program itself, as its own host of the tools), and the window
// "AI assistant link (MCP)".
#include "links/mcp_assistant.h"

#include <filesystem>
#include <memory>
#include <string>

namespace zelt {

class App;

class AssistantLink {
public:
    explicit AssistantLink(App& app);
    ~AssistantLink();

    bool on = false;              // the switch
    bool switchedByEnv = false;   // ZELTA_MCP decided the switch for this run
    std::filesystem::path settingsPath;  // "zelta_mcp.txt" beside the executable unless a test says otherwise

    // Start-up: reads the file and ZELTA_MCP; starts the link when the switch is on.
    void loadSetting();
    void saveSetting();
    // Shutdown: a waiting call is answered "ZELTA is closing.".
    void stop();
    // Once a frame after the command line, inside the UI frame.
    void runMcpCall();
    // Right after the frame was rendered: characters a tool typed go to the next frame's input.
    void afterRender() { assistant_.deliverTypedInput(); }
    bool callWaiting() const;
    void drawWindow();

    const links::McpAssistant& assistant() const { return assistant_; }
    // The program as the tools see it.
    links::McpHost& host() { return *host_; }

private:
    App& app_;
    std::unique_ptr<links::McpHost> host_;
    links::McpAssistant assistant_;
};

}  // namespace zelt

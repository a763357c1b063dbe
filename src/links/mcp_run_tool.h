#pragma once
// The assistant's run-tool: the analysis tools it can start, each with the settings it may set first (pointers
// into the program's live analysis settings, so a value set here is the panel's own).
#include <string>
#include <vector>

namespace zelt {
struct AnalysisSettings;
}

namespace zelt::links {

enum class McpSettingType { Float, Int, Bool };

struct McpRunSetting {
    const char* name;
    McpSettingType type;
    void* value;  // float, std::int32_t or bool of the settings the table was made for
    const char* help;
};

struct McpRunToolRow {
    const char* name;
    const char* what;
    std::vector<McpRunSetting> settings;
};

// The rows in table order, made anew on each call over these settings.
std::vector<McpRunToolRow> mcpRunToolTable(AnalysisSettings& settings);

}  // namespace zelt::links

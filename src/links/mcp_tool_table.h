#pragma once
// The assistant tools and the argument names the dispatcher reads, in catalogue order. The bridge's catalogue
// declares exactly these (a test compares the two), so the two programs spell every name the same.
#include <array>
#include <cstddef>
#include <string_view>

namespace zelt::links {

struct McpToolArgs {
    std::string_view tool;
    std::array<std::string_view, 11> names;  // the arguments, then empty entries
    std::size_t count() const
    {
        std::size_t n = 0;
        while (n < names.size() && !names[n].empty()) ++n;
        return n;
    }
    bool declares(std::string_view argument) const
    {
        for (std::size_t i = 0; i < count(); ++i)
            if (names[i] == argument) return true;
        return false;
    }
};

inline constexpr std::array<McpToolArgs, 13> kMcpTools{{
    {"zelta_state", {{"sample_frames", "objects"}}},
    {"zelta_list_commands", {{"filter"}}},
    {"zelta_command", {{"lines", "cancel"}}},
    {"zelta_select", {{"what", "name", "mode"}}},
    {"zelta_screenshot", {{"what", "looks", "max_width", "save_to"}}},
    {"zelta_view", {{"zoom_to", "name", "min", "max", "at", "look", "azimuth_deg", "elevation_deg", "distance", "zoom",
                     "projection"}}},
    {"zelta_ui", {{"action", "window", "label", "filter", "value", "nth", "max"}}},
    {"zelta_layers", {{"only", "show_all", "show", "hide", "lock", "unlock", "current"}}},
    {"zelta_open", {{"path", "discard_changes"}}},
    {"zelta_run_tool", {{"tool", "params", "cancel"}}},
    {"zelta_wait", {{"timeout_s"}}},
    {"zelta_export", {{"kind", "path", "overwrite", "selection_only"}}},
    {"zelta_undo", {{"steps", "redo"}}},
}};

// The declared arguments of a tool; null when the dispatcher knows no tool of that name.
inline const McpToolArgs* findMcpTool(std::string_view tool)
{
    for (const McpToolArgs& t : kMcpTools)
        if (t.tool == tool) return &t;
    return nullptr;
}

}  // namespace zelt::links

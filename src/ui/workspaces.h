#pragma once
// Workspaces of the studio skin: seven fixed arrangements of the docked panels, each remembering how the user left
// it and an optional default of the user's own, kept in "zelta_workspaces.txt" as length-prefixed records (the
// UI settings texts they hold contain newlines).
#include "ui/dock_layout.h"

#include <array>
#include <string>
#include <vector>

namespace zelt::ui {

inline constexpr int kWorkspaceCount = 7;
inline constexpr int kWorkspaceMinimal = 6;
inline constexpr int kWorkspaceCustom = -1;  // no workspace: a named layout, or nothing chosen yet

// "Essentials" .. "Minimal" for 0..6, "Custom" for anything else.
const char* workspaceName(int index);

struct WorkspaceLayout {
    std::vector<std::string> left, rightTop, rightBottom;
    bool commandLine = false;
};
// The built-in layout; an index below 0 gives Essentials', above 6 Minimal's.
const WorkspaceLayout& workspacePanels(int index);

// The dock model of the built-in layout: the 3D view in the centre, the right column (0.24 of the width, its
// lower 0.42 holding rightBottom), the left column (0.30 of the rest) and the command line strip (0.14 of the
// centre's height). Each column's first panel is its selected tab. `shown` lists every panel the layout shows.
DockLayout workspaceDockLayout(int index, std::vector<std::string>& shown);

struct WorkspaceState {
    std::string ini;    // the UI settings text
    std::string flags;  // the panel visibility text
    bool over = false;  // the panels were over the 3D view
    std::string docked;  // the docked layout to return to while `over`
    bool operator==(const WorkspaceState&) const = default;
};

struct WorkspacesFile {
    int current = kWorkspaceCustom;
    std::string prevIni, prevFlags;  // the layout in force before the studio skin was entered
    std::array<WorkspaceState, kWorkspaceCount> states, defaults;
    std::string overlayIni, overlayFlags, overlaySaved;
    bool operator==(const WorkspacesFile&) const = default;
};

std::string formatWorkspaces(const WorkspacesFile& file);
// False (and `file` untouched) for a foreign header. A damaged record ends the reading and keeps what came before
// it; a length past the end takes the rest. Minimal's state and default are always emptied: it is rebuilt from
// its built-in layout.
bool parseWorkspaces(const std::string& text, WorkspacesFile& file);

}  // namespace zelt::ui

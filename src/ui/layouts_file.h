#pragma once
// Saved layouts ("zelta_layouts.txt"): named arrangements of the window (the UI settings text, the panel-flags
// text, the section-card states and the open 3D views). The file starts "ZELTA-LAYOUTS 1"; each record is
// "[layout]", "name=", "panels=", "secs=", "views=", "ini=<length>" and then exactly that many bytes of ini
// text, so the ini text may hold any line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zelt::ui {

struct SavedLayout {
    std::string name;
    std::string ini;
    std::string panels;
    std::string secs;
    int views = 0;  // bit 0 the main 3D view, bits 1..3 the extra views
};

struct LayoutList {
    std::vector<SavedLayout> layouts;
    int current = -1;
};

// A foreign or missing header gives an empty list; a damaged record is skipped and the others load.
LayoutList parseLayouts(const std::string& text);
std::string formatLayouts(const LayoutList& list);
LayoutList loadLayouts(const std::filesystem::path& path);
// Replaces the file through a temporary of this process; on failure the old file stays and error says why.
bool saveLayouts(const std::filesystem::path& path, const LayoutList& list, std::string& error);

// Stores a record under the name with trailing blanks and tabs removed (replacing one of that name in place)
// and makes it current; false for an empty name.
bool storeLayout(LayoutList& list, std::string name, SavedLayout record);

// The (node id, selected tab id) pairs of the dock lines of a UI settings text: lines holding "DockNode" or
// "DockSpace" with non-zero " ID=0x" and " Selected=0x".
std::vector<std::pair<std::uint32_t, std::uint32_t>> parseDockingIni(const std::string& ini);

}  // namespace zelt::ui

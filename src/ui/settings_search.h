#pragma once
// The settings search index: every control and section card the docked panels draw, recorded by its label with
// the panel and the cards around it, so that the command search can list it and jump to it. Records come from
// the UI library's own report of each item it draws (the item-info hook); the index is carried from one run to
// the next in "zelta_search.txt" beside the executable. Process-wide, UI thread only.
#include "ui/section_cards.h"

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiWindow;

namespace zelt::ui {

// 0 other control, 1 checkable, 2 text-inputable (field, slider, drag), 3 section card, 4 other openable item.
enum SearchKind { kSearchOther = 0, kSearchCheckable = 1, kSearchInputable = 2, kSearchSection = 3, kSearchOpenable = 4 };

struct SearchRecord {
    ImGuiID id = 0;
    int kind = kSearchOther;
    std::string label;  // 1 to 64 bytes, no tab or line break
    std::string panel;  // the panel's registry name
    std::vector<CardRecord> path;  // the section cards open around it, outermost first
    std::uint64_t cardKey = 0;     // kind 3: the key of the card whose header this is
};

struct SettingsEntry {
    std::string label, path;
    ImGuiID id = 0;
    int kind = kSearchOther;
};

inline constexpr std::size_t kSearchMaxRecords = 40000;
inline constexpr std::size_t kSearchMaxRejected = 200000;
inline constexpr const char* kSearchFileName = "zelta_search.txt";
inline constexpr const char* kSearchFilePrefix = "ZELTA search index 1 ";
inline constexpr const char* kSearchVersion = "3.3.8";

// The panels whose controls are never recorded (lists of the user's own data, consoles, views, and the phone
// link, whose pairing code must never reach the cache file or be put on screen by the harvest).
bool searchSkipsPanel(std::string_view panel);

// The panels the hook records, in registry order, and the ones recorded only inside a section card. Setting
// them empties the window class memo.
void setSearchPanels(std::vector<std::string> indexed, std::vector<std::string> sectionOnly);
bool searchPanelsReady();

// 0 not recorded (popups, tooltips, menus, unknown windows), 1 an indexed panel, 2 a section-only panel.
int searchPanelClass(ImGuiWindow* window, const std::string& panelName);

// Called for every item the UI library reports with its label and status flags, while it is drawn.
void settingsSearchItemHook(ImGuiContext* ctx, ImGuiID id, const char* label, int statusFlags);

// "Panel > Outer card > Inner card".
std::string settingPathText(const SearchRecord& record);

// The records in the order they were first met (a record met again is replaced in its place).
const std::vector<SearchRecord>& searchRecords();
const SearchRecord* findSearchRecord(ImGuiID id);
const std::string& searchIndexVersion();
bool searchIndexChanged();
bool searchIndexFileRead();
std::filesystem::path searchIndexPath();

// Reads the cache file once per process; a missing file or another format leaves the index as it is.
void readSearchIndex();
// The lines of the cache file read into the index (the reader's core; damaged lines are skipped).
void readSearchIndexText(std::string_view text);
std::string searchIndexText();
// Writes the whole index (temp name, then move, so a failed write keeps the old file); false when it failed.
bool writeSearchIndex();
void flushSearchIndex();  // writes only when a record was added since the last write

// The command search's settings lines, one per distinct label and path (section headers become kind 3).
std::vector<SettingsEntry> settingsSearchEntries();

// The jump's target as the hook tracks it: slot 0 the control, slot 1 the header of its innermost card.
struct SearchJumpSlot {
    float rect[4] = {0, 0, 0, 0};  // min x, min y, max x, max y in screen coordinates
    ImGuiID window = 0;
    int lastSeen = -100;  // frame number the item was last drawn
};
struct SearchJumpTargets {
    ImGuiID target = 0, header = 0;
    SearchJumpSlot slot[2];
};
SearchJumpTargets& searchJumpTargets();

// Forgets the whole index, the panel lists and the file-read flag (tests).
void resetSettingsSearch();

}  // namespace zelt::ui

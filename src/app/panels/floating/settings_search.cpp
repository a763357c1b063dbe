// The settings search's harvest pass and jump, stepped once a frame after the panels and the command search.
#include "app/app.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "app/panels/floating/settings_search_run.h"
#include "ui/section_cards.h"
#include "ui/settings_search.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace zelt {

int searchFlashAlpha(double t)
{
    const double envelope = std::min(1.0, (1.0 - t / 2.6) * 1.6);
    return int((std::sin(9 * t) * 0.4 + 0.6) * std::max(0.0, envelope) * 255);
}

namespace {

// A docked panel comes to the front of its region and its region takes the focus; a floating one is focused.
void focusPanelByName(ui::DockSpace& dock, const std::string& name)
{
    const ui::DockSpace::TabState tab = dock.tabState(name);
    if (tab.docked) {
        dock.focusPanel(name);
        if (!tab.windowName.empty()) ImGui::SetWindowFocus(tab.windowName.c_str());
    } else {
        ImGui::SetWindowFocus(name.c_str());
    }
}

}  // namespace

void PanelHost::prepareSearchHarvest()
{
    if (ui::searchPanelsReady()) return;
    std::vector<ui::PanelRef> rows;
    panelFlags(rows);
    std::vector<std::string> indexed;
    for (const ui::PanelRef& row : rows)
        if (!ui::searchSkipsPanel(row.name)) indexed.emplace_back(row.name);
    ui::setSearchPanels(std::move(indexed), {"Open"});
    if (!ui::searchIndexFileRead()) ui::readSearchIndex();
}

bool PanelHost::searchIndexMissing()
{
    prepareSearchHarvest();
    // A pass already made in this run is not repeated when its file could not be written: the index in
    // memory is complete, and another pass would find nothing new.
    if (searchHarvestedThisRun) return false;
    return ui::searchRecords().empty() || ui::searchIndexVersion() != ui::kSearchVersion;
}

bool PanelHost::searchHarvestRunning() const { return harvest.phase != 0; }

void PanelHost::endSearchJump()
{
    jump = SearchJump{};
    ui::SearchJumpTargets& targets = ui::searchJumpTargets();
    targets.target = targets.header = 0;
}

void PanelHost::startSearchHarvest(bool openAfterwards)
{
    prepareSearchHarvest();
    if (searchHarvestRunning()) return;
    endSearchJump();
    harvest = SearchHarvest{};
    harvest.phase = 1;
    harvest.openAfterwards = openAfterwards;
    harvest.savedCards = ui::cardStatesString();
    std::vector<ui::PanelRef> rows;
    panelFlags(rows);
    for (const ui::PanelRef& row : rows) {
        harvest.savedFlags.emplace_back(row.shown, *row.shown);
        if (!ui::searchSkipsPanel(row.name)) harvest.visits.push_back({row.name, row.shown});
    }
    const ui::DockLayout& layout = dock.layout();
    for (std::size_t i = 0; i < layout.regions.size(); ++i)
        if (const std::string* selected = layout.selectedPanel(int(i)))
            harvest.savedTabs.emplace_back(layout.regions[i].id, *selected);
    if (ImGui::GetCurrentContext() && GImGui->NavWindow) harvest.focusedWindow = GImGui->NavWindow->ID;
    ui::setForceCardsOpen(true);
}

void PanelHost::restoreDockNodes(bool withFlags)
{
    (void)withFlags;  // the dock model's regions have no flags of their own: only the selected tabs come back
    ui::DockLayout& layout = dock.layout();
    for (const auto& [regionId, panel] : harvest.savedTabs) {
        const int r = layout.regionIndexById(regionId);
        if (r < 0) continue;
        const auto& tabs = layout.regions[std::size_t(r)].tabs;
        const auto it = std::find(tabs.begin(), tabs.end(), panel);
        if (it != tabs.end()) layout.regions[std::size_t(r)].selected = int(it - tabs.begin());
    }
    dock.reselectTabs();
}

void PanelHost::stepSearchHarvest()
{
    SearchHarvest& h = harvest;
    if (h.phase == 1) {
        if (h.panelIndex >= h.visits.size()) {
            ui::setForceCardsOpen(false);
            for (auto& [flag, value] : h.savedFlags) *flag = value;
            ui::restoreCardStates(h.savedCards);
            h.phase = 2;
            h.frameCounter = 0;
            return;
        }
        const SearchHarvest::Visit& visit = h.visits[h.panelIndex];
        if (h.frameCounter == 0) *visit.flag = true;
        if (h.frameCounter == 1 || h.frameCounter == 3) focusPanelByName(dock, visit.name);
        ++h.frameCounter;
        if (h.frameCounter >= 8 && !ui::cardsAnimating()) {
            ++h.panelIndex;
            h.frameCounter = 0;
        }
        return;
    }
    ++h.frameCounter;
    if (h.frameCounter == 2) restoreDockNodes(true);
    if (h.frameCounter == 3) restoreDockNodes(false);
    if (h.frameCounter < 5) return;
    ImGuiWindow* focused = h.focusedWindow ? ImGui::FindWindowByID(h.focusedWindow) : nullptr;
    ImGui::FocusWindow(focused);
    ui::writeSearchIndex();
    std::set<std::string> panelNames;
    for (const ui::SearchRecord& r : ui::searchRecords()) panelNames.insert(r.panel);
    app.shared.setStatus("Search: " + std::to_string(ui::searchRecords().size()) + " controls and sections of " +
                         std::to_string(panelNames.size()) + " panels known (Ctrl+K).");
    const bool open = h.openAfterwards;
    harvest = SearchHarvest{};
    searchHarvestedThisRun = true;
    if (open) openSettingsSearch();
}

void PanelHost::drawHarvestOverlay()
{
    char text[160];
    const std::size_t total = harvest.visits.size();
    std::snprintf(text, sizeof text,
                  "Getting the search ready: reading the panels' settings (%zu / %zu) -- once per version",
                  std::min(harvest.panelIndex + 1, total), total);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float cx = vp->Pos.x + vp->Size.x * 0.5f, y = vp->Pos.y + vp->Size.y * 0.45f;
    const ImVec2 size = ImGui::CalcTextSize(text);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 a(cx - size.x / 2 - 18, y - size.y - 14), b(cx + size.x / 2 + 18, y + 14);
    list->AddRectFilled(a, b, IM_COL32(20, 24, 32, 240), 8);
    list->AddRect(a, b, IM_COL32(255, 214, 90, 220), 8, 0, 2);
    list->AddText(ImVec2(cx - size.x / 2, y - size.y / 2 - 4), IM_COL32(235, 238, 245, 255), text);
}

void PanelHost::openPanelByName(ImGuiID item)
{
    const ui::SearchRecord* record = ui::findSearchRecord(item);
    if (!record) return;
    bool* flag = nullptr;
    std::vector<ui::PanelRef> rows;
    panelFlags(rows);
    for (const ui::PanelRef& row : rows)
        if (record->panel == row.name) flag = row.shown;
    if (!flag) {
        app.shared.setStatus("Search: the panel \"" + record->panel + "\" is not known.");
        return;
    }
    *flag = true;
    for (const ui::CardRecord& card : record->path) ui::openCard(card.key);
    ui::openCard(record->cardKey ? record->cardKey : ui::cardKeyOfItem(record->id));

    jump = SearchJump{};
    jump.phase = 1;
    jump.panel = record->panel;
    jump.label = record->label;
    jump.path = ui::settingPathText(*record);
    ui::SearchJumpTargets& targets = ui::searchJumpTargets();
    targets = ui::SearchJumpTargets{};
    targets.target = record->id;
    targets.header = record->path.empty() ? 0 : record->path.back().headerItem;
}

void PanelHost::stepSearchJump()
{
    ui::SearchJumpTargets& targets = ui::searchJumpTargets();
    const int frame = ImGui::GetFrameCount();
    if (jump.phase == 1) {
        const int before = jump.frameCounter++;
        if (before == 0 || before == 2) focusPanelByName(dock, jump.panel);
        const ui::SearchJumpSlot& slot = targets.slot[0];
        const bool animating = ui::cardsAnimating();
        // Frames of a card's opening do not count towards giving up: at a high frame rate the opening alone
        // would outlast the wait (a card that never settles still ends the seeking after 600 frames).
        if (!animating) ++jump.settledFrames;
        if (slot.lastSeen >= frame - 1 && jump.frameCounter >= 3 && !animating) {
            // The nearest window that scrolls: child windows with nothing to scroll pass it to their parent.
            ImGuiWindow* window = ImGui::FindWindowByID(slot.window);
            while (window && (window->Flags & ImGuiWindowFlags_ChildWindow) && window->ScrollMax.y <= 0 &&
                   window->ParentWindow)
                window = window->ParentWindow;
            const float top = slot.rect[1], bottom = slot.rect[3];
            if (!jump.scrolled && window && window->ScrollMax.y > 0 &&
                (window->InnerRect.Min.y + 4 > top || bottom > window->InnerRect.Max.y - 4)) {
                const float centre = (top + bottom) / 2 - (window->InnerRect.Min.y + window->InnerRect.Max.y) / 2;
                ImGui::SetScrollY(window, std::clamp(centre + window->Scroll.y, 0.0f, window->ScrollMax.y));
                jump.scrolled = true;
                return;
            }
            jump.phase = 2;
            jump.slot = 0;
            jump.flashStart = ImGui::GetTime();
            app.shared.setStatus("Search: " + jump.label + " -- " + jump.path);
        } else if ((jump.frameCounter > 40 && jump.settledFrames > 40) || jump.frameCounter > 600) {
            if (targets.header != 0 && targets.slot[1].lastSeen >= frame - 1) {
                jump.phase = 2;
                jump.slot = 1;
                jump.flashStart = ImGui::GetTime();
                app.shared.setStatus("Search: \"" + jump.label +
                                     "\" is in this section, but not shown now -- it appears with a setting above it "
                                     "(a tick box, a choice) or inside a part that is folded.");
            } else {
                const std::string label = jump.label;
                endSearchJump();
                app.shared.setStatus("Search: \"" + label +
                                     "\" could not be shown -- it may be drawn only in some state of its panel.");
            }
        }
        return;
    }
    if (jump.phase != 2) return;
    const ui::SearchJumpSlot& slot = targets.slot[jump.slot];
    const double t = ImGui::GetTime() - jump.flashStart;
    if (t > 2.6 || !ImGui::FindWindowByID(slot.window)) {
        endSearchJump();
        return;
    }
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->AddRect(ImVec2(slot.rect[0] - 4, slot.rect[1] - 3), ImVec2(slot.rect[2] + 4, slot.rect[3] + 3),
                  IM_COL32(255, 214, 90, searchFlashAlpha(t)), 5, 0, 2.5f);
}

void PanelHost::runSettingsSearch()
{
    if (harvest.phase != 0) {
        stepSearchHarvest();
        if (harvest.phase != 0) drawHarvestOverlay();
        return;
    }
    stepSearchJump();
}

bool PanelHost::settingsSearchBusy() const { return harvest.phase != 0 || jump.phase != 0; }

}  // namespace zelt

#include "ui/dock_space.h"

#include "platform/notes.h"
#include "ui/panel_window.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelt::ui {
namespace {

constexpr const char* kHandlerName = "ZeltDock";

// The central node drawn in the latest frame, by dock-space id (one main dock space in practice).
struct CentralNode {
    std::uint32_t dockSpaceId = 0;
    int frame = -1;
    float rect[4] = {0, 0, 0, 0};
};
CentralNode& centralNode()
{
    static CentralNode node;
    return node;
}

void* readOpen(ImGuiContext*, ImGuiSettingsHandler* h, const char* name)
{
    auto* self = static_cast<DockSpace*>(h->UserData);
    if (std::strcmp(name, "Layout") != 0) return nullptr;
    self->startLayoutSection();
    return self;
}

void readLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line)
{
    static_cast<DockSpace*>(entry)->readLine(line);
}

void readInit(ImGuiContext*, ImGuiSettingsHandler* h) { static_cast<DockSpace*>(h->UserData)->beginRead(); }

void applyAll(ImGuiContext*, ImGuiSettingsHandler* h) { static_cast<DockSpace*>(h->UserData)->applyRead(); }

void writeAll(ImGuiContext*, ImGuiSettingsHandler* h, ImGuiTextBuffer* out)
{
    std::string text = static_cast<DockSpace*>(h->UserData)->sectionText();
    out->append(text.c_str());
}

}  // namespace

void DockSpace::registerSettingsHandler()
{
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx) return;
    ImGuiSettingsHandler handler;
    handler.TypeName = kHandlerName;
    handler.TypeHash = ImHashStr(kHandlerName);
    handler.ReadInitFn = readInit;
    handler.ReadOpenFn = readOpen;
    handler.ReadLineFn = ::zelt::ui::readLine;
    handler.ApplyAllFn = applyAll;
    handler.WriteAllFn = writeAll;
    handler.UserData = this;
    ctx->SettingsHandlers.push_back(handler);
}

void DockSpace::applyRead()
{
    if (!readingLayout_) return;
    readingLayout_ = false;
    DockLayout parsed;
    std::string error;
    if (parseDockLayoutLines(pendingLines_, parsed, error)) {
        layout_ = std::move(parsed);
        loaded_ = true;
        applySelection_ = 2;
    } else {
        std::fprintf(stderr, "[ui] imgui.ini: %s The default panel layout is used.\n", error.c_str());
        note("imgui.ini dock layout ignored: %s", error.c_str());
    }
    pendingLines_.clear();
}

std::string DockSpace::sectionText() const
{
    std::string text = std::string("[") + kHandlerName + "][Layout]\n";
    for (const auto& line : dockLayoutLines(layout_)) text += line + "\n";
    text += "\n";
    return text;
}

void DockSpace::resetToDefault()
{
    layout_ = DockLayout::makeDefault();
    applySelection_ = 2;
    if (ImGui::GetCurrentContext()) ImGui::MarkIniSettingsDirty();
}

void DockSpace::focusPanel(const std::string& panel) { focusRequest_ = panel; }

std::string dockGroupWindowName(const std::string& groupId) { return "##group-" + groupId; }

DockSpace::TabState DockSpace::tabState(const std::string& panel) const
{
    TabState state;
    const int index = layout_.regionIndexOf(panel);
    if (index >= 0) {
        const DockRegion& region = layout_.regions[std::size_t(index)];
        const std::string* selected = layout_.selectedPanel(index);
        state.selected = selected && *selected == panel;
        state.windowName = "##dock-" + region.id;
    } else if (const int g = layout_.groupIndexOf(panel); g >= 0) {
        const DockGroup& group = layout_.groups[std::size_t(g)];
        state.floating = true;
        state.selected = !group.tabs.empty() &&
                         group.tabs[std::size_t(std::clamp(group.selected, 0, int(group.tabs.size()) - 1))] == panel;
        state.windowName = dockGroupWindowName(group.id);
    } else {
        return state;
    }
    state.docked = true;
    if (auto it = barHidden_.find(panel); it != barHidden_.end()) state.barHidden = it->second;
    if (state.barHidden) state.selected = true;  // the one shown tab of its region, whatever was selected
    if (auto it = drawn_.find(panel); it != drawn_.end()) {
        state.tabFrame = it->second.tabFrame;
        state.tabInSight = it->second.tabInSight;
        state.drawnFrame = it->second.frame;
        for (int i = 0; i < 4; ++i) state.rect[i] = it->second.rect[i];
    }
    return state;
}

std::uint32_t DockSpace::id() const { return ImHashStr("##ZeltDockSpace"); }

bool dockSpaceCentralRect(std::uint32_t dockSpaceId, float rect[4])
{
    const CentralNode& node = centralNode();
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (dockSpaceId == 0 || node.dockSpaceId != dockSpaceId || !ctx || node.frame != ctx->FrameCount) return false;
    for (int i = 0; i < 4; ++i) rect[i] = node.rect[i];
    return true;
}

void DockSpace::handleSplitters(ImVec2 workPos, ImVec2 workSize)
{
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 m = io.MousePos;
    const float grab = 4.0f;
    auto toPixels = [&](const DockLayout::Edge& e, ImVec2& a, ImVec2& b) {
        if (e.vertical) {
            a = ImVec2(workPos.x + e.at * workSize.x, workPos.y + e.from * workSize.y);
            b = ImVec2(a.x, workPos.y + e.to * workSize.y);
        } else {
            a = ImVec2(workPos.x + e.from * workSize.x, workPos.y + e.at * workSize.y);
            b = ImVec2(workPos.x + e.to * workSize.x, a.y);
        }
    };
    const DockLayout::Edge* hot = nullptr;
    std::vector<DockLayout::Edge> edges;
    if (!dragging_ && !ImGui::IsAnyItemActive() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        edges = layout_.innerEdges();
        for (const auto& e : edges) {
            ImVec2 a, b;
            toPixels(e, a, b);
            bool over = e.vertical ? (std::fabs(m.x - a.x) <= grab && m.y >= a.y && m.y <= b.y)
                                   : (std::fabs(m.y - a.y) <= grab && m.x >= a.x && m.x <= b.x);
            if (over) {
                hot = &e;
                break;
            }
        }
        if (hot && ImGui::IsMouseClicked(0)) {
            dragging_ = true;
            dragEdge_ = *hot;
        }
    }
    if (dragging_) {
        if (io.MouseDown[0]) {
            float to = dragEdge_.vertical ? (m.x - workPos.x) / workSize.x : (m.y - workPos.y) / workSize.y;
            dragEdge_.at = layout_.moveEdge(dragEdge_, to);
        } else {
            dragging_ = false;
            ImGui::MarkIniSettingsDirty();
        }
        hot = &dragEdge_;
    }
    if (hot) {
        ImGui::SetMouseCursor(hot->vertical ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
        ImVec2 a, b;
        toPixels(*hot, a, b);
        ImGui::GetForegroundDrawList()->AddLine(a, b, ImGui::GetColorU32(ImGuiCol_SeparatorActive), 3.0f);
    }
}

void DockSpace::draw(ImVec2 workPos, ImVec2 workSize, const std::function<bool(const std::string&)>& isShown,
                     const std::function<void(const std::string&)>& drawPanel)
{
    if (workSize.x <= 0 || workSize.y <= 0) return;
    handleSplitters(workPos, workSize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    for (std::size_t ri = 0; ri < layout_.regions.size(); ++ri) {
        DockRegion& region = layout_.regions[ri];
        bool anyShown = std::any_of(region.tabs.begin(), region.tabs.end(), isShown);
        if (!anyShown) continue;
        ImVec2 pos(workPos.x + region.rect.x0 * workSize.x, workPos.y + region.rect.y0 * workSize.y);
        ImVec2 size((region.rect.x1 - region.rect.x0) * workSize.x, (region.rect.y1 - region.rect.y0) * workSize.y);
        ImGui::SetNextWindowPos(pos);
        ImGui::SetNextWindowSize(size);
        if (!centralPanel.empty() && std::find(region.tabs.begin(), region.tabs.end(), centralPanel) != region.tabs.end()) {
            CentralNode& node = centralNode();
            node.dockSpaceId = id();
            node.frame = ImGui::GetFrameCount();
            node.rect[0] = pos.x;
            node.rect[1] = pos.y;
            node.rect[2] = size.x;
            node.rect[3] = size.y;
        }
        std::string windowId = "##dock-" + region.id;
        if (ImGui::Begin(windowId.c_str(), nullptr, flags)) drawTabs(region.id, region.tabs, region.selected, true, isShown, drawPanel);
        ImGui::End();
    }
    drawGroups(isShown, drawPanel);
    if (applySelection_ > 0) --applySelection_;
}

void DockSpace::drawTabs(const std::string& key, std::vector<std::string>& tabs, int& selected, bool hideLoneBar,
                         const std::function<bool(const std::string&)>& isShown,
                         const std::function<void(const std::string&)>& drawPanel)
{
    auto drawContents = [&](const std::string& panel) {
        const bool ownKeys = std::find(keysOwnPanels.begin(), keysOwnPanels.end(), panel) != keysOwnPanels.end();
        // Named after the panel, so a control can be found by the panel it is in; "##" keeps the name from
        // reading as a label of its own.
        const std::string child = "##panel " + panel;
        ImGui::BeginChild(child.c_str(), ImVec2(0, 0), false, ownKeys ? ImGuiWindowFlags_NoNavInputs : 0);
        Drawn& mark = drawn_[panel];
        mark.frame = ImGui::GetFrameCount();
        const ImVec2 at = ImGui::GetWindowPos(), extent = ImGui::GetWindowSize();
        mark.rect[0] = at.x;
        mark.rect[1] = at.y;
        mark.rect[2] = extent.x;
        mark.rect[3] = extent.y;
        DockedPanelScope scope(panel.c_str());
        drawPanel(panel);
        ImGui::EndChild();
    };
    int shownCount = 0;
    const std::string* lone = nullptr;
    for (const std::string& panel : tabs)
        if (isShown(panel)) {
            ++shownCount;
            lone = &panel;
        }
    for (const std::string& panel : tabs) barHidden_[panel] = false;
    if (hideLoneBar && shownCount == 1 &&
        std::find(loneTabsWithoutBar.begin(), loneTabsWithoutBar.end(), *lone) != loneTabsWithoutBar.end()) {
        const std::string panel = *lone;
        if (focusRequest_ == panel) focusRequest_.clear();
        barHidden_[panel] = true;
        drawn_[panel].tabFrame = ImGui::GetFrameCount();
        drawContents(panel);
        return;
    }
    std::string barId = "##tabs-" + key;
    // Tab labels take the chrome font at the title size, as floating panels' title bars do.
    pushScaledFont(skinState().chromeFont, chromeFontSize());
    const bool bar = ImGui::BeginTabBar(barId.c_str(), ImGuiTabBarFlags_FittingPolicyScroll);
    popScaledFont();
    if (!bar) return;
    for (std::size_t ti = 0; ti < tabs.size(); ++ti) {
        const std::string& panel = tabs[ti];
        if (!isShown(panel)) continue;
        ImGuiTabItemFlags tabFlags = 0;
        if (focusRequest_ == panel) {
            tabFlags |= ImGuiTabItemFlags_SetSelected;
            focusRequest_.clear();
        } else if (applySelection_ > 0 && int(ti) == selected) {
            tabFlags |= ImGuiTabItemFlags_SetSelected;
        }
        pushScaledFont(skinState().chromeFont, chromeFontSize());
        bool open = ImGui::BeginTabItem(panel.c_str(), nullptr, tabFlags);
        popScaledFont();
        drawn_[panel].tabFrame = ImGui::GetFrameCount();
        drawn_[panel].tabInSight = ImGui::IsItemVisible();
        // A right-click on the tab asks for the panel menu, which the shell draws for docked and floating panels
        // alike.
        if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
            PanelChrome& chrome = panelChrome();
            chrome.menuRequestName = panel;
            chrome.menuRequestOpen = nullptr;
            chrome.menuRequested = true;
        }
        if (open) {
            if (applySelection_ == 0 && selected != int(ti)) {
                selected = int(ti);
                ImGui::MarkIniSettingsDirty();
            }
            drawContents(panel);
            ImGui::EndTabItem();
        }
    }
    ImGui::EndTabBar();
}

void DockSpace::drawGroups(const std::function<bool(const std::string&)>& isShown,
                           const std::function<void(const std::string&)>& drawPanel)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    for (DockGroup& group : layout_.groups) {
        if (!std::any_of(group.tabs.begin(), group.tabs.end(), isShown)) continue;
        const ImVec4 model(group.x, group.y, group.w, group.h);
        auto placed = groupPlaced_.find(group.id);
        const bool moved = placed == groupPlaced_.end() || placed->second.x != model.x || placed->second.y != model.y ||
                           placed->second.z != model.z || placed->second.w != model.w;
        if (moved) {
            ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + group.x, vp->Pos.y + group.y), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(group.w, group.h), ImGuiCond_Always);
        }
        if (panelChrome().overlay) ImGui::SetNextWindowBgAlpha(0.88f);
        const std::string windowId = dockGroupWindowName(group.id);
        const ImGuiWindowFlags flags =
            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
        if (ImGui::Begin(windowId.c_str(), nullptr, flags)) {
            // What the user did to the window (a drag, a resize) goes back into the model, which imgui.ini keeps.
            const ImGuiWindow* window = ImGui::GetCurrentWindow();
            const ImVec4 now(window->Pos.x - vp->Pos.x, window->Pos.y - vp->Pos.y, window->Size.x, window->Size.y);
            if (!moved && (now.x != model.x || now.y != model.y || now.z != model.z || now.w != model.w))
                ImGui::MarkIniSettingsDirty();
            group.x = now.x;
            group.y = now.y;
            group.w = now.z;
            group.h = now.w;
            groupPlaced_[group.id] = now;
            drawTabs(group.id, group.tabs, group.selected, false, isShown, drawPanel);
        }
        ImGui::End();
    }
}

}  // namespace zelt::ui

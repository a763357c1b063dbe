/*
 * Begins and ends panels either as floating ImGui windows or as tabs whose contents the dock space
 * is drawing. A DockedPanelScope sets the name that beginPanel compares to pick the tab route.
 * beginPanel pushes one stack entry whatever it returns, and endPanel pops it to learn whether
 * ImGui::End is due, so the two calls must pair. The overlay state, the menu request and the flash
 * live in one shared PanelChrome. PanelRef::toggle asks panelPresence whether to show, hide or
 * focus a panel, and starts the flash that drawPanelFlash fades out.
 */
#include "ui/panel_window.h"

#include "ui/dock_space.h"
#include "ui/imgui_glue/window_appearing.h"
#include "ui/skin.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace zelt::ui {
namespace {

struct Accent {
    const char* name;
    float r, g, b;
};

// Rows are found by exact comparison with the window name, so a renamed panel needs its row
// renamed too or it loses its accent.
const Accent kAccents[] = {
    {"Open", 0.29f, 0.56f, 0.89f},          {"View 3D", 0.62f, 0.45f, 0.90f},
    {"View VR", 0.85f, 0.40f, 0.75f},       {"Draw / Edit", 0.95f, 0.70f, 0.20f},
    {"Surfaces", 0.55f, 0.80f, 0.25f},      {"Work plane", 0.20f, 0.75f, 0.85f},
    {"Point cloud edit", 0.15f, 0.72f, 0.60f}, {"Controls", 0.58f, 0.64f, 0.74f},
    {"Section", 0.95f, 0.50f, 0.15f},       {"Layers", 0.35f, 0.70f, 0.95f},
    {"Registration", 0.95f, 0.45f, 0.60f},  {"Control points", 0.90f, 0.30f, 0.30f},
    {"Properties", 0.88f, 0.80f, 0.35f},    {"Command line", 0.50f, 0.76f, 0.56f},
    {"Geometric features", 0.47f, 0.52f, 0.96f}, {"Scan grid", 0.30f, 0.85f, 0.75f},
    {"Outliner", 0.82f, 0.62f, 0.40f},      {"Autosave", 0.38f, 0.76f, 0.36f},
    {"Beta tools", 0.96f, 0.56f, 0.45f},    {"Debug options", 0.82f, 0.26f, 0.46f},
    {"Blender link", 0.96f, 0.60f, 0.24f},  {"Phone link", 0.42f, 0.86f, 0.56f},
};

// 0: no window begun; 1: a window of its own; 2: a tab of the dock space (nothing to end).
std::vector<unsigned char>& panelStack()
{
    static std::vector<unsigned char> stack;
    return stack;
}

// Returns the pointer itself by reference so that DockedPanelScope can set and restore it. The
// characters are not copied: a name must outlive its scope.
const char*& dockedName()
{
    static const char* name = nullptr;
    return name;
}

bool isImageWindow(const char* name)
{
    // The first test compares 12 characters, the whole length of "Spectator 3D", so a window name
    // with something after it matches too; the mirror's name must match in full.
    return std::strncmp(name, "Spectator 3D", 12) == 0 || std::strcmp(name, "VR mirror") == 0;
}

void maximiseButton(const char* name, ImGuiWindowFlags flags)
{
    // Panels never leave the main window here (they float inside it), so the button that maximises a panel's
    // own OS window over its monitor has nothing to act on and is not drawn.
    (void)name;
    (void)flags;
}

}  // namespace

PanelChrome& panelChrome()
{
    static PanelChrome chrome;
    return chrome;
}

// The earlier name is kept and put back by the destructor, so a scope opened inside another leaves
// the outer panel marked as docked once it closes.
DockedPanelScope::DockedPanelScope(const char* name) : previous_(dockedName()) { dockedName() = name; }
DockedPanelScope::~DockedPanelScope() { dockedName() = previous_; }
const char* dockedPanelBeingDrawn() { return dockedName(); }

ImU32 panelAccentColour(const char* name)
{
    for (const Accent& a : kAccents)
        if (std::strcmp(a.name, name) == 0) return ImGui::GetColorU32(ImVec4(a.r, a.g, a.b, 1));
    return 0;
}

bool beginPanel(const char* name, bool* open, ImGuiWindowFlags flags)
{
    auto& stack = panelStack();
    // A closed panel still gets an entry, because the caller calls endPanel regardless. Without it
    // that call would pop the entry of an enclosing panel.
    if (open && !*open) {
        stack.push_back(0);
        return false;
    }
    const char* docked = dockedName();
    // The surrounding window belongs to the dock space, so open and flags have no effect on this
    // route and endPanel must not end anything.
    if (docked && std::strcmp(docked, name) == 0) {
        stack.push_back(2);
        return true;
    }
    if (!windowMayAppear(name)) {
        // Waits a frame; the place or size its caller set must not fall to the next window begun.
        ImGui::GetCurrentContext()->NextWindowData.ClearFlags();
        stack.push_back(0);
        return false;
    }
    PanelChrome& chrome = panelChrome();
    // Both are needed: with a strip width of 0 the command line is an ordinary floating panel.
    const bool commandStrip = chrome.commandLine[2] > 0 && std::strcmp(name, "Command line") == 0;
    if (chrome.overlay && !commandStrip && !isImageWindow(name)) ImGui::SetNextWindowBgAlpha(0.88f);
    if (commandStrip) {
        // The strip has no title bar to expand it again, so a collapsed state left from its time
        // as a floating panel has to be undone here.
        ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
        ImGui::SetNextWindowPos(ImVec2(chrome.commandLine[0], chrome.commandLine[1]), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(chrome.commandLine[2], chrome.commandLine[3]), ImGuiCond_Always);
        ImGui::SetNextWindowBgAlpha(0.8f);
        // NoSavedSettings keeps the forced strip rectangle out of imgui.ini, where it would be
        // taken for the place the user gave the floating panel.
        flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    } else {
        // A floating panel opens centred the first time; afterwards imgui.ini keeps where the user put it.
        // A window that set its own place or size keeps it.
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        // ImGui holds one pending position and size for the next window, so setting them again
        // would replace the caller's. These flags tell which of the two are already set.
        const ImGuiNextWindowDataFlags next = ImGui::GetCurrentContext()->NextWindowData.Flags;
        // The pivot of one half centres the window on the point: in a 1600 x 900 viewport at (0,
        // 0), a 420 x 480 panel opens at (590, 210).
        if (!(next & ImGuiNextWindowDataFlags_HasPos))
            ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                    ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
        if (!(next & ImGuiNextWindowDataFlags_HasSize)) ImGui::SetNextWindowSize(ImVec2(420, 480), ImGuiCond_FirstUseEver);
    }
    // The title bar takes the chrome font at the title size for the begin only.
    pushScaledFont(skinState().chromeFont, chromeFontSize());
    const bool visible = ImGui::Begin(name, open, flags);
    popScaledFont();
    // Pushed even when Begin returned false, since ImGui wants an End for a collapsed or clipped
    // window as well.
    stack.push_back(1);
    // Kept outside the visible test so that the title bar of a collapsed panel also answers a
    // right click. It must follow Begin, while the current window is this panel; the hover test
    // drops clicks on a window lying over the title.
    if (!(flags & ImGuiWindowFlags_NoTitleBar) && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        if (window->TitleBarRect().Contains(ImGui::GetIO().MousePos) && ImGui::IsWindowHovered()) {
            chrome.menuRequestName = name;
            chrome.menuRequestOpen = open;
            chrome.menuRequested = true;
        }
    }
    if (visible) {
        maximiseButton(name, flags);
        // Adds 8 pixels above the first row, except for windows without vertical padding, whose
        // contents are meant to reach the edge.
        if (ImGui::GetStyle().WindowPadding.y > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 8);
    }
    return visible;
}

void endPanel()
{
    auto& stack = panelStack();
    // A surplus endPanel is ignored here rather than ending a window that some other code began.
    if (stack.empty()) return;
    const unsigned char bit = stack.back();
    stack.pop_back();
    if (bit == 1) ImGui::End();
}

// Drops the entries without calling ImGui::End, so it belongs between frames and not inside an
// open panel.
void clearPanelStack() { panelStack().clear(); }
int openPanelDepth() { return int(panelStack().size()); }

PanelPresence panelPresence(const char* name)
{
    PanelPresence p;
    ImGuiContext& g = *GImGui;
    if (DockSpace* dock = panelChrome().dock) {
        const DockSpace::TabState tab = dock->tabState(name);
        // A docked tab without a recorded tab frame falls through to the search for a floating
        // window of the same name.
        if (tab.docked && tab.tabFrame >= 0) {
            p.exists = p.docked = true;
            p.front = tab.selected;
            // The previous frame counts too, because this may be asked before the tab is drawn in
            // the current one.
            p.activeLastFrame = tab.drawnFrame >= g.FrameCount - 1;
            ImGuiWindow* region = ImGui::FindWindowByName(tab.windowName.c_str());
            // Comparing the root window lets focus in a child of the region, such as a scrolling
            // list, count as focus on the panel.
            p.focused = region && g.NavWindow && g.NavWindow->RootWindow == region;
            return p;
        }
    }
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (!window) return p;
    p.exists = true;
    p.front = true;
    p.activeLastFrame = window->WasActive;
    p.focused = g.NavWindow && g.NavWindow->RootWindow == window;
    return p;
}

void PanelRef::toggle(bool& flag, const char* name)
{
    const PanelPresence p = panelPresence(name);
    // A panel that was never drawn has nothing to focus or outline, so the flag is simply flipped.
    if (!p.exists) {
        flag = !flag;
        return;
    }
    // Hiding needs all four conditions. A shown panel in a back tab has front false, so the call
    // brings it forward instead of closing it.
    if (flag && p.activeLastFrame && p.front && p.focused) {
        flag = false;
        return;
    }
    flag = true;
    if (p.docked && panelChrome().dock) {
        panelChrome().dock->focusPanel(name);
        // The contents of a docked panel lie in its region's window, so keyboard focus goes to
        // that window's name and not the panel's.
        ImGui::SetWindowFocus(panelChrome().dock->tabState(name).windowName.c_str());
    } else {
        ImGui::SetWindowFocus(name);
    }
    panelChrome().flashName = name;
    panelChrome().flashStart = ImGui::GetTime();
}

void openOrFocusWindow(bool& flag, const char* name)
{
    // Focus is moved only for a window that was already shown; otherwise setting the flag is
    // enough. Unlike PanelRef::toggle, this never hides.
    if (flag) {
        if (panelChrome().dock && panelChrome().dock->tabState(name).docked)
            panelChrome().dock->focusPanel(name);
        else
            ImGui::SetWindowFocus(name);
    }
    flag = true;
}

void centerNextWindow(bool topMost)
{
    // Windows never leave the main window here, so staying on top of other OS windows needs nothing more.
    (void)topMost;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The Appearing condition centres the window whenever it shows up anew, and leaves it where
    // the user drags it while it stays open.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
}

bool panelFlashActive()
{
    const PanelChrome& chrome = panelChrome();
    return !chrome.flashName.empty() && ImGui::GetTime() - chrome.flashStart < 1.1;
}

void drawPanelFlash()
{
    PanelChrome& chrome = panelChrome();
    if (!panelFlashActive()) return;
    ImVec2 pos, size;
    // The rectangle is looked up again on each call, so the outline follows a panel that moves
    // during the flash.
    if (chrome.dock && chrome.dock->tabState(chrome.flashName).docked) {
        const DockSpace::TabState tab = chrome.dock->tabState(chrome.flashName);
        if (tab.drawnFrame < ImGui::GetFrameCount() - 1) return;
        pos = ImVec2(tab.rect[0], tab.rect[1]);
        size = ImVec2(tab.rect[2], tab.rect[3]);
    } else {
        ImGuiWindow* window = ImGui::FindWindowByName(chrome.flashName.c_str());
        if (!window || !window->WasActive) return;
        pos = window->Pos;
        size = window->Size;
    }
    const float f = float(1 - (ImGui::GetTime() - chrome.flashStart) / 1.1);
    ImGui::GetForegroundDrawList()->AddRect(ImVec2(pos.x + 1, pos.y + 1), ImVec2(pos.x + size.x - 1, pos.y + size.y - 1),
                                            IM_COL32(255, 214, 90, int(230 * f)), 6, 0, 2 + 2 * f);
}

}  // namespace zelt::ui

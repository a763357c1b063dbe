#include "links/automation_snapshot.h"

#include "core/frame_gaps.h"

#include "ui/dock_space.h"
#include "ui/imgui_glue/test_engine_hooks.h"
#include "ui/settings_search.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zelt::links {
namespace {

struct Registry {
    std::mutex mutex;  // the published snapshot and the label map
    AutomationSnapshot building, published;
    std::unordered_map<std::uint32_t, std::string> labels;  // only grows: an id keeps its last label for the run
    std::unordered_map<std::uint32_t, std::int32_t> itemIndex;  // UI thread only
    ImGuiContext* context = nullptr;
    GLFWwindow* mainWindow = nullptr;
    std::atomic<bool> busy{false};
    std::atomic<std::int32_t> cloudState{0};
    std::atomic<std::uint64_t> points{0};
    std::atomic<std::int32_t> cloudsOpen{0};
    std::atomic<std::uint32_t> dockspace{0};
    std::atomic<bool> clientConnected{false};
    std::atomic<int> slowFrameMs{0};
    std::atomic<std::uint64_t> slowFramesBegun{0};
    float view[4] = {0, 0, 0, 0};
    bool viewSet = false;
    std::uint32_t presses = 0;  // UI thread only
    std::atomic<std::uint32_t> takenPresses{0};
    std::atomic<std::uint64_t> mirrorPictures{0};
    FrameGaps gaps;  // under the mutex: every published frame since the last mark
};

Registry& reg()
{
    static Registry* r = new Registry;  // lives until the process ends; the pipe thread may outlive main
    return *r;
}

bool overlaps(const ImRect& a, const ImRect& clip)
{
    return a.Min.y < clip.Max.y && a.Max.y > clip.Min.y && a.Min.x < clip.Max.x && a.Max.x > clip.Min.x;
}

// What the widget draws of its label: the part before "##", in the font current while the item is made.
void measureLabel(ImGuiContext* ctx, const char* label, AutomationItem& item)
{
    const ImFont* font = ctx->Font;
    if (!font) return;
    const char* end = ImGui::FindRenderedTextEnd(label);
    item.labelWidth = font->CalcTextSizeA(ctx->FontSize, 1e9f, 0.0f, label, end).x;
    item.framePaddingX = ctx->Style.FramePadding.x;
    for (const char* p = label; p < end;) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        if (n <= 0) break;
        p += n;
        if (c >= 0x20 && !font->FindGlyphNoFallback(ImWchar(c))) ++item.missingGlyphs;
    }
}

}  // namespace

void automationItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id, void*)
{
    Registry& r = reg();
    if (ctx != r.context || id == 0) return;
    ImGuiWindow* window = ctx->CurrentWindow;
    AutomationItem item;
    item.id = id;
    item.minX = bb.Min.x;
    item.minY = bb.Min.y;
    item.maxX = bb.Max.x;
    item.maxY = bb.Max.y;
    item.windowId = window ? window->ID : 0;
    const ImGuiLastItemData& last = ctx->LastItemData;
    if (last.ID == id) {
        item.status = last.StatusFlags;
        if (last.InFlags & ImGuiItemFlags_Inputable) item.status |= kStatusInputable;
        item.disabled = (last.InFlags & ImGuiItemFlags_Disabled) != 0;
    }
    item.visible = window && overlaps(bb, window->ClipRect);
    r.itemIndex[id] = std::int32_t(r.building.items.size());
    r.building.items.push_back(item);
}

void automationItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, int flags, void*)
{
    Registry& r = reg();
    if (ctx != r.context || id == 0) return;
    auto it = r.itemIndex.find(id);
    if (it == r.itemIndex.end()) {
        AutomationItem item;
        item.id = id;
        item.windowId = ctx->CurrentWindow ? ctx->CurrentWindow->ID : 0;
        it = r.itemIndex.emplace(id, std::int32_t(r.building.items.size())).first;
        r.building.items.push_back(item);
    }
    AutomationItem& item = r.building.items[std::size_t(it->second)];
    const bool inputable = (item.status & kStatusInputable) != 0;
    item.status = flags | (inputable ? kStatusInputable : 0);
    item.hasInfo = true;
    if (label && *label) {
        item.labelOffset = std::int32_t(r.building.labels.size());
        const std::size_t n = std::strlen(label);
        item.labelLength = std::int32_t(n);
        r.building.labels.append(label, n);
        measureLabel(ctx, label, item);
    }
    ui::settingsSearchItemHook(ctx, id, label, flags);
}

void automationItemValue(ImGuiContext* ctx, ImGuiID id, const char* value, void*)
{
    Registry& r = reg();
    if (ctx != r.context || id == 0 || !value) return;
    auto it = r.itemIndex.find(id);
    if (it == r.itemIndex.end()) return;
    AutomationItem& item = r.building.items[std::size_t(it->second)];
    item.valueOffset = std::int32_t(r.building.labels.size());
    const std::size_t n = std::strlen(value);
    item.valueLength = std::int32_t(n);
    r.building.labels.append(value, n);
}

const char* automationItemLabel(ImGuiContext* ctx, ImGuiID id, void*)
{
    Registry& r = reg();
    if (ctx != r.context) return nullptr;
    std::lock_guard lock(r.mutex);
    auto it = r.labels.find(id);
    return it == r.labels.end() ? nullptr : it->second.c_str();
}

void setAutomationHooks(AutomationItemAddHook itemAdd, AutomationItemInfoHook itemInfo,
                        AutomationItemLabelHook itemLabel, AutomationItemValueHook itemValue)
{
    Registry& r = reg();
    if (!r.context) return;
    ui::ItemHooks hooks;
    hooks.itemAdd = itemAdd;
    hooks.itemInfo = itemInfo;
    hooks.findItemLabel = itemLabel;
    hooks.itemValue = itemValue;
    ui::setItemHooks(r.context, hooks);
}

void armAutomationRegistry(ImGuiContext* context, GLFWwindow* mainWindow)
{
    Registry& r = reg();
    r.context = context;
    r.mainWindow = mainWindow;
    r.presses = 0;
    setAutomationHooks(automationItemAdd, automationItemInfo, automationItemLabel, automationItemValue);
    r.building.items.reserve(2048);
    r.building.labels.reserve(32768);
}

void disarmAutomationRegistry()
{
    Registry& r = reg();
    setAutomationHooks(nullptr, nullptr, nullptr, nullptr);
    r.context = nullptr;
    r.mainWindow = nullptr;
}

void publishAutomationSnapshot()
{
    Registry& r = reg();
    ImGuiContext* ctx = r.context;
    if (!ctx) return;
    ImGuiContext& g = *ctx;
    AutomationSnapshot& s = r.building;
    s.frame = g.FrameCount;
    s.time = g.Time;
    s.fps = g.IO.Framerate;
    s.viewports = false;  // this build of Dear ImGui has no multi-viewport mode
    s.offsetX = s.offsetY = 0;
    if (r.mainWindow) {
        int x = 0, y = 0;
        glfwGetWindowPos(r.mainWindow, &x, &y);
        s.offsetX = float(x);
        s.offsetY = float(y);
    }
    s.mouseX = g.IO.MousePos.x;
    s.mouseY = g.IO.MousePos.y;
    s.mouseDown = 0;
    for (int i = 0; i < IM_ARRAYSIZE(g.IO.MouseDown); ++i)
        if (g.IO.MouseDown[i]) s.mouseDown |= 1 << i;
    s.keysDown = 0;
    for (bool down : g.IO.KeysDown) s.keysDown += down;
    for (float duration : g.IO.KeysDownDuration) r.presses += duration == 0.0f;
    for (bool clicked : g.IO.MouseClicked) r.presses += clicked;
    s.presses = r.presses + r.takenPresses.load();
    s.mirrorPictures = r.mirrorPictures.load();
    s.wantTextInput = g.IO.WantTextInput;
    s.navWindow = g.NavWindow ? g.NavWindow->Name : "";
    s.hoveredWindow = g.HoveredWindow ? g.HoveredWindow->Name : "";
    s.windows.clear();
    s.windowIndex.clear();
    s.windows.reserve(std::size_t(g.Windows.Size));
    for (ImGuiWindow* w : g.Windows) {
        if (!w->Active && !w->WasActive) continue;
        AutomationWindow aw;
        aw.id = w->ID;
        aw.name = w->Name;
        aw.root = w->RootWindow ? w->RootWindow->Name : w->Name;
        aw.x = w->Pos.x;
        aw.y = w->Pos.y;
        aw.w = w->Size.x;
        aw.h = w->Size.y;
        aw.scrollX = w->Scroll.x;
        aw.scrollY = w->Scroll.y;
        aw.scrollMaxX = w->ScrollMax.x;
        aw.scrollMaxY = w->ScrollMax.y;
        aw.clipMinX = w->InnerClipRect.Min.x;
        aw.clipMinY = w->InnerClipRect.Min.y;
        aw.clipMaxX = w->InnerClipRect.Max.x;
        aw.clipMaxY = w->InnerClipRect.Max.y;
        aw.visible = w->Active && !w->Hidden;
        // Panels are placed by our own dock model inside the main window; none is a docked tab of the library.
        aw.tabVisible = false;
        aw.docked = false;
        aw.collapsed = w->Collapsed;
        aw.focused = g.NavWindow == w;
        aw.child = (w->Flags & ImGuiWindowFlags_ChildWindow) != 0;
        aw.popup = (w->Flags & ImGuiWindowFlags_Popup) != 0;
        aw.modal = (w->Flags & ImGuiWindowFlags_Modal) != 0;
        aw.parentId = w->ParentWindow ? w->ParentWindow->ID : 0;
        s.windowIndex[aw.id] = std::int32_t(s.windows.size());
        s.windows.push_back(std::move(aw));
    }
    s.hasModal = false;
    s.modalName.clear();
    for (int i = g.OpenPopupStack.Size - 1; i >= 0; --i) {
        ImGuiWindow* w = g.OpenPopupStack[i].Window;
        if (w && (w->Flags & ImGuiWindowFlags_Modal)) {
            s.modalName = w->Name;
            s.modalX = w->Pos.x;
            s.modalY = w->Pos.y;
            s.modalW = w->Size.x;
            s.modalH = w->Size.y;
            s.hasModal = true;
            break;
        }
    }
    s.hasView = r.viewSet;
    s.viewMinX = r.view[0];
    s.viewMinY = r.view[1];
    s.viewMaxX = r.view[2];
    s.viewMaxY = r.view[3];
    r.viewSet = false;
    float central[4];
    s.hasCentral = ui::dockSpaceCentralRect(r.dockspace.load(), central);
    s.centralX = s.hasCentral ? central[0] : 0;
    s.centralY = s.hasCentral ? central[1] : 0;
    s.centralW = s.hasCentral ? central[2] : 0;
    s.centralH = s.hasCentral ? central[3] : 0;
    {
        std::lock_guard lock(r.mutex);
        for (const AutomationItem& it : s.items) {
            if (it.labelOffset < 0) continue;
            std::string& kept = r.labels[it.id];
            const std::string_view text(s.labels.data() + it.labelOffset, std::size_t(it.labelLength));
            if (kept != text) kept.assign(text);
        }
        std::swap(r.building, r.published);
        r.gaps.frame(steadySeconds());
    }
    r.building.items.clear();
    r.building.labels.clear();
    r.building.windows.clear();
    r.building.windowIndex.clear();
    r.itemIndex.clear();
    ctx->TestEngineHookItems = true;
}

void automationSetBusy(bool busy) { reg().busy.store(busy); }
void automationSetLoadState(std::int32_t state, std::uint64_t points, std::int32_t cloudsOpen)
{
    reg().cloudState.store(state);
    reg().points.store(points);
    reg().cloudsOpen.store(cloudsOpen);
}
void automationSetDockspace(std::uint32_t id) { reg().dockspace.store(id); }
void automationCountTakenPress() { reg().takenPresses.fetch_add(1); }
void automationCountMirrorPicture() { reg().mirrorPictures.fetch_add(1); }

void automationSetViewRect(float minX, float minY, float maxX, float maxY)
{
    Registry& r = reg();
    r.view[0] = minX;
    r.view[1] = minY;
    r.view[2] = maxX;
    r.view[3] = maxY;
    r.viewSet = true;
}
bool automationClientConnected() { return reg().clientConnected.load(); }
void automationSetClientConnected(bool connected) { reg().clientConnected.store(connected); }

bool automationSlowNextFrame(int milliseconds)
{
    static const bool honoured = [] {
        const char* v = std::getenv("ZELTA_TEST_SLOW_FRAME");
        return v && std::strcmp(v, "1") == 0;
    }();
    Registry& r = reg();
    if (!honoured || milliseconds <= 0) return false;
    const std::uint64_t before = r.slowFramesBegun.load();
    r.slowFrameMs.store(std::min(milliseconds, 10000));
    if (r.mainWindow) glfwPostEmptyEvent();  // an idle loop turns at once
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (r.slowFramesBegun.load() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r.slowFramesBegun.load() != before;
}

int automationTakeSlowFrame()
{
    Registry& r = reg();
    const int ms = r.slowFrameMs.exchange(0);
    if (ms > 0) r.slowFramesBegun.fetch_add(1);
    return ms;
}

AutomationLive automationLive()
{
    Registry& r = reg();
    return {r.busy.load(), r.cloudState.load(), r.points.load(), r.cloudsOpen.load()};
}

AutomationFrameGaps automationFrameGaps(bool mark)
{
    Registry& r = reg();
    const double now = steadySeconds();
    if (mark) r.gaps.begin(now);
    const FrameGaps& g = r.gaps;
    // The time since the last frame counts as a gap too: a UI thread held now shows before its frame comes.
    const double open = g.counting() ? now - g.last : 0;
    return {r.published.frame, g.frames, 1000 * std::max(g.longest, open), g.counting() ? now - g.start : 0};
}

std::mutex& automationSnapshotMutex() { return reg().mutex; }
const AutomationSnapshot& publishedAutomationSnapshot() { return reg().published; }

std::string lastItemLabel(std::uint32_t id)
{
    auto it = reg().labels.find(id);
    return it == reg().labels.end() ? std::string() : it->second;
}

const AutomationWindow* findSnapshotWindow(const AutomationSnapshot& s, std::uint32_t windowId)
{
    auto it = s.windowIndex.find(windowId);
    if (it == s.windowIndex.end() || it->second < 0 || std::size_t(it->second) >= s.windows.size()) return nullptr;
    return &s.windows[std::size_t(it->second)];
}

std::string labelDisplayPart(const std::string& label)
{
    if (label.size() < 2) return label;
    const std::size_t at = label.find("##");
    return at == std::string::npos ? label : label.substr(0, at);
}

}  // namespace zelt::links

#pragma once
// A description of the user interface as it was after one frame: every item Dear ImGui submitted (id,
// rectangle, window, label, state), every window, focus, modal, dock space and the 3D view. The UI thread builds
// one per frame and publishes it under one mutex; readers answer from the published one only.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct ImGuiContext;
struct ImRect;
struct GLFWwindow;

namespace zelt::links {

inline constexpr std::int32_t kStatusOpenable = 0x100000;
inline constexpr std::int32_t kStatusOpened = 0x200000;
inline constexpr std::int32_t kStatusCheckable = 0x400000;
inline constexpr std::int32_t kStatusChecked = 0x800000;
inline constexpr std::int32_t kStatusInputable = 0x1000000;

struct AutomationItem {
    std::uint32_t id = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::uint32_t windowId = 0;
    std::int32_t status = 0;
    bool disabled = false;
    bool hasInfo = false;
    bool visible = false;
    std::int32_t labelOffset = -1;
    std::int32_t labelLength = 0;
    // The value the item showed (in the snapshot's labels), when it told one.
    std::int32_t valueOffset = -1;
    std::int32_t valueLength = 0;
    // The shown part of the label in the item's font: its width, the frame padding the widget keeps on each
    // side, and how many of its characters that font lacks (they are drawn as the fallback glyph).
    float labelWidth = 0, framePaddingX = 0;
    std::int32_t missingGlyphs = 0;
};

struct AutomationWindow {
    std::uint32_t id = 0;
    std::string name, root;
    float x = 0, y = 0, w = 0, h = 0;
    float scrollX = 0, scrollY = 0, scrollMaxX = 0, scrollMaxY = 0;
    float clipMinX = 0, clipMinY = 0, clipMaxX = 0, clipMaxY = 0;
    bool visible = false, tabVisible = false, docked = false;
    float tabX = 0, tabY = 0, tabW = 0, tabH = 0;
    bool collapsed = false, focused = false, child = false, popup = false, modal = false;
    std::uint32_t parentId = 0;
};

struct AutomationSnapshot {
    std::int32_t frame = 0;
    double time = 0;
    float fps = 0;
    bool viewports = false;
    float offsetX = 0, offsetY = 0;
    float mouseX = 0, mouseY = 0;
    // The mouse buttons held (bit i: button i) and how many keys are held, as this frame's UI saw them, and the
    // presses (a key or a button going down) the UI has seen since it started: a test's input waits until the UI
    // took it in.
    std::int32_t mouseDown = 0, keysDown = 0;
    std::uint32_t presses = 0;
    // The VR mirror's pictures the window has taken in since it started: a new one is a later frame of the session.
    std::uint64_t mirrorPictures = 0;
    bool wantTextInput = false;
    std::string navWindow, hoveredWindow;
    std::string modalName;
    float modalX = 0, modalY = 0, modalW = 0, modalH = 0;
    bool hasModal = false;
    float centralX = 0, centralY = 0, centralW = 0, centralH = 0;
    bool hasCentral = false;
    float viewMinX = 0, viewMinY = 0, viewMaxX = 0, viewMaxY = 0;
    bool hasView = false;
    std::vector<AutomationItem> items;
    std::string labels;
    std::vector<AutomationWindow> windows;
    std::unordered_map<std::uint32_t, std::int32_t> windowIndex;
};

// --- the registry (one per process) ---

// The item hooks of the registered UI context (calls for any other context are ignored).
void automationItemAdd(ImGuiContext* ctx, const ImRect& bb, std::uint32_t id, void* user);
void automationItemInfo(ImGuiContext* ctx, std::uint32_t id, const char* label, int statusFlags, void* user);
// The label an id last had (for the library's debug windows), or null.
const char* automationItemLabel(ImGuiContext* ctx, std::uint32_t id, void* user);
using AutomationItemAddHook = void (*)(ImGuiContext*, const ImRect&, std::uint32_t, void*);
using AutomationItemInfoHook = void (*)(ImGuiContext*, std::uint32_t, const char*, int, void*);
using AutomationItemLabelHook = const char* (*)(ImGuiContext*, std::uint32_t, void*);
// The value an item showed this frame.
void automationItemValue(ImGuiContext* ctx, std::uint32_t id, const char* value, void* user);
using AutomationItemValueHook = void (*)(ImGuiContext*, std::uint32_t, const char*, void*);
// Installs the hooks on the registered context at once; nulls uninstall them.
void setAutomationHooks(AutomationItemAddHook itemAdd, AutomationItemInfoHook itemInfo,
                        AutomationItemLabelHook itemLabel, AutomationItemValueHook itemValue);

// Arms the registry for a UI context: installs the item hooks and reserves room. The main window gives the
// offset of coordinates when multi-viewport mode is off (null in headless tests).
void armAutomationRegistry(ImGuiContext* context, GLFWwindow* mainWindow);
void disarmAutomationRegistry();

// Completes and publishes the frame's snapshot; once a frame, right after Dear ImGui rendered.
void publishAutomationSnapshot();

// Per-frame values from the frame loop.
void automationSetBusy(bool busy);
void automationSetLoadState(std::int32_t state, std::uint64_t points, std::int32_t cloudsOpen);
// The main dock space's id; the snapshot's central node is looked up from it. Stays until the next call.
void automationSetDockspace(std::uint32_t id);
void automationSetViewRect(float minX, float minY, float maxX, float maxY);
// A key press the UI took in within the frame of its release (a character typed into a text field, both handed
// over in one frame): no frame saw it held, so it is counted among the presses here.
void automationCountTakenPress();
// A new picture of the VR mirror taken in by the window.
void automationCountMirrorPicture();
bool automationClientConnected();
void automationSetClientConnected(bool connected);
// A test's slow frame on purpose: the next frame turn sleeps this long before it reads the window's events, so
// what the test sends meanwhile reaches the program in one batch, as on a loaded machine. Waits (at most 5 s)
// until the frame loop has begun the sleep; false when it did not, or when the program was not started with
// ZELTA_TEST_SLOW_FRAME=1 (the only programs that honour it).
bool automationSlowNextFrame(int milliseconds);
// The frame loop's side, at the start of a turn: the sleep asked for (0: none), marked begun.
int automationTakeSlowFrame();

struct AutomationLive {
    bool busy;
    std::int32_t cloudState;
    std::uint64_t points;
    std::int32_t cloudsOpen;
};
AutomationLive automationLive();

// The frames published since the script's mark and the longest time between two of them (the time since the last
// one included), for a job timed from outside: `mark` starts the count again from now. Caller holds the mutex.
struct AutomationFrameGaps {
    std::int32_t frame;
    int frames;
    double longestMs, seconds;
};
AutomationFrameGaps automationFrameGaps(bool mark);

// The published snapshot and the label map, under the snapshot mutex (readers hold the lock while reading).
std::mutex& automationSnapshotMutex();
const AutomationSnapshot& publishedAutomationSnapshot();
// The last non-empty label an id had in any frame of the run (caller holds the mutex); empty when none.
std::string lastItemLabel(std::uint32_t id);

const AutomationWindow* findSnapshotWindow(const AutomationSnapshot& snapshot, std::uint32_t windowId);
std::string labelDisplayPart(const std::string& label);

}  // namespace zelt::links

#pragma once
// The library's item hooks (built with IMGUI_ENABLE_TEST_ENGINE) forward to these callbacks. The UI item
// registry sets them; with none set, every hook does nothing.
#include <imgui.h>

struct ImGuiContext;
struct ImRect;

namespace zelt::ui {

struct ItemHooks {
    void (*itemAdd)(ImGuiContext* ctx, const ImRect& bb, ImGuiID id, void* user) = nullptr;
    void (*itemInfo)(ImGuiContext* ctx, ImGuiID id, const char* label, int statusFlags, void* user) = nullptr;
    void (*log)(ImGuiContext* ctx, const char* text, void* user) = nullptr;
    // The value an item shows (a combo's choice, a field's number), told by the item once it is drawn.
    void (*itemValue)(ImGuiContext* ctx, ImGuiID id, const char* value, void* user) = nullptr;
    // Returns a label for an id (or null); used by the library's own debug windows.
    const char* (*findItemLabel)(ImGuiContext* ctx, ImGuiID id, void* user) = nullptr;
    void* user = nullptr;
};

// Installs the callbacks and switches the library's item hooks on in ctx (or off when hooks has no callback).
void setItemHooks(ImGuiContext* ctx, const ItemHooks& hooks);
const ItemHooks& itemHooks();
// Tells the item hooks of the current context the value item id shows; nothing when they are off.
void reportItemValue(ImGuiID id, const char* value);

}  // namespace zelt::ui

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
    // Returns a label for an id (or null); used by the library's own debug windows.
    const char* (*findItemLabel)(ImGuiContext* ctx, ImGuiID id, void* user) = nullptr;
    void* user = nullptr;
};

// Installs the callbacks and switches the library's item hooks on in ctx (or off when hooks has no callback).
void setItemHooks(ImGuiContext* ctx, const ItemHooks& hooks);
const ItemHooks& itemHooks();

}  // namespace zelt::ui

// Compiled into the zelt_imgui library itself (the library calls these), so the link order of the static
// libraries cannot drop them.
#include "ui/imgui_glue/test_engine_hooks.h"

#include <imgui_internal.h>

#include <cstdarg>
#include <cstdio>

namespace zelt::ui {
namespace {
ItemHooks gHooks;
}

void setItemHooks(ImGuiContext* ctx, const ItemHooks& hooks)
{
    gHooks = hooks;
    if (ctx)
        ctx->TestEngineHookItems =
            hooks.itemAdd != nullptr || hooks.itemInfo != nullptr || hooks.log != nullptr || hooks.itemValue != nullptr;
}

void reportItemValue(ImGuiID id, const char* value)
{
    ImGuiContext* ctx = GImGui;
    if (gHooks.itemValue && ctx && ctx->TestEngineHookItems && value) gHooks.itemValue(ctx, id, value, gHooks.user);
}

const ItemHooks& itemHooks() { return gHooks; }

}  // namespace zelt::ui

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, const ImRect& bb, ImGuiID id)
{
    const auto& h = zelt::ui::itemHooks();
    if (h.itemAdd) h.itemAdd(ctx, bb, id, h.user);
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags)
{
    const auto& h = zelt::ui::itemHooks();
    if (h.itemInfo) h.itemInfo(ctx, id, label, int(flags), h.user);
}

void ImGuiTestEngineHook_Log(ImGuiContext* ctx, const char* fmt, ...)
{
    const auto& h = zelt::ui::itemHooks();
    if (!h.log) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    h.log(ctx, text, h.user);
}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext* ctx, ImGuiID id)
{
    const auto& h = zelt::ui::itemHooks();
    return h.findItemLabel ? h.findItemLabel(ctx, id, h.user) : nullptr;
}

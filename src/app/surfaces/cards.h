#pragma once
// What the Surfaces panel's cards share: the five button accents and a help marker after the last item.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdarg>
#include <cstdio>

#include "ui/property_rows.h"

namespace zelt::surfaces_ui {

inline const ImVec4 kOrange(0.88f, 0.53f, 0.18f, 1.0f);
inline const ImVec4 kBlue(0.30f, 0.52f, 0.90f, 1.0f);
inline const ImVec4 kTeal(0.13f, 0.66f, 0.60f, 1.0f);
inline const ImVec4 kGreyBlue(0.42f, 0.48f, 0.58f, 1.0f);
inline const ImVec4 kGreen(0.27f, 0.66f, 0.35f, 1.0f);
inline const ImVec4 kWarning(1.0f, 0.75f, 0.3f, 1.0f);

// A text line that is also an item of its own, so the UI automation reads it like any label.
inline void colouredLineV(const ImVec4* colour, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    if (colour) ImGui::TextColored(*colour, "%s", text);
    else ImGui::TextUnformatted(text);
    const ImGuiID id = ImGui::GetID(text);
    ImGui::ItemAdd(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), id, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text, 0);
}

inline void line(const char* format, ...) IM_FMTARGS(1);
inline void line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    colouredLineV(nullptr, format, args);
    va_end(args);
}

inline void colouredLine(const ImVec4& colour, const char* format, ...) IM_FMTARGS(2);
inline void colouredLine(const ImVec4& colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    colouredLineV(&colour, format, args);
    va_end(args);
}

// A sentence wrapped at the panel's edge, an item of its own like `line`.
inline void wrappedLine(const char* text)
{
    ImGui::TextWrapped("%s", text);
    const ImGuiID id = ImGui::GetID(text);
    ImGui::ItemAdd(ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), id, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(id, text, 0);
}

inline void helpAfter(const char* text)
{
    ImGui::SameLine();
    ui::helpMarker(text);
}

}  // namespace zelt::surfaces_ui

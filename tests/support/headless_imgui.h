#pragma once
// A Dear ImGui context for panels driven without a window or renderer: display size set, no ini file, and the
// font atlas built so NewFrame/Render work. Shared by the tests and the benchmarks.
#include <imgui.h>

namespace zelt::test {

inline ImGuiContext* createHeadlessImGui(ImVec2 displaySize = ImVec2(1600, 900))
{
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = displaySize;
    io.IniFilename = nullptr;
    unsigned char* pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    return ctx;
}

}  // namespace zelt::test

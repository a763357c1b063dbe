#pragma once
// The 3D view's prompt lines: text on a dark pill over the image, registered as an item of the window so the
// UI automation reads it like any label.
#include <string>

#include <imgui.h>

namespace zelt {

void drawPromptLine(ImDrawList* list, const ImVec2& at, const std::string& text, ImU32 colour);

}  // namespace zelt

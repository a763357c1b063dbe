#pragma once
// The section heading of the registration dialogs: a label over a separator.
#include <imgui.h>

namespace zelt {

inline void regHeading(const char* text)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

}  // namespace zelt

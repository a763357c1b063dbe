#pragma once
// Small pieces of the registration windows: the section heading of the dialogs, and texts that tell the
// automation snapshot what they say (a result line, a cloud's state) so that it can be read from outside.
#include <imgui.h>

#include "ui/reported_text.h"

namespace zelt {

inline void regHeading(const char* text)
{
    ImGui::Spacing();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

}  // namespace zelt

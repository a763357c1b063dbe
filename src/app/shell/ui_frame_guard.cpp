// A frame stopped by a system error leaves windows begun and styles pushed; the library's own recovery closes
// them, so the next Render and the next frame are sound.
#include "app/shell/ui_frame_guard.h"

#include "scene/vr_shared.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>
#include <system_error>

namespace zelt {

bool runGuardedUiFrame(const std::function<void()>& frame, VrShared& shared)
{
    try {
        frame();
        return true;
    } catch (const std::system_error& e) {
        ImGui::ErrorCheckEndFrameRecover(nullptr);
        const std::string text = std::string("This frame stopped early: ") + e.what();
        std::fprintf(stderr, "[ui] %s\n", text.c_str());
        std::fflush(stderr);
        try {
            shared.setStatus(text);
        } catch (const std::system_error&) {
            // The status line's own lock failed too; stderr has it.
        }
        return false;
    }
}

}  // namespace zelt

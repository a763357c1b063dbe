#pragma once
// A Properties panel over its own scene in a headless UI context: the base of the tests that click its rows.
#include "ui/properties_panel.h"

#include "scene/vr_shared.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"

#include <imgui.h>

#include <functional>

namespace zelt::test {

struct PropertiesPanelHarness {
    ImGuiContext* ctx = createHeadlessImGui();
    ImGuiItems items{ctx};
    VrShared vr;
    UndoHistory history;
    ui::PropertiesPanel panel;
    std::function<void()> draw;  // one frame of the panel, set by the test
    PropertiesPanelHarness() = default;
    PropertiesPanelHarness(const PropertiesPanelHarness&) = delete;
    PropertiesPanelHarness& operator=(const PropertiesPanelHarness&) = delete;
    ~PropertiesPanelHarness() { ImGui::DestroyContext(ctx); }

    ui::PropertyEditContext edits() { return ui::PropertyEditContext{vr, history, -1}; }
    // The rows inside a "Properties" window at the top left, 600 pixels wide.
    static void inPanelWindow(float height, const std::function<void()>& rows)
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, height));
        ImGui::Begin("Properties");
        rows();
        ImGui::End();
    }
    // A click into the field at `at`, its text replaced by `text` (all selected, then typed over), and Enter,
    // which leaves a one-line field; a multi-line one is left by a click at `leaveAt`.
    void typeInto(ImVec2 at, const char* text, ImVec2 leaveAt = ImVec2(-1, -1))
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = 13;
        io.KeyMap[ImGuiKey_A] = 'A';
        io.KeyMap[ImGuiKey_Backspace] = 8;
        items.frame(draw, at, true);
        items.frame(draw, at, false);
        io.KeyCtrl = io.KeysDown['A'] = true;
        items.frame(draw, at, false);
        io.KeyCtrl = io.KeysDown['A'] = false;
        io.KeysDown[8] = true;
        items.frame(draw, at, false);
        io.KeysDown[8] = false;
        io.AddInputCharactersUTF8(text);
        items.frame(draw, at, false);
        if (leaveAt.x >= 0) {
            items.clickAt(leaveAt, draw);
        } else {
            io.KeysDown[13] = true;
            items.frame(draw, at, false);
            io.KeysDown[13] = false;
        }
        frames();
    }
    // A few frames, so every row has been laid out and its place is known.
    void frames()
    {
        items.forget();
        for (int i = 0; i < 3; ++i) items.frame(draw);
    }
};

}  // namespace zelt::test

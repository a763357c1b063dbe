#pragma once
// Finds the items a headless ImGui frame drew by their label (through the library's item hooks) and drives the
// mouse to them, so widget tests address controls by item id the way the automation socket does.
#include "ui/imgui_glue/test_engine_hooks.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace zelt::test {

class ImGuiItems {
public:
    explicit ImGuiItems(ImGuiContext* ctx) : ctx_(ctx)
    {
        ui::ItemHooks hooks;
        hooks.itemAdd = [](ImGuiContext*, const ImRect& bb, ImGuiID id, void* user) {
            static_cast<ImGuiItems*>(user)->rects_[id] = bb;
        };
        hooks.itemInfo = [](ImGuiContext*, ImGuiID id, const char* label, int, void* user) {
            if (label) static_cast<ImGuiItems*>(user)->ids_[label] = id;
        };
        hooks.user = this;
        ui::setItemHooks(ctx_, hooks);
    }
    ~ImGuiItems() { ui::setItemHooks(ctx_, ui::ItemHooks{}); }
    ImGuiItems(const ImGuiItems&) = delete;
    ImGuiItems& operator=(const ImGuiItems&) = delete;

    // One frame: the mouse at a position with the left button as given, the drawing, then Render.
    void frame(const std::function<void()>& draw, ImVec2 mouse = ImVec2(-1, -1), bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    bool has(const std::string& label) const { return ids_.count(label) != 0; }
    ImGuiID id(const std::string& label) const
    {
        auto it = ids_.find(label);
        return it == ids_.end() ? 0 : it->second;
    }
    ImRect rect(const std::string& label) const
    {
        auto it = rects_.find(id(label));
        return it == rects_.end() ? ImRect() : it->second;
    }
    ImVec2 centre(const std::string& label) const { return rect(label).GetCenter(); }
    // Items that report no label (a combo's box) by their id.
    ImRect rectOf(ImGuiID id) const
    {
        auto it = rects_.find(id);
        return it == rects_.end() ? ImRect() : it->second;
    }
    void clickAt(ImVec2 at, const std::function<void()>& draw)
    {
        frame(draw, at, false);
        frame(draw, at, true);
        frame(draw, at, false);
        frame(draw, at, false);
    }
    // Moves to the item, presses and releases the left button (four frames).
    void click(const std::string& label, const std::function<void()>& draw)
    {
        const ImVec2 at = centre(label);
        frame(draw, at, false);
        frame(draw, at, true);
        frame(draw, at, false);
        frame(draw, at, false);
    }
    void forget()
    {
        ids_.clear();
        rects_.clear();
    }

private:
    ImGuiContext* ctx_;
    std::unordered_map<std::string, ImGuiID> ids_;
    std::unordered_map<ImGuiID, ImRect> rects_;
};

}  // namespace zelt::test

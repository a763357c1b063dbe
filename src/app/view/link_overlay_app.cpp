// The connections between the clouds over the 3D view image.
#include <algorithm>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/view/link_overlay.h"
#include "ui/property_rows.h"

namespace zelt {

void drawCloudLinks(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    VrShared& s = app.shared;
    // Links need a current ImGui window, since the labels' ids and items are registered in it.
    if (s.specShowLinks.load() == 0) return;
    const float alpha = s.specLinkAlpha.load();
    const float width = std::clamp(s.specLinkWidth.load(), 0.5f, 12.0f);
    ViewTools& tools = app.viewTools;
    int index = 0;
    for (const CloudLink& l : app.cloudList.cloudLinks) {
        const int a = app.cloudList.loadedSlotForId(l.cloudA), b = app.cloudList.loadedSlotForId(l.cloudB);
        ImVec2 pa, pb;
        // A link is skipped unless both clouds are loaded and both pivots project. The index is
        // not advanced then, so ids number the drawn links, not the stored ones.
        if (a < 0 || b < 0 || !tools.cloudPivotOnScreen(a, -1, pa) || !tools.cloudPivotOnScreen(b, -1, pb)) continue;
        // Pivots come back relative to the image, while the draw list wants screen positions.
        pa = ImVec2(imageMin.x + pa.x, imageMin.y + pa.y);
        pb = ImVec2(imageMin.x + pb.x, imageMin.y + pb.y);
        // The registration's confidence needs its pair record, which only a registration run keeps.
        const LinkJudgement j = judgeLink(l.quality0, false, 0.0, alpha);
        // The underlay goes first and is 3 pixels wider, leaving a 1.5 pixel rim on either side of
        // the coloured line.
        list->AddLine(pa, pb, linkUnderlay(alpha), width + 3.0f);
        list->AddLine(pa, pb, j.colour, width);
        const ImVec2 at((pa.x + pb.x) * 0.5f + 5.0f, (pa.y + pb.y) * 0.5f - 8.0f);
        ui::drawTextBox(list, at, j.label.c_str(), j.colour);
        char id[32];
        std::snprintf(id, sizeof id, "##cloudLink%d", index++);
        const ImGuiID itemId = ImGui::GetID(id);
        const ImVec2 size = ImGui::CalcTextSize(j.label.c_str());
        // ItemAdd registers the label's rectangle without moving the layout cursor, and NoNav
        // keeps keyboard navigation from stopping on it.
        ImGui::ItemAdd(ImRect(at, ImVec2(at.x + size.x, at.y + size.y)), itemId, nullptr, ImGuiItemFlags_NoNav);
        [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
        IMGUI_TEST_ENGINE_ITEM_INFO(itemId, j.label.c_str(), 0);
    }
}

}  // namespace zelt

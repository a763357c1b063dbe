// The connections between the clouds over the 3D view image.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/guided/guided.h"
#include "app/view/tools.h"
#include "scene/vr_shared.h"
#include "app/view/overlays/link_overlay.h"
#include "ui/property_rows.h"

namespace zelt {

namespace {

// A label over the view that the UI automation reads as an item of the window.
void reportLabel(const ImVec2& at, const char* label, const char* id)
{
    // The id is hashed within the current window, so two labels of one frame need different id
    // strings.
    const ImGuiID itemId = ImGui::GetID(id);
    const ImVec2 size = ImGui::CalcTextSize(label);
    // ItemAdd registers the rectangle without moving the layout cursor, so the label takes no room
    // in the window; NoNav keeps keyboard navigation from stopping on it.
    ImGui::ItemAdd(ImRect(at, ImVec2(at.x + size.x, at.y + size.y)), itemId, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(itemId, label, 0);
}

// The pair a guided registration shows, while no link joins it yet: dashed from the moving cloud's pivot toward
// the fixed one's, labelled with the pose on show.
void drawGuidedPair(App& app, ImDrawList* list, const ImVec2& imageMin, float alpha, float width)
{
    const GuidedState& g = app.guided.state;
    if (!g.active || g.pairCloudA == 0 || g.pairCloudB == 0) return;
    // A link stores its two clouds in either order, so both are compared. Once one joins the pair,
    // the loop over the links in drawCloudLinks handles it and a second line here would cover it.
    for (const CloudLink& l : app.cloudList.cloudLinks)
        if ((l.cloudA == g.pairCloudA && l.cloudB == g.pairCloudB) || (l.cloudA == g.pairCloudB && l.cloudB == g.pairCloudA))
            return;
    // A negative slot means the cloud is not loaded; it is tested before the pivots are asked for.
    const int fixed = app.cloudList.loadedSlotForId(g.pairCloudA), moving = app.cloudList.loadedSlotForId(g.pairCloudB);
    ImVec2 pa, pb;
    if (fixed < 0 || moving < 0 || !app.viewTools.cloudPivotOnScreen(fixed, -1, pa) ||
        !app.viewTools.cloudPivotOnScreen(moving, -1, pb))
        return;
    // The pivots come relative to the view image, while the draw list wants window-system pixels,
    // hence the image's corner is added.
    pa = ImVec2(imageMin.x + pa.x, imageMin.y + pa.y);
    pb = ImVec2(imageMin.x + pb.x, imageMin.y + pb.y);
    char label[48] = "no match";
    double confidence = 0;
    bool hasConfidence = false;
    if (!g.poses.empty()) {
        // The index is held to the list, so one left over from a longer list shows the last pose:
        // index 5 of 3 poses reads pose 2. The list is known not to be empty here, which keeps the
        // upper bound at 0 or more.
        const GuidedCandidate& c = g.poses[std::size_t(std::clamp(g.poseIndex, 0, int(g.poses.size()) - 1))];
        // A negative structure value is passed on as absent. When no confidence comes back the
        // label stays "no match" and the line is grey.
        hasConfidence = pairConfidence(c.fit, c.rmse, c.structure >= 0, c.structure, c.colour, confidence);
        if (hasConfidence) std::snprintf(label, sizeof label, "conf %.0f%%  (not accepted yet)", 100.0 * confidence);
    } else if (g.poseShown) {
        std::snprintf(label, sizeof label, "%s", app.guided.inSameBundle(g.pairCloudA, g.pairCloudB) ? "connected by you" : "placed by hand");
    }
    const ImU32 colour = linkColour(hasConfidence, confidence, alpha);
    const float dx = pa.x - pb.x, dy = pa.y - pb.y, length = std::sqrt(dx * dx + dy * dy);
    // Pivots that fall within a pixel of each other have no usable direction; leaving here also
    // keeps the division below from a zero length, and the label is dropped with the line.
    if (length <= 1.0f) return;
    const ImVec2 unit(dx / length, dy / length);
    const auto dashes = [&](ImU32 c, float w) {
        // Each dash is 10 pixels with a gap of 6, starting at the moving cloud, and the last is
        // cut at the end: a length of 40 gives 0 to 10, 16 to 26 and 32 to 40.
        for (float s = 0; s < length; s += 16.0f) {
            const float e = std::min(s + 10.0f, length);
            list->AddLine(ImVec2(pb.x + unit.x * s, pb.y + unit.y * s), ImVec2(pb.x + unit.x * e, pb.y + unit.y * e), c, w);
        }
    };
    // The whole underlay goes first and is 3 pixels wider, so a dark rim of 1.5 pixels shows on
    // both sides of the coloured dashes.
    dashes(linkUnderlay(alpha), width + 3.0f);
    dashes(colour, width);
    const ImVec2 at((pa.x + pb.x) * 0.5f + 5.0f, (pa.y + pb.y) * 0.5f - 8.0f);
    ui::drawTextBox(list, at, label, colour);
    reportLabel(at, label, "##guidedPairLink");
}

}  // namespace

void drawCloudLinks(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    VrShared& s = app.shared;
    // Zero hides the guided pair as well as the links. The settings are loaded once before the
    // loop, so a change made meanwhile cannot give the links of one frame different looks.
    if (s.specShowLinks.load() == 0) return;
    const float alpha = s.specLinkAlpha.load();
    const float width = std::clamp(s.specLinkWidth.load(), 0.5f, 12.0f);
    ViewTools& tools = app.viewTools;
    int index = 0;
    for (const CloudLink& l : app.cloudList.cloudLinks) {
        const int a = app.cloudList.loadedSlotForId(l.cloudA), b = app.cloudList.loadedSlotForId(l.cloudB);
        ImVec2 pa, pb;
        if (a < 0 || b < 0 || !tools.cloudPivotOnScreen(a, -1, pa) || !tools.cloudPivotOnScreen(b, -1, pb)) continue;
        pa = ImVec2(imageMin.x + pa.x, imageMin.y + pa.y);
        pb = ImVec2(imageMin.x + pb.x, imageMin.y + pb.y);
        // The registration's confidence needs its pair record, which only a registration run keeps.
        const LinkJudgement j = judgeLink(l.quality0, false, 0.0, alpha);
        list->AddLine(pa, pb, linkUnderlay(alpha), width + 3.0f);
        list->AddLine(pa, pb, j.colour, width);
        const ImVec2 at((pa.x + pb.x) * 0.5f + 5.0f, (pa.y + pb.y) * 0.5f - 8.0f);
        ui::drawTextBox(list, at, j.label.c_str(), j.colour);
        char id[32];
        // The number counts the links drawn, not their place in the list, so it is unique within a
        // frame but shifts when an earlier link is skipped.
        std::snprintf(id, sizeof id, "##cloudLink%d", index++);
        reportLabel(at, j.label.c_str(), id);
    }
    // Comes last, so the pair under registration lies over the accepted links.
    drawGuidedPair(app, list, imageMin, alpha, width);
}

}  // namespace zelt

// The first-person line and the global-shift banner of the late pass.
#include "app/view/overlays/notices.h"

#include <algorithm>
#include <cstdio>

#include <imgui_internal.h>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/view/shell.h"
#include "app/view/tools.h"
#include "app/clouds/global_shift.h"
#include "app/common/prompt_line.h"
#include "scene/vr_shared.h"
#include "app/view/input/toolbar.h"
#include "ui/skin.h"

namespace zelt {

float shiftBannerFade(double age)
{
    if (!(age >= 0.0 && age < kShiftBannerSeconds)) return 0.0f;
    return float(std::clamp(kShiftBannerSeconds - age, 0.0, 1.0));
}

ImVec2 firstPersonLineAt(const ImVec2& imageMin, const ImVec2& imageSize, const ImVec2& textSize, bool beside,
                         const ImVec2& ballCentre)
{
    float right = imageMin.x + imageSize.x - 8.0f, top = imageMin.y + 6.0f;
    if (beside) {
        right = ballCentre.x - kAxisBallRadius - 8.0f;
        top = ballCentre.y - (textSize.y + 6.0f) * 0.5f;
    }
    return ImVec2(std::max(right - (textSize.x + 18.0f), imageMin.x + 8.0f), top);
}

void drawFirstPersonLine(App& app, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    const std::string line =
        app.shared.lengthText().format("First-person - wheel: %.2f m/s (Esc releases)", double(app.view.camera.flySpeed));
    const char* text = line.c_str();
    // The toolbar was laid out this frame only when flying began during it: the ball still shows.
    const ViewToolbar& toolbar = app.viewTools.toolbar;
    const ImVec2 at = firstPersonLineAt(imageMin, imageSize, ImGui::CalcTextSize(text), toolbar.laidOut, toolbar.centre);
    drawPromptLine(list, at, text, IM_COL32(200, 210, 230, 230));
}

void drawGlobalShiftBanner(App& app, ImDrawList* list, const ImVec2& imageMin, const ImVec2& imageSize)
{
    // Only a landing under a shift in force is announced: a cloud that needed none landed where its file says.
    double shift[3];
    if (!globalShift(app, shift)) return;
    const float fade = shiftBannerFade(ImGui::GetTime() - app.cloudList.landingTime);
    if (fade <= 0.0f) return;
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize() * 1.15f;
    const ImVec2 text = font->CalcTextSizeA(fontSize, 1e9f, 0.0f, kShiftBannerText);
    const ImVec2 boxMin(imageMin.x + (imageSize.x - text.x) * 0.5f - 18.0f,
                        imageMin.y + 0.4f * imageSize.y - text.y * 0.5f - 10.0f);
    const ImVec2 boxMax(boxMin.x + text.x + 36.0f, boxMin.y + text.y + 20.0f);
    list->AddRectFilled(boxMin, boxMax, IM_COL32(8, 10, 16, int(225.0f * fade)), 8.0f);
    ImVec4 teal = ui::paletteColour(ui::Palette::Teal);
    teal.w = 0.9f * fade;
    list->AddRect(boxMin, boxMax, ImGui::ColorConvertFloat4ToU32(teal), 8.0f, 0, 1.5f);
    list->AddText(font, fontSize, ImVec2(boxMin.x + 18.0f, boxMin.y + 10.0f), IM_COL32(235, 240, 248, int(255.0f * fade)),
                  kShiftBannerText);
    // An item of the window, so the UI automation reads the banner like any label.
    const ImGuiID id = ImGui::GetID("##shiftBanner");
    ImGui::ItemAdd(ImRect(boxMin, boxMax), id, nullptr, ImGuiItemFlags_NoNav);
    [[maybe_unused]] ImGuiContext& g = *GImGui;  // the hook macro reads the context as g
    IMGUI_TEST_ENGINE_ITEM_INFO(id, kShiftBannerText, 0);
}

}  // namespace zelt

// The heading sizes: window titles (and docked tabs) and section card headers drawn at their multiples of the
// body text outside the studio skin, whose chrome keeps the body size; the body text itself is left alone, and
// without the faces nothing is pushed.
#include "ui/panel_window.h"
#include "ui/section_cards.h"
#include "ui/skin.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/headless_imgui.h"

namespace zelt::ui {
namespace {

class HeadingSizes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        skinState() = SkinState{};
        // The built-in font stands in for the bold and header faces, which are scaled from their own size.
        ImFont* face = ImGui::GetIO().Fonts->Fonts[0];
        skinState().chromeFont = face;
        skinState().headerFont = face;
        panelChrome() = PanelChrome{};
        resetCards();
        setSectionAnimMs(0);
    }
    void TearDown() override
    {
        skinState() = SkinState{};
        panelChrome() = PanelChrome{};
        resetCards();
        setSectionAnimMs(60);
        ImGui::DestroyContext(ctx_);
    }
    // The title bar's height of a floating panel and the height a closed card's header takes, in one frame;
    // the body text's size is checked after both.
    void measure(float& title, float& card, float& body)
    {
        bool shown = true;
        ImGui::NewFrame();
        clearPanelStack();
        if (beginPanel("Surfaces", &shown)) {
            ImGuiWindow* w = ImGui::GetCurrentWindow();
            title = w->DC.CursorStartPos.y - w->Pos.y - ImGui::GetStyle().WindowPadding.y;
            const float before = ImGui::GetCursorPosY();
            if (beginCard("Shape", ImVec4(0.13f, 0.66f, 0.60f, 1), false, "shape")) endCard();
            card = ImGui::GetCursorPosY() - before - ImGui::GetStyle().ItemSpacing.y;
            body = ImGui::GetFontSize();
        }
        endPanel();
        ImGui::Render();
    }
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(HeadingSizes, TitlesAndCardsFollowTheirScalesOutsideTheStudioSkin)
{
    struct Case {
        int skin;
        float titleScale, cardScale;
        float titleFactor, cardFactor;  // expected multiples of the body size
    } cases[] = {
        {kSkinNewLook, 1.2f, 1.3f, 1.2f, 1.3f},
        {kSkinNewLook, 2.0f, 0.8f, 2.0f, 0.8f},
        {kSkinOldLook, 3.0f, 2.5f, 3.0f, 2.5f},
        {kSkinStudio, 2.0f, 2.0f, 1.0f, 1.0f},
    };
    const float framePad = ImGui::GetStyle().FramePadding.y;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skin " << c.skin << ", title x" << c.titleScale << ", card x" << c.cardScale);
        skinState().skin = c.skin;
        skinState().titleScale = c.titleScale;
        skinState().cardScale = c.cardScale;
        float title = 0, card = 0, body = 0;
        measure(title, card, body);
        const float bodyPx = bodyFontSize();
        EXPECT_NEAR(body, ImGui::GetIO().Fonts->Fonts[0]->FontSize, 0.01f) << "the body text keeps its size after the headings";
        EXPECT_NEAR(title, bodyPx * c.titleFactor + 2 * framePad, 1.0f);
        EXPECT_NEAR(card, bodyPx * c.cardFactor + 2 * framePad, 1.0f);
    }
}

TEST_F(HeadingSizes, WithoutTheFacesTitlesAndCardsKeepTheBodySize)
{
    skinState().chromeFont = nullptr;
    skinState().headerFont = nullptr;
    skinState().titleScale = 2.5f;
    skinState().cardScale = 2.5f;
    float title = 0, card = 0, body = 0;
    measure(title, card, body);
    const float framePad = ImGui::GetStyle().FramePadding.y;
    EXPECT_NEAR(title, body + 2 * framePad, 1.0f);
    EXPECT_NEAR(card, body + 2 * framePad, 1.0f);
}

}  // namespace
}  // namespace zelt::ui

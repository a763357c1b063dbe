// Property rows and the small widgets, driven by item id in a headless ImGui context.
#include "ui/property_rows.h"

#include "ui/section_cards.h"
#include "ui/skin.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "support/headless_imgui.h"
#include "support/imgui_items.h"

namespace zelt::ui {
namespace {

// Each test builds its own ImGui context, but the skin and the card states live outside it. They
// are therefore put back to defaults here, so a skin chosen by the scrubbing test cannot change
// how a later test behaves.
class Rows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        skinState() = SkinState{};
        resetCards();
    }
    void TearDown() override
    {
        skinState() = SkinState{};
        ImGui::DestroyContext(ctx_);
    }
    // A panel window of the given width at the top-left corner.
    static void panel(float width, const std::function<void()>& rows)
    {
        // The window sits at the screen origin and has no title bar, so content starts at the
        // window padding and tests can give mouse positions as plain screen coordinates, such as x
        // = 20 for a row's label.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 600));
        ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoTitleBar);
        rows();
        ImGui::End();
    }
    ImGuiContext* ctx_ = nullptr;
};

TEST(FmtThousands, GroupsOfThreeFromTheRight)
{
    struct Case {
        std::uint64_t n;
        // 999 and 1000 stand on either side of the first comma. The last case is the largest
        // 64-bit value, whose 20 digits leave a leading group of two.
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                 {18446744073709551615ull, "18,446,744,073,709,551,615"}};
    for (const Case& c : cases) EXPECT_EQ(fmtThousands(c.n), c.text);
}

TEST(PropControlId, LongLabelsAreCutSoSharedPrefixesShareAnId)
{
    // The two labels differ only in their 92nd character. An id of 95 characters holds the prefix
    // "##p_" (4) and 91 characters of the label, so the A and the B are both cut off and the ids
    // are equal. Rows in one window must therefore differ within their first 91 characters.
    const std::string a = std::string(91, 'x') + "A", b = std::string(91, 'x') + "B";
    EXPECT_EQ(propControlId(a.c_str()).size(), 95u);
    EXPECT_EQ(propControlId(a.c_str()), propControlId(b.c_str()));
    // A label's own "##" suffix stays in the control id, so rows that show the same text can still
    // be told apart.
    EXPECT_EQ(propControlId("Size##pts"), "##p_Size##pts");
}

TEST_F(Rows, TheControlStartsAtTheColumnAndItsWidthIsClamped)
{
    test::ImGuiItems items(ctx_);
    float v = 1;
    struct Case {
        float window;
        float width;
    } cases[] = {{260, 40}, {2000, 320}};
    // The narrow window leaves too little room and gets the lower bound of 40, while the wide one
    // would give more than the upper bound of 320. The left edge stays at the column in both.
    for (const Case& c : cases) {
        // The recorder is shared by both cases, so it is emptied first; otherwise the check below
        // could be met by the item of the previous case.
        items.forget();
        items.frame([&] { panel(c.window, [&] { propDragFloat("Opacity", &v, 0.01f, 0, 1, "%.2f"); }); });
        ASSERT_TRUE(items.has("##p_Opacity"));
        const ImRect r = items.rect("##p_Opacity");
        EXPECT_FLOAT_EQ(r.Min.x, kPropColumnX) << "window " << c.window;
        EXPECT_FLOAT_EQ(r.GetWidth(), c.width) << "window " << c.window;
    }
}

TEST_F(Rows, ALabelWiderThanItsColumnWrapsInsideItAndTheNextRowComesUnderIt)
{
    test::ImGuiItems items(ctx_);
    float v = 1, w = 1;
    struct Case {
        const char* label;
        bool wraps;
    } cases[] = {{"Straighten under vegetation up to", true}, {"Cell size", false}};
    for (const Case& c : cases) {
        items.forget();
        items.frame([&] {
            panel(600, [&] {
                propDragFloat(c.label, &v, 1, 0, 200, "%.0f m");
                propDragFloat("Next", &w, 1, 0, 200, "%.0f m");
            });
        });
        // The distance is taken between the tops of the two controls, so it covers the whole first
        // row including its spacing. An unwrapped row advances by exactly one frame height plus
        // item spacing.
        const ImRect row = items.rect(propControlId(c.label)), next = items.rect("##p_Next");
        EXPECT_FLOAT_EQ(row.Min.x, kPropColumnX) << c.label;
        const float oneRow = ImGui::GetFrameHeightWithSpacing();
        // The extra pixel means that a rounding difference alone cannot pass for a second line of
        // label text.
        if (c.wraps)
            EXPECT_GT(next.Min.y - row.Min.y, oneRow + 1) << "the label's second line takes room: " << c.label;
        else
            EXPECT_FLOAT_EQ(next.Min.y - row.Min.y, oneRow) << c.label;
    }
}

TEST_F(Rows, InsideACardTheMarkerRoomIsKeptOutsideItIsSubtracted)
{
    test::ImGuiItems items(ctx_);
    float v = 1, w = 1;
    float outside = 0, inside = 0, room = 0;
    auto draw = [&] {
        panel(460, [&] {
            propDragFloat("Out", &v, 0.01f, 0, 1);
            if (beginCard("Card", ImVec4(0.3f, 0.5f, 0.9f, 1), true)) {
                // The room has to be read while the card is open, because the same call gives 0
                // once endCard has run.
                room = helpMarkerRoom();
                propDragFloat("In", &w, 0.01f, 0, 1);
                endCard();
            }
        });
    };
    // ImGui carries some layout measures over from the previous frame, so several frames are drawn
    // before the rectangles are read.
    for (int i = 0; i < 3; ++i) items.frame(draw);
    outside = items.rect("##p_Out").Max.x;
    inside = items.rect("##p_In").Max.x;
    const float marker = helpMarkerWidth() + ImGui::GetStyle().ItemSpacing.x + 2;
    EXPECT_FLOAT_EQ(room, marker);
    EXPECT_EQ(helpMarkerRoom(), 0.0f);  // restored after the card
    // Each control ends one marker's room short of its own area's right edge.
    EXPECT_LT(inside, 460);
    EXPECT_LT(outside, 460 - marker + 1);
}

TEST_F(Rows, ChoiceButtonsSetTheIndexOfTheClickedItem)
{
    test::ImGuiItems items(ctx_);
    const char* const names[] = {"Off", "Low", "High"};
    int current = 0;
    bool changed = false;
    // Press and release fall in different frames, so the result is or-ed together; a plain
    // assignment would let a later frame's false overwrite the true.
    auto draw = [&] { panel(600, [&] { changed |= propChoiceRow("Quality", &current, names, 3); }); };
    items.frame(draw);
    ASSERT_TRUE(items.has("High"));
    EXPECT_FLOAT_EQ(items.rect("Off").Min.x, kPropColumnX);
    items.click("High", draw);
    EXPECT_EQ(current, 2);
    EXPECT_TRUE(changed);
}

TEST_F(Rows, ScrubbingOnlyInTheStudioSkinShiftFinerCtrlCoarser)
{
    test::ImGuiItems items(ctx_);
    float v = 50;
    // The drag speed passed is 0, so the step comes from the range: 100 / 400 = 0.25 per pixel,
    // and 10 px add 2.5. The expected values show Shift dividing that by ten (0.25) and Ctrl
    // multiplying it by ten (25).
    auto draw = [&] { panel(600, [&] { propDragFloat("Gain", &v, 0, 0, 100, "%.1f"); }); };
    struct Case {
        int skin;
        bool shift, ctrl;
        float expected;  // after dragging the label 10 px right from 50
    } cases[] = {{kSkinNewLook, false, false, 50},
                 {kSkinStudio, false, false, 52.5f},   // step (100 - 0) / 400 per pixel
                 {kSkinStudio, true, false, 50.25f},
                 {kSkinStudio, false, true, 75},
                 {kSkinStudio, true, true, 50.25f}};  // Shift wins
    for (const Case& c : cases) {
        skinState().skin = c.skin;
        v = 50;
        // A frame must be drawn before the row's rectangle can be looked up for the mouse
        // position.
        items.frame(draw);
        // The label sits at the row's left; press on it and move right.
        const ImVec2 at(20, items.rect("##p_Gain").GetCenter().y);
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = c.shift;
        io.KeyCtrl = c.ctrl;
        // The mouse first hovers, then presses, moves and releases, one frame each. The press at
        // the starting point fixes where the drag begins, so the whole 10 px arrive in the single
        // move frame.
        items.frame(draw, at, false);
        items.frame(draw, at, true);
        items.frame(draw, ImVec2(at.x + 10, at.y), true);
        items.frame(draw, ImVec2(at.x + 10, at.y), false);
        // Key state stays in the context's IO between frames, so it is cleared here to keep a
        // modifier out of the next case's first frame.
        io.KeyShift = io.KeyCtrl = false;
        EXPECT_NEAR(v, c.expected, 1e-3) << "skin " << c.skin << " shift " << c.shift << " ctrl " << c.ctrl;
    }
}

TEST_F(Rows, AnEyeDraggedAcrossAColumnPaintsTheFirstOnesValueAndAltClickChangesNothing)
{
    test::ImGuiItems items(ctx_);
    bool eyes[3] = {true, true, false};
    int results[3] = {};
    auto draw = [&] {
        panel(300, [&] {
            for (int i = 0; i < 3; ++i) {
                // The three eyes use the same "##eye" label, so the pushed index is what gives
                // each its own ImGui id.
                ImGui::PushID(i);
                const int r = eyeToggle("##eye", &eyes[i]);
                // Only a non-zero result is stored, because the frames after the event report 0
                // and would erase it.
                if (r) results[i] = r;
                ImGui::PopID();
            }
        });
    };
    items.frame(draw);
    const float x = 20;
    // The 8 is the window padding above the first row, and half a frame height leads to the middle
    // of that eye. Each further eye lies one frame height plus item spacing lower.
    const float y0 = 8 + ImGui::GetFrameHeight() * 0.5f;
    const float step = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
    items.frame(draw, ImVec2(x, y0), false);
    // The press turns the first eye from true to false, and that false is what the drag hands on.
    // The second eye changes and reports a paint; the third already holds the value and reports 0.
    items.frame(draw, ImVec2(x, y0), true);
    items.frame(draw, ImVec2(x, y0 + step), true);
    items.frame(draw, ImVec2(x, y0 + 2 * step), true);
    items.frame(draw, ImVec2(x, y0 + 2 * step), false);
    EXPECT_FALSE(eyes[0]);
    EXPECT_FALSE(eyes[1]);
    EXPECT_FALSE(eyes[2]);  // already hidden: left alone
    EXPECT_EQ(results[0], kEyeToggled);
    EXPECT_EQ(results[1], kEyePainted);
    EXPECT_EQ(results[2], 0);

    // Cleared so that the toggle reported by the drag above is not taken for the result of the Alt
    // click.
    results[0] = 0;
    ImGui::GetIO().KeyAlt = true;
    items.frame(draw, ImVec2(x, y0), false);
    items.frame(draw, ImVec2(x, y0), true);
    items.frame(draw, ImVec2(x, y0), false);
    ImGui::GetIO().KeyAlt = false;
    // An Alt click only reports kEyeSolo and leaves the bool as it was, so acting on the solo
    // request is up to the caller.
    EXPECT_EQ(results[0], kEyeSolo);
    EXPECT_FALSE(eyes[0]);
}

TEST_F(Rows, IconTogglesInvertOnClickAndReportTheirItem)
{
    test::ImGuiItems items(ctx_);
    // The two flags start at opposite values, so one click checks the change to true and the other
    // the change to false.
    bool locked = false, linked = true;
    auto draw = [&] {
        panel(300, [&] {
            padlockButton("##lock", &locked);
            linkToggle("##link", &linked);
            dragGrip("##grip");
        });
    };
    items.frame(draw);
    ASSERT_TRUE(items.has("##lock") && items.has("##link") && items.has("##grip"));
    items.click("##lock", draw);
    items.click("##link", draw);
    EXPECT_TRUE(locked);
    EXPECT_FALSE(linked);
}

TEST_F(Rows, TheLastLabelIsTakenOnceForItsWindowAndFrame)
{
    std::string label;
    ImGuiID window = 0;
    float v = 0;
    // The frame is opened by hand rather than through the item recorder, because the label has to
    // be taken before the frame ends.
    ImGui::NewFrame();
    panel(400, [&] {
        propDragFloat("Point size##pts", &v, 0.1f, 0, 10);
        // The id is read inside the panel, where the current window is still the one that drew the
        // row.
        window = ImGui::GetCurrentWindow()->ID;
    });
    // Asking with another window's id fails without using up the label, so the next call still
    // gets it. That call returns the visible part, without "##pts", and consumes it.
    EXPECT_FALSE(takeLastPropLabel(window + 1, label));
    EXPECT_TRUE(takeLastPropLabel(window, label));
    EXPECT_EQ(label, "Point size");
    EXPECT_FALSE(takeLastPropLabel(window, label));
    ImGui::Render();
}

TEST_F(Rows, AnIntegerRowScrubbedSlowlyCarriesTheFraction)
{
    test::ImGuiItems items(ctx_);
    skinState().skin = kSkinStudio;
    int v = 5;
    auto draw = [&] {
        panel(600, [&] {
            propLabel("Count");
            sliderIntScrub("##p_Count", &v, 0, 40);  // step max(40 / 400, 0.02) = 0.1 per pixel
        });
    };
    items.frame(draw);
    const ImVec2 at(20, items.rect("##p_Count").GetCenter().y);
    items.frame(draw, at, false);
    items.frame(draw, at, true);
    // Five moves of one pixel add 5 x 0.1 = 0.5, which is not yet a whole unit. The button stays
    // down into the next loop, so both loops form one drag; at 12 px the sum is 1.2 and the value
    // goes up by one. Were each 0.1 rounded away on its own, the count would stay at 5 however far
    // the mouse went.
    for (int i = 1; i <= 5; ++i) items.frame(draw, ImVec2(at.x + 1.0f * float(i), at.y), true);
    EXPECT_EQ(v, 5);  // half a unit so far
    for (int i = 6; i <= 12; ++i) items.frame(draw, ImVec2(at.x + 1.0f * float(i), at.y), true);
    EXPECT_EQ(v, 6);
    items.frame(draw, ImVec2(at.x + 12, at.y), false);
}

}  // namespace
}  // namespace zelt::ui

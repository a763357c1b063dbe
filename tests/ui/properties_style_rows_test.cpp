// The transparency and line-style rows over selected lines and Points: one drag is one change for all of them,
// a mixed line style offers every style and hides the dash length, and a picked style is one undo step.
#include "ui/properties_panel_harness.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

namespace zelt::ui {
namespace {

// Draws just the transparency and line-style rows for a dashed line, a solid line and a lone
// Point. The constructor gives them different dash styles and alphas, so the rows start from mixed
// values. Each frame copies the three items from the scene, and edits made in the rows go back to
// that scene and its undo history, where the tests read them.
struct StylePanel : test::PropertiesPanelHarness {
    std::uint32_t dashed = 0, solid = 0, point = 0;
    StylePanel()
    {
        vr.editDrawing([&](draw::Drawing& d) {
            dashed = d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({1, 0, 0}, "0"), "0");
            solid = d.addLine(d.createPoint({0, 1, 0}, "0"), d.createPoint({1, 1, 0}, "0"), "0");
            point = d.createPoint({5, 5, 0}, "0");
            d.findEntity(dashed)->ds = 1;
            d.findPoint(point)->rgba[3] = 128;
            return true;
        });
        draw = [this] {
            PropertiesSnapshot snap;
            {
                // The lock covers only the copying; it is released before the rows run, as they
                // may write to the same drawing.
                std::lock_guard lock(vr.stateMutex);
                snap.entities = {*vr.drawing.findEntity(dashed), *vr.drawing.findEntity(solid)};
                snap.points = {*vr.drawing.findPoint(point)};
            }
            inPanelWindow(400, [&] { panel.transparencyLineStyleRows(edits(), snap, {dashed, solid}, {point}); });
        };
    }
    std::uint8_t alpha(bool ofPoint)
    {
        std::lock_guard lock(vr.stateMutex);
        return ofPoint ? vr.drawing.findPoint(point)->rgba[3] : vr.drawing.findEntity(solid)->rgba[3];
    }
};

TEST(PropertiesStyleRows, ADragOfTheTransparencyIsOneChangeForTheLinesAndThePoint)
{
    StylePanel s;
    s.frames();
    ASSERT_TRUE(s.items.has("##transp"));
    const ImRect slider = s.items.rect("##transp");
    const ImVec2 from(slider.Min.x + slider.GetWidth() * 0.2f, slider.GetCenter().y);
    const ImVec2 to(slider.Min.x + slider.GetWidth() * 0.5f, slider.GetCenter().y);
    // The pointer first rests on the slider with the button up, so that the press in the next
    // frame lands on an item already hovered.
    s.items.frame(s.draw, from, false);
    s.items.frame(s.draw, from, true);
    for (int i = 1; i <= 5; ++i)
        s.items.frame(s.draw, ImVec2(from.x + (to.x - from.x) * float(i) / 5, from.y), true);
    EXPECT_TRUE(s.history.undoStack.empty()) << "nothing is applied while the slider is held";
    EXPECT_EQ(s.alpha(false), 255);
    s.items.frame(s.draw, to, false);
    s.items.frame(s.draw, to, false);
    EXPECT_EQ(s.history.undoStack.size(), 1u) << "the whole drag is one step";
    EXPECT_EQ(s.alpha(false), s.alpha(true)) << "lines and Point take one transparency";
    // Half way along the slider means an alpha near 127; the bounds leave room for the slider's
    // padding. The line started at 255, so a value in this range shows that the drag reached it.
    EXPECT_GT(s.alpha(false), 100);
    EXPECT_LT(s.alpha(false), 160);
}

TEST(PropertiesStyleRows, AMixedLineStyleHidesTheDashLengthAndAPickIsOneStepForBoth)
{
    StylePanel s;
    s.frames();
    EXPECT_FALSE(s.items.has("##dashlen")) << "one is solid, one dashed";
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    s.items.clickAt(s.items.rectOf(ImHashStr("##p_Line style", 0, window->ID)).GetCenter(), s.draw);
    ASSERT_TRUE(s.items.has("Dotted")) << "the styles are offered";
    s.items.click("Dotted", s.draw);
    EXPECT_EQ(s.history.undoStack.size(), 1u);
    {
        std::lock_guard lock(s.vr.stateMutex);
        // The lines started with the styles 1 and 0; both now hold 2, and the single step covers
        // the two changes.
        EXPECT_EQ(s.vr.drawing.findEntity(s.dashed)->ds, 2);
        EXPECT_EQ(s.vr.drawing.findEntity(s.solid)->ds, 2);
    }
    s.frames();
    EXPECT_TRUE(s.items.has("##dashlen")) << "a common style that is not solid has a dash length";
}

}  // namespace
}  // namespace zelt::ui

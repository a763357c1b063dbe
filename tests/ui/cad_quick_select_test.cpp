/*
 * Runs Quick Select on a small drawing by filling in the console's filter fields and calling
 * `applyQuickSelect`, then reading the session's selection and last console line. The filter keeps
 * its fields between calls, so each step sets only what differs from the one before, and
 * reordering the steps changes what they test. Without Append, a call replaces the selection. A
 * second test draws the dialogs with several windows open and a full list of extra angles,
 * checking that drawing leaves the list's size alone.
 */
#include <cstring>
#include "cad/cad_console.h"

#include <gtest/gtest.h>

#include "cad/cad_session.h"
#include "imgui.h"
#include "support/headless_imgui.h"
#include "ui/cad_console_panels.h"

namespace zelt {
namespace {

TEST(CadQuickSelect, FiltersByPropertyAndAppendsWithoutRepeats)
{
    test::CadSession s;
    // The lengths are 1 and 10, on either side of the limit of 5 used below.
    const std::uint32_t shortLine = s.addLine({0, 0, 0}, {1, 0, 0});
    const std::uint32_t longLine = s.addLine({0, 5, 0}, {10, 5, 0});
    auto& q = s.console.quickSelect;
    q.objectType = 1;  // Line
    q.property = 3;    // Length
    q.op = 2;          // greater than
    // The value is typed text and may carry a unit: 10 > 5 holds, 1 > 5 does not.
    std::strcpy(q.value, "5 m");
    s.console.applyQuickSelect(s.ctx);
    EXPECT_EQ(s.ctx.selectedEntities(), std::vector<unsigned>{longLine});
    EXPECT_EQ(s.lastLine(), "Quick Select: 1 selected");

    // The same filter again with Append: the long line is listed once, not twice.
    q.append = true;
    s.console.applyQuickSelect(s.ctx);
    EXPECT_EQ(s.lastLine(), "Quick Select: 1 selected");

    q.append = false;
    // Type, property and limit still apply, so this takes the lines that are not longer than 5,
    // which leaves the short one.
    q.mode = 1;  // exclude: everything the test does not hold for
    s.console.applyQuickSelect(s.ctx);
    EXPECT_EQ(s.ctx.selectedEntities(), std::vector<unsigned>{shortLine});

    // Area: only closed entities have one; the open lines are never taken, not even by "greater than 0".
    const std::uint32_t square = [&] {
        // An id of 0 means no polyline was made, and the edit then reports that nothing changed.
        // The final `true` closes the outline, which is what gives it an area.
        std::uint32_t id = 0;
        s.vr.editDrawing([&](draw::Drawing& d) {
            id = d.addPolyline({d.createPoint({20, 0, 0}), d.createPoint({22, 0, 0}), d.createPoint({22, 3, 0}),
                                d.createPoint({20, 3, 0})},
                               true);
            return id != 0;
        });
        return id;
    }();
    // Type 0 lets both lines and the polyline through, so the property alone decides. The square
    // measures 22 - 20 = 2 by 3 - 0 = 3, an area of 6, which the equality test matches.
    q.objectType = 0;
    q.property = 5;
    q.op = 0;
    q.mode = 0;
    std::strcpy(q.value, "6");
    s.console.applyQuickSelect(s.ctx);
    EXPECT_EQ(s.ctx.selectedEntities(), std::vector<unsigned>{square});
    q.op = 2;
    std::strcpy(q.value, "0");
    s.console.applyQuickSelect(s.ctx);
    EXPECT_EQ(s.ctx.selectedEntities(), std::vector<unsigned>{square});

    q.mode = 0;
    q.objectType = 0;
    q.property = 1;  // colour
    q.op = 0;
    std::strcpy(q.value, "BYLAYER");
    s.console.applyQuickSelect(s.ctx);
    // No entity was given a colour of its own, so both lines and the square match.
    EXPECT_EQ(s.ctx.selectedEntities().size(), 3u);
}

TEST(CadQuickSelect, WindowsDrawHeadless)
{
    ImGuiContext* ctx = test::createHeadlessImGui(ImVec2(1200, 900));
    test::CadSession s;
    s.console.historyOpen = s.console.settingsOpen = s.console.quickSelectOpen = true;
    // The list starts at its limit, so the check after the loop would show if drawing the settings
    // window cut it short.
    s.console.polarExtra.assign(CadConsole::kMaxPolarExtra, 15.0);
    // ImGui may need a first frame to measure a new window before showing it, so one frame would
    // not be enough to draw the contents.
    for (int i = 0; i < 3; ++i) {
        ImGui::NewFrame();
        drawCadDialogs(s.console, s.ctx);
        ImGui::Render();
    }
    EXPECT_EQ(s.console.polarExtra.size(), CadConsole::kMaxPolarExtra);
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt

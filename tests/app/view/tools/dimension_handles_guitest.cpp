// A dimension in the running program: a click on its line selects it, Delete removes it in one undo step and
// Ctrl+Z brings it back; a press on its line's handle drags the line, one undo step.
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A 4 m aligned dimension along X at the origin, lifted 0.5 m, in a project whose work plane (the ground) is on,
// so the dragged cursor lands on it; the program opened on it with its view in front. `label` is the
// dimension's text.
void startOnDimension(const test::TempDir& dir, test::AppProcess& app, Ui& ui, Rect& label)
{
    const auto pack = dir / "dims.zelta";
    {
        VrShared scene;
        Dimension d;
        d.kind = 0;
        d.a = {-2, 0, 0};
        d.b = {2, 0, 0};
        d.off = {0, 0, 0.5};
        scene.dimensions.push_back(d);
        WorkPlane ground;
        ground.name = "GROUND";
        scene.workPlanes.push_back(ground);
        scene.activePlane = 0;
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
    }
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    ASSERT_TRUE(ui.connect());
    // Without a cloud the view is a tab behind others: its tab brings it to the front. The first camera looks at
    // the origin, where the dimension lies.
    ASSERT_TRUE(ui.click("Spectator 3D")) << ui.last;
    ASSERT_TRUE(ui.waitFor("4.000 m", 20, &label)) << "the dimension's text in the view: " << ui.last;
}

// A click picks the dimension by its line, which runs 4 px under its text.
std::string lineMiddle(const Rect& label)
{
    return std::to_string(label.x + label.w / 2) + " " + std::to_string(label.y + label.h + 4);
}

void selectDimension(Ui& ui, const Rect& label)
{
    ASSERT_EQ(test::runShell("xdotool mousemove " + lineMiddle(label) + " sleep 0.3 click 1 sleep 0.3"), 0);
    ASSERT_TRUE(ui.waitFor("Dimension selected -- drag its handles, Del removes it", 10, nullptr, 0, true)) << ui.last;
}

// Ctrl+Z over the view until the text is back at `label` (pressed again when a busy frame missed it).
bool undoUntilTextAt(Ui& ui, const Rect& label)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (test::runShell("xdotool mousemove " + label.centre() + " sleep 0.2 keydown ctrl+z sleep 0.2 keyup ctrl+z") != 0)
            return false;
        for (int i = 0; i < 20; ++i) {
            Rect now;
            if (ui.find("4.000 m", now) && std::abs(now.y - label.y) <= 1) return true;
            Ui::nudge();
        }
    }
    return false;
}

TEST(ViewDimensionHandlesGui, DeleteRemovesTheSelectedDimensionAndUndoBringsItBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect label;
    ASSERT_NO_FATAL_FAILURE(startOnDimension(dir, app, ui, label));
    ASSERT_NO_FATAL_FAILURE(selectDimension(ui, label));

    // Delete, pressed again when a busy frame missed it.
    bool deleted = false;
    for (int attempt = 0; attempt < 3 && !deleted; ++attempt) {
        ASSERT_EQ(test::runShell("xdotool mousemove " + label.centre() + " sleep 0.2 keydown Delete sleep 0.2 keyup Delete"), 0);
        deleted = ui.waitFor("Dimension deleted.", 4, nullptr, 0, true);
    }
    ASSERT_TRUE(deleted) << ui.last;
    EXPECT_TRUE(ui.gone("4.000 m", 10)) << "its text is gone from the view: " << ui.last;
    EXPECT_TRUE(undoUntilTextAt(ui, label)) << "one undo brings the dimension back: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

TEST(ViewDimensionHandlesGui, TheLinesHandleDragsTheLineAndOneUndoPutsItBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect label;
    ASSERT_NO_FATAL_FAILURE(startOnDimension(dir, app, ui, label));
    ASSERT_NO_FATAL_FAILURE(selectDimension(ui, label));

    // The press on the line's handle takes it; the line follows the cursor on the ground, in steps so every frame
    // sees the button held.
    Rect handle;
    ASSERT_TRUE(ui.waitFor("##dimHandle2", 10, &handle)) << "the selected dimension's handles are drawn: " << ui.last;
    ASSERT_EQ(test::runShell("xdotool mousemove " + handle.centre() + " sleep 0.3 mousedown 1 sleep 0.3"
                             " mousemove_relative 0 15 sleep 0.2 mousemove_relative 0 15 sleep 0.2"
                             " mousemove_relative 0 15 sleep 0.2 mousemove_relative 0 15 sleep 0.4 mouseup 1 sleep 0.3"),
              0);
    Rect moved;
    bool away = false;
    for (int i = 0; i < 30 && !away; ++i) {
        away = ui.find("4.000 m", moved) && moved.y > label.y + 20;
        if (!away) Ui::nudge();
    }
    EXPECT_TRUE(away) << "the text went down with the line, its length kept: " << ui.last;
    EXPECT_TRUE(undoUntilTextAt(ui, label)) << "one undo puts the line back: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true, 30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

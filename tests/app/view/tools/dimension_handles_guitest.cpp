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
    ASSERT_TRUE(ui.waitFor("4.000 m", &label)) << "the dimension's text in the view: " << ui.last;
}

// A click picks the dimension by its line, which runs 4 px under its text.
std::string lineMiddle(const Rect& label)
{
    return std::to_string(label.x + label.w / 2) + " " + std::to_string(label.y + label.h + 4);
}

void selectDimension(Ui& ui, const Rect& label)
{
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + lineMiddle(label) + " click 1"), 0);
    ASSERT_TRUE(ui.waitFor("Dimension selected -- drag its handles, Del removes it", nullptr, 0, true)) << ui.last;
}

// Whether the dimension's text shows where `shows` wants it within the next 60 frames.
template <class Shows>
bool textWithinFrames(Ui& ui, Shows&& shows)
{
    const int start = test::frameNumber(ui.pipe);
    for (int now = start; now >= 0 && now < start + 60 && !test::pastTestDeadline(); now = test::frameNumber(ui.pipe)) {
        Rect at;
        if (ui.find("4.000 m", at) && shows(at)) return true;
        Ui::nudge();
        test::settleFrames(ui.pipe, 1);
    }
    return false;
}

// Ctrl+Z over the view until the text is back at `label` (a tap the UI saw once; pressed again only when the
// view did not take it).
bool undoUntilTextAt(Ui& ui, const Rect& label)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (test::sendInput(ui.pipe, "mousemove " + label.centre() + " key ctrl+z") != 0) return false;
        if (textWithinFrames(ui, [&](const Rect& now) { return std::abs(now.y - label.y) <= 1; })) return true;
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
        ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + label.centre() + " key Delete"), 0);
        deleted = ui.shownWithinFrames("Dimension deleted.", 30, nullptr, 0, true);
    }
    ASSERT_TRUE(deleted) << ui.last;
    EXPECT_TRUE(ui.gone("4.000 m")) << "its text is gone from the view: " << ui.last;
    EXPECT_TRUE(undoUntilTextAt(ui, label)) << "one undo brings the dimension back: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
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
    ASSERT_TRUE(ui.waitFor("##dimHandle2", &handle)) << "the selected dimension's handles are drawn: " << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + handle.centre() + " mousedown 1 mousemove_relative 0 15"
                                       " mousemove_relative 0 15 mousemove_relative 0 15 mousemove_relative 0 15 mouseup 1"),
              0);
    EXPECT_TRUE(textWithinFrames(ui, [&](const Rect& moved) { return moved.y > label.y + 20; }))
        << "the text went down with the line, its length kept: " << ui.last;
    EXPECT_TRUE(undoUntilTextAt(ui, label)) << "one undo puts the line back: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

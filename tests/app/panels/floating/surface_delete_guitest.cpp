// The 3D surface delete question in the real window: a surface picked in the Layers panel and the Delete key
// ask first, and the surface goes only by the dialog's button; Ctrl+Z brings it back; picked again, its
// Properties section switches its wireframe on. A screenshot of the question is kept in the build tree.
#include "app/terrace_surface.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

TEST(SurfaceDeleteGui, DeleteAsksWithThePointCountAndOnlyTheButtonDeletes)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    Ui ui;
    Rect tab, row;
    ASSERT_NO_FATAL_FAILURE(test::startOnTerrace(dir, app, ui, tab, row));
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + row.centre() + " click 1"), 0);

    // The question's texts are checked headless; here: it opens, Escape does not answer it, and the surface
    // stays until its button is pressed.
    ASSERT_EQ(test::sendInput(ui.pipe, "key Delete"), 0);
    ASSERT_TRUE(ui.waitFor("Delete surface(s)")) << "the question opened: " << ui.last;
    const auto shot = test::binaryDir() / "surface_delete.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key Escape"), 0);
    EXPECT_TRUE(ui.waitFor("Delete surface(s)")) << "Escape leaves the question open";
    EXPECT_TRUE(ui.waitFor("Terrace", nullptr, 0, true));

    ASSERT_TRUE(ui.click("Delete surface(s)"));
    EXPECT_TRUE(ui.gone("Delete surface(s)")) << "the question closed";
    EXPECT_TRUE(ui.gone("Terrace")) << "the surface went: " << ui.last;

    // One undo step brings it back.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + tab.centre() + " click 1 key ctrl+z"), 0);
    Rect again;
    ASSERT_TRUE(ui.waitFor("Terrace", &again, 0, true)) << "undo brought it back: " << ui.last;

    // Picked again, it has its section in the Properties panel, where its wireframe is switched on.
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + again.centre() + " click 1"), 0);
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##swire")) << "the surface's section: " << ui.last;
    Rect wire;
    ASSERT_TRUE(ui.find("##swire", wire));
    EXPECT_FALSE(wire.checked());
    ASSERT_TRUE(ui.click("##swire"));
    bool on = false;
    for (int i = 0; !on && !test::pastTestDeadline(); ++i) {
        Ui::nudge();
        on = ui.find("##swire", wire) && wire.checked();
    }
    EXPECT_TRUE(on) << "the surface shows its wireframe now: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

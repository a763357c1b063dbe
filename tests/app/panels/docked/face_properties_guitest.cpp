// A face in the Properties panel of the real window: its four edge lines picked with SELECT ALL select the face
// too, its style rows show under the selection's summary, its Fill switch turns the fill off and Ctrl+Z brings
// it back.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A pack with a 2 m square of four lines on layer "0" and the filled face they bound.
void writeFacePack(const std::filesystem::path& pack)
{
    VrShared scene;
    test::addSquareWithFace(scene);
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

bool fillShows(Ui& ui, bool on)
{
    Rect fill;
    for (int i = 0; !test::pastTestDeadline(); ++i) {
        if (ui.find("##ffill", fill) && fill.checked() == on) return true;
        Ui::nudge();
    }
    return false;
}

TEST(FacePropertiesGui, TheFaceOfThePickedLinesHasItsRowsAndFillIsOneUndoStep)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "face.zelta";
    writeFacePack(pack);
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltafaceprops"))) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##ffill")) << "the face's rows: " << ui.last;
    EXPECT_TRUE(fillShows(ui, true)) << ui.last;
    ASSERT_TRUE(ui.click("##ffill"));
    EXPECT_TRUE(fillShows(ui, false)) << "the fill is off: " << ui.last;
    // No text field holds the keyboard after the check box: Ctrl+Z reaches the program.
    ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
    EXPECT_TRUE(fillShows(ui, true)) << "one undo step brings it back: " << ui.last;

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

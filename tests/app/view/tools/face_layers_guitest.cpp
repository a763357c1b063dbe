// "Assign selection" of the Layers panel in the real window: with "Walls" made the active layer by a click on its
// name, the four lines picked with SELECT ALL and the face they bound move onto it, and the saved project says so.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// A pack with the layers "0" and "Walls", a 2 m square of four lines on "0" and the face they bound.
void writeSquarePack(const std::filesystem::path& pack)
{
    VrShared scene;
    Layer zero, walls;
    std::strcpy(zero.name, "0");
    std::strcpy(walls.name, "Walls");
    walls.r = 10, walls.g = 20, walls.b = 30;
    scene.layers = {zero, walls};
    test::addSquareWithFace(scene);
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

TEST(FaceLayersGui, AssignSelectionMovesThePickedLinesAndTheirFaceToTheActiveLayer)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "square.zelta";
    writeSquarePack(pack);
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltafacelayers"))) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Layers", "Assign selection##lassign")) << ui.last;
    ASSERT_TRUE(ui.click("Walls##lname")) << ui.last;

    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    ASSERT_TRUE(ui.click("Assign selection##lassign")) << ui.last;
    // The lines' message comes first; the faces' is the last word on the status line.
    EXPECT_TRUE(ui.waitFor("Moved 1 face(s) to layer Walls")) << ui.last;

    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "moved").string())) << ui.last;
    ASSERT_TRUE(app.waitForText("[project] Project saved: moved.zelta (")) << app.stderrText();
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();

    VrShared saved;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    ASSERT_TRUE(loadProjectJson((dir / "moved.zelta").string(), saved, request, error)) << error;
    ASSERT_EQ(saved.drawing.entities.size(), 4u);
    for (const draw::Entity& e : saved.drawing.entities) EXPECT_STREQ(e.li, "Walls");
    ASSERT_EQ(saved.faces.size(), 1u);
    EXPECT_STREQ(saved.faces[0].layer, "Walls");
    EXPECT_EQ(saved.faces[0].colour[0], 10);
    EXPECT_EQ(saved.faces[0].colour[2], 30);
}

}  // namespace
}  // namespace zelt

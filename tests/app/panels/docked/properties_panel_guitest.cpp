// The Properties panel in the real window: a line picked with SELECT ALL gets a new end point, another layer
// and its own colour from the panel; the saved drawing holds each change, each is one undo step, and the 3D
// view is kept as a screenshot in the build tree.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

struct SavedLine {
    glm::dvec3 end{0.0};
    std::string layer;
    bool byLayer = false;
};

// A pack with the layers "0" and "Walls" and one line from (0,0,0) to (2,0,0) on "0".
void writeLinePack(const std::filesystem::path& pack)
{
    VrShared scene;
    Layer walls;
    std::strncpy(walls.name, "Walls", sizeof walls.name - 1);
    walls.r = 40, walls.g = 90, walls.b = 255;
    {
        std::lock_guard lock(scene.layersMutex);
        if (scene.layers.empty()) scene.layers.push_back(Layer{});
        scene.layers.push_back(walls);
    }
    scene.editDrawing([](draw::Drawing& d) { return d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({2, 0, 0}, "0"), "0") != 0; });
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

bool savedLine(const std::filesystem::path& pack, SavedLine& out)
{
    VrShared scene;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    if (!loadProjectJson(pack.string(), scene, request, error) || scene.drawing.entities.size() != 1) return false;
    const draw::Entity& e = scene.drawing.entities.front();
    const draw::DrawPoint* end = e.pts.size() >= 2 ? scene.drawing.findPoint(e.pts[1]) : nullptr;
    if (!end) return false;
    out.end = end->p;
    out.layer = e.li;
    out.byLayer = (e.f & draw::kEntityColourByLayer) != 0;
    return true;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The program's keys reach it once no text field holds the keyboard: a click in the middle of the screen
// (the 3D view's place) first.
bool keysToProgram(Ui& ui) { return ui.send("mousemove 800 450 click 1"); }

// Ctrl+S until the program reports the save number `saves` of the pack (the keys pressed again when a busy frame
// missed them).
bool savedInPlace(Ui& ui, test::AppProcess& app, const std::string& pack, std::size_t saves)
{
    if (!keysToProgram(ui) || !ui.send("key ctrl+s")) return false;
    while (!test::pastTestDeadline()) {
        if (count(app.stderrText(), "[project] Project saved: " + pack) >= saves) return true;
        test::settleFrames(ui.pipe, 1);
    }
    return false;
}

bool undoOnce(Ui& ui) { return keysToProgram(ui) && ui.send("key ctrl+z"); }

TEST(PropertiesPanelGui, ALinesEndLayerAndColourChangeFromThePanelOneUndoStepEach)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "props.zelta";
    writeLinePack(pack);
    SavedLine before;
    ASSERT_TRUE(savedLine(pack, before));
    ASSERT_EQ(before.layer, "0");
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltaprops"))) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";

    // View > Properties (a busy frame can miss the press on the menu: it is opened again).
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##llen")) << "the line's section with its length field: " << ui.last;

    // The end point's X, typed and left with Tab.
    Rect endX;
    ASSERT_TRUE(ui.find("##x", endX, 1)) << ui.last;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + endX.centre() + " click 1 key ctrl+a type 5"), 0);
    ASSERT_EQ(test::sendInput(ui.pipe, "key Tab"), 0);
    // Another layer from the combo, the row above the colour's (the combo itself carries no label to find).
    Rect byLayer;
    ASSERT_TRUE(ui.waitFor("By layer", &byLayer)) << ui.last;
    const int rowStep = 28;
    ASSERT_EQ(test::sendInput(ui.pipe, "mousemove " + std::to_string(byLayer.x + 200) + " " +
                             std::to_string(byLayer.y - rowStep + byLayer.h / 2) + " click 1"),
              0);
    ASSERT_TRUE(ui.click("Walls")) << ui.last;
    // Its own colour: "By layer" off.
    ASSERT_TRUE(ui.click("By layer"));

    const auto shot = test::binaryDir() / "properties_panel.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    // Saved in place (Ctrl+S), the drawing holds all three changes.
    auto saveInPlace = [&](std::size_t saves) { return savedInPlace(ui, app, "props.zelta", saves); };
    ASSERT_TRUE(saveInPlace(1)) << app.stderrText();
    SavedLine after;
    ASSERT_TRUE(savedLine(pack, after));
    EXPECT_NEAR(after.end.x, 5.0, 1e-9) << "the end point moved";
    EXPECT_EQ(after.layer, "Walls");
    EXPECT_FALSE(after.byLayer) << "its colour is its own now";

    // Three undo steps take the three changes back, one each.
    auto undo = [&] { return undoOnce(ui); };
    ASSERT_TRUE(undo());
    ASSERT_TRUE(saveInPlace(2)) << app.stderrText();
    SavedLine one;
    ASSERT_TRUE(savedLine(pack, one));
    EXPECT_TRUE(one.byLayer) << "the last change went first";
    EXPECT_EQ(one.layer, "Walls");
    ASSERT_TRUE(undo());
    ASSERT_TRUE(saveInPlace(3)) << app.stderrText();
    SavedLine two;
    ASSERT_TRUE(savedLine(pack, two));
    EXPECT_EQ(two.layer, before.layer) << "then the layer";
    EXPECT_NEAR(two.end.x, 5.0, 1e-9);
    ASSERT_TRUE(undo());
    ASSERT_TRUE(saveInPlace(4)) << app.stderrText();
    SavedLine back;
    ASSERT_TRUE(savedLine(pack, back));
    EXPECT_NEAR(back.end.x, before.end.x, 1e-9) << "and the end point last";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// The corners of the one polyline of a saved pack.
std::vector<glm::dvec3> savedCorners(const std::filesystem::path& pack)
{
    VrShared scene;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    std::vector<glm::dvec3> out;
    if (!loadProjectJson(pack.string(), scene, request, error) || scene.drawing.entities.size() != 1) return out;
    for (std::uint32_t id : scene.drawing.entities.front().pts)
        if (const draw::DrawPoint* p = scene.drawing.findPoint(id)) out.push_back(p->p);
    return out;
}

// A rectangle of 4 by 3 m gets the width 5 typed into its section: the two far corners move 1 m along the width
// in the saved drawing, a width of 0 is refused, and one undo puts the corners back.
TEST(PropertiesPanelGui, ARectanglesWidthTypedInThePanelMovesItsFarCornersInOneUndoStep)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "rect.zelta";
    {
        VrShared scene;
        scene.editDrawing([](draw::Drawing& d) {
            return d.addPolyline({d.createPoint({0, 0, 0}, "0"), d.createPoint({4, 0, 0}, "0"),
                                  d.createPoint({4, 3, 0}, "0"), d.createPoint({0, 3, 0}, "0")},
                                 true, "0") != 0;
        });
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltaprops"))) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##rw")) << "the rectangle's width field: " << ui.last;

    auto typeWidth = [&](const char* text) {
        Rect width;
        return ui.find("##rw", width) &&
               test::sendInput(ui.pipe, "mousemove " + width.centre() + " click 1 key ctrl+a type " +
                              text) == 0 &&
               test::sendInput(ui.pipe, "key Tab") == 0;
    };
    ASSERT_TRUE(typeWidth("0"));
    ASSERT_TRUE(typeWidth("5"));
    ASSERT_TRUE(savedInPlace(ui, app, "rect.zelta", 1)) << app.stderrText();
    std::vector<glm::dvec3> corners = savedCorners(pack);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_NEAR(corners[1].x, 5.0, 1e-9) << "corner 1 moved along the width";
    EXPECT_NEAR(corners[2].x, 5.0, 1e-9) << "corner 2 too";
    EXPECT_NEAR(corners[2].y, 3.0, 1e-9) << "the height stays";
    EXPECT_NEAR(corners[3].x, 0.0, 1e-9);

    ASSERT_TRUE(undoOnce(ui));
    ASSERT_TRUE(savedInPlace(ui, app, "rect.zelta", 2)) << app.stderrText();
    corners = savedCorners(pack);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_NEAR(corners[1].x, 4.0, 1e-9) << "one undo, and the refused 0 left no step of its own";
    EXPECT_NEAR(corners[2].x, 4.0, 1e-9);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

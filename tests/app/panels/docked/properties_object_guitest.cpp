// The Properties panel's object section in the real window: two drawn lines grouped with the view menu's Create
// object, the object's Position X and Scale (all) typed into the panel; the saved drawing holds the moved and
// scaled object, each change is one undo step, the window is kept as a screenshot in the build tree, and "Save to
// the library..." writes the object file chosen in the file dialog.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

using test::Rect;

struct ObjectUi : test::Ui {
    bool shell(const std::string& xdotool) { return send(xdotool); }
    bool rightClick(int x, int y)
    {
        return shell("mousemove " + std::to_string(x) + " " + std::to_string(y) +
                     " click 3");
    }
    // The first shown item whose label is (or holds) the text, clicked.
    bool choose(const std::string& part, bool contains = true)
    {
        Rect r;
        return waitFor(part, &r, 0, contains) && shell("mousemove " + r.centre() + " click 1");
    }
    // Types into a field and leaves it with Tab (the panel applies a field when it is left).
    bool typeInto(const Rect& field, const std::string& text)
    {
        return shell("mousemove " + field.centre() + " click 1 key ctrl+a type '" + text +
                     "'") &&
               shell("key Tab");
    }
};

struct SavedObject {
    bool found = false;
    glm::dvec3 position{0.0}, scale{0.0};
    double lowX = 1e300, highX = -1e300;  // the extent of its lines' points along X
};

SavedObject savedObject(const std::filesystem::path& pack)
{
    SavedObject out;
    VrShared scene;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    if (!loadProjectJson(pack.string(), scene, request, error) || scene.drawing.objects.size() != 1) return out;
    const draw::Object& o = scene.drawing.objects.front();
    out.found = true;
    out.position = o.pv;
    out.scale = o.sc;
    for (const draw::DrawPoint& p : scene.drawing.points)
        if (p.ob == o.id) {
            out.lowX = std::min(out.lowX, p.p.x);
            out.highX = std::max(out.highX, p.p.x);
        }
    return out;
}

std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(PropertiesObjectGui, AnObjectMovesAndScalesFromThePanelOneUndoStepEach)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "object.zelta";
    {
        // Two lines of a corner, 2 m along X and 2 m along Y.
        VrShared scene;
        scene.editDrawing([](draw::Drawing& d) {
            const std::uint32_t a = d.createPoint({0, 0, 0}, "0"), b = d.createPoint({2, 0, 0}, "0");
            return d.addLine(a, b, "0") != 0 && d.addLine(b, d.createPoint({2, 2, 0}, "0"), "0") != 0;
        });
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, test::assistantLinkEnv("zeltaobjprops"))) << app.stderrText();
    ObjectUi ui;
    ASSERT_TRUE(ui.connect());

    // Everything selected on the command line, then grouped with the view menu's Create object.
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    // Without a cloud the view is a tab behind others: its tab brings it to the front.
    test::ItemRect tab;
    ASSERT_TRUE(test::findItem(ui.pipe, "Spectator 3D", tab) && test::clickItem(ui.pipe, tab));
    test::Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    ASSERT_TRUE(ui.rightClick(view.x + view.w / 2 + 90, view.y + view.h / 2 + 60));
    ASSERT_TRUE(ui.choose("Create object from selection...")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Name##objname")) << "the dialog opened: " << ui.last;
    ASSERT_TRUE(ui.choose("Create", false)) << ui.last;
    ASSERT_TRUE(ui.gone("Name##objname")) << ui.last;

    // The selection is the new object: Properties shows its section.
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##objscaleall")) << "the object's section: " << ui.last;
    test::Rect positionX, scaleAll;
    ASSERT_TRUE(ui.find("##x", positionX)) << ui.last;
    ASSERT_TRUE(ui.typeInto(positionX, "5"));
    ASSERT_TRUE(ui.find("##objscaleall", scaleAll)) << ui.last;
    ASSERT_TRUE(ui.typeInto(scaleAll, "2"));

    std::filesystem::create_directories(test::binaryDir() / "test-output");
    EXPECT_EQ(test::screenshot("properties_object.png"), 0);

    // The program's keys reach it once no text field holds the keyboard: a click in the view first.
    auto keysToProgram = [&] {
        return ui.shell("mousemove " + std::to_string(view.x + view.w / 2) + " " + std::to_string(view.y + 60) +
                        " click 1");
    };
    auto saveInPlace = [&](std::size_t saves) {
        if (!keysToProgram() || !ui.shell("key ctrl+s")) return false;
        while (!test::pastTestDeadline()) {
            if (count(app.stderrText(), "[project] Project saved: object.zelta") >= saves) return true;
            test::settleFrames(ui.pipe, 1);
        }
        return false;
    };
    auto undo = [&] { return keysToProgram() && ui.shell("key ctrl+z"); };

    ASSERT_TRUE(saveInPlace(1)) << app.stderrText();
    const SavedObject moved = savedObject(pack);
    ASSERT_TRUE(moved.found);
    EXPECT_NEAR(moved.position.x, 5.0, 1e-9) << "its pivot went to X = 5";
    EXPECT_NEAR(moved.scale.x, 2.0, 1e-9);
    EXPECT_NEAR(moved.scale.z, 2.0, 1e-9);
    // Created with its pivot at the centre (1, 1, 0): the lines ran 0..2 and now run 5 -/+ 2.
    EXPECT_NEAR(moved.lowX, 3.0, 1e-6) << "the drawing moved and grew with it";
    EXPECT_NEAR(moved.highX, 7.0, 1e-6);

    ASSERT_TRUE(undo());
    ASSERT_TRUE(saveInPlace(2)) << app.stderrText();
    const SavedObject one = savedObject(pack);
    EXPECT_NEAR(one.scale.x, 1.0, 1e-9) << "the scale went first";
    EXPECT_NEAR(one.position.x, 5.0, 1e-9);
    EXPECT_NEAR(one.highX - one.lowX, 2.0, 1e-6);
    ASSERT_TRUE(undo());
    ASSERT_TRUE(saveInPlace(3)) << app.stderrText();
    const SavedObject two = savedObject(pack);
    EXPECT_NEAR(two.position.x, 1.0, 1e-9) << "then the position";
    EXPECT_NEAR(two.lowX, 0.0, 1e-6);

    // Saved to the library through the file dialog (the selection is taken again: the clicks in the view for the
    // keys cleared it).
    ASSERT_TRUE(test::selectAllTyped(ui.pipe)) << "SELECT ALL selected the drawing";
    // The button sits below the object's Modifiers section: the panel scrolls to it.
    test::Rect saveButton;
    ASSERT_TRUE(ui.scrollIntoView("Save to the library...##objsave", saveButton, positionX.x + positionX.w / 2,
                                  positionX.y + positionX.h / 2))
        << ui.last;
    ASSERT_TRUE(ui.shell("mousemove " + saveButton.centre() + " click 1"));
    const auto objectFile = dir / "corner.zeltobj";
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, objectFile.string(), "Save##fd_ok"));
    EXPECT_TRUE(ui.waitFor("Object saved to", nullptr, 0, true)) << "the status line says where: " << ui.last;
    EXPECT_TRUE(std::filesystem::exists(objectFile));

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

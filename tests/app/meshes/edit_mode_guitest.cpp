// Mesh edit mode in the real window, on a project holding a box object over a cloud, seen from the top: Tab
// enters edit mode and the header shows; face mode, a click on the top face, E and a typed distance raise it
// with four new side faces, which Ctrl+Z and Ctrl+Y in edit mode take back and bring again; Tab leaves; the
// saved project holds the extrusion and one Ctrl+Z takes it back.
// A loop cut across the box and a knife stroke over the top are read back the same way, and two Ctrl+Z undo them.
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

constexpr std::size_t kPoints = 20000;

// A 40 m box inside the cube cloud (1000..1100, 2000..2100, 100..200): 8 points, 12 lines, 6 faces, one object.
void writeBoxPack(const std::filesystem::path& pack, const std::filesystem::path& las)
{
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, kPoints, &error)) << error;
    VrShared scene;
    std::vector<glm::dvec3> p;
    for (int k = 0; k < 8; ++k) p.push_back({1030.0 + 40 * (k & 1), 2030.0 + 40 * ((k >> 1) & 1), 100.0 + 40 * ((k >> 2) & 1)});
    const std::vector<std::vector<int>> quads = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::uint32_t object = 0;
    scene.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> ids, lines;
        for (const glm::dvec3& c : p) ids.push_back(d.createPoint(c, "0"));
        for (auto [a, b] : std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7},
                                                           {0, 4}, {1, 5}, {2, 6}, {3, 7}})
            lines.push_back(d.addLine(ids[std::size_t(a)], ids[std::size_t(b)], "0"));
        object = d.createObject(lines, {}, "Box", p[0]);
        return object != 0;
    });
    ASSERT_NE(object, 0u);
    for (const std::vector<int>& q : quads) {
        Face f;
        for (int i : q) f.vertices.push_back(p[std::size_t(i)]);
        f.layer[0] = '0';
        f.objectId = object;
        scene.faces.push_back(f);
    }
    ASSERT_EQ(test::writeProjectPack(pack, scene, {las.string()}), "");
}

// The saved project's faces and the highest corner among them.
std::size_t savedFaces(const std::filesystem::path& pack, double& top)
{
    VrShared scene;
    std::string error;
    std::vector<std::string> clouds;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    EXPECT_TRUE(loadProjectJson(pack.string(), scene, request, error)) << error;
    top = -1e300;
    for (const Face& f : scene.faces)
        for (const glm::dvec3& v : f.vertices) top = std::max(top, v.z);
    return scene.faces.size();
}

TEST(MeshEditGui, TabExtrudeAndUndoOnABoxObject)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "box.zelta", las = dir / "cube.las";
    writeBoxPack(pack, las);
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, las.string(), kPoints)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Z axis"));
    ASSERT_TRUE(ui.click("ORTHO"));
    Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    // The box lies round the cloud's centre, the view's centre, whose pivot mark takes clicks on it: the clicks
    // go a little beside it, still on the box's top.
    const std::string centre = std::to_string(view.x + view.w / 2 + 30) + " " + std::to_string(view.y + view.h / 2 + 30);
    // What the status line says, for a failure message.
    auto said = [&ui](const std::string& part) {
        Rect r;
        ui.find(part, r, 0, true);
        return ui.last;
    };

    // A click on the top face selects the box; Tab opens it in edit mode.
    ASSERT_TRUE(ui.send("mousemove " + centre + " click 1"));
    ASSERT_TRUE(ui.send("key Tab"));
    ASSERT_TRUE(ui.waitFor("Edit mode (the object)", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.waitFor("Done (Tab)")) << "the header's buttons show";
    test::Image shot;
    test::screenshot(dir / "edit_mode.png", view, shot);

    ASSERT_TRUE(ui.send("key 3"));
    ASSERT_TRUE(ui.waitFor("Edit mode: Face select", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + centre + " click 1"));
    ASSERT_TRUE(ui.send("key e"));
    ASSERT_TRUE(ui.waitFor("Extrude: move the mouse", nullptr, 0, true)) << said("Extrude");
    ASSERT_TRUE(ui.send("type 10"));
    ASSERT_TRUE(ui.send("key Return"));
    ASSERT_TRUE(ui.send("mousemove " + centre));
    // Ctrl+Z and Ctrl+Y inside edit mode step the extrusion back and forth; edit mode stays on.
    ASSERT_TRUE(ui.send("key ctrl+z"));
    ASSERT_TRUE(ui.waitFor("Edit mode: one step undone", nullptr, 0, true)) << said("Edit mode");
    EXPECT_TRUE(ui.waitFor("Done (Tab)"));
    ASSERT_TRUE(ui.send("key ctrl+y"));
    ASSERT_TRUE(ui.waitFor("Edit mode: one step redone", nullptr, 0, true)) << said("Edit mode");
    ASSERT_TRUE(ui.send("key Tab"));
    ASSERT_TRUE(ui.waitFor("Object mode", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.gone("Done (Tab)"));

    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "extruded").string()));
    ASSERT_TRUE(app.waitForText("[project] Project saved: extruded.zelta (")) << app.stderrText();
    double top = 0;
    EXPECT_EQ(savedFaces(dir / "extruded.zelta", top), 10u) << "four side faces beside the six";
    EXPECT_NEAR(top, 150.0, 1e-6) << "the top face rose by the typed 10 m";
    // The save's report waits for its OK.
    if (ui.shownWithinFrames("OK", 120)) { ASSERT_TRUE(ui.click("OK")); }

    ASSERT_TRUE(ui.send("mousemove " + centre));
    ASSERT_TRUE(ui.send("key ctrl+z"));
    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "undone").string()));
    ASSERT_TRUE(app.waitForText("[project] Project saved: undone.zelta (")) << app.stderrText();
    EXPECT_EQ(savedFaces(dir / "undone.zelta", top), 6u);
    EXPECT_NEAR(top, 140.0, 1e-6) << "one undo takes the extrusion back";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// Where the top face lies in the view picture: the box round the pixels of the selection's orange outline
// (255, 159, 28) that were not orange before it was selected.
bool tintedRect(const test::Image& before, const test::Image& after, int& x0, int& y0, int& x1, int& y1)
{
    auto orange = [](const unsigned char* p) {
        return std::abs(int(p[0]) - 255) < 24 && std::abs(int(p[1]) - 159) < 24 && std::abs(int(p[2]) - 28) < 24;
    };
    x0 = y0 = 1 << 30;
    x1 = y1 = -1;
    for (int y = 0; y < after.height && y < before.height; ++y)
        for (int x = 0; x < after.width && x < before.width; ++x) {
            if (!orange(after.at(x, y)) || orange(before.at(x, y))) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    return x1 - x0 > 20 && y1 - y0 > 20;
}

TEST(MeshEditGui, LoopCutAndKnifeOnABoxObjectThenTwoUndos)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "box.zelta", las = dir / "cube.las";
    writeBoxPack(pack, las);
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack, las.string(), kPoints)) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Z axis"));
    ASSERT_TRUE(ui.click("ORTHO"));
    Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    auto at = [&](int x, int y) { return std::to_string(view.x + x) + " " + std::to_string(view.y + y); };
    const std::string centre = at(view.w / 2 + 30, view.h / 2 + 30);
    ASSERT_TRUE(ui.send("mousemove " + centre + " click 1"));
    ASSERT_TRUE(ui.send("key Tab"));
    ASSERT_TRUE(ui.waitFor("Edit mode (the object)", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("key 3"));
    ASSERT_TRUE(ui.waitFor("Edit mode: Face select", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + at(8, 8)));  // the pointer off the box for both pictures
    test::Image before, after;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "unselected.ppm", view, before, [](const test::Image&) { return true; }));
    ASSERT_TRUE(ui.send("mousemove " + centre + " click 1"));
    ASSERT_TRUE(ui.send("mousemove " + at(8, 8)));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "selected.ppm", view, after, [&](const test::Image& shot) {
        return tintedRect(before, shot, x0, y0, x1, y1);
    }));
    ASSERT_TRUE(tintedRect(before, after, x0, y0, x1, y1)) << "the selected top face is tinted";

    // Ctrl+R over the face's left edge, a click cuts the ring across it, a click keeps the slide where it is.
    ASSERT_TRUE(ui.send("mousemove " + at(x0, (y0 + y1) / 2)));
    ASSERT_TRUE(ui.send("key ctrl+r"));
    ASSERT_TRUE(ui.waitFor("Loop cut: point at an edge", nullptr, 0, true)) << ui.last;
    auto said = [&ui](const std::string& part) {
        Rect r;
        ui.find(part, r, 0, true);
        return ui.last;
    };
    ASSERT_TRUE(ui.send("click 1"));
    ASSERT_TRUE(ui.waitFor("Loop cut: slide it", nullptr, 0, true))
        << said("Loop cut") << " face at " << x0 << "," << y0 << " .. " << x1 << "," << y1 << " in " << view.w << "x" << view.h;
    ASSERT_TRUE(ui.send("click 1"));
    ASSERT_TRUE(ui.waitFor("Loop cut: at 50 %", nullptr, 0, true)) << ui.last;

    // K, a click on the left and one on the right edge a quarter down, Enter: one half of the top is split.
    const int quarter = y0 + (y1 - y0) / 4;
    ASSERT_TRUE(ui.send("mousemove " + at(x0, quarter)));
    ASSERT_TRUE(ui.send("key k"));
    ASSERT_TRUE(ui.waitFor("Knife: click points across the mesh", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("click 1"));
    ASSERT_TRUE(ui.send("mousemove " + at(x1, quarter) + " click 1"));
    ASSERT_TRUE(ui.send("key Return"));
    ASSERT_TRUE(ui.send("mousemove " + centre));
    ASSERT_TRUE(ui.send("key Tab"));
    ASSERT_TRUE(ui.waitFor("Object mode", nullptr, 0, true)) << ui.last;

    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "cut").string()));
    ASSERT_TRUE(app.waitForText("[project] Project saved: cut.zelta (")) << app.stderrText();
    double top = 0;
    EXPECT_EQ(savedFaces(dir / "cut.zelta", top), 11u) << "the loop cut splits four faces, the knife one more";
    EXPECT_NEAR(top, 140.0, 1e-6);
    if (ui.shownWithinFrames("OK", 120)) { ASSERT_TRUE(ui.click("OK")); }

    ASSERT_TRUE(ui.send("mousemove " + centre));
    ASSERT_TRUE(ui.send("key ctrl+z"));
    ASSERT_TRUE(ui.send("key ctrl+z"));
    ASSERT_TRUE(test::saveAsThroughDialog(ui.pipe, (dir / "undone").string()));
    ASSERT_TRUE(app.waitForText("[project] Project saved: undone.zelta (")) << app.stderrText();
    EXPECT_EQ(savedFaces(dir / "undone.zelta", top), 6u) << "two undos give the box back";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

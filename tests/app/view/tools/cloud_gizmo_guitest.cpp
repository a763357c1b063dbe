// The cloud's pivot in the running program: its hub is drawn while "Show cloud pivot points" is on (the
// default), a click on it arms the gizmo and draws its arrows, and a second click releases it. With two clouds
// open, a Shift+click on the other cloud's hub selects it together with the current one (G then moves both),
// dragging a ring of the armed gizmo turns the cloud with its prompt saying by how much, and a plain click on
// the other hub makes that cloud the current one; a scale cube dragged away from the hub scales the cloud.
#include "app/automation_client.h"
#include "scene/vr_shared.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "app/sample_cloud_window.h"
#include "project/project_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace zelt {
namespace {

// The hub item: its label is the pivot's kind and the cloud's name ("Cloud centre (yard.las)" or "Scanner (...)").
std::string findHub(platform::PipeConnection& ui, const std::string& cloud)
{
    return test::askAutomation(ui, R"j({"cmd":"find","visible_only":true,"contains":true,"label":"()j" + cloud + R"j()"})j");
}

// Whether the hub item is checked (the gizmo armed), once it shows `expected` or after a few seconds.
bool hubArmed(platform::PipeConnection& ui, const std::string& cloud, bool expected)
{
    bool armed = !expected;
    for (int i = 0; armed != expected && !test::pastTestDeadline(); ++i) {
        test::settleFrames(ui, 1);
        armed = findHub(ui, cloud).find("\"checked\":true") != std::string::npos;
    }
    return armed;
}

bool clickHub(platform::PipeConnection& ui, const int r[4])
{
    return test::sendInput(ui, "mousemove " + std::to_string(r[0] + r[2] / 2) + " " + std::to_string(r[1] + r[3] / 2) +
                          " click 1") == 0;
}

TEST(CloudGizmoGui, AClickOnThePivotHubArmsTheGizmoAndASecondReleasesIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection ui;
    test::DrawnView drawn;
    ASSERT_TRUE(test::openSampleCloud(app, ui, dir.path(), dir / "yard.las", 20000, &drawn));
    const std::string hub = "yard.las";
    int r[4] = {};
    std::smatch m;
    std::string reply;
    for (int i = 0; r[2] == 0 && !test::pastTestDeadline(); ++i) {
        reply = findHub(ui, hub);
        if (std::regex_search(reply, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
            for (int k = 0; k < 4; ++k) r[k] = std::stoi(m[k + 1]);
        if (r[2] == 0) test::settleFrames(ui, 1);
    }
    ASSERT_GT(r[2], 0) << "the cloud's own pivot is drawn with its name: " << reply;
    EXPECT_FALSE(hubArmed(ui, hub, false));
    test::Rect view{drawn.x, drawn.y, drawn.width, drawn.height, {}};
    test::Image released, armed;
    ASSERT_TRUE(test::screenshot(dir / "released.ppm", view, released));

    ASSERT_TRUE(clickHub(ui, r));
    EXPECT_TRUE(hubArmed(ui, hub, true)) << "a click on the hub arms the gizmo";
    test::settleFrames(ui, 3);
    ASSERT_TRUE(test::screenshot(dir / "armed.ppm", view, armed));
    // The arrows and rings reach well out from the hub: pixels around it change once they are drawn.
    const int hx = r[0] + r[2] / 2 - view.x, hy = r[1] + r[3] / 2 - view.y;
    int changed = 0;
    for (int y = std::max(0, hy - 80); y < std::min(view.h, hy + 80); ++y)
        for (int x = std::max(0, hx - 80); x < std::min(view.w, hx + 80); ++x) {
            if (std::abs(x - hx) < 14 && std::abs(y - hy) < 14) continue;  // the hub itself grows when armed
            const unsigned char *p = released.at(x, y), *q = armed.at(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
        }
    EXPECT_GT(changed, 100) << "the armed gizmo draws its arrows";

    ASSERT_TRUE(clickHub(ui, r));
    EXPECT_FALSE(hubArmed(ui, hub, false)) << "a second click releases it";
    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A 10 x 10 m plot of ground every 0.25 m, `east` metres east of the origin, with a 2 m post at its middle.
bool writePlotPly(const std::filesystem::path& path, double east)
{
    std::ofstream out(path);
    const int side = 40, post = 20;
    out << "ply\nformat ascii 1.0\nelement vertex " << side * side + post
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nend_header\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) out << east + i * 0.25 << ' ' << j * 0.25 << " 0 150 150 140\n";
    for (int k = 0; k < post; ++k) out << east + 5 << " 5 " << k * 0.1 << " 220 60 60\n";
    return bool(out);
}

// The other cloud's hub: the square item of that label (the Layers panel's row shares it).
bool otherHub(test::Ui& ui, const std::string& name, test::Rect& hub, bool* selectedTogether = nullptr)
{
    while (!test::pastTestDeadline()) {
        for (const test::Rect& r : ui.rows(name))
            if (r.w == r.h && r.w <= 20) {
                hub = r;
                if (selectedTogether) *selectedTogether = r.checked();
                return true;
            }
        test::Ui::nudge();
    }
    return false;
}

// A checkbox of a shown panel, the panel turned until it is on the screen, and clicked; true once it reads checked
// (clicked again when 30 frames went by without it).
bool tickUntilChecked(test::Ui& ui, const std::string& label)
{
    test::Rect box;
    if (!ui.scrollIntoView(label, box) || !ui.waitFor(label, &box)) return false;
    for (int attempt = 0; attempt < 3 && !box.checked(); ++attempt) {
        if (!ui.send("mousemove " + box.centre() + " click 1")) return false;
        const int start = test::frameNumber(ui.pipe);
        while (!box.checked() && test::frameNumber(ui.pipe) < start + 30 && !test::pastTestDeadline()) ui.waitFor(label, &box);
    }
    return box.checked();
}

TEST(CloudGizmoGui, AShiftClickedHubJoinsTheSelectionARingTurnsTheCloudAndAClickSelectsTheOther)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    ASSERT_TRUE(writePlotPly(dir / "west.ply", 0.0) && writePlotPly(dir / "east.ply", 6.0));
    // A project that names both clouds opens them side by side.
    const auto pack = dir / "plots.zelta";
    {
        VrShared scene;
        ASSERT_EQ(test::writeProjectPack(pack, scene, {(dir / "west.ply").string(), (dir / "east.ply").string()}), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("west.ply: Loaded") && app.waitForText("east.ply: Loaded")) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    test::Rect hub, other;
    ASSERT_TRUE(ui.waitFor("Cloud centre (", &hub, 0, true)) << ui.last;
    const bool eastCurrent = hub.reply.find("east.ply") != std::string::npos;
    const std::string current = eastCurrent ? "east.ply" : "west.ply", otherName = eastCurrent ? "west.ply" : "east.ply";
    // The current cloud's Transform is unlocked, as a user does before moving it.
    ASSERT_TRUE(ui.click("Point cloud edit") && ui.click("Transform")) << ui.last;
    ASSERT_TRUE(tickUntilChecked(ui, "Unlock to edit")) << ui.last;
    ASSERT_TRUE(ui.click("Spectator 3D")) << ui.last;

    bool together = true;
    ASSERT_TRUE(otherHub(ui, otherName, other, &together)) << "the other cloud's hub is drawn: " << ui.last;
    EXPECT_FALSE(together);
    ASSERT_TRUE(ui.send("mousemove " + other.centre() + " keydown shift click 1 keyup shift"));
    EXPECT_TRUE(ui.waitFor("2 clouds selected (Shift+click on a pivot adds or removes one)")) << ui.last;
    ASSERT_TRUE(otherHub(ui, otherName, other, &together));
    EXPECT_TRUE(together) << "the hub shows its cloud selected together with the current one";
    ASSERT_TRUE(ui.send("key g"));
    EXPECT_TRUE(ui.waitFor("Move 2 selected clouds: X / Y / Z lock an axis", nullptr, 0, true)) << ui.last;
    EXPECT_TRUE(ui.waitFor("MOVE   ", nullptr, 0, true)) << "the gesture's prompt: " << ui.last;
    ASSERT_TRUE(ui.send("key Escape"));
    EXPECT_TRUE(ui.waitFor("Cloud transform: cancelled")) << ui.last;

    // The armed gizmo's Z ring, dragged a quarter turn about the hub, turns the cloud.
    ASSERT_TRUE(ui.send("mousemove " + hub.centre() + " click 1"));
    test::Rect ring;
    ASSERT_TRUE(ui.waitFor("Z ring", &ring)) << "the armed gizmo draws its rings: " << ui.last;
    const double cx = hub.x + hub.w / 2.0, cy = hub.y + hub.h / 2.0;
    const double rx = ring.x + ring.w / 2.0 - cx, ry = ring.y + ring.h / 2.0 - cy;
    std::string drag = "mousemove " + ring.centre() + " mousedown 1";
    for (int step = 1; step <= 6; ++step) {
        const double a = step * 0.25;
        drag += " mousemove " + std::to_string(int(std::lround(cx + rx * std::cos(a) - ry * std::sin(a)))) + " " +
                std::to_string(int(std::lround(cy + rx * std::sin(a) + ry * std::cos(a))));
    }
    ASSERT_TRUE(ui.send(drag));
    test::Rect prompt;
    ASSERT_TRUE(ui.waitFor("ROTATE about Z   ", &prompt, 0, true)) << ui.last;
    double degrees = 0;
    const std::size_t at = prompt.reply.find("ROTATE about Z   ");
    ASSERT_NE(at, std::string::npos);
    degrees = std::atof(prompt.reply.c_str() + at + 17);
    EXPECT_GT(std::abs(degrees), 20.0) << prompt.reply;
    ASSERT_TRUE(ui.send("mouseup 1"));
    EXPECT_TRUE(ui.waitFor("Cloud transform: set")) << ui.last;

    // A plain click on the other cloud's hub (turned with the current one) makes it the current cloud.
    ASSERT_TRUE(otherHub(ui, otherName, other));
    ASSERT_TRUE(ui.send("mousemove " + other.centre() + " click 1"));
    EXPECT_TRUE(ui.waitFor("Selected " + otherName + " (its cloud centre pivot)")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Cloud centre (" + otherName + ")")) << ui.last;
    ASSERT_TRUE(otherHub(ui, current, other, &together)) << "the first cloud's hub is now the other one";
    EXPECT_FALSE(together) << "the selection is the chosen cloud alone";

    // Set pivot, from the Point cloud edit panel: the view prompts for a point, and the ground point clicked
    // below the hub becomes the active pivot, named and armed (the cloud's Transform is still locked).
    ASSERT_TRUE(ui.waitFor("Cloud centre (" + otherName + ")", &hub)) << ui.last;
    ASSERT_TRUE(ui.click("Point cloud edit")) << ui.last;
    ASSERT_TRUE(ui.click("Set pivot point (click a cloud point)##setpivot")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Cancel set pivot (Esc)##setpivot")) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(hub.x + hub.w / 2) + " " + std::to_string(hub.y + hub.h / 2 + 40)));
    EXPECT_TRUE(ui.waitFor("SET PIVOT   click a cloud point   |   Esc: cancel")) << ui.last;
    ASSERT_TRUE(ui.send("click 1"));
    EXPECT_TRUE(ui.waitFor("Pivot 'Pivot 1' set and armed -- G moves, R rotates, S scales the cloud (unlock the Transform first)"))
        << ui.last;
    test::Rect pivot;
    ASSERT_TRUE(ui.waitFor("Pivot 1  (locked)", &pivot)) << "the hub moved to the new pivot: " << ui.last;
    EXPECT_TRUE(pivot.checked()) << "and its gizmo is armed";
    EXPECT_GT(pivot.y, hub.y + 10) << "the pivot lies where the click was";
    // The panel's pivot table lists it; its own pivot is chosen back there, and the named one removed.
    ASSERT_TRUE(ui.click("##pivcentre")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Cloud centre (" + otherName + ")  (locked)")) << "the cloud centre is active again: " << ui.last;
    ASSERT_TRUE(ui.waitFor("Pivot 1")) << "the named pivot is still drawn: " << ui.last;
    ASSERT_TRUE(ui.click("X##pivdel")) << ui.last;
    EXPECT_TRUE(ui.gone("Pivot 1")) << "removed from the panel and the view: " << ui.last;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// Pixels of the rectangle's one-pixel border that differ between two pictures of it.
int borderChanges(const test::Image& a, const test::Image& b)
{
    int changed = 0;
    for (int y = 0; y < a.height && y < b.height; ++y)
        for (int x = 0; x < a.width && x < b.width; ++x) {
            if (y > 1 && y < a.height - 2 && x > 1 && x < a.width - 2) continue;
            const unsigned char *p = a.at(x, y), *q = b.at(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
        }
    return changed;
}

// The pointer over the cloud's pivot in the view outlines the cloud's row in the Layers panel. With "Pivot gizmo
// scale cubes" on (Debug options; the project keeps it), the armed gizmo draws its cubes; one dragged away from the hub scales the cloud
// about its pivot by the prompt's factor, and the saved project holds that scale.
TEST(CloudGizmoGui, TheHubUnderThePointerOutlinesItsLayersRowAndADraggedCubeScalesTheCloud)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    ASSERT_TRUE(writePlotPly(dir / "plot.ply", 0.0));
    const auto pack = dir / "plot.zelta";
    {
        VrShared scene;
        scene.spec2dPivotScale.store(1);  // "Pivot gizmo scale cubes" (Debug options), kept with the project
        ASSERT_EQ(test::writeProjectPack(pack, scene, {(dir / "plot.ply").string()}), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    ASSERT_TRUE(app.waitForText("plot.ply: Loaded")) << app.stderrText();
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.click("Point cloud edit") && ui.click("Transform")) << ui.last;
    ASSERT_TRUE(tickUntilChecked(ui, "Unlock to edit")) << ui.last;
    test::Rect view, hub, cube, row;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    // Away from the hub, which sits about the middle of the view.
    const std::string corner = std::to_string(view.x + 20) + " " + std::to_string(view.y + view.h - 20);
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Cloud centre (plot.ply)", &hub)) << ui.last;
    ASSERT_TRUE(ui.waitFor("   plot.ply   ", &row, 0, true)) << "the cloud's Layers row: " << ui.last;
    test::Image away, over;
    ASSERT_TRUE(ui.send("mousemove " + corner));
    test::settleFrames(ui.pipe, 3);
    ASSERT_TRUE(test::screenshot(dir / "away.ppm", row, away));
    ASSERT_TRUE(ui.send("mousemove " + hub.centre()));
    ASSERT_TRUE(test::screenshotUntil(ui.pipe, dir / "over.ppm", row, over,
                                      [&](const test::Image& now) { return borderChanges(away, now) > row.w; }));
    EXPECT_GT(borderChanges(away, over), row.w) << "the row is outlined while the pointer is on the cloud's pivot";

    ASSERT_TRUE(ui.send("click 1"));
    ASSERT_TRUE(ui.waitFor("X cube", &cube)) << "the armed gizmo draws its scale cubes: " << ui.last;
    // Out along the hub-to-cube line to half as far again, in steps the view takes one by one.
    const double cx = hub.x + hub.w / 2.0, cy = hub.y + hub.h / 2.0;
    const double dx = cube.x + cube.w / 2.0 - cx, dy = cube.y + cube.h / 2.0 - cy;
    std::string drag = "mousemove " + cube.centre() + " mousedown 1";
    for (int step = 1; step <= 5; ++step) {
        const double f = 1.0 + 0.1 * step;
        drag += " mousemove " + std::to_string(int(std::lround(cx + dx * f))) + " " + std::to_string(int(std::lround(cy + dy * f)));
    }
    ASSERT_TRUE(ui.send(drag));
    test::Rect prompt;
    ASSERT_TRUE(ui.waitFor("SCALE   x ", &prompt, 0, true)) << "the scale gesture's prompt: " << ui.last;
    const std::size_t at = prompt.reply.find("SCALE   x ");
    ASSERT_NE(at, std::string::npos);
    const double factor = std::atof(prompt.reply.c_str() + at + 10);
    EXPECT_GT(factor, 1.2) << prompt.reply;
    EXPECT_LT(factor, 1.8) << prompt.reply;
    ASSERT_TRUE(ui.send("mouseup 1"));
    EXPECT_TRUE(ui.waitFor("Cloud transform: set")) << ui.last;

    // Saved, the cloud's state line holds the scale (its seventh number).
    const std::size_t beforeSave = app.stderrText().size();
    ASSERT_TRUE(ui.send("key ctrl+s"));
    ASSERT_TRUE(app.waitForText("[project] Project saved: plot.zelta", beforeSave)) << app.stderrText();
    VrShared scene;
    std::vector<std::string> clouds, states;
    ProjectLoadRequest request;
    request.cloudPaths = &clouds;
    request.cloudStates = &states;
    std::string error;
    ASSERT_TRUE(loadProjectJson(pack.string(), scene, request, error)) << error;
    ASSERT_EQ(states.size(), 1u);
    std::istringstream line(states[0]);
    double numbers[7] = {};
    for (double& n : numbers) line >> n;
    EXPECT_NEAR(numbers[6], factor, 1e-3) << states[0];
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

// The Auto room plan in the real window, as a user runs it: the scan job's generated house opened as a cloud, a
// level work plane laid on a room's floor from the Work plane panel, the 3D view's context menu "Auto room plan
// from the work plane", and the plan as another program reads it: the drawing exported from Draw / Edit and read
// by ezdxf, its ROOM_WALLS on the generator's room within 3 cm; one Ctrl+Z takes every line away again.
#include "app/panel_driver.h"
#include "cloud/formats/las_writer.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"
#include "synth/scanjob.h"
#include "synth/scanjob_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

// The house as a scanner inside it sees it (inner faces, no glass), moved so that the middle of the chosen room's
// floor lies at the origin, where the Work plane panel's New lays its level plane.
bool writeHouse(const std::filesystem::path& las, ScanJobModel& model, std::size_t room, std::string* error)
{
    ScanJobParams p;
    p.siteW = 20, p.siteD = 16, p.trees = 0, p.bushes = 0;
    ScanRng rng(std::uint64_t(p.seed));
    model.build(p, rng);
    if (model.rooms.size() <= room) return false;
    const ScanRoom& r = model.rooms[room];
    const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    std::vector<ScanPoint> sampled;
    sampleReferenceCloud(model, 0.03, {0, 0, 0}, 5, sampled);
    LasFileSink sink("room plan window test");
    if (!sink.open(las, false, error)) return false;
    sink.setOffset(0, 0, 0);
    for (const ScanPoint& q : sampled) {
        const bool inHouse = std::abs(q.x) < p.houseW / 2 && std::abs(q.y) < p.houseD / 2;
        if (!inHouse || q.z < -0.05 || q.z > p.wallH + 0.05) continue;  // outside, under the floor, over the ceiling
        if (q.r == 150 && q.g == 190 && q.b == 210) continue;             // glass: the scanner sees through it
        LasPointIn pt;
        pt.x = q.x - cx, pt.y = q.y - cy, pt.z = q.z;
        pt.red = std::uint16_t(q.r * 256), pt.green = std::uint16_t(q.g * 256), pt.blue = std::uint16_t(q.b * 256);
        pt.classification = 1;
        sink.add(pt);
    }
    return sink.commit() == LasFileSink::Commit::ok;
}

// The ROOM_* lines of an exported drawing, one "layer x0 y0 z0 x1 y1 z1" row each.
std::vector<std::string> roomLines(const std::filesystem::path& dxf, const std::filesystem::path& script, std::string& out)
{
    std::ofstream(script) << "import ezdxf, sys\n"
                             "for e in ezdxf.readfile(sys.argv[1]).modelspace().query('LINE'):\n"
                             "    if e.dxf.layer.startswith('ROOM_'):\n"
                             "        a, b = e.dxf.start, e.dxf.end\n"
                             "        print(e.dxf.layer, a[0], a[1], a[2], b[0], b[1], b[2])\n";
    std::vector<std::string> rows;
    if (!test::runTool({test::kPython, script.string(), dxf.string()}, out)) return rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) rows.push_back(line);
    return rows;
}

TEST(RoomPlanGui, TheContextMenuDrawsTheRoomOfTheWorkPlaneAndOneUndoTakesItAway)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_PYTHON("ezdxf");
    test::TempDir dir;
    const auto las = dir / "house.las";
    ScanJobModel model;
    const std::size_t room = 0;
    std::string error;
    ASSERT_TRUE(writeHouse(las, model, room, &error)) << error;
    const ScanRoom truth = model.rooms[room];
    const double cx = (truth.x0 + truth.x1) / 2, cy = (truth.y0 + truth.y1) / 2;
    int doors = 0;
    for (const ScanDoor& d : model.doors) doors += d.roomA == int(room) || d.roomB == int(room);

    test::AppProcess app;
    ASSERT_TRUE(app.startOnClouds(dir.path(), {las.string()})) << app.stderrText();
    Ui ui;
    ASSERT_TRUE(ui.connect());
    Rect view;
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;

    // A line of the user's own, drawn from the command line: the undo below leaves it.
    Rect command;
    ASSERT_TRUE(ui.waitFor("##cadin", &command)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + command.centre() + " click 1"));
    for (const char* text : {"LINE ", "#-1,-1,5 ", "#1,1,5 ", " "}) {
        ASSERT_TRUE(ui.send(std::string("type --delay 60 '") + text + "'"));
        test::settleFrames(ui.pipe, 3);
    }

    // The work plane: the panel's New lays a level plane at the origin, the middle of the room's floor.
    ASSERT_TRUE(ui.bringPanelToFront("Work plane", "New##wpnew"));
    ASSERT_TRUE(ui.click("New##wpnew"));
    ASSERT_TRUE(ui.waitFor("New work plane at the origin (0, 0, 0), level.", nullptr, 0, true)) << ui.last;

    // The view's context menu, anywhere over the view.
    ASSERT_TRUE(ui.viewRect(view)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + view.centre()));
    ASSERT_TRUE(ui.send("mousedown 3"));
    ASSERT_TRUE(ui.send("mouseup 3"));
    ASSERT_TRUE(ui.waitFor("Auto room plan from the work plane")) << ui.last;
    ASSERT_TRUE(ui.click("Auto room plan from the work plane")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Auto room plan: ", nullptr, 0, true)) << ui.last;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ui.last, m, std::regex(R"((\d+) lines on ROOM_WALLS / ROOM_DOORS / ROOM_WINDOWS \(Ctrl\+Z undoes\))")))
        << ui.last;
    const int drawn = std::stoi(m[1].str());

    // The drawing as another program reads it.
    ASSERT_TRUE(test::showFromMenu(ui.pipe, "View", "Draw / Edit", "Draw and Snap")) << ui.last;
    int card[4], button[4];
    ASSERT_TRUE(test::findShownItem(ui.pipe, "Draw and Snap", card));
    const int panelX = card[0] + card[2] / 2, panelY = card[1] + 40;
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "DXF interchange", panelX, panelY, card));
    ASSERT_TRUE(test::clickRect(ui.pipe, card));
    const auto exportDrawing = [&](const std::filesystem::path& dxf) {
        ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Export DXF...", panelX, panelY, button)) << ui.last;
        ASSERT_TRUE(test::clickRect(ui.pipe, button));
        ASSERT_TRUE(test::answerFileDialog(ui.pipe, dxf.string(), "Save##fd_ok")) << app.stderrText();
        // The export runs on the UI thread inside one frame: a file there after a frame is whole.
        for (int frame = 0; frame < 300 && !std::filesystem::exists(dxf) && !test::pastTestDeadline(); ++frame) test::settleFrames(ui.pipe, 1);
        ASSERT_TRUE(std::filesystem::exists(dxf)) << app.stderrText();
    };
    const auto planDxf = dir / "plan.dxf";
    exportDrawing(planDxf);
    std::string out;
    const std::vector<std::string> rows = roomLines(planDxf, dir / "read_plan.py", out);
    ASSERT_EQ(int(rows.size()), drawn) << out;
    ASSERT_NE(out.find("ROOM_WALLS"), std::string::npos) << out;
    int walls = 0, doorLines = 0;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::string layer;
        double x0, y0, z0, x1, y1, z1;
        ASSERT_TRUE(in >> layer >> x0 >> y0 >> z0 >> x1 >> y1 >> z1) << row;
        EXPECT_NEAR(z0, 0.0, 0.01) << "at the plane's level: " << row;
        EXPECT_NEAR(z1, 0.0, 0.01) << row;
        doorLines += layer == "ROOM_DOORS";
        if (layer != "ROOM_WALLS") continue;
        ++walls;
        // Each wall line lies on one side of the generator's room: both its ends within 3 cm of that side.
        x0 += cx, x1 += cx, y0 += cy, y1 += cy;
        const bool alongX = std::abs(x1 - x0) > std::abs(y1 - y0);
        const double off = alongX ? std::min(std::max(std::abs(y0 - truth.y0), std::abs(y1 - truth.y0)),
                                             std::max(std::abs(y0 - truth.y1), std::abs(y1 - truth.y1)))
                                  : std::min(std::max(std::abs(x0 - truth.x0), std::abs(x1 - truth.x0)),
                                             std::max(std::abs(x0 - truth.x1), std::abs(x1 - truth.x1)));
        EXPECT_LT(off, 0.03) << row;
    }
    EXPECT_GE(walls, 4) << out;
    EXPECT_EQ(doorLines > 0, doors > 0) << "the room's " << doors << " doors: " << out;

    // One Ctrl+Z over the view takes the whole plan away.
    ASSERT_TRUE(ui.send("mousemove " + view.centre()));
    ASSERT_TRUE(test::tapKey(ui.pipe, "ctrl+z"));
    exportDrawing(dir / "undone.dxf");
    EXPECT_TRUE(roomLines(dir / "undone.dxf", dir / "read_undone.py", out).empty()) << out;
    const std::string kept = "import ezdxf, sys\nprint(len(ezdxf.readfile(sys.argv[1]).modelspace().query('LINE')))\n";
    ASSERT_TRUE(test::runTool({test::kPython, "-c", kept, (dir / "undone.dxf").string()}, out)) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "1") << "the user's own line stays";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

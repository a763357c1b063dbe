// The 3D view's object tools in the running program: a square of lines typed on the command line, a click in
// the view selects one of them (it alone turns the selection's colour), Shift+clicks add the others, and Shift+F
// makes a face of them that fills the square in the picture while the view outside it stays as it was; a line
// whose first point is clicked a few pixels beside an existing line's end starts exactly on that end, and with the
// surface snap on, one clicked beside a 3D surface's corner starts on that corner; a guide cast from the view's
// menu shows from another side and the menu takes it away again; Shift+V slides a clicked corner along its line.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

using Shot = test::Image;

// A screenshot of exactly that rectangle (false when the picture came back clipped).
bool screenshot(const std::filesystem::path& path, int x, int y, int w, int h, Shot& out)
{
    return test::screenshot(path, test::Rect{x, y, w, h, {}}, out) && out.width == w && out.height == h;
}

// The share of a grid of samples inside [x0, x1] x [y0, y1] (view pixels) that changed between the shots.
double changedShare(const Shot& before, const Shot& after, int x0, int y0, int x1, int y1)
{
    int changed = 0, total = 0;
    for (int y = y0; y <= y1; y += 4)
        for (int x = x0; x <= x1; x += 4) {
            const unsigned char* p = before.at(x, y);
            const unsigned char* q = after.at(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30 ? 1 : 0;
            ++total;
        }
    return total ? double(changed) / total : 0.0;
}

// A drawn pixel (not the dark background) within two pixels of (x, y).
bool lit(const Shot& shot, int x, int y)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const unsigned char* p = shot.at(x + dx, y + dy);
            if (p[0] + p[1] + p[2] > 200) return true;
        }
    return false;
}

// The selection's cyan (0, 230, 255) within two pixels of (x, y).
bool cyan(const Shot& shot, int x, int y)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const unsigned char* p = shot.at(x + dx, y + dy);
            if (p[0] < 90 && p[1] > 150 && p[2] > 180) return true;
        }
    return false;
}

// The program started, the 3D view's tab shown and turned to Front; the view image's rectangle.
struct FrontView {
    int x = 0, y = 0, w = 0, h = 0;
    double f = 1;  // pixels per unit at the origin's depth
    int px(double wx) const { return int(std::lround(w / 2.0 + f * wx)); }
    int py(double wz) const { return int(std::lround(h / 2.0 - f * wz)); }
    std::string at(double wx, double wz) const { return std::to_string(x + px(wx)) + " " + std::to_string(y + py(wz)); }
};

void openFrontView(platform::PipeConnection& c, FrontView& v)
{
    test::ItemRect tab;
    ASSERT_TRUE(test::findItem(c, "Spectator 3D", tab)) << "the tab of the 3D view is on screen";
    ASSERT_TRUE(test::clickItem(c, tab));
    int r[4];
    std::string windows;
    ASSERT_TRUE(test::viewImageRect(c, r, &windows)) << "the 3D view shows its image: " << windows;
    v.x = r[0], v.y = r[1], v.w = r[2], v.h = r[3];
    ASSERT_GT(v.w, 200);
    ASSERT_GT(v.h, 200);
    // Front: level along +y, 10 units from the origin, a vertical field of 50 degrees.
    v.f = v.h / 2.0 / 0.46630765815 / 10.0;
    test::ItemRect panel, front;
    ASSERT_TRUE(test::findItem(c, "View 3D", panel));
    ASSERT_TRUE(test::clickItem(c, panel));
    ASSERT_TRUE(test::findItem(c, "Front", front));
    ASSERT_TRUE(test::clickItem(c, front));
}

TEST(ViewObjectToolsGui, ALinePointClickedBesideAnEndSnapsOntoIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(test::startAndConnect(dir, app, c));
    FrontView v;
    openFrontView(c, v);
    if (HasFatalFailure()) return;
    auto mouse = [&](const std::string& where, const std::string& then) {
        return test::sendInput(c, "mousemove " + where + " " + then);
    };
    auto escapes = [&] {
        return mouse(v.at(3.2, 3.2), "key Escape key Escape");
    };
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(c, "##cadin", field));
    // A level line to (2, 0, -2), typed (again when the keys got lost).
    Shot shot;
    bool drawn = false;
    for (int attempt = 0; attempt < 3 && !drawn; ++attempt) {
        for (const char* text : {"LINE", "#-2,0,-2", "#2,0,-2", ""}) {
            ASSERT_TRUE(test::clickIntoCommandLine(c));
            ASSERT_TRUE(test::typeLine(c, text));
        }
        ASSERT_EQ(escapes(), 0);
        ASSERT_TRUE(screenshot(dir / "first.ppm", v.x, v.y, v.w, v.h, shot));
        drawn = lit(shot, v.px(0.3), v.py(-2));
    }
    ASSERT_TRUE(drawn) << "the first line is drawn";

    // A second LINE: its first point clicked 6 px right of and 4 px above that end, its second typed straight up.
    const int ex = v.x + v.px(2), ey = v.y + v.py(-2);
    bool placed = false;
    for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
        ASSERT_TRUE(test::clickIntoCommandLine(c));
        ASSERT_TRUE(test::typeLine(c, "LINE"));
        ASSERT_EQ(mouse(std::to_string(ex + 6) + " " + std::to_string(ey - 4), "click 1"), 0);
        for (const char* text : {"#2,0,1", ""}) {
            ASSERT_TRUE(test::clickIntoCommandLine(c));
            ASSERT_TRUE(test::typeLine(c, text));
        }
        ASSERT_EQ(escapes(), 0);
        ASSERT_TRUE(screenshot(dir / "second.ppm", v.x, v.y, v.w, v.h, shot));
        placed = lit(shot, v.px(2), v.py(0.5));
    }
    ASSERT_TRUE(placed) << "the second line is drawn";
    // Snapped, the new line runs straight up from the end: drawn along x = 2 down to the end, nothing 6 px beside
    // it where an unsnapped first point would have put its foot.
    for (double z : {-1.9, -1.5, -0.5, 0.5}) {
        EXPECT_TRUE(lit(shot, v.px(2), v.py(z))) << "on the snapped line at z " << z;
        EXPECT_FALSE(lit(shot, v.px(2) + 7, v.py(z))) << "beside it at z " << z;
    }
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    ASSERT_TRUE(test::answerQuitQuestion());
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// A pack holding one 3D surface: a triangle standing in the y = 0 plane below and right of (0.6, 0, -0.6). The
// project's camera orbits 3 units from the origin.
void writeTrianglePack(const std::filesystem::path& pack)
{
    VrShared scene;
    Surface3d s;
    s.name = "Corner";
    s.vertices = {{0.6, 0, -0.6}, {1.05, 0, -0.6}, {1.05, 0, -1.05}};
    s.triangles = {{0, 1, 2}};
    scene.surfaces.push_back(s);
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

TEST(ViewObjectToolsGui, WithTheSurfaceSnapOnALinePointClickedBesideASurfaceCornerStartsOnIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "corner.zelta";
    writeTrianglePack(pack);
    if (HasFatalFailure()) return;
    test::AppProcess app;
    ASSERT_TRUE(app.startOnProject(dir.path(), pack)) << app.stderrText();
    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    FrontView v;
    openFrontView(c, v);
    if (HasFatalFailure()) return;
    v.f = v.h / 2.0 / 0.46630765815 / 3.0;  // the project's orbit distance
    // The surface snap is off until its chip on the status strip turns it on.
    test::ItemRect chip;
    ASSERT_TRUE(test::findItem(c, "SRF##snapchip", chip));
    ASSERT_TRUE(test::clickItem(c, chip));
    auto mouse = [&](const std::string& where, const std::string& then) {
        return test::sendInput(c, "mousemove " + where + " " + then);
    };
    auto escapes = [&] {
        return mouse(v.at(-1.0, 1.0), "key Escape key Escape");
    };
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(c, "##cadin", field));
    Shot shot;
    ASSERT_TRUE(screenshot(dir / "surface.ppm", v.x, v.y, v.w, v.h, shot));
    EXPECT_FALSE(lit(shot, v.px(0.6), v.py(-0.3))) << "nothing is drawn above the corner yet";
    // LINE: its first point clicked 6 px right of and 4 px above the corner (off the triangle), its second typed
    // straight up.
    const int ex = v.x + v.px(0.6), ey = v.y + v.py(-0.6);
    bool placed = false;
    for (int attempt = 0; attempt < 3 && !placed; ++attempt) {
        ASSERT_TRUE(test::clickIntoCommandLine(c));
        ASSERT_TRUE(test::typeLine(c, "LINE"));
        ASSERT_EQ(mouse(std::to_string(ex + 6) + " " + std::to_string(ey - 4), "click 1"), 0);
        for (const char* text : {"#0.6,0,0.3", ""}) {
            ASSERT_TRUE(test::clickIntoCommandLine(c));
            ASSERT_TRUE(test::typeLine(c, text));
        }
        ASSERT_EQ(escapes(), 0);
        ASSERT_TRUE(screenshot(dir / "line.ppm", v.x, v.y, v.w, v.h, shot));
        placed = lit(shot, v.px(0.6), v.py(0.15));
    }
    ASSERT_TRUE(placed) << "the line is drawn";
    // Snapped, the line runs straight up from the corner: along x = 0.6 down to it, nothing 7 px beside it.
    for (double z : {-0.57, -0.45, -0.15, 0.15}) {
        EXPECT_TRUE(lit(shot, v.px(0.6), v.py(z))) << "on the snapped line at z " << z;
        EXPECT_FALSE(lit(shot, v.px(0.6) + 7, v.py(z))) << "beside it at z " << z;
    }
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    ASSERT_TRUE(test::answerQuitQuestion());
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// Drawn pixels (not the dark background) in the middle of the view image, away from its corner widgets.
int litPixels(const Shot& shot)
{
    int count = 0;
    for (int y = shot.height / 8; y < shot.height * 7 / 8; ++y)
        for (int x = shot.width / 8; x < shot.width * 7 / 8; ++x) {
            const unsigned char* p = shot.at(x, y);
            count += p[0] + p[1] + p[2] > 200 ? 1 : 0;
        }
    return count;
}

TEST(ViewObjectToolsGui, AGuideCastFromTheMenuRunsAlongTheViewRayAndTheMenuTakesItAway)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(test::startAndConnect(dir, app, c));
    FrontView v;
    openFrontView(c, v);
    if (HasFatalFailure()) return;
    // Opens the view's menu there, tells whether "Remove last guide" is live, and chooses the entry.
    auto choose = [&](const std::string& where, const std::string& label, bool& removeLive) {
        test::ItemRect entry;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (test::sendInput(c, "mousemove " + where + " click 3") != 0)
                return false;
            int shown[4];
            if (!(attempt == 2 ? test::waitShownItem(c, label, shown) : test::shownWithinFrames(c, label, shown, 30)))
                continue;
            entry = {shown[0], shown[1], shown[2], shown[3]};
            const std::string reply =
                test::askAutomation(c, R"({"cmd":"find","visible_only":true,"label":"Remove last guide"})");
            removeLive = reply.find("\"disabled\":true") == std::string::npos;
            return test::clickItem(c, entry);
        }
        return false;
    };
    bool removeLive = true;
    // Cast seen from the front, the guide runs along the view ray: from above it shows as a line.
    ASSERT_TRUE(choose(v.at(1.0, 0.5), "Cast guide here", removeLive));
    EXPECT_FALSE(removeLive) << "greyed while there is no guide";
    test::ItemRect top;
    ASSERT_TRUE(test::findItem(c, "Top", top));
    ASSERT_TRUE(test::clickItem(c, top));
    test::settleFrames(c, 30);
    Shot cast, removed;
    ASSERT_TRUE(screenshot(dir / "cast.ppm", v.x, v.y, v.w, v.h, cast));
    ASSERT_TRUE(choose(v.at(-4.0, -3.0), "Remove last guide", removeLive));
    EXPECT_TRUE(removeLive);
    test::settleFrames(c, 20);
    ASSERT_TRUE(screenshot(dir / "removed.ppm", v.x, v.y, v.w, v.h, removed));
    EXPECT_GT(litPixels(cast), litPixels(removed) + 60) << "the guide shows from above and goes with the menu";
    c.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(ViewObjectToolsGui, ShiftVSlidesAClickedCornerAlongItsConnectedLine)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(test::startAndConnect(dir, app, c));
    FrontView v;
    openFrontView(c, v);
    if (HasFatalFailure()) return;
    auto mouse = [&](const std::string& where, const std::string& then) {
        return test::sendInput(c, "mousemove " + where + " " + then);
    };
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(c, "##cadin", field));
    // An L: a level base from (0, 0, 0) to (2, 0, 0) and an upright from there to (2, 0, 2), typed.
    Shot shot;
    bool drawn = false;
    for (int attempt = 0; attempt < 3 && !drawn; ++attempt) {
        for (const char* text : {"LINE", "#0,0,0", "#2,0,0", "#2,0,2", ""}) {
            ASSERT_TRUE(test::clickIntoCommandLine(c));
            ASSERT_TRUE(test::typeLine(c, text));
        }
        ASSERT_EQ(mouse(v.at(-3, 3), "key Escape"), 0);
        ASSERT_TRUE(screenshot(dir / "l.ppm", v.x, v.y, v.w, v.h, shot));
        drawn = lit(shot, v.px(1), v.py(0)) && lit(shot, v.px(2), v.py(1));
    }
    ASSERT_TRUE(drawn) << "the L is drawn";
    // The corner clicked (it alone selected), Shift+V, the cursor up beside the upright, a click places it.
    bool slid = false;
    for (int attempt = 0; attempt < 3 && !slid; ++attempt) {
        ASSERT_EQ(mouse(v.at(2, 0), "click 1 keydown shift key v keyup shift"), 0);
        ASSERT_EQ(mouse(std::to_string(v.x + v.px(2) + 10) + " " + std::to_string(v.y + v.py(0.5)), ""), 0);
        ASSERT_EQ(mouse(std::to_string(v.x + v.px(2) + 10) + " " + std::to_string(v.y + v.py(1)), "click 1"), 0);
        ASSERT_EQ(mouse(v.at(-3, 3), ""), 0);
        ASSERT_TRUE(screenshot(dir / "slid.ppm", v.x, v.y, v.w, v.h, shot));
        slid = lit(shot, v.px(1), v.py(0.5));
    }
    ASSERT_TRUE(slid) << "the base now runs from the origin up to the slid corner";
    EXPECT_FALSE(lit(shot, v.px(1), v.py(0))) << "the level base is gone";
    EXPECT_TRUE(lit(shot, v.px(2), v.py(1.5))) << "the upright keeps its top";
    EXPECT_FALSE(lit(shot, v.px(2), v.py(0.5))) << "and runs from the slid corner only";
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    ASSERT_TRUE(test::answerQuitQuestion());
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(ViewObjectToolsGui, AClickSelectsALineAndCreateFaceFillsTheClosedSquare)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    platform::PipeConnection c;
    ASSERT_NO_FATAL_FAILURE(test::startAndConnect(dir, app, c));
    test::ItemRect tab;
    ASSERT_TRUE(test::findItem(c, "Spectator 3D", tab)) << "the tab of the 3D view is on screen";
    ASSERT_TRUE(test::clickItem(c, tab));
    int r[4];
    std::string windows;
    ASSERT_TRUE(test::viewImageRect(c, r, &windows)) << "the 3D view shows its image: " << windows;
    const int vx = r[0], vy = r[1], vw = r[2], vh = r[3];
    ASSERT_GT(vw, 200);
    ASSERT_GT(vh, 200);
    // The View 3D panel's Front turns the camera level along +y; it stays 10 units from the origin (up is +z), so
    // a world point (x, 0, z) is drawn
    // f x and f z pixels from the image centre, f = (height / 2) / tan(25 degrees) / 10.
    const double f = vh / 2.0 / 0.46630765815 / 10.0;
    auto px = [&](double x) { return int(std::lround(vw / 2.0 + f * x)); };
    auto py = [&](double z) { return int(std::lround(vh / 2.0 - f * z)); };
    auto at = [&](double x, double z) { return std::to_string(vx + px(x)) + " " + std::to_string(vy + py(z)); };
    auto mouse = [&](const std::string& where, const std::string& then) {
        return test::sendInput(c, "mousemove " + where + " " + then);
    };

    test::ItemRect panel, front;
    ASSERT_TRUE(test::findItem(c, "View 3D", panel));
    ASSERT_TRUE(test::clickItem(c, panel));
    ASSERT_TRUE(test::findItem(c, "Front", front));
    ASSERT_TRUE(test::clickItem(c, front));

    // A closed outline of four lines, x from -2 to 2 and z from -2 to 1.5, each typed as a LINE of two points.
    // Keys typed while the machine is loaded are sometimes lost: a line that does not show is typed again.
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(c, "##cadin", field));
    const char* const corners[] = {"#-2,0,-2", "#2,0,-2", "#2,0,1.5", "#-2,0,1.5", "#-2,0,-2"};
    const std::pair<double, double> edges[4] = {{0.3, -2}, {2, 0.3}, {-0.3, 1.5}, {-2, -0.3}};
    Shot before;
    for (int i = 0; i < 4; ++i) {
        bool drawn = false;
        for (int attempt = 0; attempt < 3 && !drawn; ++attempt) {
            for (const char* text : {"LINE", corners[i], corners[i + 1], ""}) {
                ASSERT_TRUE(test::clickIntoCommandLine(c));
                ASSERT_TRUE(test::typeLine(c, text));
            }
            // Esc over the view, twice: it clears a half-typed entry, then ends whatever command still runs.
            ASSERT_EQ(mouse(at(3.2, 3.2), "key Escape key Escape"),
                      0);
            ASSERT_TRUE(screenshot(dir / "before.ppm", vx, vy, vw, vh, before));
            drawn = lit(before, px(edges[i].first), py(edges[i].second));
        }
        ASSERT_TRUE(drawn) << "line " << i << " is drawn";
    }
    for (const auto& [x, z] : edges) ASSERT_TRUE(lit(before, px(x), py(z))) << "the outline is drawn at " << x << ", " << z;

    // A click on the bottom line selects it alone: it turns the selection's cyan, the others stay as drawn.
    ASSERT_EQ(mouse(at(0.3, -2), "click 1"), 0);
    ASSERT_EQ(mouse(at(3.2, 3.2), ""), 0);
    Shot picked;
    ASSERT_TRUE(screenshot(dir / "picked.ppm", vx, vy, vw, vh, picked));
    EXPECT_TRUE(cyan(picked, px(0.3), py(-2))) << "the clicked line shows selected";
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(cyan(picked, px(edges[i].first), py(edges[i].second))) << "edge " << i;

    // Shift+clicks add the other three lines; Shift+F over the view makes the face.
    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(mouse(at(edges[i].first, edges[i].second), "keydown shift click 1 keyup shift"), 0);
    ASSERT_EQ(mouse(at(0.5, 0.5), "keydown shift key f keyup shift"), 0);
    // Escape clears the line selection, so the lines look as before and only the face is new.
    ASSERT_EQ(mouse(at(3.2, 3.2), "key Escape"), 0);
    Shot after;
    ASSERT_TRUE(screenshot(dir / "after.ppm", vx, vy, vw, vh, after));

    const int inset = 12;
    EXPECT_GT(changedShare(before, after, px(-2) + inset, py(1.5) + inset, px(2) - inset, py(-2) - inset), 0.9)
        << "the face fills the square";
    EXPECT_LT(changedShare(before, after, px(2.6), py(1.5), std::min(px(3.8), vw - 1), py(-1.5)), 0.05)
        << "beside the square the picture stays";
    c.close();

    // Closing with the drawing unsaved asks first; its "Quit" ends the program.
    ASSERT_EQ(test::pressCloseKeys(), 0);
    ASSERT_TRUE(test::answerQuitQuestion());
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

// Controls that sat below the fold, in the real 1600 x 900 window at each window's first size: every one is on the
// screen (not clipped, inside the display) once its window is opened the way a user opens it, with no turn of the
// wheel: the Beta tools' water start button, the DXF interchange card's Import DXF... once the card is opened at the
// foot of Draw / Edit, the Surfaces window docked with the other panels (its Place at choice and Grid spacing field
// whole), the Modifiers section's Apply all on a cube with a Subdivision, the river survey's size estimate
// beside Generate, and the Open panel's line of the last autosave with its marks.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace zelt {
namespace {

using test::Rect;
using test::Ui;

constexpr int kScreenWidth = 1600, kScreenHeight = 900;  // the test display's

// The item on the screen as a user sees it: drawn (not clipped by its window) and inside the display.
bool onScreen(Ui& ui, const std::string& label, Rect& r, bool contains = false)
{
    for (int nth = 0; nth < 6; ++nth) {
        if (!ui.find(label, r, nth, contains)) {
            if (ui.last.find("\"found\":true") == std::string::npos) return false;
            continue;
        }
        if (ui.last.find("\"clipped\":true") != std::string::npos) continue;
        if (r.x >= 0 && r.y >= 0 && r.x + r.w <= kScreenWidth && r.y + r.h <= kScreenHeight) return true;
    }
    return false;
}

// Waits some frames for the item to come on the screen (a window lays itself out over its first frames).
bool comesOnScreen(Ui& ui, const std::string& label, Rect& r, bool contains = false)
{
    for (int until = test::frameNumber(ui.pipe) + 40; !test::pastTestDeadline();) {
        if (onScreen(ui, label, r, contains)) return true;
        if (test::frameNumber(ui.pipe) >= until) return false;
        Ui::nudge();
        test::settleFrames(ui.pipe, 2);
    }
    return false;
}

// A panel in front of its dock region (its tab clicked, or its View-menu entry chosen while it is not drawn), with
// no scrolling.
bool panelInFront(Ui& ui, const std::string& panel)
{
    Rect drawn;
    for (int attempt = 0; attempt < 5 && !test::pastTestDeadline(); ++attempt) {
        if (ui.panelDrawn(panel, drawn)) return true;
        Rect tab;
        const bool pressed = ui.tabInSight(panel, tab) ? ui.send("mousemove " + tab.centre() + " click 1") : ui.chooseViewEntry(panel);
        if (pressed && ui.panelDrawnWithin(panel, 40, drawn)) return true;
    }
    return false;
}

struct Reach {
    const char* what;
    std::function<bool(Ui&)> open;  // the way a user opens the control's window
    std::vector<const char*> labels;
    std::function<void(Ui&)> alsoHolds = {};
    std::vector<std::string> partLabels = {};  // items found by a part of their label
};

// The panel docked with the others, or floating over none of the dock's tabs (every docked panel's tab rectangle
// in the windows' list).
void dockedOrClearOfTheTabs(Ui& ui, const std::string& window)
{
    Rect panel;
    ASSERT_TRUE(ui.panelDrawn(window, panel)) << ui.last;
    const std::string windows = ui.ask(R"({"cmd":"windows"})");
    if (windows.find("/##panel " + window + "_") != std::string::npos) return;
    const std::regex tab(R"re("tab":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re");
    int tabs = 0;
    for (auto it = std::sregex_iterator(windows.begin(), windows.end(), tab); it != std::sregex_iterator(); ++it, ++tabs) {
        const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
        const bool apart = x + w <= panel.x || panel.x + panel.w <= x || y + h <= panel.y || panel.y + panel.h <= y;
        EXPECT_TRUE(apart) << window << " at " << panel.x << "," << panel.y << " " << panel.w << "x" << panel.h
                           << " covers the tab at " << x << "," << y;
    }
    EXPECT_GT(tabs, 0) << windows;
}

TEST(FirstSizeReachGui, ControlsBelowTheFoldAreOnTheScreenAtEachWindowsFirstSize)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // The last autosave of a project with a long name, saved after it: the Open panel's line names the file, its
    // time and that it is older than the project.
    const std::filesystem::path jobs = dir / "jobs", copy = jobs / "harbour_quay_survey_autosave.zelta",
                                project = jobs / "harbour_quay_survey.zelta";
    std::filesystem::create_directories(jobs);
    ASSERT_EQ(test::writeEmptyPack(copy, true), "");
    ASSERT_EQ(test::writeEmptyPack(project, false), "");
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(project) - std::chrono::minutes(10));
    test::writeFile(dir / "zelta_autosave.txt", "idleOn 0\nageOn 0\nfocusOn 0\nlastFile " + copy.string() +
                                                    "\nlastOf " + project.string() + "\nlastTime 1700000000\n");
    test::AppProcess app;
    Ui ui;
    Rect drawing;
    // The cube cloud under a station's name, as long as a survey's file names run.
    const std::filesystem::path las = dir / "harbour_quay_station_07.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 20000, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(test::startOnCloud(dir, las, app, ui, &drawing));
    const std::string centre = drawing.centre();

    const std::vector<Reach> reaches = {
        {"the Modifiers section of a cube with a Subdivision",
         [&](Ui& u) {
             Rect add;
             return u.send("mousemove " + centre + " key shift+a") && u.waitFor("Cube", &add) &&
                    u.send("mousemove " + add.centre() + " click 1") && u.waitFor("Added: Cube", nullptr, 0, true) &&
                    panelInFront(u, "Properties") && comesOnScreen(u, "##p_Add modifier", add) &&
                    u.send("mousemove " + add.centre() + " click 1") && u.waitFor("Subdivision", &add) &&
                    u.send("mousemove " + add.centre() + " click 1");
         },
         {"Apply all##modapplyall", "Apply first##modapply1"}},
        {"Beta tools", [](Ui& u) { return panelInFront(u, "Beta tools"); }, {"Detect water and draw its limits##waterrun"}},
        {"the DXF interchange card, opened at the foot of Draw / Edit",
         [](Ui& u) {
             if (!panelInFront(u, "Draw / Edit")) return false;
             Rect header;
             return u.scrollIntoView("DXF interchange", header) && u.send("mousemove " + header.centre() + " click 1");
         },
         {"Import DXF...", "Export DXF..."}},
        {"the Surfaces window",
         [](Ui& u) { return u.chooseViewEntry("Surfaces"); },
         {"Eigenvalue", "##p_Grid spacing"},
         [](Ui& u) { dockedOrClearOfTheTabs(u, "Surfaces"); }},
        {"the Open panel's last autosave", [](Ui& u) { return u.chooseMenu("File", "Open...") && panelInFront(u, "Open"); },
         {"Load last autosave", "older than the project"}, {}, {"harbour_quay_survey_autosave.zelta, "}},
        {"the river survey's settings",
         [](Ui& u) {
             Rect kind;
             return u.chooseMenu("View", "Generate synthetic clouds...") && u.waitFor("Generator", &kind) &&
                    u.send("mousemove " + kind.centre() + " click 1") &&
                    u.waitFor("Drone LiDAR over a river (+ ground truth)", &kind) &&
                    u.send("mousemove " + kind.centre() + " click 1");
         },
         {"Generate##synth", "About "}},
    };
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(r.open(ui)) << ui.last;
        std::vector<std::pair<std::string, bool>> labels;
        for (const char* label : r.labels) labels.emplace_back(label, std::string(label) == "About ");
        for (const std::string& part : r.partLabels) labels.emplace_back(part, true);
        for (const auto& [label, part] : labels) {
            Rect at;
            const bool shown = comesOnScreen(ui, label, at, part);
            std::printf("%s: %s at %d %d %dx%d\n", r.what, label.c_str(), at.x, at.y, at.w, at.h);
            EXPECT_TRUE(shown) << label << ": " << ui.last;
            // Whole: inside the part of its window that shows its contents.
            Rect clip;
            if (shown && ui.windowClip(at, clip)) {
                EXPECT_TRUE(at.x >= clip.x && at.x + at.w <= clip.x + clip.w && at.y >= clip.y && at.y + at.h <= clip.y + clip.h)
                    << label << " at " << at.x << "," << at.y << " " << at.w << "x" << at.h << " in " << clip.reply;
            }
        }
        if (r.alsoHolds) r.alsoHolds(ui);
        EXPECT_EQ(test::screenshot(std::string("first_size_") + std::to_string(&r - reaches.data()) + ".png"), 0);
    }
    // The generator's window is modal: closed before the program is.
    ASSERT_TRUE(ui.click("Close##synth")) << ui.last;
    EXPECT_TRUE(ui.gone("Close##synth")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

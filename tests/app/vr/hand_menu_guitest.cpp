// The hand menu in the real window: with both drawn lines selected on the desktop, a virtual session's hand
// menu is opened with the drive's "Grip R", its pointer aimed at GUIDES and then EXTEND with the drive's aim
// sliders, and "Trigger R" pulled on each: the Draw / Edit Guides card lists a guide for each selected line, and
// the mirror shows the panel.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/sample_cloud_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace zelt {
namespace {

// A slider of the Virtual VR drive set by typing its value after a Ctrl+click.
bool setSlider(test::Ui& ui, const std::string& label, double value)
{
    test::Rect r;
    if (!ui.waitFor(label, &r)) return false;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return ui.send("mousemove " + std::to_string(r.x + 30) + " " + std::to_string(r.y + r.h / 2) +
                   " keydown ctrl click 1 keyup ctrl key ctrl+a type --delay 30 " + text) &&
           ui.send("key Return");
}

// The right hand sits 0.18 m right, 0.25 m down and 0.4 m ahead of the drive's level head; the menu's panel
// 0.6 m ahead and 5 cm below the eyes. Aims the hand at a point of the panel.
std::vector<std::pair<std::string, double>> aimAngles(double x, double y)
{
    const double dx = x - 0.18, dy = y + 0.2, dz = -0.2, length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double degrees = 180.0 / 3.14159265358979;
    return {{"Right-hand aim yaw", std::atan2(-dx, -dz) * degrees},
            {"Right-hand aim pitch", std::asin(dy / length) * degrees}};
}
bool aimAtMenu(test::Ui& ui, double x, double y)
{
    for (const auto& [slider, degrees] : aimAngles(x, y))
        if (!setSlider(ui, slider, degrees)) return false;
    return true;
}

// The mirror's pixels right of and below (left, top) in the hand menu's border blue or its buttons' grey.
struct MirrorLook {
    std::size_t panel = 0;
    std::uint64_t hash = 0;  // of every pixel looked at: a new picture changes it
};
MirrorLook lookAtMirror(const std::filesystem::path& folder, int left, int top)
{
    MirrorLook look;
    const auto file = folder / "mirror.ppm";
    if (test::runShell("import -window root -depth 8 " + file.string()) != 0) return look;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    if (!in || magic != "P6") return look;
    for (int y = std::max(0, top); y < h; ++y)
        for (int x = std::max(0, left); x < w; ++x) {
            const unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            look.hash = (look.hash ^ (std::uint64_t(p[0]) << 16 | std::uint64_t(p[1]) << 8 | p[2])) * 1099511628211ull;
            look.panel += std::abs(p[0] - 58) + std::abs(p[1] - 108) + std::abs(p[2] - 196) < 30 ||
                          std::abs(p[0] - 62) + std::abs(p[1] - 68) + std::abs(p[2] - 86) < 12;
        }
    return look;
}

// Waits until the mirror shows what `done` asks for (the session draws its frames on the CPU, far apart).
template <class Done>
MirrorLook mirrorUntil(test::Ui& ui, const std::filesystem::path& folder, int left, int top, Done done)
{
    MirrorLook look = lookAtMirror(folder, left, top);
    while (!done(look) && !test::pastTestDeadline()) {
        test::settleFrames(ui.pipe, 2);
        look = lookAtMirror(folder, left, top);
    }
    return look;
}

// The session's mirror pictures the window has taken in (-1 when the program does not answer).
long long mirrorPictures(test::Ui& ui)
{
    std::smatch m;
    const std::string reply = test::askAutomation(ui.pipe, R"({"cmd":"ping"})");
    return std::regex_search(reply, m, std::regex(R"re("mirror_pictures":(\d+))re")) ? std::stoll(m[1]) : -1;
}

// Waits until the mirror's picture has stopped changing: the same picture over three new pictures of the session
// (it may smooth the controllers' poses over several of its frames, and draws them far apart from the window's).
MirrorLook mirrorSettled(test::Ui& ui, const std::filesystem::path& folder, int left, int top)
{
    MirrorLook look = lookAtMirror(folder, left, top);
    for (int same = 0; same < 3 && !test::pastTestDeadline();) {
        const long long seen = mirrorPictures(ui);
        while (seen >= 0 && mirrorPictures(ui) == seen && !test::pastTestDeadline()) test::settleFrames(ui.pipe, 1);
        test::settleFrames(ui.pipe, 2);  // the window has drawn it
        const MirrorLook now = lookAtMirror(folder, left, top);
        same = now.hash == look.hash ? same + 1 : 0;
        look = now;
    }
    return look;
}

// A floating window closed with its title bar's close button.
void closeWindow(test::Ui& ui, const std::string& name)
{
    const std::string reply = ui.ask(R"({"cmd":"windows"})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(reply, m, std::regex("\\{\"name\":\"" + name + R"re(".*?"rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        << reply;
    const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]);
    ASSERT_TRUE(ui.send("mousemove " + std::to_string(x + w - 14) + " " + std::to_string(y + 12) + " click 1"));
    ASSERT_TRUE(ui.gone("Load config..."));
}

TEST(VrHandMenuGui, GuidesExtendCastsAGuideFromEachSelectedLine)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(test::openSampleCloud(app, ui.pipe, dir.path(), dir.path() / "survey.las", 20000));
    ASSERT_TRUE(test::drawTwoLines(ui.pipe));
    test::ItemRect field;  // the last LINE may still wait for a point: Escape ends it
    ASSERT_TRUE(test::findItem(ui.pipe, "##cadin", field));
    ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe));
    ASSERT_TRUE(ui.send("key Escape"));
    int r[4];
    ASSERT_TRUE(test::openPanelTab(ui.pipe, "Draw / Edit", "Select all", r));
    // The Selection ops card's "Select all" sits left of its "Clear selection" (the snap targets have a "Select
    // all" of their own); selected lines enable "Clear selection". A busy frame can miss the click.
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Clear selection", r[0] + r[2] / 2, 500, r));
    test::Rect clear;
    // Turned up into the panel's middle, away from its bottom edge.
    for (int turn = 0; turn < 10 && ui.find("Clear selection", clear) && clear.y > 600; ++turn)
        ASSERT_TRUE(ui.send("mousemove " + std::to_string(clear.x) + " 500 click --repeat 3 --delay 40 5"));
    for (int attempt = 0; attempt < 5 && !(ui.find("Clear selection", clear) &&
                                           clear.reply.find("\"disabled\":false") != std::string::npos);
         ++attempt) {
        ASSERT_TRUE(ui.send("mousemove " + std::to_string(clear.x - clear.w / 2 - 6) + " " +
                            std::to_string(clear.y + clear.h / 2) + " click 1"));
        test::settleFrames(ui.pipe, 5);
    }
    ASSERT_NE(clear.reply.find("\"disabled\":false"), std::string::npos) << "both lines are selected: " << clear.reply;
    const int wheelX = r[0] + r[2] / 2, wheelY = 500;  // a point of the Draw / Edit panel
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Guides", wheelX, wheelY, r)) << ui.last;
    ASSERT_TRUE(ui.click("Guides"));  // the card opens
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "Extend selected##gd", wheelX, wheelY, r)) << ui.last;
    test::Rect none;
    EXPECT_FALSE(ui.find("Clear all##guides", none)) << "no guides yet";

    // Bindings without the right grip's hold (Recenter after half a second), loaded in the Controller buttons
    // window: the grip's tap then opens the menu at its press, however long the drive holds it.
    const auto config = dir.path() / "grip_tap.json";
    {
        std::ofstream out(config);
        out << R"({"version": 1, "bindClick": [0, 0, 0, 0, 0, 0, 1, 4, 15, 0, 11, 10],)"
            << R"( "bindHold": [0, 0, 0, 0, 0, 0, 0, 0, 18, 0, 0, 0]})" << "\n";
    }
    ASSERT_TRUE(ui.chooseMenu("Help", "Controller buttons...")) << ui.last;
    ASSERT_TRUE(ui.click("Load config..."));
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, config.string(), "Open##fd_ok"));
    closeWindow(ui, "Controller buttons");
    ASSERT_TRUE(test::openPanelTab(ui.pipe, "View VR", "Start VIRTUAL VR (no headset)", r));
    ASSERT_TRUE(setSlider(ui, "##p_VR resolution", 30));  // the lowest: the eyes are drawn on the CPU
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Start VIRTUAL VR (no headset)"));
    ASSERT_TRUE(test::waitShownItem(ui.pipe, "Stop VR", r)) << "the session runs: " << app.stderrText();
    ASSERT_TRUE(test::openPanelTab(ui.pipe, "VR mirror", "Head yaw", r)) << "the mirror shows its Virtual VR drive";
    const int mirrorLeft = r[0], mirrorTop = r[1];
    const MirrorLook closed = lookAtMirror(dir.path(), mirrorLeft, mirrorTop);

    // Each control is held until the mirror shows that the session took it.
    ASSERT_TRUE(aimAtMenu(ui, 0.0025, 0.12));  // the GUIDES tab
    ASSERT_TRUE(setSlider(ui, "Grip R", 1.0));  // the right grip's tap opens the menu at the press
    const MirrorLook opened = mirrorUntil(ui, dir.path(), mirrorLeft, mirrorTop,
                                          [&](const MirrorLook& m) { return m.panel > closed.panel + 40; });
    ASSERT_GT(opened.panel, closed.panel + 40) << "the mirror shows the menu's panel";
    ASSERT_TRUE(setSlider(ui, "Grip R", 0.0));
    const MirrorLook main = mirrorSettled(ui, dir.path(), mirrorLeft, mirrorTop);  // the MAIN tab, whole
    ASSERT_TRUE(setSlider(ui, "Trigger R", 1.0));
    // The GUIDES tab has no sliders: the panel shrinks.
    const MirrorLook guides = mirrorUntil(ui, dir.path(), mirrorLeft, mirrorTop,
                                          [&](const MirrorLook& m) { return m.panel * 10 < main.panel * 9; });
    ASSERT_LT(guides.panel * 10, main.panel * 9) << "the GUIDES tab opened";
    ASSERT_TRUE(setSlider(ui, "Trigger R", 0.0));
    // Onto EXTEND, one slider at a time, each until the mirror's picture changes (the pointer moved): the
    // release set before them has reached the session too.
    MirrorLook last = guides;
    for (const auto& [slider, degrees] : aimAngles(-0.144, 0.04)) {
        ASSERT_TRUE(setSlider(ui, slider, degrees));
        const std::uint64_t before = last.hash;
        last = mirrorUntil(ui, dir.path(), mirrorLeft, mirrorTop, [&](const MirrorLook& m) { return m.hash != before; });
        ASSERT_NE(last.hash, before) << slider;
    }
    mirrorSettled(ui, dir.path(), mirrorLeft, mirrorTop);
    ASSERT_TRUE(setSlider(ui, "Trigger R", 1.0));
    ASSERT_EQ(test::screenshot("vr_hand_menu.png"), 0);
    std::printf("the hand menu in the VR mirror: %s\n", test::outputFile("vr_hand_menu.png").string().c_str());

    // The panel comes back scrolled as it was left: at the Guides card the click opened and brought into sight.
    ASSERT_TRUE(test::openPanelTab(ui.pipe, "Draw / Edit", "Extend selected##gd", r));
    // The session presses EXTEND in its next frame, the desktop casts in the frame after.
    bool cast = false;
    while (!(cast = test::scrollToShownItem(ui.pipe, "Clear all##guides", wheelX, wheelY, r)) && !test::pastTestDeadline()) {
    }
    ASSERT_TRUE(cast) << "guides were cast";
    // Each guide of the card's list has its own remove button, under the card's buttons.
    ASSERT_TRUE(test::scrollToShownItem(ui.pipe, "x", wheelX, wheelY, r));
    // The list may run past the panel's foot (an opened card is turned into sight from its head): turned down a
    // little at a time until the rows stop coming.
    int listed = 0;
    for (int turn = 0; turn < 8; ++turn) {
        listed = 0;
        for (test::Rect row; listed < 6 && ui.find("x", row, listed);) ++listed;
        if (listed >= 2) break;
        ASSERT_TRUE(ui.send("mousemove " + std::to_string(wheelX) + " " + std::to_string(wheelY) +
                            " click --repeat 2 --delay 40 5"));
        test::settleFrames(ui.pipe, 3);
    }
    EXPECT_EQ(listed, 2) << "one guide along each selected line: " << ui.last;

    ASSERT_TRUE(test::openPanelTab(ui.pipe, "View VR", "Stop VR", r));
    ASSERT_TRUE(test::clickShownItem(ui.pipe, "Stop VR"));
    EXPECT_TRUE(test::waitShownItem(ui.pipe, "Start VIRTUAL VR (no headset)", r));
    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();  // the drawn lines are not saved
}

}  // namespace
}  // namespace zelt

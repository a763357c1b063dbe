// The Properties panel in the running program: a line drawn and selected from the command line is changed
// through the panel; typed texts that are not finite numbers are refused, each change is one undo step, and the
// 3D view shows it.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/window_driver.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>

namespace zelt {
namespace {

using Ui = test::WindowDriver;


struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
};

bool screenshot(const std::filesystem::path& path, int x, int y, int w, int h, Shot& out)
{
    if (test::runShell("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                       std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 ppm:" + path.string()) != 0)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (magic != "P6" || maxval != 255) return false;
    in.get();
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height) * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
    return bool(in);
}

// How many pixels of the view differ between two shots.
int changedPixels(const Shot& a, const Shot& b)
{
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
        n += std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) +
                     std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 60;
    return n;
}

TEST(PropertiesPanelGui, ALineIsChangedThroughPropertiesOneUndoStepEach)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented", 60)) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Ui ui;
    ASSERT_TRUE(ui.connect());
    auto type = [](const std::string& text) {
        return test::runShell("xdotool type --delay 40 -- '" + text + "' && xdotool sleep 0.1 key Return sleep 0.4");
    };
    // A line typed on the command line, then everything selected.
    ASSERT_TRUE(ui.click("##cadin"));
    ASSERT_EQ(type("LINE"), 0);
    ASSERT_EQ(type("-2,0,0"), 0);
    ASSERT_EQ(type("2,0,0"), 0);
    ASSERT_EQ(test::runShell("xdotool key Return sleep 0.3"), 0);
    ASSERT_EQ(type("SELECT"), 0);
    ASSERT_EQ(type("ALL"), 0);
    ASSERT_EQ(test::runShell("xdotool key Return sleep 0.3"), 0);

    // The view's image, to see the changes.
    ASSERT_TRUE(ui.click("Spectator 3D"));
    std::smatch m;
    std::string windows;
    for (int i = 0; i < 150; ++i) {
        windows = ui.ask(R"({"cmd":"windows"})");
        if (std::regex_search(windows, m, std::regex(R"re("view":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(m.empty()) << ui.last;
    const int vx = std::stoi(m[1]), vy = std::stoi(m[2]), vw = std::stoi(m[3]), vh = std::stoi(m[4]);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Shot before, moved, undone;
    // Edit > Undo, once.
    auto undo = [&] { return ui.click("Edit") && ui.click("Undo", 0, "##Menu_00"); };
    ASSERT_TRUE(screenshot(dir / "before.ppm", vx, vy, vw, vh, before));

    // Properties shows the line; its end point typed anew (refused values first).
    // View > Properties switches the panel off and on again, which brings it to the front of its dock.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(ui.click("View"));
        ASSERT_TRUE(ui.click("Properties", 0, "##Menu_00"));
    }
    // A typed value is taken when the field is left: a click on the empty part of the panel.
    auto typeInto = [&](const char* label, const std::string& text) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!ui.click(label, 1)) continue;  // 0: the start point's field, 1: the end point's
            bool typing = false;
            for (int i = 0; i < 20 && !typing; ++i) {
                typing = ui.ask(R"({"cmd":"windows"})").find("\"want_text_input\":true") != std::string::npos;
                if (!typing) test::runShell("xdotool mousemove_relative 1 0 sleep 0.1 mousemove_relative -- -1 0");
            }
            if (!typing) continue;
            return test::runShell("xdotool key ctrl+a type --delay 40 -- '" + text +
                                  "' && xdotool mousemove 200 700 sleep 0.2 click 1 sleep 0.2 mousemove_relative 3 3 "
                                  "sleep 0.2 mousemove_relative -- -3 -3 sleep 0.3") == 0;
        }
        return false;
    };
    // The view's picture once it has settled on the condition (the moves keep the program turning).
    auto viewUntil = [&](const char* name, Shot& shot, const std::function<bool(int)>& done) {
        for (int i = 0; i < 12; ++i) {
            test::runShell("xdotool mousemove_relative 2 0 sleep 0.2 mousemove_relative -- -2 0 sleep 0.3");
            if (screenshot(dir / name, vx, vy, vw, vh, shot) && done(changedPixels(before, shot))) return true;
        }
        return false;
    };
    ASSERT_TRUE(typeInto("##x", "abc")) << ui.last;
    ASSERT_TRUE(typeInto("##z", "inf")) << ui.last;
    ASSERT_TRUE(typeInto("##z", "3")) << ui.last;
    EXPECT_TRUE(viewUntil("moved.ppm", moved, [](int changed) { return changed > 20; }))
        << "the view shows the moved end";
    // The refused texts made no step: one undo brings the line back as it was.
    ASSERT_TRUE(undo()) << ui.last;
    EXPECT_TRUE(viewUntil("undone.ppm", undone, [](int changed) { return changed < 20; })) << "undo restores the line";

    // Its colour follows the layer; switching By layer off is one change of the drawing and one undo step.
    auto byLayerChecked = [&] {
        ui.ask(R"({"cmd":"find","visible_only":true,"label":"By layer"})");
        return ui.last.find("\"checked\":true") != std::string::npos;
    };
    // The box shows the state once the program has taken the click (the moves keep it turning).
    auto byLayerBecomes = [&](bool checked) {
        for (int i = 0; i < 20; ++i) {
            if (byLayerChecked() == checked) return true;
            test::runShell("xdotool mousemove_relative 2 0 sleep 0.1 mousemove_relative -- -2 0 sleep 0.15");
        }
        return false;
    };
    ASSERT_TRUE(byLayerChecked()) << ui.last;
    ASSERT_TRUE(ui.click("By layer")) << ui.last;
    EXPECT_TRUE(byLayerBecomes(false)) << ui.last;
    ASSERT_TRUE(undo()) << ui.last;
    EXPECT_TRUE(byLayerBecomes(true)) << "one undo puts it back on the layer's colour: " << ui.last;

    ui.pipe.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    ASSERT_TRUE(test::answerQuitQuestion(20));
    EXPECT_EQ(app.waitForExit(60), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

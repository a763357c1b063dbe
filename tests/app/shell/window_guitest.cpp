// The real program in a window: start, first frame, screenshot, close through the window's close request; the
// quit question of a session with unsaved work keeps its size and its buttons in sight.
#include "app/app_process.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>

namespace zelt {
namespace {

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(AppWindow, StartsDrawsMenuAndPanelsAndClosesCleanly)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    std::vector<std::string> env;
    bool validation = test::validationLayerInstalled();
    if (validation) env.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
    ASSERT_TRUE(app.start(dir.path(), env));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());

    auto shot = dir / "screen.png";
    ASSERT_EQ(test::runShell("import -window root " + shot.string()), 0);
    int colours = std::atoi(commandOutput("identify -format %k " + shot.string()).c_str());
    EXPECT_GE(colours, 16) << "the screenshot looks blank (" << colours << " colours)";
    // The menu bar at the top and the panels' tab rows below it are drawn: the top of the window is not one
    // colour (the studio skin gives the menu bar and the panel bodies one grey, so a single pixel pair cannot
    // tell them apart; the column through the menu and the tab row can).
    const int topColours =
        std::atoi(commandOutput("convert " + shot.string() + " -crop 1x120+300+0 -format %k info:").c_str());
    EXPECT_GE(topColours, 2) << "the menu bar and the tab row look like one plain area";

    // Resizing makes the swapchain out of date or suboptimal; it is rebuilt without a validation error.
    std::string id = commandOutput("xdotool search --name '^ZELTA' | head -n 1");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(test::runShell("xdotool windowsize " + id + " 1100 700"), 0);
    EXPECT_TRUE(app.settleFrames(10));
    EXPECT_EQ(test::runShell("xdotool windowsize " + id + " 1600 900"), 0);
    EXPECT_TRUE(app.settleFrames(10));

    // Alt+F4 is the window's close request; the quit flow finds nothing unsaved and lets it close.
    ASSERT_EQ(test::pressCloseKeys(), 0);
    int code = app.waitForExit();
    std::string err = app.stderrText();
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(err.find("validation error:"), std::string::npos) << err;
    if (validation) {
        EXPECT_NE(err.find("[vulkan] validation errors: 0"), std::string::npos) << err;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "shadercache" / "pipeline.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "shadercache" / "pipeline.bin.tmp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "imgui.ini"));
}

// The quit question's rectangle as the automation snapshot has it; false while it is not open.
bool quitQuestionRect(test::Ui& ui, test::Rect& out)
{
    std::smatch m;
    const std::string windows = ui.ask(R"({"cmd":"windows"})");
    if (!std::regex_search(windows, m, std::regex(R"re("modal":\{"name":"Exit ZELTA\?##exit","rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re")))
        return false;
    out = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), {}};
    return true;
}

bool inside(const test::Rect& inner, const test::Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Whether a docked panel is drawn as the tab its region shows: 1 in front, 0 behind another tab, -1 not drawn
// (a region draws only the panel of its front tab).
int panelInFront(const std::string& windows, const std::string& panel)
{
    std::smatch m;
    if (!std::regex_search(windows, m, std::regex("\\{\"name\":\"[^\"]*##panel " + panel + R"re([^"]*"[^{]*?"tab_visible":(true|false))re")))
        return -1;
    return m[1] == "true" ? 1 : 0;
}

TEST(AppWindow, TheEmptyStartShowsThe3DViewInFrontOfTheVrMirror)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.startBare(dir.path()));
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    std::string windows = ui.ask(R"({"cmd":"windows"})");
    // The dock's panels are drawn once the layout has been laid out.
    while (windows.find("##panel ") == std::string::npos && !test::pastTestDeadline()) {
        test::settleFrames(ui.pipe, 2);
        windows = ui.ask(R"({"cmd":"windows"})");
    }
    EXPECT_EQ(panelInFront(windows, "Spectator 3D"), 1) << windows;
    EXPECT_NE(panelInFront(windows, "VR mirror"), 1) << "behind the 3D view";
}

TEST(AppWindow, TheQuitQuestionKeepsItsWidthAndEveryButtonInTheWindow)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.startBare(dir.path()));
    test::Ui ui;
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(test::drawTwoLines(ui.pipe)) << "unsaved work, so closing asks";
    ASSERT_EQ(test::sendInput(ui.pipe, "key alt+F4"), 0);
    test::Rect first;
    for (int i = 0; !quitQuestionRect(ui, first) && !test::pastTestDeadline(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(quitQuestionRect(ui, first)) << ui.last;
    // The question has its size once it has been drawn a few frames; read again a good many frames later.
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(quitQuestionRect(ui, first)) << ui.last;
    test::settleFrames(ui.pipe, 60);
    test::Rect second;
    ASSERT_TRUE(quitQuestionRect(ui, second)) << ui.last;
    EXPECT_EQ(second.w, first.w) << "the question does not widen";
    EXPECT_EQ(second.x, first.x);
    EXPECT_EQ(second.h, first.h);
    test::screenshot("quit_question.png");

    int screenW = 0, screenH = 0;
    ASSERT_EQ(std::sscanf(commandOutput("xdotool getdisplaygeometry").c_str(), "%d %d", &screenW, &screenH), 2);
    const test::Rect screen{0, 0, screenW, screenH, {}};
    EXPECT_TRUE(inside(second, screen)) << second.x << " " << second.w;
    for (const char* label : {"Save and quit##exitsave", "Quit", "Cancel"}) {
        test::Rect button;
        ASSERT_TRUE(ui.findIn("Exit ZELTA?##exit", label, 0, button)) << label << ": " << ui.last;
        EXPECT_TRUE(inside(button, second)) << label << " at " << button.x << "+" << button.w << " in " << second.x
                                            << "+" << second.w;
        EXPECT_GT(button.w, 60) << label;
    }
    ASSERT_TRUE(ui.clickIn("Exit ZELTA?##exit", "Quit"));
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(AppWindow, WithoutAVulkanDriverItExitsWithTheFailureText)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"VK_ICD_FILENAMES=/nonexistent", "VK_DRIVER_FILES=/nonexistent"}));
    EXPECT_EQ(app.waitForExit(), 1);
    std::string err = app.stderrText();
    EXPECT_NE(err.find("cannot start. See Help > User manual"), std::string::npos) << err;
}

// The UI fonts too: the first start bakes them into the cache folder, the next one reads them from there.
TEST(AppWindow, ASavedLayoutAndTheBakedUiFontsComeBackAtTheNextStart)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    for (int run = 0; run < 2; ++run) {
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path()));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ::kill(app.pid(), SIGTERM);  // a termination signal is a close request too
        EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
        EXPECT_EQ(app.stderrText().find("dock layout"), std::string::npos) << app.stderrText();
        const char* fonts = run == 0 ? "[ui] the UI fonts are baked" : "[ui] the UI fonts are read from the cache";
        EXPECT_NE(app.stderrText().find(fonts), std::string::npos) << app.stderrText();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "shadercache" / "uifonts.bin"));
    std::ifstream in(dir / "imgui.ini");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[ZeltDock][Layout]"), std::string::npos);
    EXPECT_NE(text.str().find("Tab=bottom-right,Command line"), std::string::npos);
}

}  // namespace
}  // namespace zelt

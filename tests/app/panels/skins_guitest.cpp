// The skins in the real window: the new look and the studio skin, each read from imgui.ini at start-up,
// photographed and put side by side in the test output.
#include "app/app_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zelt {
namespace {

std::string pixel(const std::filesystem::path& shot, int x, int y)
{
    std::string out;
    const std::string command = "convert " + shot.string() + " -format '%[pixel:p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}]' info:";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

TEST(SkinsGui, TheNewLookAndTheStudioSkinSideBySide)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const std::filesystem::path out = std::filesystem::path(ZELT_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(out);
    std::filesystem::path shots[2];
    const int skins[2] = {0, 2};
    for (int i = 0; i < 2; ++i) {
        // The window arrangement stays; only the skin line differs.
        std::ofstream(dir / "imgui.ini") << "[ZELTA][Panels]\nSkin=" << skins[i] << "\n\n";
        test::AppProcess app;
        ASSERT_TRUE(app.start(dir.path()));
        ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
        ASSERT_TRUE(app.settleFrames());
        shots[i] = dir / ("skin" + std::to_string(skins[i]) + ".png");
        ASSERT_EQ(test::runShell("import -window root " + shots[i].string()), 0);
        ::kill(app.pid(), SIGTERM);
        ASSERT_EQ(app.waitForExit(), 0) << app.stderrText();
        std::stringstream ini;
        ini << std::ifstream(dir / "imgui.ini").rdbuf();
        EXPECT_NE(ini.str().find("Skin=" + std::to_string(skins[i]) + "\n"), std::string::npos) << ini.str();
    }
    // The panels' background differs between the skins (dark blue-black against neutral grey).
    EXPECT_NE(pixel(shots[0], 300, 600), pixel(shots[1], 300, 600));
    const auto sideBySide = out / "skins_new_look_and_studio.png";
    ASSERT_EQ(test::runShell("convert " + shots[0].string() + " " + shots[1].string() + " +append " + sideBySide.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(sideBySide));
    std::printf("two skins side by side: %s\n", sideBySide.string().c_str());
}

}  // namespace
}  // namespace zelt

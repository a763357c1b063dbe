// Start-up failures end the process with exit code 1 and the failure text on standard error, without a window.
#include "app/app_process.h"
#include "app/panels/floating/picture_window.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zelt {
namespace {

TEST(StartupFailure, NoWindowSystemEndsWithCodeOneAndTheText)
{
    test::TempDir dir;
    test::AppProcess app;
    // Empty values leave GLFW neither an X server nor a Wayland compositor to connect to, so
    // glfwInit fails before any window exists.
    ASSERT_TRUE(app.start(dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY="}));
    EXPECT_EQ(app.waitForExit(), 1);
    std::string err = app.stderrText();
    EXPECT_NE(err.find("glfwInit failed\n"), std::string::npos) << err;
    EXPECT_NE(err.find("The window system could not be initialised (GLFW)."), std::string::npos) << err;
    EXPECT_NE(err.find("ZELTA cannot start. See Help > User manual"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "imgui.ini")) << "nothing is written by a failed start";
}

TEST(PictureWindow, EnvironmentSwitchAndAQuietEndWithoutAWindow)
{
    struct Case {
        const char* value;
        bool disabled;
    };
    // Unset, empty and all-zero values keep the picture; "-0" disables it because the dash is not
    // a zero.
    for (Case c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"00", false}, Case{"1", true},
                   Case{"yes", true}, Case{"-0", true}})
        EXPECT_EQ(splashDisabledBy(c.value), c.disabled) << (c.value ? c.value : "(unset)");
    // Without a display no window can be made: the picture thread ends by itself and can be started again.
    ::unsetenv("ZELTA_NO_SPLASH");
    const char* display = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string kept = display ? display : "";
    ::setenv("DISPLAY", "", 1);
    startSplash();
    // The thread ends on its own time, so this polls for at most 200 × 5 ms, about one second.
    for (int i = 0; i < 200 && splashShown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(splashShown());
    EXPECT_FALSE(dismissSplash(false));
    EXPECT_TRUE(dismissSplash(false)) << "a second dismissal reports the first";
    startSplash();
    closeSplash();
    EXPECT_FALSE(splashShown());
    // An unset variable differs from an empty one, so each is restored in its own way for later
    // tests in this process.
    if (display) ::setenv("DISPLAY", kept.c_str(), 1);
    else ::unsetenv("DISPLAY");
}

TEST(PictureWindow, ClockOfTheLoopTheDismissalAndTheFade)
{
    EXPECT_EQ(splashFrameAt(0.0), 0);
    // A loop has 60 frames a second: 0.999 × 60 = 59.94 gives frame 59, and 2.5 s is half-way into
    // the third loop, frame 30.
    EXPECT_EQ(splashFrameAt(0.999), 59);
    EXPECT_EQ(splashFrameAt(2.5), 30) << "one second a loop";
    // At 3.4 s the running loop ends at 4.0 and the next whole one at 5.0; with true the end is
    // immediate.
    EXPECT_DOUBLE_EQ(splashEndTime(3.4, false), 5.0) << "lets the next whole loop finish";
    EXPECT_DOUBLE_EQ(splashEndTime(3.4, true), 3.4);
    EXPECT_EQ(splashFadeAlpha(0.0), 255);
    // Half of 255 is 127.5, rounded to 128; by 0.2 s the alpha has reached 0 and stays within
    // range.
    EXPECT_EQ(splashFadeAlpha(0.05), 128);
    EXPECT_EQ(splashFadeAlpha(0.2), 0);
}

}  // namespace
}  // namespace zelt

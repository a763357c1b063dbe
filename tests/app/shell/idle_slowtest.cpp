// An idle program wakes about ten times a second: its processor time over ten idle seconds stays low.
#include "app/app_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(AppIdle, UsesLittleProcessorTimeWhenNothingHappens)
{
    test::TestDisplay display;
    if (display.display().empty()) GTEST_SKIP() << "no X display and no Xvfb to start one";
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"DISPLAY=" + display.display()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past the 0.75 s after the last input
    double cpu0 = app.cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    double cpu1 = app.cpuSeconds();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double share = (cpu1 - cpu0) / wall;
    RecordProperty("idle_cpu_share", std::to_string(share));
    EXPECT_LT(share, 0.20) << "idle CPU share of one core: " << share;
    ::kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

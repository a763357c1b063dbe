// The running program answers the automation pipe from a second process, and the rectangles it reports are
// where the controls are on the screen: clicking the found centre of the File menu opens it. The frame gaps
// since a client's mark show a frame held busy, and a new mark leaves it behind.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace zelt {
namespace {

std::string ask(platform::PipeConnection& c, const std::string& request) { return test::askAutomation(c, request); }

TEST(AutomationGui, FindsTheMenuAndItsRectangleIsWhereTheClickLands)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());

    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;
    const std::string ping = ask(c, R"({"cmd":"ping"})");
    EXPECT_EQ(ping.rfind("{\"ok\":true,\"frame\":", 0), 0u) << ping;
    const std::string windows = ask(c, R"({"cmd":"windows"})");
    EXPECT_NE(windows.find("\"windows\":[{"), std::string::npos) << windows;

    const std::string file = ask(c, R"({"cmd":"find","label":"File"})");
    ASSERT_NE(file.find("\"found\":true"), std::string::npos) << file;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(file, m, std::regex(R"re("rect":\[(-?\d+),(-?\d+),(\d+),(\d+)\])re"))) << file;
    const int x = std::stoi(m[1]) + std::stoi(m[3]) / 2, y = std::stoi(m[2]) + std::stoi(m[4]) / 2;
    ASSERT_EQ(test::sendInput(c, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
    bool opened = false;
    for (int i = 0; !opened && !test::pastTestDeadline(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string now = ask(c, R"({"cmd":"windows"})");
        opened = now.find("\"popup\":true") != std::string::npos;
    }
    EXPECT_TRUE(opened) << "clicking the reported centre of File opens its menu";
    test::sendInput(c, "key Escape");
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// The figure after `"key":` in a reply; -1 when it is not there.
double replyNumber(const std::string& reply, const std::string& key)
{
    std::smatch m;
    return std::regex_search(reply, m, std::regex("\"" + key + "\":(-?[0-9.]+)")) ? std::stod(m[1]) : -1;
}

TEST(AutomationGui, FrameGapsSinceAMarkShowAFrameHeldBusyUntilTheNextMark)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"ZELTA_TEST_SLOW_FRAME=1"}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    platform::PipeConnection c;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) << error;

    constexpr double heldMs = 1500;
    const std::string marked = ask(c, R"({"cmd":"frame_gaps","mark":true})");
    ASSERT_EQ(replyNumber(marked, "frames"), 0) << marked;
    const double markedFrame = replyNumber(marked, "frame");
    test::settleFrames(c, 10);
    const std::string idle = ask(c, R"({"cmd":"frame_gaps"})");
    EXPECT_GE(replyNumber(idle, "frames"), 10) << idle;
    EXPECT_LT(replyNumber(idle, "longest_ms"), heldMs) << idle;

    ASSERT_NE(ask(c, R"({"cmd":"slow_frame","ms":1500})").find("\"ok\":true"), std::string::npos);
    // Asked while the frame is still held, the gap it has run so far counts already.
    const std::string during = ask(c, R"({"cmd":"frame_gaps"})");
    test::settleFrames(c, 5);
    const std::string after = ask(c, R"({"cmd":"frame_gaps"})");
    EXPECT_GE(replyNumber(after, "longest_ms"), heldMs) << after;
    EXPECT_GE(replyNumber(after, "longest_ms"), replyNumber(during, "longest_ms")) << during << after;
    // The pipe answers while a frame is held, so the held frame may be one of the five waited for after it.
    EXPECT_GE(replyNumber(after, "frame"), markedFrame + 15) << after;
    EXPECT_GE(replyNumber(after, "seconds"), heldMs / 1000) << after;

    const std::string again = ask(c, R"({"cmd":"frame_gaps","mark":true})");
    EXPECT_EQ(replyNumber(again, "frames"), 0) << again;
    test::settleFrames(c, 10);
    const std::string later = ask(c, R"({"cmd":"frame_gaps"})");
    EXPECT_LT(replyNumber(later, "longest_ms"), heldMs) << later;
    c.close();
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

// The running program answers the automation pipe from a second process, and the rectangles it reports are
// where the controls are on the screen: clicking the found centre of the File menu opens it.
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

}  // namespace
}  // namespace zelt

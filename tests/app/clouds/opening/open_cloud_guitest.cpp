// A cloud named on the command line opens on a worker thread while the window keeps presenting frames.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include "render/stream_test_cloud.h"

#include <gtest/gtest.h>

#include <regex>

namespace zelt {
namespace {

TEST(AppOpenCloud, TheCommandLineCloudLoadsAndLands)
{
    ZELT_REQUIRE_DISPLAY();
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    const auto las = dir / "site.laz";
    std::filesystem::copy_file(test::fixturesDir() / "las/simple.laz", las);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded 1065 points (of 1065)")) << app.stderrText();
    EXPECT_TRUE(std::filesystem::exists(dir / "site.octree" / "metadata.json"));
    // The automation pipe's window table reports the landed cloud.
    platform::PipeConnection pipe;
    std::string error, reply;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 10000, pipe, error)) << error;
    bool reported = false;
    for (int i = 0; !reported && !test::pastTestDeadline(); ++i) {
        ASSERT_TRUE(pipe.writeMessage("{\"cmd\":\"windows\"}", 5000, error)) << error;
        ASSERT_TRUE(pipe.readMessage(reply, 1 << 26, 10000, error)) << error;
        reported = reply.find("\"cloud\":{\"state\":\"loaded\",\"points\":1065") != std::string::npos;
        if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(reported) << reply;
    pipe.close();
    // The window shows once nothing is pending at start-up; the close request needs it.
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(AppOpenCloud, TheWindowKeepsTurningFramesWhileALargerCloudIsBuiltAndLoaded)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 2000000, &error)) << error;
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded")) << app.stderrText();
    const std::string text = app.stderrText();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\[cloud\] (\d+) frames while loading \(([0-9.]+) s\), longest frame gap (\d+) ms)")))
        << text;
    const int frames = std::stoi(m[1]);
    const double seconds = std::stod(m[2]);
    const int gapMs = std::stoi(m[3]);
    std::fprintf(stderr, "load of 2 M points: %.1f s, %d frames, longest gap %d ms\n", seconds, frames, gapMs);
    EXPECT_GE(frames, 3) << "the frame loop ran while the job worked";
    // The job runs on its own thread; a gap as long as the whole load would mean the UI thread waited for it.
    EXPECT_LT(double(gapMs), std::max(500.0, seconds * 1000.0 * 0.5)) << text;
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

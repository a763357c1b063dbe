// A project named on the command line opens in the real window: its cloud loads, the title names it, and a
// damaged project says so and leaves an untitled session.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "app/project_pack.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A pack whose document names the cloud and holds two lines.
void writeSitePack(const std::filesystem::path& pack, const std::string& cloud)
{
    VrShared scene;
    scene.editDrawing([](draw::Drawing& d) {
        d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}));
        return d.addLine(d.createPoint({0, 1, 0}), d.createPoint({1, 1, 0})) != 0;
    });
    ASSERT_EQ(test::writeProjectPack(pack, scene, {cloud}), "");
}

TEST(AppProjectOpen, AProjectOnTheCommandLineOpensWithItsCloudAndName)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 5000, &error)) << error;
    const auto pack = dir / "site.zelta";
    writeSitePack(pack, las.string());
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[project] " + pack.string() + ": landed, 1 clouds queued")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded 5000 points")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    const std::string id = commandOutput("xdotool search --name '^ZELTA' | head -n 1");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(commandOutput("xdotool getwindowname " + id).find("site"), std::string::npos);
    // Nothing changed since the project opened: the window closes without a question.
    ASSERT_TRUE(app.settleFrames());
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(AppProjectOpen, ADamagedProjectSaysSoAndTheSessionGoesOn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "broken.zelta";
    writeSitePack(pack, (dir / "gone.las").string());
    test::cutFile(pack, std::filesystem::file_size(pack) / 2);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[project] Load failed: " + pack.string())) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

// The "Decode ASCII point cloud" dialog in the running program: a text cloud named on the command line opens
// the dialog with its guessed layout (the "|" separator as "Other"), and Import loads the cloud with it, every
// line a point, and keeps the settings. One
// screenshot of the dialog is kept in the build tree. In a project kept in a pack, Import leaves no octree
// folder of ZELTA's beside the file.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "cloud/formats/ascii_layout.h"
#include "cloud/octree/octree_paths.h"
#include "app/project_pack.h"
#include "scene/vr_shared.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

TEST(TextCloudImportGui, ATextCloudOpensThroughTheDialogAndImportLoadsIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto text = dir / "survey.txt";
    {
        std::ofstream out(text);
        out << "x|y|z|intensity\n";
        for (int i = 0; i < 400; ++i) out << (i % 20) * 0.5 << '|' << (i / 20) * 0.5 << '|' << (i % 7) * 0.1 << '|' << i % 256 << '\n';
    }
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {text.string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection pipe;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, pipe, error)) << error;
    int rect[4];
    test::waitShownItem(pipe, "Import##ascii", rect);
    ASSERT_TRUE(test::findShownItem(pipe, "Import##ascii", rect)) << "the dialog opened instead of a load";
    EXPECT_TRUE(test::findShownItem(pipe, "##asciiCustomSep", rect)) << "'|' is an Other separator";
    EXPECT_EQ(app.stderrText().find(": Loaded"), std::string::npos) << "nothing loads before Import";
    const auto shot = test::binaryDir() / "text_cloud_import.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ASSERT_TRUE(test::clickShownItem(pipe, "Import##ascii"));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    EXPECT_FALSE(test::findShownItem(pipe, "Import##ascii", rect)) << "the dialog closed";
    const std::string err = app.stderrText();
    unsigned long long points = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + err.find("[view] the cloud is drawn: "), "[view] the cloud is drawn: %llu", &points), 1);
    EXPECT_EQ(points, 400u) << "every line a point, the header skipped";
    // The settings Import confirmed are kept for the next open, beside the source or in its octree folder.
    EXPECT_TRUE(std::filesystem::exists(ascii::specSidecarPath(text)) || std::filesystem::exists(ascii::specPathInOctree(text)));

    pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(TextCloudImportGui, InAPackProjectImportLeavesNothingBesideTheFile)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto text = dir / "survey.txt";
    {
        std::ofstream out(text);
        out << "x;y;z\n";
        for (int i = 0; i < 300; ++i) out << (i % 20) * 0.5 << ';' << (i / 20) * 0.5 << ';' << (i % 7) * 0.1 << '\n';
    }
    // A pack project that names the text cloud: landing queues it, and the dialog asks.
    const auto pack = dir / "site.zelta";
    {
        VrShared scene;
        ASSERT_EQ(test::writeProjectPack(pack, scene, {text.string()}), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames()) << "the first frames restore the layout";
    platform::PipeConnection pipe;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, pipe, error)) << error;
    // The dialog comes with the landing, while the first start's studio bars may still be taking their room:
    // it is clicked once it stays where it is.
    int rect[4] = {}, before[4] = {-1, -1, -1, -1};
    while (!test::pastTestDeadline()) {
        if (test::findShownItem(pipe, "Import##ascii", rect) && std::equal(rect, rect + 4, before)) break;
        std::copy(rect, rect + 4, before);
        test::settleFrames(pipe, 5);
    }
    ASSERT_TRUE(test::clickShownItem(pipe, "Import##ascii")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    const std::filesystem::path usual = octreeDirForSource(text);
    ASSERT_FALSE(usual.empty());
    EXPECT_FALSE(std::filesystem::exists(usual)) << usual << ": the octree is built in the project's work folder";
    EXPECT_FALSE(std::filesystem::exists(ascii::specSidecarPath(text))) << "no settings file beside the data";

    pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

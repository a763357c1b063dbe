// The "Point cloud edit" panel in the running program: "Save Point Cloud..." asks for a name in the file
// dialog and writes the selected cloud under that name, every point once; the Transform card opens with
// its lock. One screenshot of the panel is kept in the build tree.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace zelt {
namespace {

TEST(CloudEditPanelGui, SavePointCloudWritesTheSelectedCloudUnderTheNameGivenInTheDialog)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "survey.las";
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    ASSERT_EQ(test::runShell(maker.string() + " " + las.string() + " 20000 > /dev/null"), 0);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ", 90)) << app.stderrText();
    // The points the cloud holds (the octree keeps one of points that share a cell).
    const std::string err = app.stderrText();
    unsigned long long points = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + err.find("[view] the cloud is drawn: "), "[view] the cloud is drawn: %llu", &points), 1);
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    ASSERT_TRUE(test::clickShownItem(ui, "Point cloud edit", 10));  // its tab
    ASSERT_TRUE(test::clickShownItem(ui, "Transform", 10));
    int r[4] = {};
    EXPECT_TRUE(test::waitShownItem(ui, "Unlock to edit", r, 10)) << "the Transform card opened";
    const auto shot = test::binaryDir() / "cloud_edit_panel.png";
    EXPECT_EQ(test::runShell("import -window root " + shot.string()), 0);

    ASSERT_TRUE(test::clickShownItem(ui, "Save Point Cloud...", 10));
    const auto target = dir / "edited.las";
    ASSERT_TRUE(test::answerFileDialog(ui, target.string(), "Save##fd_ok")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] Cloud saved as edited.las.", 60)) << app.stderrText();
    // The public header's point count (offset 107) and one 26-byte record a point after the header.
    FILE* f = std::fopen(target.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char header[227] = {};
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    const unsigned count = header[107] | header[108] << 8 | header[109] << 16 | unsigned(header[110]) << 24;
    const unsigned offset = header[96] | header[97] << 8 | header[98] << 16 | unsigned(header[99]) << 24;
    EXPECT_EQ(count, points) << "every point once";
    EXPECT_EQ(std::filesystem::file_size(target), std::uintmax_t(offset) + points * 26u);

    ui.close();
    ASSERT_EQ(test::runShell("xdotool key alt+F4"), 0);
    if (!app.waitForText("[app] exit", 5)) test::answerQuitQuestion(10);
    EXPECT_EQ(app.waitForExit(30), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt

/*
 * Checks the path of dropped files and the choice of the user manual. The drop callback puts paths
 * in a queue that belongs to no App; taking them empties it, folders are expanded to the cloud
 * files in them, and the panel host then sets the status line or keeps the files as picked while
 * something loads.
 */
#include "app/app.h"
#include "app/panels/host.h"
#include "app/shell/frame_loop.h"
#include "scene/vr_shared.h"
#include "app/common/services.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

namespace zelt {
namespace {

TEST(FileDrops, EmptyPathsAreNotQueued)
{
    // The queue outlives a test, so paths left by an earlier one would show up in the comparison
    // below.
    takeDroppedFiles();
    const char* paths[] = {"/a/one.las", "", "/b/two.laz", nullptr};
    onFilesDropped(nullptr, 4, paths);
    EXPECT_EQ(takeDroppedFiles(), (std::vector<std::string>{"/a/one.las", "/b/two.laz"}));
    EXPECT_TRUE(takeDroppedFiles().empty());
}

TEST(FileDrops, AFolderGivesItsOwnCloudFilesSorted)
{
    test::TempDir dir;
    auto folder = dir / "scans";
    std::filesystem::create_directories(folder / "sub");
    for (const char* name : {"b.LAZ", "a.las", "notes.txt", "c.E57"}) std::ofstream(folder / name) << "x";
    std::ofstream(folder / "sub" / "d.las") << "x";
    std::filesystem::create_directories(folder / "e.las");  // a folder with a cloud's name is not a file
    std::string loose = (dir / "loose.xyz").string();
    // The folder gives only its direct files with a cloud extension in either case, so sub/d.las
    // stays out. loose.xyz was never created and still comes through, after the folder's files.
    auto files = collectDroppedFiles({folder.string(), loose});
    EXPECT_EQ(files, (std::vector<std::string>{(folder / "a.las").string(), (folder / "b.LAZ").string(),
                                               (folder / "c.E57").string(), loose}));
    EXPECT_TRUE(collectDroppedFiles({(dir / "empty").string() + "/"}).size() == 1) << "a missing path is passed on";
}

TEST(FileDrops, TheFrameReportsWhatCannotOpenAndWaitsWhileLoading)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "docs");
    std::ofstream(dir / "docs" / "readme.txt") << "x";
    std::ofstream(dir / "a.las") << "x";
    App app;
    std::string docs = (dir / "docs").string();
    const char* nothing[] = {docs.c_str()};
    onFilesDropped(nullptr, 1, nothing);
    app.panelHost.takeDroppedFiles();
    EXPECT_EQ(app.shared.statusText(), "Nothing ZELTA can open was in what you dropped.");

    app.panelHost.anythingLoading = true;
    // Hidden first, so that finding it shown afterwards proves the drop opened it.
    app.panelHost.setPanelShown("Open", false);
    std::string cloud = (dir / "a.las").string();
    const char* one[] = {cloud.c_str()};
    onFilesDropped(nullptr, 1, one);
    app.panelHost.takeDroppedFiles();
    EXPECT_EQ(app.panelHost.pickedFiles, (std::vector<std::string>{cloud}));
    EXPECT_TRUE(app.panelHost.panelShown("Open"));
    EXPECT_EQ(app.shared.statusText(), "1 file(s) dropped -- press Load when what is loading now has finished.");
}

TEST(UserManual, FirstPlaceThatExistsElseNone)
{
    std::filesystem::path dir = "/opt/zelta";
    auto c = userManualCandidates(dir);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], dir / "docs" / "ZELTA-Manual.html");
    EXPECT_EQ(c[1], dir / "docs" / "manual" / "ZELTA-Manual.html");
    // The predicate stands in for the disk, so the folder need not exist. With only the second
    // candidate present that one is chosen; with both, the first wins.
    EXPECT_EQ(userManualToOpen(dir, [&](const auto& p) { return p == c[1]; }), c[1]);
    EXPECT_EQ(userManualToOpen(dir, [&](const auto&) { return true; }), c[0]);
    EXPECT_TRUE(userManualToOpen(dir, [&](const auto&) { return false; }).empty());
}

}  // namespace
}  // namespace zelt

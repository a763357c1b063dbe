// Opening every kind the program reads through the cloud list: each lands with its points, its octree (and LAS
// copy where the kind is converted) is made once and reused by the next open, and a damaged file is refused with
// the converter's sentence and opens nothing.
#include "app/app_fixture.h"
#include "app/clouds/files/files.h"
#include "cloud/cloud_loader.h"
#include "scene/vr_shared.h"
#include "cloud/e57/e57_scans.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

struct OpenConverted : test::AppFixture {
    bool openAndLand(const std::filesystem::path& path)
    {
        app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        list->queuedOpens = {utf8Of(path)};
        list->startQueuedOpen();
        for (int i = 0; i < 4000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!app->loader.done.load()) return false;
        list->landLoadedCloud();
        list->startQueuedOpen();
        return true;
    }
    // What the text dialog's Import does: the guessed layout is taken and the file opens once without the dialog.
    void confirmTextLayout(const std::filesystem::path& path)
    {
        std::string message;
        ASSERT_TRUE(list->textImport.prepare(utf8Of(path), message)) << message;
        app->loader.asciiSettings = list->textImport.settings;
        app->loader.asciiSettingsPath = utf8Of(path);
        list->textImport.confirmedPath = utf8Of(path);
        list->textImport.open = false;
    }
    // Opens the file, checks its points, closes it and opens it again: the octree made the first time is reused.
    void expectLandsAndIsReused(const std::filesystem::path& path, std::size_t points, bool text = false)
    {
        const std::string name = utf8Of(path.filename());
        if (text) { ASSERT_NO_FATAL_FAILURE(confirmTextLayout(path)); }
        ASSERT_TRUE(openAndLand(path)) << name;
        ASSERT_EQ(list->clouds.size(), 1u) << name << ": " << app->shared.statusText();
        EXPECT_EQ(list->clouds[0].octree->points.size(), points) << name;
        // The octree, wherever the format table and the work folders put it.
        const std::filesystem::path copy = octreeDirForSource(path) / "metadata.json";
        ASSERT_TRUE(std::filesystem::exists(copy)) << "converted and built: " << name << " " << copy;
        const auto written = std::filesystem::last_write_time(copy);
        list->removeCloud(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (text) { ASSERT_NO_FATAL_FAILURE(confirmTextLayout(path)); }
        ASSERT_TRUE(openAndLand(path)) << name;
        ASSERT_EQ(list->clouds.size(), 1u) << name << ": " << app->shared.statusText();
        EXPECT_EQ(list->clouds[0].octree->points.size(), points) << name << ", opened again";
        EXPECT_EQ(std::filesystem::last_write_time(copy), written) << "the conversion is reused: " << name;
        list->removeCloud(0);
    }
};

// The point count a LAS or LAZ file's own header gives: the 64-bit count from version 1.4 on, else the 32-bit one.
std::uint64_t lasHeaderPointCount(const std::filesystem::path& path)
{
    const std::string bytes = test::readFile(path);
    if (bytes.size() < 255) return 0;
    const bool wide = std::uint8_t(bytes[25]) >= 4;
    std::uint64_t count = 0;
    for (int i = wide ? 7 : 3; i >= 0; --i) count = count << 8 | std::uint8_t(bytes[(wide ? 247 : 107) + i]);
    return count;
}

TEST_F(OpenConverted, EachKindLandsWithItsPointsAndItsConversionIsReused)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t points;
        bool textCloud = false;  // a text cloud, whose layout the dialog confirms before each open
    };
    const Case cases[] = {
        {"room.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                     "end_header\n1 2 3\n4 5 6\n7 8 9\n", 3},
        {"room.pts", "4\n1 2 3 10 200 100 50\n2 3 4 10 200 100 50\n3 4 5 10 200 100 50\n4 5 6 10 200 100 50\n", 4},
        {"room.ptx", "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 2 3 0.5\n2 3 4 0.5\n", 2},
        {"room.csv", "x;y;z\n1;2;3\n4;5;6\n7;8;9\n10;11;12\n13;14;15\n", 5, true},
        {"site.xyz", "1.5 2 3\n4 5.25 6\n7 8 9.125\n", 3, true},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        { std::ofstream(path, std::ios::binary) << c.text; }
        ASSERT_NO_FATAL_FAILURE(expectLandsAndIsReused(path, c.points, c.textCloud)) << c.name;
    }
    // A damaged file: the converter's sentence, and nothing opens.
    const auto bad = dir / "broken.ply";
    { std::ofstream(bad, std::ios::binary) << "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nend_header\n1\n"; }
    openAndLand(bad);
    EXPECT_TRUE(list->clouds.empty());
    EXPECT_EQ(app->shared.statusText(), "Import failed: the PLY vertex element has no x/y/z properties");
}

// Two text clouds of one stem share their derived names (room.ascii.las, which stored projects find): the one
// converted first keeps them. Opening the other says whose they are and leaves that conversion and octree as
// they are, from the open flow as from the load job, and the first still opens with its own points.
TEST_F(OpenConverted, ASecondTextCloudOfOneStemLeavesTheFirstsConversionAlone)
{
    test::writeFile(dir / "room.csv", "x;y;z\n1;2;3\n4;5;6\n7;8;9\n10;11;12\n13;14;15\n");
    test::writeFile(dir / "room.xyz", "1.5 2 3\n4 5.25 6\n7 8 9.125\n");
    ASSERT_NO_FATAL_FAILURE(expectLandsAndIsReused(dir / "room.csv", 5, true));
    const std::filesystem::path metadata = octreeDirForSource(dir / "room.csv") / "metadata.json";
    ASSERT_EQ(octreeDirForSource(dir / "room.xyz"), octreeDirForSource(dir / "room.csv")) << "one derived name";
    const auto written = std::filesystem::last_write_time(metadata);
    const std::string taken = "room.xyz was not opened: its converted file room.ascii.las belongs to another cloud "
                              "of that name, room.csv";

    // Through the open flow: no dialog, no load, the sentence in the status line.
    list->currentCloudPath = utf8Of(dir / "room.xyz");
    list->doLoadCloud();
    EXPECT_FALSE(list->textImport.open) << "no layout is asked for";
    EXPECT_FALSE(app->loader.running.load());
    EXPECT_EQ(app->shared.statusText().rfind(taken, 0), 0u) << app->shared.statusText();
    EXPECT_FALSE(app->cloudFiles.askBuildOctree(utf8Of(dir / "room.xyz"))) << "no rebuild is offered";

    // Even with settings confirmed (a stored project's reload goes straight to the load job), nothing converts.
    ASSERT_NO_FATAL_FAILURE(confirmTextLayout(dir / "room.xyz"));
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    list->loadCloud(utf8Of(dir / "room.xyz"));
    for (int i = 0; i < 4000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(app->loader.done.load());
    list->landLoadedCloud();
    EXPECT_TRUE(list->clouds.empty());
    EXPECT_NE(app->shared.statusText().find(taken), std::string::npos) << app->shared.statusText();
    EXPECT_EQ(std::filesystem::last_write_time(metadata), written) << "the first cloud's octree is left alone";

    ASSERT_NO_FATAL_FAILURE(expectLandsAndIsReused(dir / "room.csv", 5, true)) << "the first still opens as it was";
    EXPECT_EQ(std::filesystem::last_write_time(metadata), written);
}

// The real sample files (copied, since opening builds the octree beside them): the smallest LAS/LAZ pair, and the
// smallest E57 with points, against the counts their own headers give.
TEST_F(OpenConverted, SampleLasLazAndE57FilesLandWithTheirHeadersCountsAndTheirConversionIsReused)
{
    ZELT_REQUIRE_FIXTURES();
    for (const char* name : {"las/1_4_w_evlr.las", "las/1_4_w_evlr.laz", "e57/ColourRepresentation.e57"}) {
        const std::filesystem::path source = test::fixturesDir() / name;
        const std::filesystem::path path = dir / source.filename();
        std::filesystem::copy_file(source, path);
        const std::uint64_t points =
            path.extension() == ".e57" ? e57::countPoints(path) : lasHeaderPointCount(path);
        ASSERT_GT(points, 0u) << name;
        ASSERT_NO_FATAL_FAILURE(expectLandsAndIsReused(path, std::size_t(points))) << name;
    }
}

TEST_F(OpenConverted, AFileCutShortOpensWithWhatItHoldsAndTheStatusSaysWhereItEnded)
{
    std::string ply = "ply\nformat ascii 1.0\nelement vertex 56000\nproperty float x\nproperty float y\nproperty float z\n"
                      "end_header\n";
    for (int i = 0; i < 14000; ++i) ply += std::to_string(i % 100) + " " + std::to_string(i / 100) + " 1.5\n";
    test::writeFile(dir / "cut.ply", ply);
    ASSERT_TRUE(openAndLand(dir / "cut.ply"));
    ASSERT_EQ(list->clouds.size(), 1u) << app->shared.statusText();
    const std::string status = app->shared.statusText();
    EXPECT_NE(status.find("cut.ply ended after 14,000 of 56,000 points\n"), std::string::npos) << status;
    EXPECT_NE(status.find("Loaded 14000 points (of 14000)"), std::string::npos) << "the load's own line stays: " << status;
    list->removeCloud(0);

    std::string whole = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                        "end_header\n0 0 0\n1 0 0\n0 1 0\n";
    test::writeFile(dir / "whole.ply", whole);
    ASSERT_TRUE(openAndLand(dir / "whole.ply"));
    EXPECT_EQ(app->shared.statusText().find("ended after"), std::string::npos) << app->shared.statusText();
}

}  // namespace
}  // namespace zelt

// Opening the kinds that are converted first (PLY, PTS, PTX) through the cloud list: each lands with its points,
// its LAS copy and octree are made once and reused by the next open, and a damaged file is refused with the
// converter's sentence and opens nothing.
#include "app/app_fixture.h"
#include "cloud/octree_paths.h"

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
};

TEST_F(OpenConverted, EachKindLandsWithItsPointsAndItsConversionIsReused)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t points;
    };
    const Case cases[] = {
        {"room.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                     "end_header\n1 2 3\n4 5 6\n7 8 9\n", 3},
        {"room.pts", "4\n1 2 3 10 200 100 50\n2 3 4 10 200 100 50\n3 4 5 10 200 100 50\n4 5 6 10 200 100 50\n", 4},
        {"room.ptx", "2\n1\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 2 3 0.5\n2 3 4 0.5\n", 2},
    };
    for (const Case& c : cases) {
        const auto path = dir / c.name;
        { std::ofstream(path, std::ios::binary) << c.text; }
        ASSERT_TRUE(openAndLand(path)) << c.name;
        ASSERT_EQ(list->clouds.size(), 1u) << c.name << ": " << app->shared.statusText();
        EXPECT_EQ(list->clouds[0].octree->points.size(), c.points) << c.name;
        // The converted copy's octree, wherever the format table and the work folders put it.
        const std::filesystem::path copy = octreeDirForSource(path) / "metadata.json";
        ASSERT_TRUE(std::filesystem::exists(copy)) << "converted and built: " << c.name << " " << copy;
        const auto written = std::filesystem::last_write_time(copy);
        list->removeCloud(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(openAndLand(path));
        ASSERT_EQ(list->clouds.size(), 1u);
        EXPECT_EQ(std::filesystem::last_write_time(copy), written) << "the conversion is reused: " << c.name;
        list->removeCloud(0);
    }
    // A damaged file: the converter's sentence, and nothing opens.
    const auto bad = dir / "broken.ply";
    { std::ofstream(bad, std::ios::binary) << "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nend_header\n1\n"; }
    openAndLand(bad);
    EXPECT_TRUE(list->clouds.empty());
    EXPECT_EQ(app->shared.statusText(), "Import failed: the PLY vertex element has no x/y/z properties");
}

}  // namespace
}  // namespace zelt

#include "cloud/cloud_loader.h"
#include "cloud/octree_paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

zelt::LoadRequest requestFor(const fs::path& p)
{
    zelt::LoadRequest r;
    r.path = zelt::utf8Of(p);
    return r;
}

TEST(CloudLoader, ALasFileIsBuiltOnceAndLoaded)
{
    ZELT_REQUIRE_FIXTURES();
    zelt::test::TempDir dir;
    const fs::path las = dir / "SITE.LAS";  // capitals: still a LAS cloud
    fs::copy_file(zelt::test::fixturesDir() / "las/simple.las", las);
    zelt::Loader loader;
    loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    loader.run(requestFor(las), {});
    EXPECT_TRUE(loader.done.load());
    EXPECT_FALSE(loader.running.load());
    ASSERT_NE(loader.result, nullptr) << loader.text();
    EXPECT_EQ(loader.result->points.size(), 1065u);
    EXPECT_EQ(loader.selectionMask, std::vector<std::uint8_t>(1065, 0));
    EXPECT_EQ(loader.text().rfind("Loaded 1065 points (of 1065), ", 0), 0u) << loader.text();

    const fs::path folder = zelt::octreePathFor(las);
    const auto built = fs::last_write_time(folder / "points.bin");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    zelt::Loader again;
    again.run(requestFor(las), {});
    ASSERT_NE(again.result, nullptr) << again.text();
    EXPECT_EQ(fs::last_write_time(folder / "points.bin"), built) << "a complete folder is used as it is";

    zelt::Loader byFolder;
    byFolder.run(requestFor(folder / "metadata.json"), {});
    EXPECT_NE(byFolder.result, nullptr) << byFolder.text();
}

TEST(CloudLoader, FailuresEndWithTheirSentenceAndNoCloud)
{
    zelt::test::TempDir dir;
    std::ofstream(dir / "notes.foo") << "x";
    std::ofstream(dir / "points.xyz") << "1 2 3\n";
    fs::create_directories(dir / "somewhere");
    struct Case {
        fs::path path;
        const char* start;
    };
    const Case cases[] = {
        {dir / "notes.foo", "Unsupported file. Pick a metadata.json, .las, .laz"},
        {dir / "somewhere", "Unsupported file."},
        {dir / "points.xyz", "This text file has no decoder settings yet"},
        {dir / "missing.las", "Conversion failed: "},
        {dir / "scan.rcp", "ReCap import failed: "},
    };
    for (const Case& c : cases) {
        zelt::Loader loader;
        int wakes = 0;
        loader.setWake([&] {
            ++wakes;
            EXPECT_TRUE(loader.done.load() && !loader.running.load()) << "the wake comes once the job is done";
        });
        loader.run(requestFor(c.path), {});
        EXPECT_EQ(wakes, 1) << c.path;
        EXPECT_TRUE(loader.done.load());
        EXPECT_FALSE(loader.running.load());
        EXPECT_EQ(loader.result, nullptr);
        EXPECT_EQ(loader.text().rfind(c.start, 0), 0u) << loader.text();
    }
}

TEST(CloudLoader, AStartWhileRunningIsIgnored)
{
    ZELT_REQUIRE_FIXTURES();
    zelt::test::TempDir dir;
    const fs::path las = dir / "a.las";
    fs::copy_file(zelt::test::fixturesDir() / "las/simple.las", las);
    zelt::Loader loader;
    std::atomic<int> wakesWithCloud{0};
    loader.setWake([&] {
        std::lock_guard lock(loader.statusMutex);
        if (loader.done.load() && loader.result) ++wakesWithCloud;
    });
    loader.start(requestFor(las));
    loader.start(requestFor(dir / "other.foo"));  // ignored while the first job runs (or already finished)
    for (int i = 0; i < 600 && !loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(loader.done.load());
    loader.thread.join();
    EXPECT_EQ(wakesWithCloud.load(), 1) << "the job thread wakes the UI thread once its cloud can be taken";
    EXPECT_EQ(loader.path, zelt::utf8Of(las));
    std::lock_guard lock(loader.statusMutex);
    ASSERT_NE(loader.result, nullptr) << loader.statusText;
}

}  // namespace

// The recent projects' pictures: read in batches of at most 16 off the UI thread, uploaded once, freed (after
// the device is idle) when their project leaves the list; the files looked at once a second on the UI thread; a
// project's picture through the cache, and a picture that declares huge sides never decoded.
#include "app/clouds/opening/recent_thumbnails.h"
#include "core/thread_start.h"
#include "platform/paths.h"
#include "project/project_file.h"
#include "render/image_codecs.h"
#include "support/test_paths.h"
#include "ui/thumbnail_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

namespace zelt {
namespace {

// Stands in for the graphics device by counting the calls that RecentThumbnails makes through its
// three callbacks. The lambdas capture this object's address, so each test declares it ahead of
// the RecentThumbnails that uses it, and it is destroyed after it.
struct FakeGpu {
    int created = 0, destroyed = 0, idleWaits = 0;
    RecentThumbnails::Gpu gpu()
    {
        return {[this](const std::uint8_t*, int w, int h, ui::UiImage& out, std::string&) {
                    // The count is raised before it is used, so the first texture gets id 1 and
                    // none gets a zero id.
                    out.texture = ImTextureID(std::uintptr_t(++created));
                    out.width = w;
                    out.height = h;
                    return true;
                },
                [this](ui::UiImage& image) {
                    ++destroyed;
                    image = ui::UiImage{};
                },
                [this] { ++idleWaits; }};
    }
};

// Frames until the reader has nothing left to do.
void settle(RecentThumbnails& thumbs, const std::vector<std::string>& recent)
{
    // At most 500 rounds with 5 ms sleeps, about 2.5 s. Running out of rounds is silent, so
    // callers check the tiles themselves. An idle reader alone does not end the wait: between two
    // batches nothing may be reading while some paths still lack a tile. A tile kept from an
    // earlier read counts as present too.
    for (int i = 0; i < 500; ++i) {
        thumbs.update(recent);
        if (!thumbs.reading()) {
            bool all = true;
            for (const std::string& p : recent) all = all && thumbs.tileFor(p);
            if (all) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(RecentThumbnails, TwentyProjectsAreReadSixteenThenFourAndLeavingTheListFreesTheTexture)
{
    FakeGpu fake;
    RecentThumbnails thumbs(fake.gpu());
    std::vector<std::string> seen;
    std::mutex seenMutex;
    // This runs on the reader's thread while the test looks at the list, hence the mutex on both
    // sides.
    thumbs.read = [&](const std::string& path) {
        std::lock_guard lock(seenMutex);
        seen.push_back(path);
        ThumbResult r{path, {}, 0, 0};
        // The last character decides: '0' is 48, so an even digit gives a 2 x 2 RGBA picture of 16
        // bytes and an odd one gives none. Of project0 to project19, ten have pictures.
        if (path.back() % 2 == 0) r = ThumbResult{path, std::vector<std::uint8_t>(4 * 4, 200), 2, 2};
        return r;
    };
    std::vector<std::string> recent;
    for (int i = 0; i < 20; ++i) recent.push_back("/p/project" + std::to_string(i));
    thumbs.update(recent);
    auto readSoFar = [&] {
        std::lock_guard lock(seenMutex);
        return seen.size();
    };
    for (int i = 0; i < 1000 && readSoFar() < 16; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The first loop stops as soon as 16 reads are seen; this extra pause gives a wrongly started
    // 17th time to show up. No update runs in between, so the remaining four stay unread.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readSoFar(), 16u) << "one batch at a time";
    EXPECT_EQ(thumbs.tileFor(recent[0]), nullptr) << "not absorbed before the next frame";
    settle(thumbs, recent);
    EXPECT_EQ(seen.size(), 20u);
    for (const std::string& p : recent) {
        const RecentThumbnails::Tile* t = thumbs.tileFor(p);
        ASSERT_NE(t, nullptr) << p;
        EXPECT_EQ(t->hasPicture, p.back() % 2 == 0) << p;
    }
    EXPECT_EQ(fake.created, 10);

    recent.erase(recent.begin());  // project0 had a picture
    recent.erase(recent.begin());  // project1 had none
    // Two projects leave in one update, but only project0 had a texture, so one texture is
    // destroyed after one idle wait.
    thumbs.update(recent);
    EXPECT_EQ(fake.destroyed, 1);
    EXPECT_EQ(fake.idleWaits, 1) << "once a frame, before the first texture goes";
    EXPECT_EQ(thumbs.tileFor("/p/project0"), nullptr);
    EXPECT_EQ(seen.size(), 20u) << "nothing is read again";
    thumbs.release();
    // One went with project0 and release frees the other nine.
    EXPECT_EQ(fake.destroyed, 10) << "every texture made is freed once";
}

TEST(RecentThumbnails, AReaderTheSystemRefusesLeavesTheTilesWaitingAndTheNextFrameReads)
{
    FakeGpu fake;
    RecentThumbnails thumbs(fake.gpu());
    thumbs.read = [](const std::string& path) { return ThumbResult{path, std::vector<std::uint8_t>(4 * 4, 200), 2, 2}; };
    const std::vector<std::string> recent = {"/p/a", "/p/b"};
    {
        // The scope closes before settle runs, so the refusal meets only this one update and the
        // next one can start its reader.
        ThreadStartFailureScope refused(1);
        thumbs.update(recent);
    }
    EXPECT_FALSE(thumbs.reading());
    EXPECT_EQ(thumbs.startError,
              "The recent projects' pictures cannot be read now: the system could not start another thread: Resource "
              "temporarily unavailable");
    EXPECT_EQ(thumbs.tileFor("/p/a"), nullptr);
    settle(thumbs, recent);
    // A start that succeeds clears the message left by the refused one.
    EXPECT_TRUE(thumbs.startError.empty());
    for (const std::string& p : recent) {
        ASSERT_NE(thumbs.tileFor(p), nullptr) << p;
        EXPECT_TRUE(thumbs.tileFor(p)->hasPicture) << p;
    }
    thumbs.release();
}

TEST(RecentThumbnails, APictureIsReadFromTheProjectOnceThenFromTheCacheAndAHugeOneIsNeverDecoded)
{
    test::TempDir dir;
    // The override holds for the whole process, so it is set before the first cache entry is
    // written and undone at the end of the test.
    platform::overrideSettingsDir(dir.path());
    std::vector<std::uint8_t> rgba(8 * 4 * 4, 90), png;
    ASSERT_TRUE(encodePng(8, 4, rgba.data(), &png, nullptr));
    // A plain document carries its picture as a "thumb" it names; a cache entry stands in for it here.
    const std::string project = (dir / "a.zelta").string();
    std::ofstream(project) << "{}";
    ui::writeThumbnail(project, png);
    // The project file holds only "{}", so the 8 x 4 picture can come from nowhere but the cache
    // entry.
    const ThumbResult r = readRecentThumbnail(project);
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.height, 4);
    EXPECT_EQ(r.rgba.size(), 8u * 4 * 4);

    // A PNG whose header declares 100,000 x 100,000 pixels: refused before the decoder sizes anything.
    std::vector<std::uint8_t> huge = png;
    // PNG stores its sides as big-endian 32-bit numbers: 100000 is written as 00 01 86 A0. The
    // width starts at byte 16, after the 8-byte signature and the header chunk's length and type,
    // and the height at byte 20.
    auto putBig = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) huge[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
    };
    putBig(16, 100000);
    putBig(20, 100000);
    const std::string bigProject = (dir / "b.zelta").string();
    std::ofstream(bigProject) << "{}";
    ui::writeThumbnail(bigProject, huge);
    const ThumbResult big = readRecentThumbnail(bigProject);
    EXPECT_TRUE(big.rgba.empty());
    EXPECT_EQ(big.width, 0);

    // A project without a picture leaves an empty cache entry, so it is not opened again.
    const std::string bare = (dir / "c.zelta").string();
    std::ofstream(bare) << "{\"version\":1}";
    EXPECT_TRUE(readRecentThumbnail(bare).rgba.empty());
    // Starting with one byte shows that the read empties the vector. The true result tells an
    // empty entry from no entry at all.
    std::vector<std::uint8_t> cached{1};
    EXPECT_TRUE(ui::readThumbnail(bare, cached));
    EXPECT_TRUE(cached.empty());
    platform::overrideSettingsDir({});
}

TEST(RecentThumbnails, AProjectSavedAgainIsReadAgainAndItsOldTextureFreed)
{
    test::TempDir dir;
    const std::string project = (dir / "river.zelta").string();
    std::ofstream(project) << "{}";
    FakeGpu fake;
    RecentThumbnails thumbs(fake.gpu());
    // Each frame a recheck later, so that every frame looks at the file.
    thumbs.now = [t = std::chrono::steady_clock::time_point{}]() mutable { return t += RecentThumbnails::kRecheck; };
    // Both are shared with the reader's thread, which runs the lambda below.
    std::atomic<bool> picture{false};
    std::atomic<int> reads{0};
    thumbs.read = [&](const std::string& path) {
        ++reads;
        if (!picture.load()) return ThumbResult{path, {}, 0, 0};
        return ThumbResult{path, std::vector<std::uint8_t>(4 * 4, 200), 2, 2};
    };
    const std::vector<std::string> recent{project};
    settle(thumbs, recent);
    ASSERT_NE(thumbs.tileFor(project), nullptr);
    EXPECT_FALSE(thumbs.tileFor(project)->hasPicture) << "its first save had nothing to picture";
    for (int i = 0; i < 5; ++i) thumbs.update(recent);
    EXPECT_EQ(reads.load(), 1) << "an unchanged project is not read again";

    // Saved again, now with a picture: the file's size and time change.
    picture = true;
    // The text grows from 2 to 11 bytes, so the change shows in the size even if the file system's
    // clock is too coarse to show it in the time. The flag is set first, so a reader that notices
    // the new file finds the picture.
    std::ofstream(project) << "{\"saved\":2}";
    settle(thumbs, recent);
    // The old tile without a picture would already satisfy settle, so this waits for the picture
    // itself.
    for (int i = 0; i < 500 && !(thumbs.tileFor(project) && thumbs.tileFor(project)->hasPicture); ++i) {
        thumbs.update(recent);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(thumbs.tileFor(project), nullptr);
    EXPECT_TRUE(thumbs.tileFor(project)->hasPicture);
    EXPECT_EQ(reads.load(), 2);

    // Saved once more: the picture read before is freed, the device idle first.
    std::ofstream(project) << "{\"saved\":three}";
    settle(thumbs, recent);
    // The counter rises at the start of a read, before its result is handed over; the settle after
    // this loop lets that result replace the old tile.
    for (int i = 0; i < 500 && reads.load() < 3; ++i) {
        thumbs.update(recent);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    settle(thumbs, recent);
    EXPECT_EQ(reads.load(), 3);
    // The first tile had no texture and the third is still in use, so only the second save's
    // texture has been freed.
    EXPECT_EQ(fake.destroyed, 1);
    EXPECT_GE(fake.idleWaits, 1);
    thumbs.release();
}

TEST(RecentThumbnails, TheFilesAreLookedAtOnceASecondAndAChangeOrALossShowsAtTheNextLook)
{
    FakeGpu fake;
    RecentThumbnails thumbs(fake.gpu());
    // Time moves only when the test adds to it, so the number of updates and the sleeps do not
    // matter.
    std::chrono::steady_clock::time_point clock{};
    thumbs.now = [&] { return clock; };
    std::mutex diskMutex;
    std::map<std::string, std::uint64_t> disk;  // path -> size, 0 when missing
    const std::thread::id uiThread = std::this_thread::get_id();
    int looks = 0;  // by the UI thread; the reader's own look before each read is off it
    // Replaces the look at the real disk. Both threads call it, so the map is locked, while the
    // plain counter is touched by the UI thread alone.
    thumbs.sourceKey = [&](const std::string& path, std::uint64_t& writeTime, std::uint64_t& size) {
        if (std::this_thread::get_id() == uiThread) ++looks;
        std::lock_guard lock(diskMutex);
        size = disk[path];
        // The time follows from the size: 10 gives 1010, 20 gives 1020, and a missing file gives 0
        // for both. A path not in the map is inserted with size 0, so it counts as missing.
        writeTime = size ? 1000 + size : 0;
    };
    std::atomic<int> reads{0};
    thumbs.read = [&](const std::string& path) {
        ++reads;
        return ThumbResult{path, std::vector<std::uint8_t>(4 * 4, 200), 2, 2};
    };
    std::vector<std::string> recent;
    for (int i = 0; i < 10; ++i) {
        recent.push_back("/p/project" + std::to_string(i));
        disk[recent.back()] = 10;
    }
    settle(thumbs, recent);
    ASSERT_EQ(reads.load(), 10);
    // Drops the looks made while the list was first filled.
    looks = 0;
    for (int i = 0; i < 100; ++i) thumbs.update(recent);
    EXPECT_EQ(looks, 0) << "no file is looked at again within the second";

    {
        std::lock_guard lock(diskMutex);
        disk[recent[3]] = 20;  // saved again
        disk[recent[5]] = 0;   // deleted
    }
    clock += std::chrono::milliseconds(999);
    for (int i = 0; i < 10; ++i) thumbs.update(recent);
    EXPECT_EQ(looks, 0);
    EXPECT_TRUE(thumbs.onDisk(recent[5])) << "as last looked at";
    EXPECT_EQ(reads.load(), 10);

    // Together with the 999 ms before, exactly one second has passed, so the look is due at the
    // full second and not only after it.
    clock += std::chrono::milliseconds(1);
    thumbs.update(recent);
    EXPECT_EQ(looks, 10) << "each listed file once";
    EXPECT_FALSE(thumbs.onDisk(recent[5]));
    EXPECT_TRUE(thumbs.onDisk(recent[3]));
    // Ten reads from the start plus one each for the changed and the deleted file.
    for (int i = 0; i < 1000 && reads.load() < 12; ++i) {
        thumbs.update(recent);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    settle(thumbs, recent);
    EXPECT_EQ(reads.load(), 12) << "the saved and the deleted project are read again, once";
    ASSERT_NE(thumbs.tileFor(recent[3]), nullptr);
    EXPECT_EQ(thumbs.tileFor(recent[3])->size, 20u);
    EXPECT_EQ(looks, 10) << "the reads brought no look on the UI thread";

    // A project joining the list is looked at at once, the others not.
    recent.push_back("/p/new");
    thumbs.update(recent);
    // The clock has not moved since the last look, so only the new path adds to the ten.
    EXPECT_EQ(looks, 11);
    EXPECT_FALSE(thumbs.onDisk("/p/new"));
    // Called while the clock, map, mutex and counters captured by reference still exist: they are
    // declared after thumbs and so are destroyed before it.
    thumbs.release();
}

}  // namespace
}  // namespace zelt

#include "cloud/cloud_loader.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_paths.h"
#include "core/thread_start.h"
#include "cloud/laz/laz_test_files.h"
#include "platform/utf8_path.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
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

// A PLY that declares 200 vertices and holds the first 74, as text or as little-endian floats.
std::string plyCutShort(bool binary)
{
    std::string s = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                    " 1.0\nelement vertex 200\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    for (int i = 0; i < 74; ++i) {
        const float v[3] = {float(i), float(i % 7), 1.5f};
        if (binary) s.append(reinterpret_cast<const char*>(v), sizeof v);
        else s += std::to_string(i) + " " + std::to_string(i % 7) + " 1.5\n";
    }
    return s;
}

TEST(CloudLoader, AFileCutShortLoadsWhatItHoldsAndSaysSo)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        zelt::test::TempDir dir;
        zelt::test::writeFile(dir / "cut.ply", plyCutShort(binary));
        zelt::Loader loader;
        loader.run(requestFor(dir / "cut.ply"), {});
        ASSERT_NE(loader.result, nullptr) << loader.text();
        const std::string text = loader.text();
        EXPECT_EQ(text.rfind("Loaded 74 points (of 74), ", 0), 0u) << text;
        EXPECT_NE(text.find("\nPLY ended after 74 of 200 vertices"), std::string::npos) << text;
        EXPECT_EQ(loader.sourcePointsRead, 74u);
        EXPECT_EQ(loader.sourcePointsPromised, 200u);
    }
}

TEST(CloudLoader, ALazCutShortLoadsWhatItHoldsAndSaysSo)
{
    ZELT_REQUIRE_FIXTURES();
    zelt::test::TempDir dir;
    const fs::path laz = dir / "cut.laz";
    fs::copy_file(zelt::test::fixturesDir() / "las/simple.laz", laz);
    zelt::test::cutFile(laz, fs::file_size(laz) * 2 / 3);
    zelt::Loader loader;
    loader.run(requestFor(laz), {});
    ASSERT_NE(loader.result, nullptr) << loader.text();
    const std::string text = loader.text();
    const std::size_t loaded = loader.result->points.size();
    ASSERT_LT(loaded, 1065u);
    const std::string counts = std::to_string(loaded) + " points (of " + std::to_string(loaded) + ")";
    EXPECT_EQ(text.rfind("Loaded " + counts, 0), 0u) << text;
    EXPECT_NE(text.find("\n" + zelt::utf8Of(laz) + ": the file ended after " + std::to_string(loaded) + " of 1065 points"),
              std::string::npos)
        << text;
    EXPECT_EQ(loader.sourcePointsRead, loaded);
    EXPECT_EQ(loader.sourcePointsPromised, 1065u);

    fs::copy_file(zelt::test::fixturesDir() / "las/simple.laz", dir / "whole.laz");
    zelt::Loader whole;
    whole.run(requestFor(dir / "whole.laz"), {});
    ASSERT_NE(whole.result, nullptr) << whole.text();
    EXPECT_EQ(whole.sourcePointsPromised, 0u) << "a whole file is not cut";
}

TEST(CloudLoader, ACutSourceIsToldWithItsNameAndGroupedCounts)
{
    struct Case {
        std::uint64_t read, promised;
        const char* text;
    } cases[] = {
        {14000, 56000, "site.las ended after 14,000 of 56,000 points"},
        {0, 999, "site.las ended after 0 of 999 points"},
        {1234567, 4294967295ull, "site.las ended after 1,234,567 of 4,294,967,295 points"},
    };
    for (const Case& c : cases) EXPECT_EQ(zelt::sourceEndedText("site.las", c.read, c.promised), c.text);
}

TEST(CloudLoader, APhaseIsShownWithOneEllipsis)
{
    EXPECT_EQ(zelt::loadPhaseText("Reading PLY vertices"), "Reading PLY vertices...");
    EXPECT_EQ(zelt::loadPhaseText("Converting points..."), "Converting points...");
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

TEST(CloudLoader, AThreadTheSystemRefusesEndsAsAFailedLoadAndTheNextStartRuns)
{
    zelt::test::TempDir dir;
    zelt::Loader loader;
    int wakes = 0;
    loader.setWake([&] { ++wakes; });
    {
        zelt::ThreadStartFailureScope refused(1);
        loader.start(requestFor(dir / "missing.las"));
    }
    EXPECT_TRUE(loader.done.load());
    EXPECT_FALSE(loader.running.load());
    EXPECT_EQ(loader.result, nullptr);
    EXPECT_EQ(loader.text(), "Load failed: the system could not start another thread: Resource temporarily unavailable");
    EXPECT_EQ(wakes, 1) << "the frame loop hears of it";

    loader.start(requestFor(dir / "missing.las"));
    for (int i = 0; i < 2000 && !loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(loader.done.load());
    EXPECT_EQ(loader.text().rfind("Conversion failed: ", 0), 0u) << "the next start ran: " << loader.text();
}

// Sources whose load starts threads of its own: the octree build's writer (a LAS of 300,000 points, whose first
// open takes the points the build kept), the readers of a load of several megabytes (that LAS opened again), the
// decoders of a LAZ file of many chunks, the threads that read a binary PLY. Each thread refused in turn, as a system out of threads refuses it: the load either has the whole cloud
// (the threads started share the refused one's work) or ends with a sentence and leaves no octree that would
// open as finished. It never ends the program or waits for ever.
TEST(CloudLoader, EachThreadTheSystemRefusesEndsTheLoadWithASentenceOrLoadsTheWholeCloud)
{
    zelt::test::TempDir dir;
    auto writeLas = [](const fs::path& path) {
        zelt::LasFileSink sink("loader test");
        std::string error;
        if (!sink.open(path, false, &error)) return false;
        sink.setOffset(0, 0, 0);
        for (std::uint64_t i = 0; i < 300000; ++i) {
            zelt::LasPointIn p;
            p.x = double(i % 541) * 0.1, p.y = double(i % 613) * 0.1, p.z = double(i % 97) * 0.1;
            p.classification = std::uint8_t(i % 3 + 1);
            sink.add(p);
        }
        return sink.commit() == zelt::LasFileSink::Commit::ok;
    };
    auto writePly = [](const fs::path& path) {
        std::ofstream out(path, std::ios::binary);
        out << "ply\nformat binary_little_endian 1.0\nelement vertex 20000\nproperty float x\nproperty float y\n"
               "property float z\nend_header\n";
        for (int i = 0; i < 20000; ++i) {
            const float v[3] = {float(i % 100), float(i / 100), float(i % 7)};
            out.write(reinterpret_cast<const char*>(v), sizeof v);
        }
        return bool(out);
    };
    auto writeLaz = [](const fs::path& path) {
        const fs::path simple = zelt::test::fixturesDir() / "las" / "simple.laz";
        if (zelt::test::fixturesDir().empty() || !fs::exists(simple)) return false;
        zelt::laz::test::Repeated r;
        r.copies = 120;  // units of about a megabyte each: several decoders
        const auto built = zelt::laz::test::repeatChunk(zelt::laz::test::fileBytes(simple), r);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(built.bytes.data()), std::streamsize(built.bytes.size()));
        return bool(out);
    };
    struct Source {
        const char* name;
        std::function<bool(const fs::path&)> write;
        bool rebuilds = true;  // every load builds the octree again, else they all read the one built first
        unsigned threads = 2;  // that a whole load starts at least
    } sources[] = {{"cube.las", writeLas, true, 1},
                   {"cube.las opened again", writeLas, false},
                   {"chunks.laz", writeLaz},
                   {"vertices.ply", writePly}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        const fs::path folder = dir / (std::string(source.name) + ".d");
        fs::create_directories(folder);
        const fs::path path = folder / (source.rebuilds ? source.name : "cube.las");
        if (!source.write(path)) {
            std::printf("[ SKIPPED ] %s: no simple.laz among the fixtures\n", source.name);
            continue;
        }
        // Everything but the source goes before each load that builds its octree again.
        auto load = [&](zelt::Loader& loader) {
            for (const auto& item : fs::directory_iterator(folder))
                if (item.path() != path && source.rebuilds) fs::remove_all(item.path());
            loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
            loader.run(requestFor(path), {});
        };
        if (!source.rebuilds) {  // the octree the loads read
            zelt::Loader first;
            load(first);
            ASSERT_NE(first.result, nullptr) << first.text();
        }
        zelt::clearThreadStartFailures();  // counts the starts of a whole load
        zelt::Loader whole;
        load(whole);
        ASSERT_NE(whole.result, nullptr) << whole.text();
        const std::size_t points = whole.result->points.size();
        const unsigned starts = zelt::threadStartCalls();
        ASSERT_GE(starts, source.threads);
        for (unsigned refused = 1; refused <= starts; ++refused) {
            zelt::Loader loader;
            {
                zelt::ThreadStartFailureScope scope(refused);
                load(loader);
            }
            const std::string text = loader.text();
            EXPECT_TRUE(loader.done.load());
            EXPECT_FALSE(loader.running.load());
            if (loader.result) {
                EXPECT_EQ(loader.result->points.size(), points) << "thread " << refused << " of " << starts;
                continue;
            }
            EXPECT_TRUE(text.rfind("Conversion failed: ", 0) == 0 || text.rfind("Load failed: ", 0) == 0 ||
                        text.rfind("Import failed: ", 0) == 0)
                << "thread " << refused << " of " << starts << ": " << text;
            EXPECT_NE(text.find("could not start another thread"), std::string::npos) << text;
            if (text.rfind("Load failed: ", 0) == 0) continue;  // the octree was whole; its read failed
            for (const auto& item : fs::recursive_directory_iterator(folder))
                EXPECT_NE(item.path().filename(), "metadata.json") << "thread " << refused << ": " << item.path();
        }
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

// Saving a project pack: the journal and compaction roads, in-place saves that copy nothing, crash and disk
// failures that keep the old project, and a plain file at the target kept as a copy.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cloud/octree/octree_format.h"
#include "support/test_files.h"
#include "platform/file_faults.h"
#include "project/pack_save.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace zelt;

using zelt::test::readFile;
using zelt::test::writeFile;

// Saves small synthetic clouds into a project pack and reopens the file from disk to see what a
// reader would get. makeCloud writes an octree folder whose values follow from each point's index,
// request and save run the worker, and savedSource and documentAt read the result back. Fresh
// saves and in-place saves are both driven, with failures injected through the write seam or the
// platform's file faults. After a failure the target must still hold the old project, or after a
// simulated crash either the old or the new one.
std::uint8_t storedClass(std::uint64_t i) { return std::uint8_t(1 + i % 5); }

// An octree folder of n points in two nodes (the first holds 60 % of them), classes 1..5 in turn.
fs::path makeCloud(const fs::path& dir, std::uint64_t n)
{
    const fs::path folder = dir / "scan.las.octree";
    fs::create_directories(folder);
    // Each point takes 16 bytes in points.bin and one byte in class.bin, both in the same order,
    // so index i finds its data at i * 16 and at i.
    std::string points(n * 16, '\0'), classes(n, '\0');
    for (std::uint64_t i = 0; i < n; ++i) {
        OctPoint p;
        // x carries the point's index, so a point can still be recognised after compaction has
        // moved it.
        p.x = float(i);
        p.y = float(i % 7);
        p.z = float(i % 3);
        p.r = std::uint8_t(i);
        std::memcpy(&points[i * 16], &p, 16);
        classes[i] = char(storedClass(i));
    }
    // For n = 100 the first node holds 60 points and the second 40, starting at byte 60 * 16 =
    // 960. The counts must add up to n and the offset must follow the first node's points.
    OctNode nodes[2];
    nodes[0].count = std::uint32_t(n * 6 / 10);
    nodes[0].childMask = 1;
    nodes[1].id = 1;
    nodes[1].byteOffset = nodes[0].count * 16ull;
    nodes[1].count = std::uint32_t(n - nodes[0].count);
    nodes[1].level = 1;
    std::string hierarchy(sizeof nodes, '\0');
    std::memcpy(hierarchy.data(), nodes, sizeof nodes);
    OctreeMetadata meta;
    meta.pointCount = meta.sourcePointCount = n;
    meta.nodeCount = 2;
    meta.cloudMax[0] = double(n);
    writeFile(folder / "metadata.json", formatOctreeMetadata(meta));
    writeFile(folder / "hierarchy.bin", hierarchy);
    writeFile(folder / "points.bin", points);
    writeFile(folder / "class.bin", classes);
    return folder;
}

PackSaveCloud folderCloud(const fs::path& folder)
{
    PackSaveCloud c;
    // Only the last part of this path shows up in error messages, as "scan.las: ...".
    c.name = "/scans/scan.las";
    c.source = OctreeSource::forFolder(folder.string());
    return c;
}

// fresh keeps its default here; a test that wants an in-place save sets fresh to false and hands
// over the opened oldPack.
PackSaveRequest request(const fs::path& target, std::string document)
{
    PackSaveRequest r;
    r.path = target.string();
    r.document = std::move(document);
    r.workFolder = r.path + ".work~";
    return r;
}

bool save(const PackSaveRequest& r, PackSaveResult& result, const pack::WriteSeam& seam = {})
{
    PackSaveProgress progress;
    return packSaveWorker(r, result, progress, seam);
}

// Opens the file anew on each call, so it shows what is on disk now. Returns null, and leaves
// packOut as it was, when the pack cannot be opened or has no cloud.
std::shared_ptr<OctreeSource> savedSource(const fs::path& target, std::shared_ptr<pack::PackFile>* packOut = nullptr)
{
    auto pack = pack::PackFile::open(target.string());
    if (!pack || pack->toc.clouds.empty()) return nullptr;
    if (packOut) *packOut = pack;
    return OctreeSource::forPack(pack, pack->toc.clouds[0]);
}

// The indices come out in rising order for a positive step, which the binary search in the road
// test relies on. every(3, 24, 4) gives 3, 7, ... 95.
std::vector<std::uint64_t> every(std::uint64_t from, std::uint64_t count, std::uint64_t step)
{
    std::vector<std::uint64_t> v;
    for (std::uint64_t i = 0; i < count; ++i) v.push_back(from + i * step);
    return v;
}

// The number of points deleted out of 100, and whether that must rewrite the point files.
struct RoadCase {
    std::size_t deletions;
    bool compacted;
};

class SaveRoads : public ::testing::TestWithParam<RoadCase> {};

// A quarter of the points deleted rewrites the point files; fewer keep a journal beside untouched ones.
TEST_P(SaveRoads, DeletionsAndClassesReadBackExactly)
{
    zelt::test::TempDir dir;
    const fs::path folder = makeCloud(dir.path(), 100);
    PackSaveCloud cloud = folderCloud(folder);
    cloud.deleted = every(3, GetParam().deletions, 4);      // 3, 7, 11, ...
    // The first run gives points 0 and 1 class 9. The second gives point 4 the class it already
    // has, 1 + 4 % 5 = 5, so it must not be recorded as a change.
    cloud.classRuns = {{0, std::string("\x09\x09", 2)}, {4, std::string(1, char(storedClass(4)))}};  // 4: no change
    PackSaveRequest r = request(dir / "p.zelta", "doc");
    r.clouds = {cloud};
    PackSaveResult result;
    ASSERT_TRUE(save(r, result)) << result.error;

    auto src = savedSource(dir / "p.zelta");
    ASSERT_TRUE(src);
    std::string points, classes, meta;
    ASSERT_TRUE(src->readAll(octree_file::points, points));
    ASSERT_TRUE(src->readAll(octree_file::classes, classes));
    ASSERT_TRUE(src->readAll(octree_file::metadata, meta));
    OctreeMetadata m;
    std::string e;
    ASSERT_TRUE(parseOctreeMetadata(meta, m, e)) << e;
    const std::uint64_t kept = 100 - GetParam().deletions;
    EXPECT_EQ(src->entry.pointCount, kept);
    // Needs cloud.deleted sorted, which every() provides.
    auto isDeleted = [&](std::uint64_t i) {
        return std::binary_search(cloud.deleted.begin(), cloud.deleted.end(), i);
    };
    auto expectClass = [](std::uint64_t i) { return i < 2 ? std::uint8_t(9) : storedClass(i); };
    if (GetParam().compacted) {
        EXPECT_FALSE(src->exists(octree_file::edits));
        // Compaction shifts the points' indices, so the caller is told to reload the cloud; the
        // journal road leaves them as they were and asks for no reload.
        EXPECT_EQ(result.reloadClouds, std::vector<std::string>{cloud.name});
        EXPECT_EQ(m.pointCount, kept) << "metadata.json counts the kept points";
        ASSERT_EQ(points.size(), kept * 16);
        ASSERT_EQ(classes.size(), kept);
        // at counts the kept points while i counts the original ones: with 3 deleted, original
        // point 4 is found at place 3.
        std::uint64_t at = 0;
        for (std::uint64_t i = 0; i < 100; ++i) {
            if (isDeleted(i)) continue;
            OctPoint p;
            std::memcpy(&p, &points[at * 16], 16);
            EXPECT_EQ(p.x, float(i));
            EXPECT_EQ(std::uint8_t(classes[at]), expectClass(i)) << i;
            ++at;
        }
        std::string h;
        ASSERT_TRUE(src->readAll(octree_file::hierarchy, h));
        OctNode nodes[2];
        std::memcpy(nodes, h.data(), sizeof nodes);
        // With 25 deletions, 15 fall in the first node and 10 in the second, leaving 45 and 30;
        // the second node then starts at byte 45 * 16 = 720.
        EXPECT_EQ(nodes[0].count + nodes[1].count, kept);
        EXPECT_EQ(nodes[1].byteOffset, nodes[0].count * 16ull);
    } else {
        EXPECT_TRUE(result.reloadClouds.empty());
        ASSERT_EQ(result.journals.size(), 1u);
        // On the journal road the stored files stay byte for byte the same, and the edits live
        // only in the journal.
        EXPECT_EQ(points, readFile(folder / "points.bin"));
        EXPECT_EQ(classes, readFile(folder / "class.bin"));
        auto j = loadEditJournal(*src);
        ASSERT_TRUE(j);
        EXPECT_EQ(j->deleted, cloud.deleted);
        // The journal keeps the class each deleted point had in storage.
        for (std::size_t i = 0; i < j->deleted.size(); ++i) EXPECT_EQ(j->deletedClasses[i], storedClass(j->deleted[i]));
        // Point 4 is absent because its run did not change its class.
        EXPECT_EQ(j->reclassified, (std::vector<std::uint64_t>{0, 1}));
        EXPECT_EQ(j->newClasses, (std::vector<std::uint8_t>{9, 9}));
        EXPECT_EQ(j->oldClasses, (std::vector<std::uint8_t>{storedClass(0), storedClass(1)}));
    }
}

// 24 of 100 is the last count below a quarter and 25 is exactly a quarter, so the pair pins down
// both the limit and that it is inclusive.
INSTANTIATE_TEST_SUITE_P(QuarterOfTheStoredPoints, SaveRoads,
                         ::testing::Values(RoadCase{24, false}, RoadCase{25, true}));

TEST(PackSave, InPlaceSaveOfAnUnchangedCloudWritesNoCloudBytes)
{
    zelt::test::TempDir dir;
    // The points alone take 200000 * 16 = 3.2 MB, far above the 8192 bytes allowed below, so a
    // copied cloud could not go unnoticed.
    const fs::path folder = makeCloud(dir.path(), 200000);
    const fs::path target = dir / "p.zelta";
    PackSaveRequest first = request(target, "first");
    first.clouds = {folderCloud(folder)};
    PackSaveResult result;
    ASSERT_TRUE(save(first, result)) << result.error;
    const auto before = fs::file_size(target);

    std::shared_ptr<pack::PackFile> pack;
    PackSaveCloud again;
    again.name = first.clouds[0].name;
    // The source reads from the very pack that is about to be saved into, and the same opened pack
    // is passed on as oldPack.
    again.source = savedSource(target, &pack);
    again.unchanged = true;
    PackSaveRequest second = request(target, "second document");
    second.fresh = false;
    second.oldPack = pack;
    second.clouds = {again};
    ASSERT_TRUE(save(second, result)) << result.error;
    // The sizes are unsigned, so a file that had shrunk would wrap round to a huge difference and
    // fail here too.
    EXPECT_LT(fs::file_size(target) - before, 8192u) << "only the document and the table of contents";
    auto reread = pack::PackFile::open(target.string());
    ASSERT_TRUE(reread);
    std::string doc;
    ASSERT_TRUE(reread->readBlob(reread->toc.document, doc));
    EXPECT_EQ(doc, "second document");
    std::string points;
    ASSERT_TRUE(savedSource(target)->readAll(octree_file::points, points));
    EXPECT_EQ(points, readFile(folder / "points.bin"));
}

// A stored journal that names points past the stored ones is left out, not used to index the arrays.
TEST(PackSave, StoredJournalNamingMissingPointsIsIgnoredWithANote)
{
    zelt::test::TempDir dir;
    const fs::path folder = makeCloud(dir.path(), 100);
    EditJournal bad;
    // Point 5 exists and point 1000000 does not, since the folder holds only 100 points.
    bad.deleted = {5, 1000000};
    bad.deletedClasses = {1, 1};
    writeFile(folder / "edits.bin", EditJournal::encode(bad));
    // 2 deletions take the journal road and 30 the compaction road, so both have to cope with the
    // bad journal.
    for (std::size_t deletions : {2u, 30u}) {
        PackSaveCloud cloud = folderCloud(folder);
        cloud.deleted = every(10, deletions, 3);
        PackSaveRequest r = request(dir / "p.zelta", "doc");
        r.clouds = {cloud};
        PackSaveResult result;
        ASSERT_TRUE(save(r, result)) << result.error;
        ASSERT_EQ(result.notes.size(), 1u);
        EXPECT_NE(result.notes[0].find("left out"), std::string::npos);
        // The stored journal is dropped whole: its valid deletion of point 5 does not count
        // either, which leaves 98 and 70 points.
        EXPECT_EQ(savedSource(dir / "p.zelta")->entry.pointCount, 100 - deletions);
    }
}

TEST(PackSave, NewDeletionPastTheStoredPointsFailsAndKeepsTheOldProject)
{
    zelt::test::TempDir dir;
    const fs::path folder = makeCloud(dir.path(), 100);
    const fs::path target = dir / "p.zelta";
    writeFile(target, "old bytes");
    PackSaveCloud cloud = folderCloud(folder);
    // The stored points are 0 to 99, so 100 is the first index past the end.
    cloud.deleted = {100};
    PackSaveRequest r = request(target, "doc");
    r.clouds = {cloud};
    PackSaveResult result;
    EXPECT_FALSE(save(r, result));
    EXPECT_EQ(result.error, "scan.las: the deleted points do not match the stored ones");
    EXPECT_EQ(readFile(target), "old bytes");
    // A failed save must also clear away its temporary file beside the target.
    EXPECT_FALSE(fs::exists(r.path + ".tmp~"));
}

// The old project as a reader sees it: its document, or empty when it cannot be opened.
std::string documentAt(const fs::path& target)
{
    auto pack = pack::PackFile::open(target.string());
    std::string doc;
    if (!pack || !pack->readBlob(pack->toc.document, doc)) return {};
    return doc;
}

// A cut at every write of a save, fresh and in place, leaves the previous project or the new one.
TEST(PackSave, CutAtEveryWriteLeavesTheOldOrTheNewProject)
{
    zelt::test::TempDir dir;
    const fs::path folder = makeCloud(dir.path(), 100000);
    // base is written once and never saved into again; each run starts from a new copy of it at
    // target.
    const fs::path base = dir / "base.zelta", target = dir / "p.zelta";
    PackSaveRequest first = request(base, "old");
    first.clouds = {folderCloud(folder)};
    PackSaveResult result;
    ASSERT_TRUE(save(first, result)) << result.error;
    for (bool fresh : {true, false}) {
        // Opens the target each time it is called, so it must be called after the copy has been
        // put in place; otherwise the request would describe the previous run's file.
        auto makeRequest = [&] {
            std::shared_ptr<pack::PackFile> pack;
            PackSaveCloud c;
            c.name = first.clouds[0].name;
            c.source = savedSource(target, &pack);
            // 30000 of 100000 points is over a quarter and compacts, while 100 stays on the
            // journal road, so the cuts reach both kinds of save.
            c.deleted = every(0, fresh ? 30000 : 100, 2);
            PackSaveRequest r = request(target, "new");
            r.fresh = fresh;
            r.oldPack = pack;
            r.clouds = {c};
            return r;
        };
        fs::copy_file(base, target, fs::copy_options::overwrite_existing);
        int steps = 0;
        // An undisturbed run first counts the writes, so the loop below can cut at each of them in
        // turn.
        ASSERT_TRUE(save(makeRequest(), result, [&](const pack::WriteStep&) {
            ++steps;
            return pack::StepFate::proceed;
        })) << result.error;
        // Guards against a seam that is hardly called, which would let the loop pass without
        // testing much.
        ASSERT_GT(steps, 4);
        for (int k = 0; k < steps; ++k) {
            fs::copy_file(base, target, fs::copy_options::overwrite_existing);
            int at = 0;
            // The return value is not checked, because only what a reader finds afterwards
            // matters. For k = 3, writes 0 to 2 go through and the fourth is torn.
            save(makeRequest(), result, [&](const pack::WriteStep&) {
                return at++ == k ? pack::StepFate::tornCrash : pack::StepFate::proceed;
            });
            const std::string doc = documentAt(target);
            EXPECT_TRUE(doc == "old" || doc == "new") << (fresh ? "fresh" : "in place") << ", step " << k;
        }
    }
}

// One injected failure: a name for the messages, the file operation that fails and the errno it
// fails with.
struct DiskFault {
    const char* what;
    platform::FileOp op;
    int error;
};

class SaveDiskFaults : public ::testing::TestWithParam<DiskFault> {};

TEST_P(SaveDiskFaults, EndWithASentenceAndKeepTheOldProject)
{
    zelt::test::TempDir dir;
    const fs::path folder = makeCloud(dir.path(), 50000);
    const fs::path target = dir / "p.zelta";
    PackSaveRequest first = request(target, "old");
    first.clouds = {folderCloud(folder)};
    PackSaveResult result;
    ASSERT_TRUE(save(first, result)) << result.error;
    const std::string before = readFile(target);
    // The same target serves both rounds, since a failed save has to leave it unchanged for the
    // next.
    for (bool fresh : {true, false}) {
        std::shared_ptr<pack::PackFile> pack;
        PackSaveCloud c;
        c.name = first.clouds[0].name;
        c.source = savedSource(target, &pack);
        c.deleted = {1, 2, 3};
        PackSaveRequest r = request(target, "new");
        r.fresh = fresh;
        r.oldPack = pack;
        r.clouds = {c};
        {
            // The fault ends with this block, so the checks below read the disk without it.
            platform::FileFailureScope fault(GetParam().op, 1, GetParam().error, 0);
            EXPECT_FALSE(save(r, result)) << GetParam().what;
        }
        // The message must carry the system's own text for the error, so the user learns the
        // cause.
        EXPECT_NE(result.error.find(std::strerror(GetParam().error)), std::string::npos) << result.error;
        // Compares the whole file and not just its document, so an in-place save that fails may
        // not leave extra bytes behind either.
        EXPECT_EQ(readFile(target), before) << GetParam().what << (fresh ? ", fresh" : ", in place");
        EXPECT_FALSE(fs::exists(r.path + ".tmp~"));
    }
}

INSTANTIATE_TEST_SUITE_P(Injected, SaveDiskFaults,
                         ::testing::Values(DiskFault{"full disk", platform::FileOp::Write, ENOSPC},
                                           DiskFault{"unwritable folder", platform::FileOp::Open, EACCES}));

TEST(PackSave, PlainProjectAtTheTargetIsKeptAsACopyThenReplaced)
{
    zelt::test::TempDir dir;
    const fs::path target = dir / "p.zelta";
    writeFile(target, "{\"plain\":1}");
    PackSaveRequest r = request(target, "doc");
    // Names where the plain file goes before the pack takes its place; the path is the caller's
    // choice.
    r.v1Backup = r.path + ".v1.json";
    PackSaveResult result;
    ASSERT_TRUE(save(r, result)) << result.error;
    EXPECT_EQ(readFile(r.v1Backup), "{\"plain\":1}");
    EXPECT_EQ(documentAt(target), "doc");
    EXPECT_EQ(result.fileSize, std::int64_t(fs::file_size(target)));
}

// A thumbnail still being drawn when the save starts: the save writes the clouds, waits for it and stores what
// it is given; stopped while it waits, the save ends as cancelled and the old project stays.
TEST(PackSave, ALaterThumbnailIsWaitedForAfterTheCloudsAndACancelWhileWaitingKeepsTheOldProject)
{
    zelt::test::TempDir dir;
    const fs::path folder = makeCloud(dir.path(), 50000);
    const fs::path target = dir / "p.zelta";
    PackSaveRequest r = request(target, "doc");
    r.clouds = {folderCloud(folder)};
    r.thumbnail = "drawn at once";  // not used when a later one is set
    r.laterThumbnail = std::make_shared<LaterThumbnail>();
    PackSaveResult result;
    PackSaveProgress progress;
    // Atomic because the worker thread sets it while this thread reads it. result is not atomic,
    // so it is read only after the join.
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        packSaveWorker(r, result, progress);
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(finished.load()) << "the save waits for the thumbnail";
    r.laterThumbnail->give("png bytes");
    // The first picture given wins; the check below finds "png bytes" in the pack.
    r.laterThumbnail->give("a second picture is not taken");
    worker.join();
    ASSERT_TRUE(result.ok) << result.error;
    auto pack = pack::PackFile::open(target.string());
    ASSERT_TRUE(pack);
    std::string thumbnail;
    ASSERT_TRUE(pack->readBlob(pack->toc.thumbnail, thumbnail));
    EXPECT_EQ(thumbnail, "png bytes");
    const auto saved = fs::file_size(target);

    PackSaveRequest again = request(target, "second doc");
    again.clouds = {folderCloud(folder)};
    // Nothing is ever given to this thumbnail, so the cancel is what has to end the wait.
    again.laterThumbnail = std::make_shared<LaterThumbnail>();
    PackSaveProgress stopped;
    // The save runs on this thread and blocks, so the cancel has to come from another one. It is
    // joined before stopped goes out of scope.
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stopped.cancel = 1;
    });
    EXPECT_FALSE(packSaveWorker(again, result, stopped));
    cancel.join();
    EXPECT_EQ(result.error, "cancelled");
    EXPECT_EQ(documentAt(target), "doc");
    // The size is compared as well as the document, so leftovers of the cancelled save would show.
    EXPECT_EQ(fs::file_size(target), saved);
}

TEST(SaveUtilities, SameFile)
{
    zelt::test::TempDir dir;
    writeFile(dir / "a", "x");
    fs::create_symlink(dir / "a", dir / "link");
    const std::string d = dir.path().string();
    // The /none paths do not exist, so they can only be compared as text: ".." and doubled slashes
    // are resolved, backslashes count as slashes, and upper and lower case stay different.
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {d + "/a", d + "/link", true},
        {d + "/a", d + "/sub/../a", true},
        {"/none/x/../y.zelta", "/none/y.zelta", true},
        {"/none/Y.zelta", "/none/y.zelta", false},
        {"/none//y.zelta", "\\none\\y.zelta", true},
    };
    // The folder must exist before the loop runs, so that "/sub/../a" can be followed on disk.
    fs::create_directories(dir / "sub");
    for (const Case& c : cases) EXPECT_EQ(sameFile(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(SaveUtilities, SizesAndDurations)
{
    // The unit is chosen before rounding: one byte short of 1 MB is still shown in KB, and
    // 1023.999 rounds up to 1024.0.
    EXPECT_EQ(formatBytes(1048575), "1024.0 KB");
    EXPECT_EQ(formatBytes(1048576), "1.0 MB");
    EXPECT_EQ(formatBytes(1073741824), "1.00 GB");
    // Fractions of a second are cut off, not rounded, and a negative duration reads as zero.
    EXPECT_EQ(formatDuration(59.9), "0m 59s");
    EXPECT_EQ(formatDuration(3600), "1h 00m 00s");
    EXPECT_EQ(formatDuration(-5), "0m 00s");
    std::array<double, 3> v{};
    // The key is passed with its quotes, as it stands in the text. A list of two numbers is
    // refused further down, since three are needed.
    EXPECT_TRUE(findJsonVec3("{\"cloudMin\": [1.5, -2, 3e2]}", "\"cloudMin\"", v));
    EXPECT_EQ(v, (std::array<double, 3>{1.5, -2, 300}));
    EXPECT_FALSE(findJsonVec3("{\"cloudMin\": [1, 2]}", "\"cloudMin\"", v));
}

}  // namespace

/*
 * Builds octree folders from generated LAS files, loads them and compares the result with the
 * bytes on disk. The folder tests load with a maximum level and a point budget, then check the
 * points, class counts, bounds or error text that come back. Some change the folder first, by
 * cutting or removing files, writing an edit journal or adding a scan grid. The choice of nodes
 * and their spacing are tested on hand-made arrays without a folder. Many expected values come
 * from reading the folder's files separately, so that a load is not only measured against itself.
 */
#include "cloud/octree/octree_load.h"
#include "cloud/loaded_octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

#include "cloud/edit_journal.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/octree/node_read.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_format_checks.h"
#include "cloud/octree/octree_metadata.h"
#include "cloud/scans/scan_grid.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

namespace octfiles = test::octfiles;
namespace fs = std::filesystem;

// A built octree of a random cloud with several levels, shared by the tests of this file.
fs::path builtOctree(test::TempDir& dir, std::uint32_t n = 20000)
{
    octfiles::TestLas las;
    las.format = 1;
    // Seeding with n makes the cloud repeatable: two calls with the same n draw the same points,
    // and another n gives another cloud.
    std::mt19937 rng(n);
    std::uniform_int_distribution<std::int32_t> d(0, 50000);
    for (std::uint32_t i = 0; i < n; ++i)
        las.points.push_back({d(rng), d(rng), d(rng) / 8, std::uint16_t(i % 500), std::uint8_t(1 + i % 6), 0, 0, 0});
    octfiles::writeTestLas(dir / "c.las", las);
    OctreeBuildOptions opt;
    // A cap of 300 is far below the point counts the tests ask for, so the tree has to split and a
    // budget can fall between levels.
    opt.maxPointsPerNode = 300;
    opt.gridResolution = 16;
    std::string error;
    // A fatal ASSERT cannot be used here because it returns without a value. After a failed build
    // the path is still returned, and the caller's own load then fails too.
    EXPECT_TRUE(buildOctree((dir / "c.las").string(), (dir / "c.octree").string(), &opt, nullptr, &error)) << error;
    return dir / "c.octree";
}

// The invariants every successful load keeps.
void expectLoadInvariants(const LoadedOctree& c)
{
    // Running total of the points seen so far. Loaded nodes must lie end to end: with counts 300
    // and 120 their first values are 0 and 300, and the total is 420.
    std::uint64_t next = 0;
    std::set<std::uint64_t> nodeFirsts;
    // A point record takes 16 bytes, so byteOffset / 16 is the index of a node's first record in
    // points.bin; byte offset 4800 is record 300.
    for (const OctNode& n : *c.nodes) nodeFirsts.insert(n.byteOffset / 16);
    for (const LoadedNode& l : c.loadedNodes) {
        ASSERT_EQ(l.first, next);
        next += l.count;
        ASSERT_TRUE(nodeFirsts.count(l.fileFirst));
    }
    EXPECT_EQ(next, c.points.size());
    // The per-point arrays are optional, but one that is present runs parallel to points, with one
    // entry for each.
    EXPECT_TRUE(c.classes.empty() || c.classes.size() == c.points.size());
    EXPECT_TRUE(c.normals.empty() || c.normals.size() == c.points.size());
    EXPECT_TRUE(c.gridCells.empty() || c.gridCells.size() == c.points.size());
}

// The loaded bounds are exactly those of the folder's records that are not deleted, axis by axis.
void expectBoundsOfKeptRecords(const LoadedOctree& c, const std::vector<OctPoint>& records,
                               const std::vector<std::uint64_t>& deleted)
{
    // The start values lie far outside the test clouds, so the first kept record replaces them on
    // each axis.
    float mn[3] = {1e30f, 1e30f, 1e30f}, mx[3] = {-1e30f, -1e30f, -1e30f};
    for (std::uint64_t i = 0; i < records.size(); ++i) {
        // The binary search needs the deleted indices in ascending order; an unsorted list could
        // let a deleted record widen the expected bounds.
        if (std::binary_search(deleted.begin(), deleted.end(), i)) continue;
        const float p[3] = {records[i].x, records[i].y, records[i].z};
        for (int a = 0; a < 3; ++a) mn[a] = std::min(mn[a], p[a]), mx[a] = std::max(mx[a], p[a]);
    }
    for (int a = 0; a < 3; ++a) {
        // Exact float comparison is right here: a minimum or maximum is one of the stored values,
        // with no arithmetic that could round it.
        EXPECT_EQ(c.boundsMin[a], mn[a]) << "axis " << a;
        EXPECT_EQ(c.boundsMax[a], mx[a]) << "axis " << a;
    }
}

TEST(OctreeLoad, AWholeLoadHoldsEveryPointOfTheFolder)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir);
    auto cloud = std::make_shared<LoadedOctree>();
    std::string error;
    std::vector<float> seen;
    // The budget of 1000000 is well above the 20000 points and level 20 is deeper than this tree,
    // so neither limit leaves a node out.
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 1000000, cloud.get(), &error,
                             [&](float f, std::string_view) { seen.push_back(f); }, nullptr, nullptr))
        << error;
    expectLoadInvariants(*cloud);
    octfiles::OctreeFolder f;
    ASSERT_TRUE(octfiles::readOctreeFolder(folder, f, error));
    // Fatal, because the byte comparison below reads as many records from the load as the file
    // holds.
    ASSERT_EQ(cloud->points.size(), f.points.size());
    EXPECT_EQ(cloud->filePoints, f.points.size());
    EXPECT_EQ(cloud->nodeCount, f.nodes.size());
    // the whole cloud in node-array order is points.bin itself
    EXPECT_EQ(std::memcmp(cloud->points.data(), f.points.data(), f.points.size() * 16), 0);
    EXPECT_EQ(cloud->classes, f.classes);
    EXPECT_TRUE(cloud->normals.empty());
    EXPECT_TRUE(cloud->classCounts.empty());  // a whole load leaves counting to the tools
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(cloud->cloudMin[a], f.meta.cloudMin[a], 1e-6);
    EXPECT_EQ(cloud->gridResolution, 16);
    EXPECT_EQ(cloud->rootSize, f.nodes[0].size);
    // Loaded positions count from the cloud's own minimum, which is kept apart in cloudMin, so the
    // smallest x is 0.
    EXPECT_FLOAT_EQ(cloud->boundsMin[0], 0.0f);
    expectBoundsOfKeptRecords(*cloud, f.points, {});
    EXPECT_EQ(cloud->sourcePath, folder.string());
    // Must be fatal: back() on an empty vector is undefined. The last progress value has to be
    // exactly 1, so that a caller can tell the end.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0f);
    for (const LoadedNode& l : cloud->loadedNodes) EXPECT_GT(l.spacing, 0.0f);
}

TEST(OctreeLoad, AnOverviewTakesWholeLevelsAndCountsTheWholeCloudsClasses)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir);
    auto cloud = std::make_shared<LoadedOctree>();
    std::string error;
    // 5000 of 20000 points: the budget forces a choice of nodes, and the load becomes an overview.
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 5000, cloud.get(), &error, {}, nullptr, nullptr)) << error;
    expectLoadInvariants(*cloud);
    EXPECT_LE(cloud->points.size(), 5000u);
    // The upper limit alone would also pass for a load of just the root, so more than half of the
    // budget must be used.
    EXPECT_GT(cloud->points.size(), 2500u);
    const auto classBytes = octfiles::readFile(folder / "class.bin");
    // One counter for each possible class byte. The first array counts the whole file, the second
    // only the points that were loaded.
    std::vector<std::uint64_t> whole(256, 0), loaded(256, 0);
    for (auto c : classBytes) ++whole[c];
    for (auto c : cloud->classes) ++loaded[c];
    // The two counts must not be mixed up: classCounts speaks for the whole cloud even though only
    // a part of it is in memory.
    EXPECT_EQ(cloud->classCounts, whole);
    EXPECT_EQ(cloud->loadedClassCounts, loaded);
    // the overview's nodes come from the top: no loaded node is deeper than a node left out above it
    EXPECT_LE(cloud->maxLoadedLevel, 3);
}

TEST(OctreeLoad, BadFoldersFailWithASentenceNamingThem)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir, 3000);
    // Each case damages a fresh copy in one way and gives a part of the expected message. For
    // example, points.bin cut to 160 bytes holds 10 records while the hierarchy still describes
    // 3000, and a normals.bin of 4 bytes has the normal of a single point.
    struct Case {
        const char* what;
        void (*damage)(const fs::path&);
        const char* says;
    } cases[] = {
        {"no hierarchy", [](const fs::path& f) { fs::remove(f / "hierarchy.bin"); }, "cannot open hierarchy.bin in "},
        {"odd hierarchy", [](const fs::path& f) { fs::resize_file(f / "hierarchy.bin", 41); },
         "hierarchy.bin has an invalid size"},
        {"no points", [](const fs::path& f) { fs::remove(f / "points.bin"); }, "cannot open points.bin in "},
        {"short points", [](const fs::path& f) { fs::resize_file(f / "points.bin", 160); },
         "hierarchy.bin does not match points.bin in "},
        // a range that cannot be read fails the load instead of leaving points at the origin
        {"short classes", [](const fs::path& f) { fs::resize_file(f / "class.bin", 10); }, "cannot read class.bin in "},
        {"short normals", [](const fs::path& f) { octfiles::writeBytes(f / "normals.bin", {1, 2, 3, 4}); },
         "cannot read normals.bin in "},
        // without its origin a cloud would be drawn and measured at the wrong place
        {"no metadata", [](const fs::path& f) { fs::remove(f / "metadata.json"); }, "the octree has no metadata.json"},
        {"no origin", [](const fs::path& f) { octfiles::writeBytes(f / "metadata.json", {'{', '}'}); },
         "has no readable cloudMin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto copy = dir / "copy.octree";
        // The copy has to go first: fs::copy without options reports an error for a file that
        // already exists, and damage from the case before would otherwise carry over.
        fs::remove_all(copy);
        fs::copy(folder, copy);
        c.damage(copy);
        LoadedOctree cloud;
        std::string error;
        EXPECT_FALSE(loadOctreeAt(copy.string(), 20, 100000, &cloud, &error, {}, nullptr, nullptr));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message must also name the damaged folder, not just the file within it.
        EXPECT_NE(error.find(copy.string()), std::string::npos) << error;
    }
    LoadedOctree cloud;
    std::string error;
    // The folder is intact here. A budget of 10 is smaller than the root node, so no node can be
    // taken and the load fails instead of succeeding with no points.
    EXPECT_FALSE(loadOctreeAt(folder.string(), 20, 10, &cloud, &error, {}, nullptr, nullptr));
    EXPECT_EQ(error, "no points loaded (empty octree or budget too small)");
}

TEST(OctreeLoad, AHugeBudgetIsClampedToWhatOneLoadAddresses)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir, 2000);
    LoadedOctree cloud;
    std::string error;
    // A budget of 2 to the power of 40 is lowered, not refused. The load still succeeds with its
    // 2000 points, and pointBudgetClamped reports the change.
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 1ull << 40, &cloud, &error, {}, nullptr, nullptr)) << error;
    EXPECT_TRUE(cloud.pointBudgetClamped);
    EXPECT_EQ(cloud.points.size(), 2000u);
    LoadedOctree small;
    // A budget equal to the point count is enough for everything and leaves the flag unset.
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 2000, &small, &error, {}, nullptr, nullptr));
    EXPECT_FALSE(small.pointBudgetClamped);
}

TEST(OctreeLoad, ReuseAppliesOnlyToTheSameBuild)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir, 5000);
    auto source = OctreeSource::forFolder(folder.string());
    LoadedOctree first;
    std::string error;
    ASSERT_TRUE(loadOctree(source, 20, 2000, &first, &error, {}, nullptr, nullptr)) << error;
    // What a caller keeps from one load for the next: the node array, the class counts and the key
    // that ties both to the state of the folder.
    LoadReuse reuse;
    reuse.nodes = first.nodes;
    // The key is taken before the folder is rebuilt, so it stands for the first build.
    reuse.sourceKey = octreeReuseKey(*source);
    reuse.classCounts = first.classCounts;
    LoadedOctree again;
    ASSERT_TRUE(loadOctree(source, 20, 2000, &again, &error, {}, nullptr, &reuse));
    EXPECT_EQ(again.nodes, first.nodes);  // the same shared array
    EXPECT_EQ(again.classCounts, first.classCounts);

    // A rebuild with the same node count and folder name is another cloud: its nodes are read afresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OctreeBuildOptions opt;
    opt.maxPointsPerNode = 300;
    opt.gridResolution = 16;
    ASSERT_TRUE(buildOctree((dir / "c.las").string(), folder.string(), &opt, nullptr, &error));
    LoadedOctree rebuilt;
    // The source object and the reuse data are the same as before; only the folder behind them has
    // changed.
    ASSERT_TRUE(loadOctree(source, 20, 2000, &rebuilt, &error, {}, nullptr, &reuse));
    // Compares pointers. The variable first still holds its array, so a new array cannot have been
    // given the same address by chance.
    EXPECT_NE(rebuilt.nodes, first.nodes);
}

// The build keeps what it writes for the load after it: a load of every point takes the records over and holds
// what a load of the files holds; a smaller load drops them and reads the files; a build past its budget keeps
// none. The cloud spans several pieces of the point files, each point with a normal of its own.
TEST(OctreeLoad, ALoadAfterTheBuildTakesOverTheRecordsItWrote)
{
    // The hooks outlive this test. The destructor puts the defaults back on every way out,
    // including the early return of a failed ASSERT, so that later tests do not build with a floor
    // of 0.
    struct HookGuard {
        ~HookGuard() { octreeBuildHooks() = OctreeBuildHooks{}; }
    } guard;
    test::TempDir dir;
    constexpr std::uint32_t n = 1300000;
    octfiles::TestLas las;
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::int32_t> d(0, 100000);
    // The sidecar of normals starts with 16 bytes, 8 of signature and 8 of point count, followed
    // by 4 bytes for each point: 5200016 bytes in all for 1300000 points.
    std::vector<std::uint8_t> sidecar(16);
    std::memcpy(sidecar.data(), "ZELTNRM1", 8);
    const std::uint64_t count = n;
    std::memcpy(sidecar.data() + 8, &count, 8);
    for (std::uint32_t i = 0; i < n; ++i) {
        // The three 16-bit values wrap on purpose of the cast: for i = 10000 the first is 70000 -
        // 65536 = 4464.
        las.points.push_back({d(rng), d(rng), d(rng) / 4, std::uint16_t(i % 1000), std::uint8_t(i % 7),
                              std::uint16_t(i * 7), std::uint16_t(i * 13), std::uint16_t(i * 3)});
        // The first three bytes are the low 24 bits of i, and n is below 2 to the power of 24, so
        // no two points share a normal. Point 1000 gets 232, 3, 0.
        sidecar.insert(sidecar.end(), {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 1});
    }
    octfiles::writeTestLas(dir / "c.las", las);
    octfiles::writeBytes(dir / "c.las.normals", sidecar);
    const fs::path folder = dir / "c.octree";
    // The member taken says whether the load is expected to use the records kept by the build.
    // That needs both a build that did not spill and a budget that covers every point; n / 3 is
    // 433333 and falls short.
    struct Case {
        const char* name;
        bool spill;
        std::uint64_t budget;  // of the load
        bool taken;
    } cases[] = {{"every point", false, kMaxLoadPoints, true},
                 {"an overview", false, n / 3, false},
                 {"a build past its budget", true, kMaxLoadPoints, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A memory budget of 1 together with a floor of 0 makes the build spill. The other cases
        // need the default floor back, since the hook keeps its value between rounds.
        octreeBuildHooks().budgetFloor = c.spill ? 0 : OctreeBuildHooks{}.budgetFloor;
        OctreeBuildOptions opt;
        opt.keepWrittenPoints = true;
        opt.gridResolution = 16;
        opt.memoryBudget = c.spill ? 1 : 0;
        OctreeBuildStats stats;
        std::string error;
        ASSERT_TRUE(buildOctree((dir / "c.las").string(), folder.string(), &opt, &stats, &error)) << error;
        ASSERT_EQ(stats.spilled, c.spill);
        // Kept records exist exactly when the build did not spill, even though keepWrittenPoints
        // is set in each case.
        ASSERT_EQ(stats.written != nullptr, !c.spill);
        octfiles::OctreeFolder f;
        ASSERT_TRUE(octfiles::readOctreeFolder(folder, f, error)) << error;
        ASSERT_EQ(f.points.size(), n);
        ASSERT_EQ(f.normals.size(), std::size_t(n) * 4);
        // The kept records are compared with the files before the mark below is set, since the
        // mark makes record 0 differ from the file.
        if (stats.written) {
            OctreePointFiles& w = *stats.written;
            ASSERT_EQ(w.points.size(), n);
            ASSERT_EQ(w.normals.size(), n);
            EXPECT_EQ(std::memcmp(w.points.data(), f.points.data(), f.points.size() * 16), 0);
            EXPECT_EQ(w.classes, f.classes);
            EXPECT_EQ(std::memcmp(w.normals.data(), f.normals.data(), f.normals.size()), 0);
            w.points[0].r ^= 1;  // tells a load that took the kept records from one that read the files
        }
        // Only the kept records are handed over. Node array and key stay at their defaults, so
        // this load has no earlier load to draw on.
        LoadReuse reuse;
        reuse.written = stats.written;
        LoadedOctree handed, read;
        ASSERT_TRUE(loadOctreeAt(folder.string(), 20, c.budget, &handed, &error, {}, nullptr, &reuse)) << error;
        ASSERT_TRUE(loadOctreeAt(folder.string(), 20, c.budget, &read, &error, {}, nullptr, nullptr)) << error;
        // The arrays must be empty whether the load took them or was too small to use them;
        // otherwise the memory would stay in use beside the loaded cloud.
        if (stats.written) {
            EXPECT_TRUE(stats.written->points.empty() && stats.written->normals.empty());
        }
        expectLoadInvariants(handed);
        ASSERT_EQ(handed.points.size(), read.points.size());
        ASSERT_EQ(handed.normals.size(), read.normals.size());
        // The flipped bit exists only in memory. Record 0 therefore differs between the two loads
        // exactly when the first one took the kept records.
        EXPECT_EQ(handed.points[0].r != read.points[0].r, c.taken);
        // Takes the mark away again, so that the comparison of all bytes that follows can succeed.
        if (c.taken) handed.points[0].r ^= 1;
        EXPECT_EQ(std::memcmp(handed.points.data(), read.points.data(), read.points.size() * 16), 0);
        EXPECT_EQ(handed.classes, read.classes);
        EXPECT_EQ(std::memcmp(handed.normals.data(), read.normals.data(), read.normals.size() * 4), 0);
        EXPECT_EQ(handed.classCounts, read.classCounts);
    }
}

TEST(OctreeLoad, TheEditJournalIsAppliedAtLoad)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir, 5000);
    const auto classBytes = octfiles::readFile(folder / "class.bin");
    octfiles::OctreeFolder f;
    std::string error;
    ASSERT_TRUE(octfiles::readOctreeFolder(folder, f, error));
    // the point farthest along x goes too, so that the bounds show whether deleted points are left out
    const auto farthest = std::uint64_t(
        std::max_element(f.points.begin(), f.points.end(), [](auto& a, auto& b) { return a.x < b.x; }) - f.points.begin());
    EditJournal j;
    // The indices are record numbers in points.bin and must stay in ascending order.
    j.deleted = {0, 1, 4000};
    // Inserts the farthest point only if it is not listed yet, and at its sorted place: 2500 would
    // give 0, 1, 2500, 4000.
    if (!std::binary_search(j.deleted.begin(), j.deleted.end(), farthest))
        j.deleted.insert(std::upper_bound(j.deleted.begin(), j.deleted.end(), farthest), farthest);
    // Runs after the insertion, because deletedClasses is parallel to deleted and the k-th class
    // belongs to the k-th index.
    for (auto i : j.deleted) j.deletedClasses.push_back(classBytes[i]);
    // Point 1 is both deleted and reclassified, point 2 only reclassified, so the count check
    // below also covers a point with two edits.
    j.reclassified = {1, 2};
    j.oldClasses = {classBytes[1], classBytes[2]};
    j.newClasses = {200, 201};
    const std::string bytes = EditJournal::encode(j);
    octfiles::writeBytes(folder / "edits.bin", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

    LoadedOctree whole;
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 100000, &whole, &error, {}, nullptr, nullptr)) << error;
    ASSERT_TRUE(whole.journal);
    // A deleted point keeps its place with NaN coordinates. Nothing moves up, so index 4000 is
    // still record 4000 of the file.
    EXPECT_TRUE(std::isnan(whole.points[0].x) && std::isnan(whole.points[4000].z));
    EXPECT_FALSE(std::isnan(whole.points[2].x));
    EXPECT_EQ(whole.classes[2], 201);
    expectBoundsOfKeptRecords(whole, f.points, j.deleted);

    // The counts of an overview must contain the edits of the whole cloud, also those of points
    // that this load of at most 2000 leaves out.
    LoadedOctree part;
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 2000, &part, &error, {}, nullptr, nullptr)) << error;
    std::vector<std::uint64_t> expected(256, 0);
    for (auto c : classBytes) ++expected[c];
    // Starts from the counts of the unedited class.bin and lets the journal correct them, as the
    // loaded counts must be corrected.
    j.adjustCounts(expected);
    EXPECT_EQ(part.classCounts, expected);
}

TEST(OctreeLoad, ScanGridEntriesFollowTheLoadedPoints)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir, 5000);
    std::vector<std::uint8_t> grid(5000 * 4);
    for (std::uint32_t i = 0; i < 5000; ++i) std::memcpy(&grid[i * 4], &i, 4);  // entry = point index
    octfiles::writeBytes(folder / "grid.bin", grid);
    // The 10 is the number of rows, and the last three values are the scanner position. The line
    // ends in CR LF, which the reader has to accept as well as a bare LF.
    const std::string header = "ZELTGRID1 10 20 1 0 1 4000 5000 1.500000 2.000000 3.000000\r\n";
    octfiles::writeBytes(folder / "grid.txt", std::vector<std::uint8_t>(header.begin(), header.end()));
    LoadedOctree part;
    std::string error;
    ASSERT_TRUE(loadOctreeAt(folder.string(), 20, 2000, &part, &error, {}, nullptr, nullptr)) << error;
    ASSERT_EQ(part.gridCells.size(), part.points.size());
    // An overview skips nodes, so a point's place in memory differs from its place in the file. A
    // node with first 300 and fileFirst 900 must have the value 905 in gridCells[305].
    for (const LoadedNode& l : part.loadedNodes)
        for (std::uint32_t k = 0; k < l.count; ++k) ASSERT_EQ(std::uint64_t(part.gridCells[l.first + k]), l.fileFirst + k);
    EXPECT_EQ(part.gridInfo.rows, 10);
    EXPECT_TRUE(part.gridInfo.azimuthAlongRows);
    EXPECT_FALSE(part.gridInfo.azimuthIncreasing);
    EXPECT_EQ(part.gridInfo.scanner[2], 3.0);

    // One entry fewer than there are points. The cloud still holds the grid of the good load, and
    // the failed call must clear it instead of leaving old cells behind.
    fs::resize_file(folder / "grid.bin", 4 * 4999);
    EXPECT_FALSE(loadScanGrid(&part, &error));
    EXPECT_EQ(error, "grid.bin does not match points.bin");
    EXPECT_TRUE(part.gridCells.empty());
    EXPECT_EQ(part.gridInfo.rows, 0);
}

TEST(OctreeLoad, GridHeaderAndMetadataTexts)
{
    sg::GridInfo g;
    // 65535 is the largest accepted size in this field; 65536 is refused below, as are a size of
    // 0, a lower-case signature, a line one number short and an empty text.
    EXPECT_TRUE(readGridTxt("ZELTGRID1 1 65535 0 0 0 0 0 0 0 0\n", &g));
    for (const char* bad : {"zeltgrid1 1 1 0 0 0 0 0 0 0 0", "ZELTGRID1 0 5 0 0 0 0 0 0 0 0",
                            "ZELTGRID1 5 65536 0 0 0 0 0 0 0 0", "ZELTGRID1 5 5 0 0 0 0 0 0 0", ""})
        EXPECT_FALSE(readGridTxt(bad, &g)) << bad;

    // NaN cannot come from the text, so a value that was not read would show.
    double o[3] = {std::nan(""), std::nan(""), std::nan("")};
    int res = 128;
    // The reader must cope with line breaks, spaces before commas and exponents: 3e2 is 300.
    readOctreeMetadata("{\n \"gridResolution\":   64,\n \"cloudMin\": [\n 1.5 ,\n-2,\n 3e2 ]\n}", o, &res);
    EXPECT_EQ(o[0], 1.5);
    EXPECT_EQ(o[1], -2.0);
    EXPECT_EQ(o[2], 300.0);
    EXPECT_EQ(res, 64);
    // A gridResolution of 4 is not taken over, and res keeps the 64 from the call before.
    readOctreeMetadata("{ \"gridResolution\": 4, \"other\": 1 }", o, &res);
    EXPECT_EQ(res, 64);
    double untouched[3] = {std::nan(""), 7, 7};
    // cloudMax must not pass for cloudMin. The null pointer shows that a caller may leave out the
    // resolution.
    EXPECT_FALSE(readOctreeMetadata("{ \"cloudMax\": [1, 2, 3] }", untouched, nullptr));
    EXPECT_TRUE(std::isnan(untouched[0]));
}

// Hand-made node arrays for the choice of nodes.
std::vector<OctNode> levels(std::initializer_list<std::vector<std::uint32_t>> perLevel)
{
    std::vector<OctNode> nodes;
    std::uint64_t offset = 0;
    std::uint8_t level = 0;
    for (const auto& counts : perLevel) {
        float x = 0;
        for (std::uint32_t c : counts) {
            OctNode n;
            n.level = level;
            n.count = c;
            n.byteOffset = offset;
            n.size = 1;
            n.min[0] = x;
            x += 1;
            offset += 16ull * c;
            nodes.push_back(n);
        }
        ++level;
    }
    return nodes;
}

TEST(OctreeLoad, ChoosesWholeLevelsAndSpreadsThePartialOne)
{
    // Index 0 is the root, 1 to 4 are level 1, and 5 and 6 are level 2, with 600 points in all.
    const auto nodes = levels({{100}, {100, 100, 100, 100}, {50, 50}});
    struct Case {
        std::uint64_t budget;
        int maxLevel;
        std::vector<int> chosen;
    } cases[] = {
        {99, 20, {}},                          // smaller than the root: nothing
        {300, 20, {0, 1, 3}},                  // 200 of room over four nodes of 100: every other one
        {500, 20, {0, 1, 2, 3, 4}},            // levels 0 and 1 fit exactly: level 2 is not sampled
        {10000, 20, {0, 1, 2, 3, 4, 5, 6}},    // everything
        {10000, 0, {0}},                       // only the root level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        const NodeChoice choice = chooseNodes(nodes, c.maxLevel, c.budget, nullptr);
        std::vector<int> got;
        // The choice holds pointers into the nodes array, so subtracting its start gives the
        // index; the array must outlive the choice.
        for (const OctNode* n : choice.nodes) got.push_back(int(n - nodes.data()));
        EXPECT_EQ(got, c.chosen);
        EXPECT_EQ(choice.overviewNodeCount, 0u);
    }
}

TEST(OctreeLoad, ARegionGetsItsShareAfterASmallerOverview)
{
    // The levels hold 100, 400 and 300 points, so a budget of 400 cannot take everything and has
    // to be split between overview and region.
    auto nodes = levels({{100}, {100, 100, 100, 100}, {50, 50, 50, 50, 50, 50}});
    LoadRegion box;
    box.active = true;
    box.min[0] = 4.5f;  // meets level-2 nodes 4 and 5 (x from 4 to 6) only
    box.max[0] = 5.5f;
    box.max[1] = box.max[2] = 1;
    const NodeChoice c = chooseNodes(nodes, 20, 400, &box);
    EXPECT_EQ(c.regionPoints, 100u);
    // share = max(400 / 20, 100 + 50) = 150; within the remaining 250 the overview takes the root and, by the
    // fair share over level 1, one of its four nodes; the region's two nodes get the rest
    EXPECT_EQ(c.overviewPoints, 200u);
    // The region may use what the overview left: 400 - 200 = 200. Its two nodes hold only 100
    // points, so the total stays at 300.
    EXPECT_EQ(c.regionBudget, 200u);
    EXPECT_EQ(c.regionLoadedPoints, 100u);
    // Overview nodes come first and the region's nodes follow, which makes overviewNodeCount the
    // index of the first region node.
    ASSERT_EQ(c.nodes.size(), c.overviewNodeCount + 2);
    EXPECT_EQ(c.nodes[c.overviewNodeCount]->min[0], 4.0f);
    EXPECT_EQ(c.points, 300u);

    // everything fits: no overview split, region statistics still counted
    const NodeChoice all = chooseNodes(nodes, 20, 100000, &box);
    EXPECT_EQ(all.overviewNodeCount, 0u);
    EXPECT_EQ(all.regionBudget, 0u);
    EXPECT_EQ(all.regionLoadedPoints, all.regionPoints);
}

TEST(NodeRead, ChunksApplyTheJournalAndStreamInBatches)
{
    test::TempDir dir;
    const auto folder = builtOctree(dir, 5000);
    auto source = OctreeSource::forFolder(folder.string());
    LoadedOctree whole;
    std::string error;
    ASSERT_TRUE(loadOctree(source, 20, 100000, &whole, &error, {}, nullptr, nullptr));
    std::vector<const OctNode*> picked;
    // The condition tests i before lowering it, so the unsigned counter stops at 0 without
    // wrapping. The pointers lead into the node array of whole, which has to stay alive.
    for (std::size_t i = whole.nodes->size(); i-- > 0;) picked.push_back(&(*whole.nodes)[i]);  // reversed order
    EditJournal j;
    // Deletes the first record of the first picked node, which is therefore point 0 of the chunk.
    j.deleted = {picked[0]->byteOffset / 16};
    j.deletedClasses = {0};
    LoadedOctree chunk;
    ASSERT_TRUE(loadNodeChunk(source, picked, 16, &chunk, &error, &j)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(chunk.points.size(), 5000u);
    EXPECT_TRUE(std::isnan(chunk.points[0].x));
    for (std::size_t k = 0; k < picked.size(); ++k) {
        const LoadedNode& l = chunk.loadedNodes[k];
        // Starts at 1 because the first point of the first node is NaN, and NaN is not equal to
        // anything. The whole load is in file order, so fileFirst indexes its points directly.
        for (std::uint32_t i = 1; i < l.count; ++i)
            ASSERT_EQ(chunk.points[l.first + i].x, whole.points[l.fileFirst + i].x);
    }
    // Comparisons with NaN are false, so this also fails if the deleted point gets into the
    // bounds.
    for (int a = 0; a < 3; ++a) EXPECT_GE(chunk.boundsMin[a], 0.0f);

    LoadedOctree empty;
    // An empty list is a success without points, not an error.
    EXPECT_TRUE(loadNodeChunk(source, {}, 16, &empty, &error, nullptr));
    EXPECT_TRUE(empty.points.empty());

    auto reader = nodePointsReader(source, 16, nullptr);
    std::uint64_t calls = 0, points = 0;
    // The callback runs once for each node in the order of picked, and index is the position in
    // that list, not in the node array.
    EXPECT_TRUE(reader(picked, [&](std::uint64_t index, const OctPoint* p, std::uint64_t n) {
        EXPECT_EQ(index, calls);
        EXPECT_EQ(p[0].y, whole.points[picked[index]->byteOffset / 16].y);
        ++calls;
        points += n;
    }));
    EXPECT_EQ(calls, picked.size());
    EXPECT_EQ(points, 5000u);
    EXPECT_TRUE(reader({}, [&](std::uint64_t, const OctPoint*, std::uint64_t) { ADD_FAILURE(); }));
    // A reader made without a source can be called, but reports failure.
    EXPECT_FALSE(nodePointsReader(nullptr, 16, nullptr)(picked, [](std::uint64_t, const OctPoint*, std::uint64_t) {}));

    // a range past the end of points.bin fails the chunk instead of giving points at the origin
    fs::resize_file(folder / "points.bin", 16 * 10);
    LoadedOctree broken;
    // Only 10 records are left on disk, while picked still describes 5000.
    EXPECT_FALSE(loadNodeChunk(source, picked, 16, &broken, &error, nullptr));
    EXPECT_NE(error.find("cannot read points.bin in "), std::string::npos) << error;
}

TEST(LoadedOctree, DefaultsAndSpacing)
{
    LoadedOctree c;
    EXPECT_EQ(c.rootSize, 1.0f);
    EXPECT_EQ(c.flatAngle, 20.0f);
    EXPECT_EQ(c.gridResolution, 128);
    EXPECT_FALSE(c.source);
    std::vector<LoadedNode> nodes(4);
    nodes[0] = {0, 1, {0, 0, 0}, 2.0f, 3, 1, 0, 0};    // a lone leaf of one point: 2 / sqrt(4)
    nodes[1] = {0, 0, {0, 0, 0}, 10.0f, 1, 0, 0, 0};   // inner: 10 / 512 with the resolution clamped
    nodes[2] = {0, 5, {0, 0, 0}, 0.0f, 1, 1, 0, 0};    // no size: 0
    nodes[3] = {0, 100, {0, 0, 0}, 2.0f, 5, 1, 0, 0};
    // The resolution of 1000 is limited to 512. Inner nodes divide their size by it; leaves use
    // their point counts instead.
    computeNodeSpacing(nodes, 1000);
    EXPECT_FLOAT_EQ(nodes[0].spacing, 1.0f);
    EXPECT_FLOAT_EQ(nodes[1].spacing, 10.0f / 512);
    EXPECT_EQ(nodes[2].spacing, 0.0f);
    nodes.push_back({0, 1, {0, 0, 0}, 2.0f, 5, 1, 0, 0});
    nodes.push_back({0, 100, {0, 0, 0}, 2.0f, 5, 1, 0, 0});
    computeNodeSpacing(nodes, 128);
    // The leaves of level 5 have 100, 1 and 100 points, so the median is 100 and the node with one
    // point gets 2 / sqrt(100) = 0.2. By its own count it would get 1.
    EXPECT_FLOAT_EQ(nodes[4].spacing, 0.2f);  // level median 100
}

}  // namespace
}  // namespace zelt

#include "cloud/octree/octree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

#include <tbb/task_arena.h>

#include "cloud/formats/las_reader.h"
#include "cloud/octree/octree_load.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/octree/octree_format_checks.h"
#include "core/parallel.h"
#include "core/thread_start.h"
#include "support/test_paths.h"

namespace zelt {
namespace octfiles = test::octfiles;
namespace {

using octfiles::TestLas;
using octfiles::TestLasPoint;
namespace fs = std::filesystem;

using PointKey = std::tuple<float, float, float, int>;

// The points of a source as the octree must hold them: local float positions and masked classes.
std::vector<PointKey> expectedPoints(const fs::path& las)
{
    LasReader r;
    EXPECT_TRUE(r.open(las.string(), nullptr));
    std::vector<LasPoint> all, batch;
    while (r.read(batch, 10000) > 0) all.insert(all.end(), batch.begin(), batch.end());
    double mn[3] = {1e300, 1e300, 1e300};
    for (const auto& p : all) {
        mn[0] = std::min(mn[0], p.x);
        mn[1] = std::min(mn[1], p.y);
        mn[2] = std::min(mn[2], p.z);
    }
    const int mask = r.header.pointFormat <= 5 ? 31 : 255;
    std::vector<PointKey> out;
    for (const auto& p : all)
        out.emplace_back(float(p.x - mn[0]), float(p.y - mn[1]), float(p.z - mn[2]), p.cls & mask);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<PointKey> storedPoints(const fs::path& dir)
{
    const auto pts = octfiles::readRecords<OctPoint>(dir / "points.bin");
    const auto cls = octfiles::readFile(dir / "class.bin");
    std::vector<PointKey> out;
    for (std::size_t i = 0; i < pts.size(); ++i) out.emplace_back(pts[i].x, pts[i].y, pts[i].z, cls[i]);
    std::sort(out.begin(), out.end());
    return out;
}

std::string metadataText(const fs::path& dir)
{
    const auto b = octfiles::readFile(dir / "metadata.json");
    return std::string(b.begin(), b.end());
}

OctreeBuildStats build(const fs::path& in, const fs::path& out, OctreeBuildOptions opt = {})
{
    OctreeBuildStats stats;
    std::string error;
    EXPECT_TRUE(buildOctree(in.string(), out.string(), &opt, &stats, &error)) << error;
    return stats;
}

// Restores the hooks whatever a test changed.
struct HookGuard {
    ~HookGuard() { octreeBuildHooks() = OctreeBuildHooks{}; }
};

TEST(OctreeBuilder, FixtureOctreesKeepTheFormatAndEveryPoint)
{
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    OctreeBuildOptions deep;
    deep.maxPointsPerNode = 200;
    deep.gridResolution = 8;
    for (const char* name : {"simple.las", "simple1_1.las", "simple1_3.las", "vegetation_1_3.las", "simple1_4.las",
                             "test1_4.las", "1_4_w_evlr.las", "extrabytes.las"}) {
        SCOPED_TRACE(name);
        const auto src = test::fixturesDir() / "las" / name;
        for (const OctreeBuildOptions& opt : {OctreeBuildOptions{}, deep}) {
            const auto out = dir / (std::string(name) + std::to_string(opt.maxPointsPerNode) + ".octree");
            const auto stats = build(src, out, opt);
            EXPECT_EQ(stats.pointCount, stats.sourcePointCount);
            EXPECT_TRUE(stats.warning.empty()) << stats.warning;
            const auto violations = octfiles::octreeViolations(out);
            EXPECT_TRUE(violations.empty()) << violations.front();
            EXPECT_EQ(storedPoints(out), expectedPoints(src));
        }
    }
}

TEST(OctreeBuilder, ALazSourceGivesTheFilesOfItsLasTwin)
{
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    OctreeBuildOptions opt;
    opt.maxPointsPerNode = 100;
    build(test::fixturesDir() / "las" / "simple.laz", dir / "z.octree", opt);
    build(test::fixturesDir() / "las" / "simple.las", dir / "s.octree", opt);
    for (const char* f : {"points.bin", "class.bin", "hierarchy.bin", "metadata.json"})
        EXPECT_EQ(octfiles::readFile(dir / "z.octree" / f), octfiles::readFile(dir / "s.octree" / f)) << f;
}

// simple.las stores 8-bit colours (at most 249) in its 16-bit fields, simple1_4.las full 16-bit ones; both
// must come out as the colours they are, not black or noise.
TEST(OctreeBuilder, FixtureColoursKeepTheirScale)
{
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    for (auto [name, eightBit] : {std::pair{"simple.las", true}, std::pair{"simple1_4.las", false}}) {
        SCOPED_TRACE(name);
        const auto src = test::fixturesDir() / "las" / name;
        OctreeBuildOptions leaf;
        leaf.maxPointsPerNode = 1u << 20;  // one leaf keeps the file's order, so point i is record i
        const auto out = dir / (std::string(name) + ".octree");
        build(src, out, leaf);
        LasReader r;
        ASSERT_TRUE(r.open(src.string(), nullptr));
        std::vector<LasPoint> batch;
        r.read(batch, 500);
        const auto pts = octfiles::readRecords<OctPoint>(out / "points.bin");
        ASSERT_GE(pts.size(), 500u);
        for (int i = 0; i < 500; ++i) {
            const int shift = eightBit ? 0 : 8;
            ASSERT_EQ(pts[i].r, batch[i].red >> shift) << i;
            ASSERT_EQ(pts[i].g, batch[i].green >> shift) << i;
            ASSERT_EQ(pts[i].b, batch[i].blue >> shift) << i;
        }
        EXPECT_NE(metadataText(out).find("\"hasColor\": true,\r\n"), std::string::npos);
    }
}

// Random points with one dense corner, big enough that child lists pass 65,536 records inside one split.
TestLas randomCloud(std::uint32_t n, std::uint32_t seed)
{
    TestLas las;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::int32_t> d(0, 100000);
    las.points.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        TestLasPoint p{d(rng), d(rng), d(rng) / 4, std::uint16_t(i % 1000), std::uint8_t(i % 7),
                       std::uint16_t(i * 7), std::uint16_t(i * 13), std::uint16_t(i * 3)};
        if (i % 3 == 0) p.x = p.y = p.z = d(rng) / 1000;  // a dense corner
        las.points.push_back(p);
    }
    return las;
}

// Each thread a build asks for (the point files' writer, the read-ahead of a spilled node), refused in turn as a
// system out of threads refuses it, in memory and spilled: the build fails with a sentence naming the file and
// leaves neither a "metadata.json" nor its temporary folder; the next build is whole.
TEST(OctreeBuilder, EachThreadTheSystemRefusesFailsTheBuildWithASentenceAndLeavesNoOctree)
{
    HookGuard guard;
    test::TempDir dir;
    octfiles::writeTestLas(dir / "r.las", randomCloud(200000, 5));
    octreeBuildHooks().budgetFloor = 0;
    OctreeBuildOptions tight;
    tight.memoryBudget = 1;
    struct Case {
        const char* name;
        OctreeBuildOptions options;
    } cases[] = {{"in memory", {}}, {"spilled", tight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / (std::string(c.name) + ".octree");
        clearThreadStartFailures();  // counts the starts of a whole build
        OctreeBuildStats stats;
        std::string error;
        ASSERT_TRUE(buildOctree((dir / "r.las").string(), out.string(), &c.options, &stats, &error)) << error;
        EXPECT_EQ(stats.spilled, c.options.memoryBudget != 0);
        const unsigned starts = threadStartCalls();
        ASSERT_GE(starts, c.options.memoryBudget != 0 ? 2u : 1u) << "the writer, and a spilled node's read-ahead";
        for (unsigned refused = 1; refused <= starts; ++refused) {
            ThreadStartFailureScope scope(refused);
            error.clear();
            EXPECT_FALSE(buildOctree((dir / "r.las").string(), out.string(), &c.options, nullptr, &error)) << refused;
            EXPECT_EQ(error.rfind("cannot build the octree of " + (dir / "r.las").string() + ": ", 0), 0u) << error;
            EXPECT_NE(error.find("could not start another thread"), std::string::npos) << error;
            EXPECT_FALSE(fs::exists(out / "metadata.json")) << "thread " << refused << " of " << starts;
            EXPECT_FALSE(fs::exists(out / "tmp")) << "thread " << refused << " of " << starts;
        }
        clearThreadStartFailures();
        EXPECT_TRUE(buildOctree((dir / "r.las").string(), out.string(), &c.options, &stats, &error)) << error;
        EXPECT_EQ(storedPoints(out), expectedPoints(dir / "r.las"));
    }
}

TEST(OctreeBuilder, ASpilledBuildWritesTheSameFilesAsAnInMemoryBuild)
{
    HookGuard guard;
    test::TempDir dir;
    octfiles::writeTestLas(dir / "r.las", randomCloud(600000, 7));
    const auto memory = build(dir / "r.las", dir / "memory.octree");
    EXPECT_FALSE(memory.spilled);

    octreeBuildHooks().budgetFloor = 0;
    OctreeBuildOptions tight;
    tight.memoryBudget = 1;
    const auto spilled = build(dir / "r.las", dir / "spilled.octree", tight);
    EXPECT_TRUE(spilled.spilled);
    EXPECT_EQ(spilled.nodeCount, memory.nodeCount);
    for (const char* f : {"points.bin", "class.bin", "hierarchy.bin", "metadata.json"})
        EXPECT_EQ(octfiles::readFile(dir / "spilled.octree" / f), octfiles::readFile(dir / "memory.octree" / f)) << f;
    EXPECT_FALSE(fs::exists(dir / "spilled.octree" / "tmp"));
    const auto violations = octfiles::octreeViolations(dir / "memory.octree");
    EXPECT_TRUE(violations.empty()) << violations.front();
    EXPECT_EQ(storedPoints(dir / "memory.octree"), expectedPoints(dir / "r.las"));
}

// Points along a line leave a few dozen large nodes at one level, which are split side by side, each back into
// its own range: the files are those of a build level by level through temporary files.
TEST(OctreeBuilder, ALineOfPointsBuiltInMemoryWritesTheSameFilesAsASpilledBuild)
{
    HookGuard guard;
    test::TempDir dir;
    TestLas las;
    constexpr std::uint32_t kPoints = 2200000;  // 32 nodes of more than 65,536 points at level 5
    las.points.reserve(kPoints);
    for (std::uint32_t i = 0; i < kPoints; ++i) {
        const std::int32_t v = std::int32_t(i) * 3 + std::int32_t(i % 7);
        las.points.push_back({v, v + std::int32_t(i % 5), v / 2, std::uint16_t(i % 1000), std::uint8_t(i % 7)});
    }
    octfiles::writeTestLas(dir / "l.las", las);
    build(dir / "l.las", dir / "memory.octree");
    octreeBuildHooks().budgetFloor = 0;
    OctreeBuildOptions tight;
    tight.memoryBudget = 1;
    EXPECT_TRUE(build(dir / "l.las", dir / "spilled.octree", tight).spilled);
    for (const char* f : {"points.bin", "class.bin", "hierarchy.bin", "metadata.json"})
        EXPECT_EQ(octfiles::readFile(dir / "spilled.octree" / f), octfiles::readFile(dir / "memory.octree" / f)) << f;
}

// A flat cloud leaves four large nodes below the root and sixteen below them. On many cores the sixteen split a
// few at a time, each on a share of the cores, through slices of one scratch list (or, just within the budget,
// into the other level buffer); on one core every node is built whole in turn: the files are those of a build
// level by level through temporary files in every case.
TEST(OctreeBuilder, AFlatCloudBuiltOnOneOrManyCoresWritesTheSameFilesAsASpilledBuild)
{
    HookGuard guard;
    test::TempDir dir;
    TestLas las;
    constexpr std::uint32_t kPoints = 2400000;  // 16 nodes of about 150,000 points at level 2
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::int32_t> d(0, 1000000);
    las.points.reserve(kPoints);
    for (std::uint32_t i = 0; i < kPoints; ++i)
        las.points.push_back({d(rng), d(rng), d(rng) / 1000, std::uint16_t(i % 1000), std::uint8_t(i % 7)});
    octfiles::writeTestLas(dir / "f.las", las);
    octreeBuildHooks().budgetFloor = 0;
    OctreeBuildOptions tight;
    tight.memoryBudget = 1;
    EXPECT_TRUE(build(dir / "f.las", dir / "spilled.octree", tight).spilled);
    const struct {
        int cores;
        std::uint64_t budget;  // 0: the default, with room to spare
        const char* name;
    } builds[] = {{1, 0, "one core"}, {12, 0, "12 cores"}, {12, std::uint64_t(kPoints) * 21 + 4096, "12 cores, near"}};
    for (const auto& b : builds) {
        OctreeBuildOptions opt;
        if (b.budget) opt.memoryBudget = b.budget;
        const fs::path out = dir / (std::string(b.name) + ".octree");
        tbb::task_arena arena(b.cores);
        arena.execute([&] { EXPECT_FALSE(build(dir / "f.las", out, opt).spilled) << b.name; });
        for (const char* f : {"points.bin", "class.bin", "hierarchy.bin", "metadata.json"})
            EXPECT_EQ(octfiles::readFile(out / f), octfiles::readFile(dir / "spilled.octree" / f)) << b.name << " " << f;
    }
}

// A build leaves a fifth of the cores it may use (at least one, where there are two or more) to the rest of the
// program: the window goes on drawing beside it.
TEST(OctreeBuilder, ABuildLeavesAFifthOfTheCoresToTheRestOfTheProgram)
{
    test::TempDir dir;
    octfiles::writeTestLas(dir / "r.las", randomCloud(20000, 13));
    const struct {
        int cores;
        std::uint64_t building;
    } cases[] = {{1, 1}, {2, 1}, {4, 3}, {5, 4}, {10, 8}, {15, 12}};
    for (const auto& c : cases) {
        std::uint64_t seen = 0;
        const fs::path out = dir / ("r" + std::to_string(c.cores) + ".octree");
        tbb::task_arena arena(c.cores);
        arena.execute([&] {
            EXPECT_TRUE(buildOctree((dir / "r.las").string(), out.string(), nullptr, nullptr, nullptr,
                                    [&](float, std::string_view) { seen = hardwareThreads(); }));
        });
        EXPECT_EQ(seen, c.building) << c.cores << " cores";
    }
}

// A budget just above the records keeps them in memory but gives back the pages its splits and the point
// files leave behind: the files are those of a build with room to spare.
TEST(OctreeBuilder, AnInMemoryBuildJustWithinItsBudgetWritesTheSameFiles)
{
    HookGuard guard;
    test::TempDir dir;
    constexpr std::uint64_t kPoints = 600000;
    octfiles::writeTestLas(dir / "r.las", randomCloud(kPoints, 11));
    const auto roomy = build(dir / "r.las", dir / "roomy.octree");
    octreeBuildHooks().budgetFloor = 0;
    OctreeBuildOptions near;
    near.memoryBudget = kPoints * 21 + 4096;
    const auto tight = build(dir / "r.las", dir / "near.octree", near);
    EXPECT_FALSE(roomy.spilled);
    EXPECT_FALSE(tight.spilled);
    for (const char* f : {"points.bin", "class.bin", "hierarchy.bin", "metadata.json"})
        EXPECT_EQ(octfiles::readFile(dir / "near.octree" / f), octfiles::readFile(dir / "roomy.octree" / f)) << f;
}

TEST(OctreeBuilder, OnePointAndManyIdenticalPoints)
{
    test::TempDir dir;
    {
        TestLas las;
        las.points = {{500, 600, 700, 9, 2, 0, 0, 0}};
        octfiles::writeTestLas(dir / "one.las", las);
        const auto s = build(dir / "one.las", dir / "one.octree");
        EXPECT_EQ(s.nodeCount, 1u);
        const auto nodes = octfiles::readRecords<OctNode>(dir / "one.octree" / "hierarchy.bin");
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].id, 1u);
        EXPECT_EQ(nodes[0].count, 1u);
        EXPECT_EQ(nodes[0].childMask, 0);
        EXPECT_EQ(nodes[0].size, 1.0000001f);
        const auto meta = metadataText(dir / "one.octree");
        EXPECT_NE(meta.find("  \"cubeSize\": 1.000000,\r\n"), std::string::npos) << meta;
        EXPECT_NE(meta.find("\"cloudMin\": [1005.000000, 2006.000000, 57.000000]"), std::string::npos) << meta;
        EXPECT_NE(meta.find("\"cloudMax\": [1005.000000, 2006.000000, 57.000000]"), std::string::npos) << meta;
        EXPECT_EQ(meta.substr(0, 3), "{\r\n");
        EXPECT_NE(meta.find("\"classFile\": \"class.bin\"\r\n}"), std::string::npos);
    }
    {
        TestLas las;
        las.points.assign(10021 + 50, TestLasPoint{1, 1, 1, 0, 1, 0, 0, 0});
        octfiles::writeTestLas(dir / "same.las", las);
        OctreeBuildOptions deepAsked;
        deepAsked.maxLevel = 40;  // clamped to 20: ids of deeper levels would overflow
        for (const OctreeBuildOptions& opt : {OctreeBuildOptions{}, deepAsked}) {
            const auto out = dir / ("same" + std::to_string(opt.maxLevel) + ".octree");
            const auto s = build(dir / "same.las", out, opt);
            EXPECT_EQ(s.maxLevel, 20);
            const auto nodes = octfiles::readRecords<OctNode>(out / "hierarchy.bin");
            ASSERT_EQ(nodes.size(), 21u);
            for (int l = 0; l < 20; ++l) EXPECT_EQ(nodes[l].count, 1u) << l;
            EXPECT_EQ(nodes[20].count, 10071u - 20u);
            EXPECT_EQ(nodes[20].level, 20);
            EXPECT_TRUE(octfiles::octreeViolations(out).empty());
        }
    }
}

TEST(OctreeBuilder, SplitsOnlyAboveTheNodeLimit)
{
    test::TempDir dir;
    for (std::uint32_t n : {10000u, 10001u}) {
        const auto las = randomCloud(n, n);
        octfiles::writeTestLas(dir / "c.las", las);
        const auto out = dir / ("c" + std::to_string(n) + ".octree");
        const auto s = build(dir / "c.las", out);
        if (n == 10000u) {
            EXPECT_EQ(s.nodeCount, 1u);
        } else {
            const auto nodes = octfiles::readRecords<OctNode>(out / "hierarchy.bin");
            EXPECT_NE(nodes[0].childMask, 0);
            EXPECT_LE(nodes.size(), 9u);
            EXPECT_TRUE(octfiles::octreeViolations(out).empty());
        }
    }
}

TEST(OctreeBuilder, ColourRampIntensityAndClassBits)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        std::uint8_t format;
        std::vector<TestLasPoint> points;
        std::vector<std::array<int, 5>> expected;  // r g b a class, in file order
    } cases[] = {
        // 8-bit values in the 16-bit fields are taken as they are, not as black
        {"eight bit", 2, {{0, 0, 0, 5, 1, 200, 100, 255}, {10, 0, 0, 5, 1, 3, 0, 0}},
         {{{200, 100, 255, 0, 1}}, {{3, 0, 0, 0, 1}}}},
        {"sixteen bit", 2, {{0, 0, 0, 0, 1, 0xFF00, 0x1234, 256}, {10, 0, 0, 100, 1, 0, 0, 0}},
         {{{255, 0x12, 1, 0, 1}}, {{0, 0, 0, 255, 1}}}},
        // no RGB, one plane of constant z: the bottom of the height ramp; flags stripped from format 1 classes
        {"ramp", 1, {{0, 0, 7, 40, 0x82, 0, 0, 0}, {300, 100, 7, 40, 0x45, 0, 0, 0}},
         {{{0, 0, 128, 0, 2}}, {{0, 0, 128, 0, 5}}}},
        // format 6 keeps the whole class byte
        {"extended class", 6, {{0, 0, 0, 0, 200, 0, 0, 0}, {0, 0, 10, 0, 7, 0, 0, 0}},
         {{{0, 0, 128, 0, 200}}, {{128, 0, 0, 0, 7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLas las;
        las.format = c.format;
        las.points = c.points;
        octfiles::writeTestLas(dir / "c.las", las);
        const auto out = dir / (std::string(c.name) + ".octree");
        build(dir / "c.las", out);
        const auto pts = octfiles::readRecords<OctPoint>(out / "points.bin");
        const auto cls = octfiles::readFile(out / "class.bin");
        ASSERT_EQ(pts.size(), c.expected.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].r, c.expected[i][0]) << i;
            EXPECT_EQ(pts[i].g, c.expected[i][1]) << i;
            EXPECT_EQ(pts[i].b, c.expected[i][2]) << i;
            EXPECT_EQ(pts[i].a, c.expected[i][3]) << i;
            EXPECT_EQ(cls[i], c.expected[i][4]) << i;
        }
    }
    // the ramp's top is dark red and its middle green
    TestLas las;
    las.format = 0;
    las.points = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 50, 0, 0, 0, 0, 0}, {0, 0, 100, 0, 0, 0, 0, 0}};
    octfiles::writeTestLas(dir / "h.las", las);
    build(dir / "h.las", dir / "h.octree");
    const auto pts = octfiles::readRecords<OctPoint>(dir / "h.octree" / "points.bin");
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(std::make_tuple(pts[1].r, pts[1].g, pts[1].b), std::make_tuple(128, 255, 128));
    EXPECT_EQ(std::make_tuple(pts[2].r, pts[2].g, pts[2].b), std::make_tuple(128, 0, 0));
}

TEST(OctreeBuilder, NormalsSidecarIsUsedOnlyWhenItMatches)
{
    test::TempDir dir;
    TestLas las;
    las.points = {{0, 0, 0, 0, 1, 0, 0, 0}, {5, 5, 5, 0, 1, 0, 0, 0}, {9, 9, 9, 0, 1, 0, 0, 0}};
    octfiles::writeTestLas(dir / "n.las", las);
    auto sidecar = [&](std::uint64_t count) {
        std::vector<std::uint8_t> b(16);
        std::memcpy(b.data(), "ZELTNRM1", 8);
        std::memcpy(b.data() + 8, &count, 8);
        for (std::uint8_t i = 0; i < 3; ++i) b.insert(b.end(), {std::uint8_t(i + 1), 0, 127, 1});
        octfiles::writeBytes(dir / "n.las.normals", b);
    };
    sidecar(3);
    build(dir / "n.las", dir / "n.octree");
    const auto normals = octfiles::readFile(dir / "n.octree" / "normals.bin");
    ASSERT_EQ(normals.size(), 12u);
    EXPECT_EQ(normals[0], 1);
    EXPECT_EQ(normals[8], 3);
    const auto withNormals = metadataText(dir / "n.octree");

    sidecar(4);  // a count that is not the source's
    build(dir / "n.las", dir / "n.octree");
    EXPECT_FALSE(fs::exists(dir / "n.octree" / "normals.bin")) << "a rebuild without normals left the old ones";
    EXPECT_EQ(metadataText(dir / "n.octree"), withNormals);
}

// A source large enough to be read by several workers at once, each over its own range: every point keeps the
// normal of its place in the sidecar (each normal names its point's x), in memory and spilled alike; a
// sidecar cut short gives the points past its end zero normals.
TEST(OctreeBuilder, AllCoresReadEachPointWithItsOwnNormal)
{
    HookGuard guard;
    test::TempDir dir;
    const std::uint32_t n = 400000;
    TestLas las;
    for (std::uint32_t i = 0; i < n; ++i)
        las.points.push_back({std::int32_t(i), std::int32_t(i * 7 % 1000), std::int32_t(i % 13), 0, 1, 0, 0, 0});
    octfiles::writeTestLas(dir / "n.las", las);
    auto writeSidecar = [&](std::uint32_t normals) {
        std::vector<std::uint8_t> b(16);
        std::memcpy(b.data(), "ZELTNRM1", 8);
        const std::uint64_t count = n;
        std::memcpy(b.data() + 8, &count, 8);
        for (std::uint32_t i = 0; i < normals; ++i) b.insert(b.end(), {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 1});
        octfiles::writeBytes(dir / "n.las.normals", b);
    };
    struct Case {
        const char* name;
        std::uint32_t normals;  // in the sidecar
        bool spill;
    } cases[] = {{"whole, in memory", n, false}, {"whole, spilled", n, true}, {"cut short", n - 70000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSidecar(c.normals);
        octreeBuildHooks().budgetFloor = c.spill ? 0 : OctreeBuildHooks{}.budgetFloor;
        OctreeBuildOptions opt;
        opt.memoryBudget = c.spill ? 1 : 0;
        const auto stats = build(dir / "n.las", dir / "n.octree", opt);
        EXPECT_EQ(stats.spilled, c.spill);
        const auto pts = octfiles::readRecords<OctPoint>(dir / "n.octree" / "points.bin");
        const auto normals = octfiles::readFile(dir / "n.octree" / "normals.bin");
        ASSERT_EQ(pts.size(), n);
        ASSERT_EQ(normals.size(), std::size_t(n) * 4);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto x = static_cast<std::uint32_t>(std::lround(pts[i].x / 0.01));  // the source's integer x
            const std::uint8_t* v = &normals[i * 4];
            const bool ok = x < c.normals ? (v[0] == std::uint8_t(x) && v[1] == std::uint8_t(x >> 8) &&
                                             v[2] == std::uint8_t(x >> 16) && v[3] == 1)
                                          : (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0);
            wrong += ok ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(OctreeBuilder, ARebuildClearsTheOldScanGrid)
{
    test::TempDir dir;
    TestLas las;
    las.points = {{0, 0, 0, 0, 1, 0, 0, 0}};
    octfiles::writeTestLas(dir / "g.las", las);
    fs::create_directories(dir / "g.octree");
    octfiles::writeBytes(dir / "g.octree" / "grid.bin", {1, 2, 3, 4});
    octfiles::writeBytes(dir / "g.octree" / "grid.txt", {'x'});
    build(dir / "g.las", dir / "g.octree");
    EXPECT_FALSE(fs::exists(dir / "g.octree" / "grid.bin"));
    EXPECT_FALSE(fs::exists(dir / "g.octree" / "grid.txt"));
}

TEST(OctreeBuilder, AFullDiskFailsTheBuildAndLeavesNoFinishedMarker)
{
    HookGuard guard;
    test::TempDir dir;
    octfiles::writeTestLas(dir / "f.las", randomCloud(30000, 3));
    struct Case {
        const char* file;
        std::uint64_t after;   // bytes written before the disk is full
        bool spill;
        const char* says;
        std::uint64_t chunk = 0;  // records of a subtree built in memory
    } cases[] = {
        {"points.bin", 0, false, "cannot write points.bin in "},
        {"points.bin", 100000, false, "cannot write points.bin in "},
        {"class.bin", 5000, false, "cannot write class.bin in "},
        {"hierarchy.bin", 0, false, "cannot write hierarchy.bin in "},
        {"metadata.json.tmp", 0, false, "cannot write metadata.json in "},
        {"1.bin", 100000, true, "cannot write temp file: "},
        {"9.bin", 0, true, "cannot write temp file: "},
        {"64.bin", 0, true, "cannot write temp file: "},     // written by a split beside others
        {"8.own.bin", 0, true, "cannot write temp file: "},  // a node's own records held back
        // A build in chunks: a top node's own records, a chunk's, a level's points and classes, the joined file.
        {"1.own.bin", 0, true, "cannot write temp file: ", 12000},
        {"10.bin", 0, true, "cannot write temp file: ", 12000},
        {"points.2.bin", 0, true, "cannot write temp file: ", 12000},
        {"class.1.bin", 100, true, "cannot write temp file: ", 12000},
        {"points.bin", 100000, true, "cannot write points.bin in ", 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(c.after));
        const auto out = dir / "f.octree";
        build(dir / "f.las", out);  // a good octree first: the failed rebuild must not leave it looking valid
        ASSERT_TRUE(fs::exists(out / "metadata.json"));
        octreeBuildHooks().budgetFloor = c.spill ? 0 : 268435456ull;
        octreeBuildHooks().chunkRecords = c.chunk;
        octreeBuildHooks().failWrite = [&](const std::string& name, std::uint64_t written) {
            return name == c.file && written >= c.after;
        };
        OctreeBuildOptions opt;
        opt.maxPointsPerNode = 1000;
        if (c.spill) opt.memoryBudget = 1;
        opt.batchPoints = 4096;
        std::string error;
        EXPECT_FALSE(buildOctree((dir / "f.las").string(), out.string(), &opt, nullptr, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        const bool temp = std::string(c.says) == "cannot write temp file: ";
        EXPECT_NE(error.find(temp ? "f.octree/tmp/" : out.string()), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(out / "metadata.json"));
        EXPECT_FALSE(fs::exists(out / "hierarchy.bin"));
        EXPECT_FALSE(fs::exists(out / "points.bin"));
        EXPECT_FALSE(fs::exists(out / "tmp"));
        LoadedOctree cloud;
        EXPECT_FALSE(loadOctreeAt(out.string(), 20, 1000000, &cloud, nullptr, {}, nullptr, nullptr));
        octreeBuildHooks() = OctreeBuildHooks{};
    }
}

TEST(OctreeBuilder, BadSourcesFailWithTheReadersSentence)
{
    test::TempDir dir;
    TestLas empty;
    octfiles::writeTestLas(dir / "empty.las", empty);
    std::string error;
    EXPECT_FALSE(buildOctree((dir / "empty.las").string(), (dir / "e.octree").string(), nullptr, nullptr, &error));
    EXPECT_NE(error.find("no points in input"), std::string::npos) << error;
    EXPECT_NE(error.find("empty.las"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "e.octree" / "metadata.json"));

    EXPECT_FALSE(buildOctree((dir / "none.las").string(), (dir / "n.octree").string(), nullptr, nullptr, &error));
    EXPECT_NE(error.find("cannot open file: "), std::string::npos) << error;

    // A truncated source builds from what it holds and says what is missing.
    auto bytes = octfiles::testLasBytes(randomCloud(100, 1));
    bytes.resize(bytes.size() - 34 * 40);
    octfiles::writeBytes(dir / "cut.las", bytes);
    const auto s = build(dir / "cut.las", dir / "cut.octree");
    EXPECT_EQ(s.pointCount, 60u);
    EXPECT_NE(s.warning.find("the file ended after 60 of 100 points"), std::string::npos) << s.warning;
    EXPECT_NE(metadataText(dir / "cut.octree").find("\"sourcePointCount\": 60,"), std::string::npos);

    // The same for a source large enough to be read on all cores: its readers' ranges past the cut read nothing.
    auto large = octfiles::testLasBytes(randomCloud(300000, 2));
    large.resize(large.size() - 34 * 100000);
    octfiles::writeBytes(dir / "cutlarge.las", large);
    const auto l = build(dir / "cutlarge.las", dir / "cutlarge.octree");
    EXPECT_EQ(l.pointCount, 200000u);
    EXPECT_NE(l.warning.find("the file ended after 200000 of 300000 points"), std::string::npos) << l.warning;
    EXPECT_EQ(storedPoints(dir / "cutlarge.octree"), expectedPoints(dir / "cutlarge.las"));
}

TEST(OctreeBuilder, ProgressRisesThroughThePhases)
{
    test::TempDir dir;
    octfiles::writeTestLas(dir / "p.las", randomCloud(50000, 5));
    std::vector<std::pair<float, std::string>> seen;
    OctreeBuildOptions opt;
    opt.maxPointsPerNode = 500;
    std::string error;
    ASSERT_TRUE(buildOctree((dir / "p.las").string(), (dir / "p.octree").string(), &opt, nullptr, &error,
                            [&](float f, std::string_view t) { seen.emplace_back(f, std::string(t)); }));
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front().second, "Scanning bounds...");
    EXPECT_EQ(seen.back(), std::make_pair(1.0f, std::string("Conversion done")));
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first) << seen[i].second;
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](auto& s) { return s.second.rfind("Building tree: level 1, ", 0) == 0; }));
}

}  // namespace
}  // namespace zelt

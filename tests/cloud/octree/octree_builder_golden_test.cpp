// The files of a build are pinned byte for byte: in memory on all cores, through temporary files, in chunks
// built in memory one after the other, with many small nodes, and with leaves too large for the small-node
// batches, a fixed cloud gives files whose hashes
// were taken from a build made before the split buffers were reused (the leaves' from the spilling build, whose
// path that change left alone).
#include "cloud/octree/octree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cloud/las_reader_testfile.h"
#include "cloud/octree/octree_format_checks.h"
#include "core/checksum.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

namespace octfiles = test::octfiles;

// Uniform points with a dense corner and a thin slab, so both the parallel and the small-node splits run and
// child lists pass 65,536 records inside one split.
octfiles::TestLas goldenCloud()
{
    octfiles::TestLas las;
    std::mt19937 rng(2024);
    for (std::uint32_t i = 0; i < 700000; ++i) {
        octfiles::TestLasPoint p{std::int32_t(rng() % 100001), std::int32_t(rng() % 100001),
                                 std::int32_t(rng() % 25001),  std::uint16_t(i % 1000),
                                 std::uint8_t(i % 7),          std::uint16_t(i * 7),
                                 std::uint16_t(i * 13),        std::uint16_t(i * 3)};
        if (i % 3 == 0) p.x = p.y = p.z = std::int32_t(rng() % 101);
        if (i % 5 == 0) p.z = 12000;
        las.points.push_back(p);
    }
    return las;
}

std::uint64_t fileHash(const std::filesystem::path& p)
{
    const auto bytes = octfiles::readFile(p);
    return fnv1a64(bytes.data(), bytes.size());
}

struct HookGuard {
    ~HookGuard() { octreeBuildHooks() = OctreeBuildHooks{}; }
};

TEST(OctreeBuilderGolden, FilesStayByteForByteTheSame)
{
    HookGuard guard;
    test::TempDir dir;
    octfiles::writeTestLas(dir / "g.las", goldenCloud());
    struct Case {
        const char* name;
        std::int32_t grid;
        std::uint64_t maxPoints;
        std::int32_t maxLevel;
        bool spill;
        std::uint64_t points, classes, hierarchy;
        std::uint64_t budget = 1;  // of a spilling build: some lists stay in memory when it is above 1
        std::uint64_t chunk = 0;   // records of a subtree built in memory (a build in chunks)
    } cases[] = {
        {"in memory", 128, 10000, 20, false, 0x1a9f231d4e4b2d33ull, 0x4e7b58d8c6782acbull, 0x7d904a32bb4d93e2ull},
        {"spilled", 128, 10000, 20, true, 0x1a9f231d4e4b2d33ull, 0x4e7b58d8c6782acbull, 0x7d904a32bb4d93e2ull},
        {"partly spilled", 128, 10000, 20, true, 0x1a9f231d4e4b2d33ull, 0x4e7b58d8c6782acbull, 0x7d904a32bb4d93e2ull,
         4u << 20},
        {"small nodes", 16, 300, 20, false, 0x68df7b2466013edbull, 0xc0d11bc3b4811429ull, 0x9d70d9e0d953a989ull},
        {"one large leaf", 128, 10000, 0, false, 0x2fa3b32cfc055363ull, 0xf9e294983f955863ull, 0x20ef9b49675a653eull},
        {"large leaves", 8, 10000, 1, false, 0x4c5a19ce80c8ee97ull, 0xf0bfdf3d9b75642dull, 0x3d9f16905748ac5cull},
        {"in chunks", 128, 10000, 20, true, 0x1a9f231d4e4b2d33ull, 0x4e7b58d8c6782acbull, 0x7d904a32bb4d93e2ull, 1,
         300000},
        {"small nodes in chunks", 16, 300, 20, true, 0x68df7b2466013edbull, 0xc0d11bc3b4811429ull,
         0x9d70d9e0d953a989ull, 1, 250000},
        {"large leaves in chunks", 8, 10000, 1, true, 0x4c5a19ce80c8ee97ull, 0xf0bfdf3d9b75642dull,
         0x3d9f16905748ac5cull, 1, 400000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OctreeBuildOptions opt;
        opt.gridResolution = c.grid;
        opt.maxPointsPerNode = c.maxPoints;
        opt.maxLevel = c.maxLevel;
        octreeBuildHooks().budgetFloor = c.spill ? 0 : OctreeBuildHooks{}.budgetFloor;
        opt.memoryBudget = c.spill ? c.budget : 0;
        octreeBuildHooks().chunkRecords = c.chunk;
        bool levelFiles = false;  // only a build in chunks writes the points of a level apart
        octreeBuildHooks().failWrite = [&](const std::string& name, std::uint64_t) {
            levelFiles = levelFiles || name == "points.1.bin";
            return false;
        };
        const auto out = dir / (std::string(c.name) + ".octree");
        OctreeBuildStats stats;
        std::string error;
        ASSERT_TRUE(buildOctree((dir / "g.las").string(), out.string(), &opt, &stats, &error)) << error;
        EXPECT_EQ(stats.spilled, c.spill);
        EXPECT_EQ(levelFiles, c.chunk != 0);
        const std::uint64_t got[3] = {fileHash(out / "points.bin"), fileHash(out / "class.bin"),
                                      fileHash(out / "hierarchy.bin")};
        EXPECT_EQ(got[0], c.points);
        EXPECT_EQ(got[1], c.classes);
        EXPECT_EQ(got[2], c.hierarchy);
    }
}

// A real LAS repeated `tiles` times in a row along x, each tile moved by the width of the stored coordinates:
// its records and variable-length records as they are besides the moved X, the header's count and x bounds those
// of the row.
void writeTiledLas(const std::filesystem::path& source, const std::filesystem::path& target, int tiles)
{
    const std::vector<std::uint8_t> in = octfiles::readFile(source);
    const auto get = [&](std::size_t at, auto v) {
        std::memcpy(&v, in.data() + at, sizeof v);
        return v;
    };
    const std::uint32_t dataAt = get(96, std::uint32_t());
    const std::uint16_t length = get(105, std::uint16_t());
    const std::uint32_t count = get(107, std::uint32_t());
    std::int32_t low = INT32_MAX, high = INT32_MIN;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t x = get(dataAt + std::size_t(i) * length, std::int32_t());
        low = std::min(low, x), high = std::max(high, x);
    }
    const std::int32_t step = high - low + 1;
    std::vector<std::uint8_t> out(in.begin(), in.begin() + dataAt);
    const auto put = [&](std::size_t at, auto v) { std::memcpy(out.data() + at, &v, sizeof v); };
    put(107, std::uint32_t(count * std::uint32_t(tiles)));
    const double scale = get(131, double()), offset = get(155, double());
    put(179, (high + (tiles - 1) * step) * scale + offset);
    put(187, low * scale + offset);
    for (int t = 0; t < tiles; ++t)
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = out.size();
            out.insert(out.end(), in.begin() + dataAt + std::size_t(i) * length,
                       in.begin() + dataAt + std::size_t(i + 1) * length);
            std::int32_t x;
            std::memcpy(&x, out.data() + at, 4);
            x += t * step;
            std::memcpy(out.data() + at, &x, 4);
        }
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// Real clouds built whole in memory keep the files of the builds before the splits' scratch was bounded, and the
// scratch lists beside the records hold at most a quarter of them: a row of tiles fills two of the root's
// octants, each half of the records, which the scratch used to be sized for (once more the records, halved).
TEST(OctreeBuilderGolden, RealCloudsKeepTheirFilesWithTheSplitsScratchWithinAQuarterOfTheRecords)
{
    ZELT_REQUIRE_FIXTURES();
    test::TempDir dir;
    struct Case {
        const char* file;
        int tiles;
        bool keepPoints;
        std::uint64_t points, classes, hierarchy, metadata;
    } cases[] = {
        {"outside/autzen_trim.las", 1, false, 0xf80e642d8a05e058ull, 0x13c12cef38130b80ull, 0xf3e8e591d3225aafull,
         0x87047e6d3e06c1f1ull},
        {"outside/autzen_trim.las", 4, false, 0x1a8290c5b81ad0a9ull, 0xeea154194857c8c3ull, 0x1afa7f518fe528c8ull,
         0xbafd8779faf14858ull},
        {"outside/autzen_trim.las", 4, true, 0x1a8290c5b81ad0a9ull, 0xeea154194857c8c3ull, 0x1afa7f518fe528c8ull,
         0xbafd8779faf14858ull},
        {"outside/4_6_crop.las", 1, false, 0xc1cbb07c94264f2full, 0x17293cd8a2c426ffull, 0xb503299c5a9bfd97ull,
         0xadbbcde15f237df6ull},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.file) + " x" + std::to_string(c.tiles) + (c.keepPoints ? " kept" : "");
        SCOPED_TRACE(name);
        const auto las = dir / (std::to_string(c.tiles) + std::filesystem::path(c.file).filename().string());
        writeTiledLas(test::fixturesDir() / c.file, las, c.tiles);
        OctreeBuildOptions opt;
        opt.keepWrittenPoints = c.keepPoints;
        const auto out = dir / (std::to_string(&c - cases) + ".octree");
        OctreeBuildStats stats;
        std::string error;
        ASSERT_TRUE(buildOctree(las.string(), out.string(), &opt, &stats, &error)) << error;
        EXPECT_FALSE(stats.spilled);
        const std::uint64_t got[4] = {fileHash(out / "points.bin"), fileHash(out / "class.bin"),
                                      fileHash(out / "hierarchy.bin"), fileHash(out / "metadata.json")};
        EXPECT_EQ(got[0], c.points);
        EXPECT_EQ(got[1], c.classes);
        EXPECT_EQ(got[2], c.hierarchy);
        EXPECT_EQ(got[3], c.metadata);
        EXPECT_LE(stats.splitScratchBytes, stats.pointCount * 21 / 4) << "of " << stats.pointCount << " records";
    }
}

}  // namespace
}  // namespace zelt

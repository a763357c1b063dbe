/*
 * Builds one octree from 8000 generated points, stores it both as a folder and inside a pack, and
 * checks that loading works the same from either. Each test constructs its own fixture, so one can
 * overwrite the pack file or omit a file from it without affecting the others. Loading goes
 * through loadOctree directly, or through Loader where the text shown to the user matters.
 */
#include <gtest/gtest.h>

#include <random>

#include "cloud/cloud_loader.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_test_data.h"
#include "cloud/pack/pack_writer.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;

// The same built octree as a folder and as a cloud entry "scan" of a pack (without the files in `leaveOut`).
struct PackedOctree {
    // Declared first and therefore destroyed last, after both sources have been released.
    test::TempDir dir;
    std::shared_ptr<OctreeSource> folder, packed;

    explicit PackedOctree(const std::string& leaveOut = "")
    {
        test::octfiles::TestLas las;
        // The fixed seed gives the same cloud on each run with a given standard library.
        std::mt19937 rng(3);
        std::uniform_int_distribution<std::int32_t> d(0, 40000);
        for (int i = 0; i < 8000; ++i)
            las.points.push_back({d(rng), d(rng), d(rng), 0, std::uint8_t(i % 9), 0, 0, 0});
        test::octfiles::writeTestLas(dir / "c.las", las);
        OctreeBuildOptions opt;
        // The cloud has twenty times this many points, so it cannot fit in a single node.
        opt.maxPointsPerNode = 400;
        opt.gridResolution = 8;
        std::string error;
        // Fatal assertions cannot be used in a constructor, hence EXPECT throughout.
        EXPECT_TRUE(buildOctree((dir / "c.las").string(), (dir / "c.octree").string(), &opt, nullptr, &error));
        std::vector<std::pair<std::string, std::string>> files;
        // Leaving a file out affects only the pack; the folder stays complete.
        for (const char* name : {"metadata.json", "hierarchy.bin", "points.bin", "class.bin"})
            if (name != leaveOut) files.emplace_back(name, test::readFile(dir / "c.octree" / name));
        pack::PackWriter w;
        pack::Toc toc;
        pack::CloudEntry e;
        e.name = "scan";
        const std::string path = (dir / "p.zelta").string();
        EXPECT_TRUE(w.create(path, &error)) << error;
        EXPECT_TRUE(test::putCloudFiles(w, e, files, &error)) << error;
        // This copies the entry, so anything putCloudFiles stores in it has to be there by now.
        toc.clouds.push_back(e);
        EXPECT_TRUE(w.commit(toc, &error)) << error;
        auto pf = pack::PackFile::open(path, &error);
        EXPECT_TRUE(pf) << error;
        folder = OctreeSource::forFolder((dir / "c.octree").string());
        packed = OctreeSource::forPack(pf, pf->toc.clouds[0]);
    }
};

TEST(OctreeLoadPack, ACloudInAPackLoadsLikeItsFolder)
{
    PackedOctree p;
    // One budget is below the 8000 points and one is far above, so both a restricted and an
    // unrestricted load are compared.
    for (std::uint64_t budget : {std::uint64_t(3000), std::uint64_t(100000)}) {
        SCOPED_TRACE(budget);
        LoadedOctree a, b;
        std::string error;
        ASSERT_TRUE(loadOctree(p.folder, 20, budget, &a, &error, {}, nullptr, nullptr)) << error;
        ASSERT_TRUE(loadOctree(p.packed, 20, budget, &b, &error, {}, nullptr, nullptr)) << error;
        // Has to be fatal, because memcmp below reads this many records from both arrays. The byte
        // comparison also requires the same point order.
        ASSERT_EQ(a.points.size(), b.points.size());
        EXPECT_EQ(std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(OctPoint)), 0);
        EXPECT_EQ(a.classes, b.classes);
        EXPECT_EQ(a.classCounts, b.classCounts);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.cloudMin[k], b.cloudMin[k]);
        EXPECT_TRUE(b.sourcePath.empty());
    }
    // the reuse key of a pack cloud carries the entry's revisions
    EXPECT_NE(octreeReuseKey(*p.packed).find(p.packed->describe() + "|rev 1.1"), std::string::npos);
}

TEST(OctreeLoadPack, ACloudFromAnOlderSaveThanTheLastSaysSo)
{
    PackedOctree p;
    const fs::path path = p.dir / "p.zelta";
    std::string raw = test::readFile(path);
    // The intact pass must come first, since the flipped bit stays in raw. Both passes must open
    // the pack and load every point; only the notice differs.
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        if (damaged) raw[pack::kSlotOffset[1] + 20] ^= 0x10;  // the header the last commit wrote
        test::writeBytes(path, raw);
        std::string error;
        auto pf = pack::PackFile::open(path.string(), &error);
        ASSERT_TRUE(pf) << error;
        Loader loader;
        LoadRequest r;
        r.path = "scan";
        r.source = OctreeSource::forPack(pf, pf->toc.clouds[0]);
        loader.run(r, {});
        ASSERT_NE(loader.result, nullptr) << loader.text();
        const std::string text = loader.text();
        // Searching backwards from position 0 makes this a prefix test. The numbers repeat the
        // fixture's point count and must change with it.
        EXPECT_EQ(text.rfind("Loaded 8000 points (of 8000)", 0), 0u) << text;
        EXPECT_EQ(text.find("\nThe last save could not be read; the save before it was opened.") != std::string::npos,
                  damaged)
            << text;
    }
}

TEST(OctreeLoadPack, AMissingFileIsNamedWithTheCloudsNameInTheProject)
{
    // The pack is still written and opened without the file; the failure is expected only when the
    // cloud is loaded.
    PackedOctree p("hierarchy.bin");
    LoadedOctree c;
    std::string error;
    EXPECT_FALSE(loadOctree(p.packed, 20, 100000, &c, &error, {}, nullptr, nullptr));
    EXPECT_EQ(error, "cannot open hierarchy.bin in scan (in the project)");
}

}  // namespace
}  // namespace zelt

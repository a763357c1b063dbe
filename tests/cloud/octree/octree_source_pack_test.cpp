/*
 * Checks that a cloud answers the same whether its files lie in a folder or inside a pack.
 * FolderAndPack writes one set of sample files both ways and opens an OctreeSource on each. The
 * tests then read through the sources directly or through an OctreeReader, which holds the open
 * file handles. One source can serve several threads, each with a reader of its own.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "cloud/octree/octree_reader.h"
#include "cloud/pack/pack_test_data.h"
#include "support/test_paths.h"

namespace {

using namespace zelt;
namespace kind = zelt::octree_file;

// The directory is declared first and so destroyed last, after both sources have let go of the
// files in it. In the sample files, index 2 is points.bin and index 6 is grid.txt.
struct FolderAndPack {
    test::TempDir dir;
    std::shared_ptr<OctreeSource> folder, packed;
    std::vector<std::pair<std::string, std::string>> files = test::sampleCloudFiles(3);

    FolderAndPack()
    {
        const auto octree = dir / "scan.octree";
        std::filesystem::create_directory(octree);
        for (const auto& [name, bytes] : files) test::writeBytes(octree / name, bytes);
        const std::string path = (dir / "p.zelta").string();
        pack::PackWriter w;
        pack::Toc toc;
        pack::CloudEntry e;
        e.name = "scan";
        std::string error;
        EXPECT_TRUE(w.create(path, &error));
        EXPECT_TRUE(test::putCloudFiles(w, e, files, &error)) << error;
        const std::string station = "station 7";
        pack::BlobRef ref;
        EXPECT_TRUE(w.putBytes(station.data(), station.size(), true, ref));
        // The entry has to be complete before push_back, which stores a copy of it. The station
        // text goes into the pack only, so the folder has no counterpart.
        e.setFile("station.txt", ref);
        toc.clouds.push_back(e);
        EXPECT_TRUE(w.commit(toc, &error)) << error;
        auto pf = pack::PackFile::open(path, &error);
        EXPECT_TRUE(pf) << error;
        folder = OctreeSource::forFolder(octree.string());
        packed = OctreeSource::forPack(pf, pf->toc.clouds[0]);
    }
};

TEST(OctreeSourcePack, FolderAndPackGiveTheSameBytesForEveryKindAndRange)
{
    FolderAndPack f;
    EXPECT_EQ(f.packed->describe(), (f.dir / "p.zelta").string() + "|scan");
    OctreeReader fromFolder(f.folder), fromPack(f.packed);
    std::mt19937_64 rng(7);
    for (OctreeFileKind k = 0; k < kind::count; ++k) {
        // These two kinds are not offered by a folder, so there is nothing to compare.
        if (k == kind::station || k == kind::time) continue;
        ASSERT_EQ(f.folder->exists(k), f.packed->exists(k)) << int(k);
        ASSERT_EQ(f.folder->size(k), f.packed->size(k)) << int(k);
        std::string a, b;
        ASSERT_EQ(f.folder->readAll(k, a), f.packed->readAll(k, b)) << int(k);
        ASSERT_TRUE(a == b) << int(k);
        const std::uint64_t n = a.size();
        // The test of n also protects rng() % n from a division by zero for a missing or empty
        // file.
        for (int i = 0; i < 40 && n > 0; ++i) {
            // The length can be 0 and can reach the exact end: with n = 100 and off = 90 it lies
            // between 0 and 10. It stays below 600000.
            const std::uint64_t off = rng() % n, len = rng() % std::min<std::uint64_t>(n - off + 1, 600000);
            // Different fill bytes make a read that reports success without writing show up as a
            // mismatch.
            std::string x(len, '\1'), y(len, '\2');
            ASSERT_TRUE(fromFolder.read(k, off, x.data(), len)) << int(k) << " " << off << "+" << len;
            ASSERT_TRUE(fromPack.read(k, off, y.data(), len)) << int(k) << " " << off << "+" << len;
            ASSERT_TRUE(x == y) << int(k) << " " << off << "+" << len;
        }
    }
    EXPECT_EQ(fromPack.openHandles(), 1);  // the pack in slot 0 for every kind
    // A folder needs a handle for each kind that was read, where the pack shares one.
    EXPECT_GT(fromFolder.openHandles(), 4);
}

TEST(OctreeSourcePack, PackEntryAnswers)
{
    FolderAndPack f;
    const auto& s = *f.packed;
    // A chunked file's size is its decoded length, not what it takes in the pack.
    const pack::BlobRef* points = s.entry.findFile("points.bin");
    ASSERT_TRUE(points);
    EXPECT_EQ(s.size(kind::points), f.files[2].second.size());
    // The stored and the decoded length differ, so the size check above cannot pass by taking the
    // wrong one.
    EXPECT_NE(points->size, points->rawSize);
    EXPECT_TRUE(s.exists(kind::station));
    EXPECT_EQ(s.size(kind::station), 9u);
    EXPECT_FALSE(s.exists(kind::time));
    EXPECT_EQ(s.size(kind::time), 0u);
    EXPECT_TRUE(s.filePath(kind::points).empty());
    // A kind the entry lacks is false without touching the file.
    OctreeReader reader(f.packed);
    char c;
    EXPECT_FALSE(reader.read(kind::time, 0, &c, 1));
    EXPECT_EQ(reader.openHandles(), 0);
    std::string all;
    EXPECT_FALSE(s.readAll(kind::time, all));
    // An override answers first, also in a pack.
    f.packed->setOverride(kind::gridText, std::make_shared<const std::string>("new grid"));
    ASSERT_TRUE(s.readAll(kind::gridText, all));
    EXPECT_EQ(all, "new grid");
    f.packed->setOverride(kind::gridText, nullptr);
    ASSERT_TRUE(s.readAll(kind::gridText, all));
    EXPECT_EQ(all, f.files[6].second);
}

TEST(OctreeSourcePack, ThreadsWithTheirOwnReadersShareOneSource)
{
    FolderAndPack f;
    const std::string& points = f.files[2].second;
    // The threads only count, and the check is made once on the main thread after they have ended.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            OctreeReader reader(f.packed);
            std::mt19937 rng(t);
            std::string buf(5000, '\0');
            for (int i = 0; i < 200; ++i) {
                // The offset stays below the file size minus 5000, so each range lies inside the
                // file and a failed read is a real mismatch.
                const std::uint64_t off = rng() % (points.size() - buf.size());
                if (!reader.read(kind::points, off, buf.data(), buf.size()) ||
                    buf != std::string_view(points).substr(off, buf.size()))
                    ++mismatches;
            }
        });
    // The threads use locals of this test by reference, so they must end before it returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace

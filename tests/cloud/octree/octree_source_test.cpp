/*
 * Checks how an OctreeSource finds the files of a cloud by kind: from a folder, from an override
 * held in memory, or not at all for an empty source. An override comes before the folder until it
 * is removed. Ranges are read through an OctreeReader, which opens files on first use and keeps
 * one handle per kind. The tests also fix the limits, such as reads past the end, unknown kinds
 * and files that appear later.
 */
#include "cloud/octree/octree_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/octree/octree_reader.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;
using zelt::test::writeFile;
using zelt::OctreeReader;
using zelt::OctreeSource;
namespace kind = zelt::octree_file;

// Test bytes that depend on position and seed. The term i >> 7 keeps the sequence from repeating
// every 256 bytes: with seed 1, byte 0 is 7 and byte 256 is 9, so a read at a wrong offset shows.
std::string pattern(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 7)) & 0xFF);
    return s;
}

TEST(OctreeSource, FileNamesByKind)
{
    // The position in this list is the number of the kind, so the order matters: points.bin is 2.
    // Numbers after the last kind give an empty name.
    const char* expected[] = {"metadata.json", "hierarchy.bin", "points.bin", "class.bin",
                              "normals.bin",   "grid.bin",      "grid.txt",   "names.txt",
                              "crops.txt",     "station.txt",   "time.txt",   "edits.bin"};
    for (int k = 0; k < kind::count; ++k) EXPECT_EQ(zelt::octreeFileName(k), expected[k]) << k;
    EXPECT_EQ(zelt::octreeFileName(12), "");
    EXPECT_EQ(zelt::octreeFileName(255), "");
}

TEST(OctreeSource, FolderAnswersFromItsFiles)
{
    zelt::test::TempDir dir;
    const std::string points = pattern(1000, 1), hierarchy = pattern(80, 2);
    writeFile(dir / "points.bin", points);
    writeFile(dir / "hierarchy.bin", hierarchy);
    writeFile(dir / "metadata.json", "{}");
    // Station and time texts belong to packs only; a folder never offers them.
    writeFile(dir / "station.txt", "s");
    writeFile(dir / "time.txt", "t");
    // A directory and a symbolic link carry the names of data files, to show that a name alone
    // does not make a file exist.
    fs::create_directory(dir / "normals.bin");
    fs::create_symlink(dir / "points.bin", dir / "class.bin");

    auto src = OctreeSource::forFolder(dir.path().string());
    EXPECT_EQ(src->describe(), dir.path().string());
    EXPECT_FALSE(src->isPack());

    // The link class.bin does not count as existing, yet its size is the 1000 bytes of its target.
    // The directory normals.bin has size 0.
    struct Case {
        zelt::OctreeFileKind k;
        bool exists;
        std::uint64_t size;
    } cases[] = {{kind::points, true, 1000},   {kind::hierarchy, true, 80}, {kind::metadata, true, 2},
                 {kind::station, false, 0},    {kind::time, false, 0},      {kind::normals, false, 0},
                 {kind::classes, false, 1000}, {kind::grid, false, 0},      {kind::edits, false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(src->exists(c.k), c.exists) << int(c.k);
        EXPECT_EQ(src->size(c.k), c.size) << int(c.k);
    }
    // The station text is on disk, but the folder gives no path for it.
    EXPECT_TRUE(src->filePath(kind::station).empty());
    EXPECT_EQ(src->filePath(kind::points), (dir / "points.bin").string());

    std::string all;
    ASSERT_TRUE(src->readAll(kind::points, all));
    EXPECT_EQ(all, points);
    EXPECT_FALSE(src->readAll(kind::station, all));
    EXPECT_FALSE(src->readAll(kind::grid, all));

    OctreeReader reader(src);
    // Making a reader opens nothing; files are opened by the first read of their kind.
    EXPECT_EQ(reader.openHandles(), 0);
    char buf[64];
    ASSERT_TRUE(src->readRange(reader, kind::points, 500, buf, 64));
    EXPECT_EQ(std::string(buf, 64), points.substr(500, 64));
    ASSERT_TRUE(reader.read(kind::hierarchy, 40, buf, 40));
    EXPECT_EQ(std::string(buf, 40), hierarchy.substr(40, 40));
    EXPECT_EQ(reader.openHandles(), 2);  // one file per kind stays open
    // 936 + 64 is exactly 1000 and succeeds, while 937 + 64 is one byte too many and must fail as
    // a whole.
    ASSERT_TRUE(src->readRange(reader, kind::points, 936, buf, 64));  // ends exactly at the end
    EXPECT_FALSE(src->readRange(reader, kind::points, 937, buf, 64));
    EXPECT_FALSE(src->readRange(reader, 40, 0, buf, 1));  // unknown kind
}

TEST(OctreeSource, MissingFolderFileIsRetriedOnTheNextRead)
{
    zelt::test::TempDir dir;
    auto src = OctreeSource::forFolder(dir.path().string());
    OctreeReader reader(src.get());
    char buf[4];
    EXPECT_FALSE(src->readRange(reader, kind::classes, 0, buf, 4));
    // The failed open leaves the handle closed instead of marking the kind as missing for good, so
    // the same reader finds the file once it is there.
    EXPECT_FALSE(reader.handle(kind::classes).isOpen());
    writeFile(dir / "class.bin", "abcd");
    ASSERT_TRUE(src->readRange(reader, kind::classes, 0, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "abcd");
}

TEST(OctreeSource, OverrideAnswersFirstUntilRemoved)
{
    zelt::test::TempDir dir;
    writeFile(dir / "grid.txt", "folder text");
    auto src = OctreeSource::forFolder(dir.path().string());
    // This folder does not exist, so whatever this source answers comes from the override alone.
    auto empty = OctreeSource::forFolder((dir / "nothing-here").string());
    for (auto* s : {src.get(), empty.get()}) {
        s->setOverride(kind::gridText, std::make_shared<const std::string>("override"));
        EXPECT_TRUE(s->exists(kind::gridText));
        EXPECT_EQ(s->size(kind::gridText), 8u);
        std::string all;
        ASSERT_TRUE(s->readAll(kind::gridText, all));
        EXPECT_EQ(all, "override");
        OctreeReader reader(s);
        char buf[9] = "--------";
        // Bytes 4 to 7 of the text are read, and the last four dashes of the buffer stay as they
        // were.
        ASSERT_TRUE(reader.read(kind::gridText, 4, buf, 4));
        EXPECT_EQ(std::string(buf, 4), "ride");
        std::string before(buf, 8);
        EXPECT_FALSE(reader.read(kind::gridText, 0, buf, 9));  // one byte past the end
        // The sum of offset and length wraps to 1, which is below the size of 8, so a check of the
        // sum alone would let this read through.
        EXPECT_FALSE(reader.read(kind::gridText, ~0ull, buf, 2));  // offset + length wraps
        // A refused read must leave the caller's buffer unchanged.
        EXPECT_EQ(std::string(buf, 8), before);
        // An override is answered from memory, so no file is opened.
        EXPECT_EQ(reader.openHandles(), 0);
    }
    // A holder of the old bytes keeps them after the override goes.
    auto held = src->override(kind::gridText);
    // Null removes the override. The source gives up its share of the text, and held keeps the
    // string alive.
    src->setOverride(kind::gridText, nullptr);
    EXPECT_EQ(*held, "override");
    EXPECT_EQ(src->override(kind::gridText), nullptr);
    std::string all;
    ASSERT_TRUE(src->readAll(kind::gridText, all));
    EXPECT_EQ(all, "folder text");
    empty->setOverride(kind::gridText, nullptr);
    // With no file behind it, the kind is missing again once the override is gone.
    EXPECT_FALSE(empty->exists(kind::gridText));
}

TEST(OctreeSource, EmptySourceHasNoFiles)
{
    auto src = OctreeSource::make();
    EXPECT_TRUE(src->folder.empty());
    EXPECT_EQ(src->pack, nullptr);
    // NaN marks the value as not set, which 0 could not do.
    EXPECT_TRUE(std::isnan(src->entry.extraValue));
    EXPECT_EQ(src->describe(), "");
    for (int k = 0; k < kind::count; ++k) {
        // An empty folder must not be joined with a file name, since that would give a path in the
        // current working directory.
        EXPECT_FALSE(src->exists(k));
        EXPECT_EQ(src->size(k), 0u);
        EXPECT_TRUE(src->filePath(k).empty());
    }
}

}  // namespace

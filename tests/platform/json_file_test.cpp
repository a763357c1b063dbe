#include "platform/json_file.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

void writeRaw(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(JsonFile, ReadWholeFileKeepsEveryByte)
{
    zelt::test::TempDir dir;
    const std::string bytes = std::string("a\r\nb\0c\xFF", 7) + std::string(200000, 'z');
    writeRaw(dir / "data.json", bytes);
    std::string out = "old";
    ASSERT_TRUE(readWholeFile(dir / "data.json", out));
    EXPECT_EQ(out, bytes);

    writeRaw(dir / "empty.json", "");
    ASSERT_TRUE(readWholeFile(dir / "empty.json", out));
    EXPECT_EQ(out, "");

    out = "kept";
    EXPECT_FALSE(readWholeFile(dir / "missing.json", out));
    EXPECT_FALSE(readWholeFile(dir.path(), out));  // a folder
    EXPECT_EQ(out, "kept");
}

TEST(JsonFile, WriteViaTmpReplacesAndLeavesNoTemporary)
{
    zelt::test::TempDir dir;
    const fs::path target = dir / "to_blender.json";
    ASSERT_TRUE(writeFileViaTmp(target, "first"));
    ASSERT_TRUE(writeFileViaTmp(target, std::string("se\0cond", 7)));
    std::string out;
    ASSERT_TRUE(readWholeFile(target, out));
    EXPECT_EQ(out, std::string("se\0cond", 7));
    EXPECT_FALSE(fs::exists(dir / "to_blender.json.tmp"));

    // A stale temporary from an earlier failed write is simply overwritten.
    writeRaw(dir / "to_blender.json.tmp", "stale stale stale");
    ASSERT_TRUE(writeFileViaTmp(target, "third"));
    ASSERT_TRUE(readWholeFile(target, out));
    EXPECT_EQ(out, "third");

    EXPECT_FALSE(writeFileViaTmp(dir / "no_such_folder" / "x.json", "x"));
    // The temporary name cannot be created (a folder holds it): the target keeps its content.
    fs::create_directory(dir / "blocked.json.tmp");
    writeRaw(dir / "blocked.json", "old");
    EXPECT_FALSE(writeFileViaTmp(dir / "blocked.json", "new"));
    ASSERT_TRUE(readWholeFile(dir / "blocked.json", out));
    EXPECT_EQ(out, "old");
}

TEST(JsonFile, WriteTimeNoticesARewrite)
{
    zelt::test::TempDir dir;
    EXPECT_EQ(fileWriteTime(dir / "missing"), 0u);
    const fs::path p = dir / "m.json";
    writeRaw(p, "1");
    const std::uint64_t first = fileWriteTime(p);
    // 100 ns units since 1601: today lies well past 2020-01-01 (132223104000000000).
    EXPECT_GT(first, 132223104000000000ull);
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
    EXPECT_EQ(fileWriteTime(p) - first, 20000000u);
    // A symbolic link reports its target's time.
    fs::create_symlink(p, dir / "link.json");
    EXPECT_EQ(fileWriteTime(dir / "link.json"), fileWriteTime(p));
}

}  // namespace

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_faults.h"
#include "platform/trash.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <cctype>

namespace zp = zelt::platform;
using Env = zp::ScopedEnvironmentVariable;

namespace {

void touch(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

std::string slurp(const std::filesystem::path& p)
{
    std::string bytes, error;
    zp::readWholeFile(p, bytes, error);
    return bytes;
}

}  // namespace

TEST(Trash, FollowsXdgDataHomeThenHome)
{
    {
        Env x("XDG_DATA_HOME", "/data/x"), h("HOME", "/home/u");
        EXPECT_EQ(zp::trashFolder(), "/data/x/Trash");
    }
    {
        Env x("XDG_DATA_HOME", std::nullopt), h("HOME", "/home/u");
        EXPECT_EQ(zp::trashFolder(), "/home/u/.local/share/Trash");
    }
}

TEST(Trash, InfoPathsArePercentEncoded)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b.zelta", "/a/b.zelta"},
        {"/scans/site 1/a b%.las", "/scans/site%201/a%20b%25.las"},
        {"/x/\xc3\xbc\n#?=&", "/x/%C3%BC%0A%23%3F%3D%26"},
        {"/ok/-_.!~*'()", "/ok/-_.!~*'()"},
    };
    for (const Case& c : cases) EXPECT_EQ(zp::trashInfoPathText(c.path), c.expected) << c.path;
}

TEST(Trash, MovesFilesAndFoldersInWithTheirInfoAndFreshNames)
{
    zelt::test::TempDir dir;
    Env x("XDG_DATA_HOME", (dir / "data").string());
    const auto trash = dir / "data" / "Trash";
    std::string error;

    auto first = dir / "work" / "old autosave.zelta";
    touch(first, "one");
    std::filesystem::path as;
    ASSERT_TRUE(zp::moveToTrash(first, error, &as)) << error;
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(as, trash / "files" / "old autosave.zelta");
    EXPECT_EQ(slurp(as), "one");
    std::string info = slurp(trash / "info" / "old autosave.zelta.trashinfo");
    const std::string head = "[Trash Info]\nPath=" + zp::trashInfoPathText(first) + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head) << info;
    std::string date = info.substr(head.size());
    const std::string shape = "dddd-dd-ddTdd:dd:dd\n";  // local time, no zone
    ASSERT_EQ(date.size(), shape.size()) << info;
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == shape[i])
            << info;

    // The same name again does not overwrite what is already in the Trash.
    touch(first, "two");
    ASSERT_TRUE(zp::moveToTrash(first, error, &as)) << error;
    EXPECT_EQ(as, trash / "files" / "old autosave.2.zelta");
    EXPECT_EQ(slurp(trash / "files" / "old autosave.zelta"), "one");
    EXPECT_EQ(slurp(as), "two");
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "old autosave.2.zelta.trashinfo"));

    auto folder = dir / "work" / "cloud.octree";
    touch(folder / "points.bin", "p");
    ASSERT_TRUE(zp::moveToTrash(folder, error, &as)) << error;
    EXPECT_EQ(slurp(as / "points.bin"), "p");
    EXPECT_FALSE(std::filesystem::exists(folder));

    EXPECT_FALSE(zp::moveToTrash(dir / "work" / "missing.zelta", error));
    EXPECT_NE(error.find("missing.zelta"), std::string::npos);
    EXPECT_NE(error.find("(system error 2:"), std::string::npos) << error;
}

TEST(Trash, AnotherFileSystemIsCopiedAndAFailedMoveKeepsTheFile)
{
    zelt::test::TempDir dir;
    Env x("XDG_DATA_HOME", (dir / "data").string());
    const auto trash = dir / "data" / "Trash";
    std::string error;
    auto file = dir / "work" / "a.zelta";
    touch(file, "keep me");
    {
        zp::FileFailureScope scope(zp::FileOp::Rename, 1, EIO);
        EXPECT_FALSE(zp::moveToTrash(file, error));
    }
    EXPECT_NE(error.find("(system error 5:"), std::string::npos) << error;
    EXPECT_EQ(slurp(file), "keep me");
    EXPECT_TRUE(std::filesystem::is_empty(trash / "info"));  // the reserved info file is gone again

    std::filesystem::path as;
    {
        zp::FileFailureScope scope(zp::FileOp::Rename, 1, EXDEV);
        ASSERT_TRUE(zp::moveToTrash(file, error, &as)) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(slurp(as), "keep me");
    EXPECT_TRUE(std::filesystem::exists(trash / "info" / "a.zelta.trashinfo"));
}

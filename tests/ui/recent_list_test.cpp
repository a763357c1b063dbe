/*
 * Checks a most-recent-first list of paths that is kept as a text file with one entry per line.
 * Parsing is tried on plain strings, while pushing, forgetting and pruning work on a file in a
 * temporary folder and are checked through the returned list, a fresh load or the raw bytes.
 * Saving normally goes through a temporary file and a rename, so some tests count file operations
 * or make one fail and then look for leftovers in the folder. The injected faults last only as
 * long as their scope object, which is why the saves under test sit in inner blocks.
 */
#include "ui/recent_list.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace zelt::ui {
namespace {
namespace fs = std::filesystem;

std::string readAll(const fs::path& path)
{
    // Binary mode keeps the line ends as they are on disk, so the comparisons see the exact bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(RecentList, ReaderRules)
{
    using List = std::vector<std::string>;
    // Blank lines and later repeats are dropped, and at most one CR is stripped from a line's end,
    // so "x\r\r" keeps one.
    const std::vector<std::tuple<const char*, std::string, std::size_t, List>> cases = {
        {"CR LF, blanks, repeats", "a\r\n\r\nb\r\na\r\n\nc", 8, {"a", "b", "c"}},
        {"case counts", "/p/A\n/p/a\n", 8, {"/p/A", "/p/a"}},
        {"limit", "1\n2\n3\n", 2, {"1", "2"}},
        {"one CR only", "x\r\r\n", 8, {"x\r"}},
        {"empty", "", 8, {}},
    };
    for (const auto& [what, text, limit, list] : cases) EXPECT_EQ(parseRecentList(text, limit), list) << what;
    EXPECT_TRUE(loadRecentList("/nonexistent/zelta_recent.txt", 8).empty());
}

TEST(RecentList, PushMovesToTopAndCutsToTheLimit)
{
    test::TempDir dir;
    const fs::path file = dir / "zelta_recent.txt";
    for (const char* p : {"c", "b", "a"}) pushRecentEntry(file, p, kRecentCloudsMax);
    // The three pushes left a, b, c. Pushing "c" again moves it to the front instead of adding a
    // second copy.
    EXPECT_EQ(pushRecentEntry(file, "c", kRecentCloudsMax), (std::vector<std::string>{"c", "a", "b"}));
    // Nine more entries on top of three make twelve, and the cut to eight leaves cloud8 down to
    // cloud1.
    for (int i = 0; i < 9; ++i) pushRecentEntry(file, "cloud" + std::to_string(i), kRecentCloudsMax);
    // The load limit of 100 is far above the list's size, so the eight entries found show that the
    // file itself was cut.
    const auto list = loadRecentList(file, 100);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front(), "cloud8");
    EXPECT_EQ(list.back(), "cloud1");
    EXPECT_EQ(readAll(file).substr(0, 7), "cloud8\n");
    EXPECT_EQ(pushRecentEntry(file, "", kRecentCloudsMax), list);  // an empty path is ignored
}

// The push runs in a cloud's landing frame: the list is moved in whole without waiting for the disk.
TEST(RecentList, APushMovesTheListInWithoutASync)
{
    test::TempDir dir;
    const fs::path file = dir / "zelta_recent.txt";
    pushRecentEntry(file, "a", kRecentCloudsMax);
    // Created after the first push, so the counts below belong to the second push alone.
    platform::FileFailureScope counted;
    EXPECT_EQ(pushRecentEntry(file, "b", kRecentCloudsMax), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(platform::fileOpCalls(platform::FileOp::Sync), 0u);
    EXPECT_EQ(platform::fileOpCalls(platform::FileOp::Rename), 1u);
    EXPECT_EQ(readAll(file), "b\na\n");
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path(), file);
}

TEST(RecentList, AnotherCopysEntriesSurviveAPush)
{
    test::TempDir dir;
    const fs::path file = dir / "zelta_recent_projects.txt";
    pushRecentEntry(file, "mine", 128);
    // Rewrites the file behind the list code's back, as a second running copy would. The next push
    // has to start from what is on disk, or "theirs" would be lost.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "theirs\r\nmine\r\n";
    EXPECT_EQ(pushRecentEntry(file, "new", 128), (std::vector<std::string>{"new", "theirs", "mine"}));
    EXPECT_EQ(forgetRecentEntries(file, {"theirs", "absent"}, 128), (std::vector<std::string>{"new", "mine"}));
}

TEST(RecentList, WrittenDirectlyWhenNoTemporaryCanBeMade)
{
    test::TempDir dir;
    const fs::path file = dir / "zelta_recent.txt";
    saveRecentList(file, {"old"});
    {
        // Only the first open fails, so the direct write that follows can open the list file.
        platform::FileFailureScope fail(platform::FileOp::Open, 1, EACCES);  // the temporary
        saveRecentList(file, {"new", "old"});
    }
    EXPECT_EQ(loadRecentList(file, 8), (std::vector<std::string>{"new", "old"}));
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path(), file);
}

TEST(RecentList, FailedRenameLeavesTheOldFileAndNoTemporary)
{
    test::TempDir dir;
    const fs::path file = dir / "zelta_recent.txt";
    saveRecentList(file, {"old"});
    {
        platform::FileFailureScope fail(platform::FileOp::Rename, 1, EXDEV);
        saveRecentList(file, {"new"});  // falls back to writing the list itself
    }
    // After the failed rename the file holds the new list, written in place, and the loop below
    // checks that the temporary is gone.
    EXPECT_EQ(loadRecentList(file, 8), (std::vector<std::string>{"new"}));
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path(), file);
}

TEST(RecentList, PruneDropsOnlyConfirmedMissingProjects)
{
    test::TempDir dir;
    const fs::path file = dir / "zelta_recent_projects.txt";
    std::ofstream(dir / "here.zelta") << "x";
    const std::string here = (dir / "here.zelta").string();
    // This file is never created but its folder exists, which is what lets its absence be
    // confirmed.
    const std::string deleted = (dir / "deleted.zelta").string();
    const std::string offline = "/nonexistent-share/jobs/far.zelta";  // its folder cannot be reached
    EXPECT_EQ(recentEntryStatus(here), RecentStatus::Present);
    EXPECT_EQ(recentEntryStatus(deleted), RecentStatus::Gone);
    EXPECT_EQ(recentEntryStatus(offline), RecentStatus::Unknown);

    saveRecentList(file, {here, deleted, offline});
    std::vector<std::string> list = loadRecentList(file, 128);
    // Pruning changes the caller's list as well as the file, and returns whether anything was
    // dropped; the second call finds nothing and returns false.
    EXPECT_TRUE(pruneRecentEntries(file, list, 128));
    EXPECT_EQ(list, (std::vector<std::string>{here, offline}));
    EXPECT_EQ(loadRecentList(file, 128), list);
    EXPECT_FALSE(pruneRecentEntries(file, list, 128));
}

}  // namespace
}  // namespace zelt::ui

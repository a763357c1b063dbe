/*
 * Pins down the rules behind the shell's start and its texts, one free function at a time: which
 * argument names a file to open and what kind it is, how names, titles and failure texts are put
 * together, how class masks are filled, and how the pipeline cache file is written and read. The
 * command-line cases see the disk through a predicate, while the cache test uses a real temporary
 * folder. The failure text is checked alone and again after messageBoxText has folded it into one
 * line.
 */
#include "app/common/text.h"
#include "core/text_case.h"
#include "platform/message_box.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace zelt {
namespace {

TEST(CommandLineFile, OnlyTheFirstNonSwitchArgumentCounts)
{
    std::set<std::string> existing = {"cloud.laz", "proj.ZELTA", "b.las", "/abs/cloud.laz"};
    // The set stands in for the disk, so a path is missing simply by not being listed, and the
    // lookup is case-sensitive.
    auto exists = [&](const std::string& p) { return existing.count(p) > 0; };
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    std::vector<Case> cases = {
        {{"zelt_app"}, ""},
        {{"zelt_app", "-x", "cloud.laz"}, "cloud.laz"},
        {{"zelt_app", "/abs/cloud.laz"}, "/abs/cloud.laz"},
        {{"zelt_app", "/missing", "cloud.laz"}, ""},  // a leading slash is a path here, not a switch
        {{"zelt_app", "missing.las", "b.las"}, ""},  // the missing first candidate decides
        {{"zelt_app", "proj.ZELTA", "cloud.laz"}, "proj.ZELTA"},
        {{"zelt_app", std::string(4097, 'a')}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(commandLineFile(c.args, exists), c.expected) << c.args.size();
}

TEST(CommandLineFile, ExtensionDecidesProjectOrCloudIgnoringCase)
{
    EXPECT_EQ(commandLineOpenKind("a/b/site.ZELTA"), CommandLineOpen::Project);
    EXPECT_EQ(commandLineOpenKind("old.json"), CommandLineOpen::Project);
    EXPECT_EQ(commandLineOpenKind("scan.LAZ"), CommandLineOpen::Cloud);
    // Any other non-empty path counts as a cloud, even without an extension; only the empty path
    // gives None.
    EXPECT_EQ(commandLineOpenKind("noext"), CommandLineOpen::Cloud);
    EXPECT_EQ(commandLineOpenKind(""), CommandLineOpen::None);
}

TEST(ShellText, ProjectNameTitleAndFailureText)
{
    // The numbers appear in argument order, the first two padded to two digits: 5, 3, 2026 gives
    // 05_03_2026.
    EXPECT_EQ(untitledProjectName(5, 3, 2026), "Untitled_05_03_2026");
    EXPECT_EQ(windowTitle(""), "ZELTA 3.3.8");
    EXPECT_EQ(windowTitle("Untitled_05_03_2026"), "ZELTA 3.3.8 - Untitled_05_03_2026");
    std::string box = startupFailureText("No Vulkan-capable graphics driver was found.");
    // rfind with position 0 can only match at the very start, so this checks that the reason comes
    // first, followed by a blank line.
    EXPECT_EQ(box.rfind("No Vulkan-capable graphics driver was found.\n\n", 0), 0u);
    EXPECT_NE(box.find("cannot start. See Help > User manual"), std::string::npos);
}

TEST(ShellText, FilterMatchesOnlyLowerCasedFilters)
{
    EXPECT_TRUE(containsLowered("", "WindowBg"));
    // The name is lowered inside the function, the filter is not: "bg" is found in "windowbg".
    EXPECT_TRUE(containsLowered(lowerAscii("BG"), "WindowBg"));
    EXPECT_FALSE(containsLowered("BG", "WindowBg"));  // the caller lower-cases the filter first
    EXPECT_FALSE(containsLowered("tab", "WindowBg"));
}

TEST(ShellText, ClassMasksSetOnlyTheirClasses)
{
    auto veg = classMask({3, 4, 5});
    auto ground = classMask({2, 9, 20});
    int vegCount = 0, groundCount = 0;
    for (int i = 0; i < 256; ++i) {
        // Summing all 256 entries catches stray classes: a total of 3, with the three expected
        // entries set, leaves no room for another.
        vegCount += veg[std::size_t(i)];
        groundCount += ground[std::size_t(i)];
    }
    EXPECT_EQ(vegCount, 3);
    EXPECT_EQ(groundCount, 3);
    EXPECT_TRUE(veg[3] && veg[4] && veg[5]);
    EXPECT_TRUE(ground[2] && ground[9] && ground[20]);
}

TEST(PipelineCacheFile, WritesThroughATemporaryAndKeepsTheOldFileOnFailure)
{
    test::TempDir dir;
    auto target = dir / "shadercache" / "pipeline.bin";
    // The result is the number of bytes written, so 0 stands both for nothing to write and for a
    // failed write.
    EXPECT_EQ(writePipelineCacheFile(target, {}), 0u) << "empty data writes nothing";
    EXPECT_FALSE(std::filesystem::exists(target));

    // The test never creates the shadercache folder, so the write has to. The 0 and 255 bytes show
    // that the content is handled as binary and does not end at a zero.
    std::vector<unsigned char> data = {1, 2, 3, 0, 255};
    EXPECT_EQ(writePipelineCacheFile(target, data), data.size());
    EXPECT_EQ(readPipelineCacheFile(target), data);
    EXPECT_FALSE(std::filesystem::exists(dir / "shadercache" / "pipeline.bin.tmp"));

    // A folder in the way of the rename: the write fails, the temporary goes, the folder stays.
    auto blocked = dir / "blocked.bin";
    std::filesystem::create_directories(blocked / "inside");
    EXPECT_EQ(writePipelineCacheFile(blocked, data), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(dir / "blocked.bin.tmp"));
    // A missing file reads as empty data, so the caller needs no separate existence check.
    EXPECT_TRUE(readPipelineCacheFile(dir / "missing.bin").empty());
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(MessageBox, IsOneLineWithTheTitleAsTag)
{
    EXPECT_EQ(platform::messageBoxText("ZELTA", startupFailureText("No driver.\n\nUpdate it.")),
              "[ZELTA] No driver. Update it. ZELTA cannot start. See Help > User manual (installed as "
              "docs/ZELTA-Manual.html) for troubleshooting.");
    // A run of line breaks becomes a single space and a trailing one vanishes.
    EXPECT_EQ(platform::messageBoxText("T", "a\r\nb\n"), "[T] a b");
}

}  // namespace
}  // namespace zelt

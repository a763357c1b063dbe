/*
 * Drives the saved layouts' text form both ways: lists built with storeLayout go through
 * formatLayouts and parseLayouts, hand-written texts go to parseLayouts alone, and saveLayouts and
 * loadLayouts work on a file in a temporary directory. The comparisons often go through names(),
 * which flattens a list to its names in order, so both order and duplicates count. parseDockingIni
 * is checked apart from these, on a piece of docking settings text.
 */
#include "ui/layouts_file.h"
#include "platform/file_faults.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace zelt::ui {
namespace {

std::vector<std::string> names(const LayoutList& list)
{
    std::vector<std::string> out;
    for (const auto& l : list.layouts) out.push_back(l.name);
    return out;
}

TEST(Layouts, IniTextWithRecordLinesSurvivesARoundTrip)
{
    LayoutList list;
    // The ini text holds lines that look like a record of their own. A reader that searched it for
    // [layout] would report a third layout or cut the text short.
    storeLayout(list, "Drafting", {"", "[Window][A]\n[layout]\nname=evil\nini=999\n", "Layers,1", "1,0", 5});
    storeLayout(list, "Empty", {});
    // Set to the first record by hand, so that the round trip has to carry the index and cannot
    // pass by picking the last one.
    list.current = 0;
    const LayoutList back = parseLayouts(formatLayouts(list));
    ASSERT_EQ(names(back), (std::vector<std::string>{"Drafting", "Empty"}));
    EXPECT_EQ(back.layouts[0].ini, list.layouts[0].ini);
    EXPECT_EQ(back.layouts[0].panels, "Layers,1");
    EXPECT_EQ(back.layouts[0].secs, "1,0");
    EXPECT_EQ(back.layouts[0].views, 5);
    EXPECT_EQ(back.current, 0);
}

TEST(Layouts, ReaderCases)
{
    const std::string rec = "[layout]\nname=A\npanels=\nsecs=\nviews=1\nini=0\n\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        // Index into the layouts that were kept, -1 for none. With two records named A, current=A
        // gives 1.
        int current;
    };
    const std::vector<Case> cases = {
        {"another version", "ZELTA-LAYOUTS 7\n" + rec, {"A"}, -1},
        {"header only 12 characters", "ZELTA-LAYOU\n" + rec, {}, -1},
        {"foreign header", "SOMETHING ELSE 1\n" + rec, {}, -1},
        {"garbage", std::string("\0\xff\x01", 3), {}, -1},
        {"missing secs line drops that record only",
         "ZELTA-LAYOUTS 1\n[layout]\nname=Bad\npanels=\nviews=1\nini=0\n" + rec, {"A"}, -1},
        {"same name twice, current picks the later",
         "ZELTA-LAYOUTS 1\ncurrent=A\n" + rec + rec, {"A", "A"}, 1},
        {"empty name dropped", "ZELTA-LAYOUTS 1\n[layout]\nname=\npanels=\nsecs=\nviews=0\nini=0\n\n", {}, -1},
        {"ini cut by the end of the file", "ZELTA-LAYOUTS 1\n[layout]\nname=C\npanels=\nsecs=\nviews=0\nini=500\nabc", {"C"}, -1},
        {"CR LF lines", "ZELTA-LAYOUTS 1\r\ncurrent=A\r\n[layout]\r\nname=A\r\npanels=\r\nsecs=\r\nviews=1\r\nini=0\r\n", {"A"}, 0},
    };
    for (const Case& c : cases) {
        const LayoutList list = parseLayouts(c.text);
        EXPECT_EQ(names(list), c.names) << c.what;
        EXPECT_EQ(list.current, c.current) << c.what;
    }
}

TEST(Layouts, StoreTrimsTheNameAndReplacesInPlace)
{
    LayoutList list;
    EXPECT_TRUE(storeLayout(list, "One \t", {}));
    EXPECT_TRUE(storeLayout(list, "Two", {}));
    // The first store trimmed "One \t" to "One", so this one matches entry 0: it replaces that
    // entry where it stands and makes it current again.
    EXPECT_TRUE(storeLayout(list, "One", {"", "ini", "", "", 0}));
    // Only blanks trim to nothing, which is refused and leaves the list and its current index as
    // they were.
    EXPECT_FALSE(storeLayout(list, "  \t", {}));
    EXPECT_EQ(names(list), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(list.layouts[0].ini, "ini");
    EXPECT_EQ(list.current, 0);
}

TEST(Layouts, FailedSaveKeepsTheOldFileAndNoTemporary)
{
    test::TempDir dir;
    const auto path = dir / "zelta_layouts.txt";
    LayoutList list;
    storeLayout(list, "Kept", {});
    std::string error;
    ASSERT_TRUE(saveLayouts(path, list, error)) << error;
    storeLayout(list, "Lost", {});
    {
        // The braces end the injected fault before loadLayouts reads the file back.
        platform::FileFailureScope fail(platform::FileOp::Write, 1, ENOSPC);
        EXPECT_FALSE(saveLayouts(path, list, error));
    }
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(names(loadLayouts(path)), (std::vector<std::string>{"Kept"}));
    // A leftover temporary would show up here as a second path.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) EXPECT_EQ(e.path(), path);
}

TEST(Layouts, DockingPairs)
{
    // Two of the four lines give a pair: a Selected of 0 is skipped, and so is the Other line
    // although it has both fields.
    const std::string ini = "[Docking][Data]\nDockSpace ID=0x8B93E3BD Window=0xA787BDB4 Pos=0,19 Selected=0x1234\n"
                            "  DockNode ID=0x00000001 Parent=0x8B93E3BD Selected=0x00000000\n"
                            "  DockNode ID=0x00000002 Selected=0xBEEF\n"
                            "Other ID=0x5 Selected=0x6\n";
    const auto pairs = parseDockingIni(ini);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(0x8B93E3BDu, 0x1234u));
    EXPECT_EQ(pairs[1], std::make_pair(2u, 0xBEEFu));
}

}  // namespace
}  // namespace zelt::ui

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cad/cad_console.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

TEST(CadSettings, DefaultsAndRoundTrip)
{
    test::TempDir dir;
    const std::string path = (dir.path() / "zelta_drafting.txt").string();
    CadConsole fresh;
    EXPECT_FALSE(fresh.loadSettings(path));  // missing: defaults stay
    EXPECT_TRUE(fresh.polarOn && fresh.otrackOn && fresh.dynOn && !fresh.orthoOn);
    EXPECT_EQ(fresh.polarInc, 45);

    CadConsole a;
    a.orthoOn = true;
    a.polarInc = 22.5;
    a.polarExtra = {10, 33.3};
    a.xfPivot = 0;
    ASSERT_TRUE(a.saveSettings(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    CadConsole b;
    ASSERT_TRUE(b.loadSettings(path));
    EXPECT_EQ(b.settingsText(), a.settingsText());
    EXPECT_TRUE(b.orthoOn);
    EXPECT_EQ(b.polarExtra, (std::vector<double>{10, 33.3}));
}

TEST(CadSettings, OutOfRangeValuesAreClampedAndUnknownLinesSkipped)
{
    std::string text = "polarInc 500\nxfPivot 9\nxfOrient -4\nfutureKey 1 2 3\ndynOn 0\northoOn 7\npolarExtra 40";
    for (int i = 0; i < 40; ++i) text += " " + std::to_string(i);
    text += "\n";
    CadConsole c;
    c.readSettingsText(text);
    EXPECT_EQ(c.polarInc, 180);
    EXPECT_EQ(c.xfPivot, 4);
    EXPECT_EQ(c.xfOrient, 0);
    EXPECT_FALSE(c.dynOn);
    EXPECT_FALSE(c.orthoOn);  // 7 is no boolean: the default stays
    ASSERT_EQ(c.polarExtra.size(), 32u);
    EXPECT_EQ(c.polarExtra.back(), 31);
    // A list longer than the file may hold is written capped, so the next read loses nothing silently.
    c.polarExtra.assign(50, 5.0);
    CadConsole d;
    d.readSettingsText(c.settingsText());
    EXPECT_EQ(d.polarExtra.size(), 32u);
}

TEST(CadSettings, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    test::TempDir dir;
    const std::filesystem::path path = dir.path() / "zelta_drafting.txt";
    CadConsole c;
    ASSERT_TRUE(c.saveSettings(path.string()));
    const std::filesystem::path blocked = dir.path() / "no_such_folder" / "zelta_drafting.txt";
    std::string error;
    EXPECT_FALSE(c.saveSettings(blocked.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zelt

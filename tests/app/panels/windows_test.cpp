// The panel registry and the panel visibility text, on an App without a window.
#include "app/app.h"
#include "app/panels/host.h"
#include "platform/paths.h"
#include "support/test_paths.h"
#include "ui/file_dialog_kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace zelt {
namespace {

// Checks on an App without a window that the registry rows, the visibility text and the file
// dialog's recent folders hold together. Panel flags are reached two ways, through the pointers in
// the rows and by panel name, and a change made one way has to show in the other. The recent
// folders are tested last, against a temporary settings folder.
TEST(PanelRegistry, TwentyFourRowsInTheirOrderEachWithItsOwnFlag)
{
    auto app = std::make_unique<App>();
    std::vector<ui::PanelRef> rows;
    app->panelHost.panelFlags(rows);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_STREQ(rows[0].name, "Open");
    EXPECT_STREQ(rows[2].name, "View 3D");
    EXPECT_STREQ(rows[20].name, "Spectator 3D");
    EXPECT_STREQ(rows[23].name, "Phone link");
    // Compares the flag pointers pair by pair, since two rows with one flag between them would
    // show and hide together.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) EXPECT_NE(rows[i].shown, rows[j].shown);
    // The flags are the ones the shell shows panels by, and stay valid as panels are added.
    *rows[9].shown = false;
    EXPECT_FALSE(app->panelHost.panelShown("Layers"));
    // The rows were filled before this append, so the next write goes through an older pointer. A
    // container that moved its elements on growth would leave it dangling.
    app->panelHost.panels.emplace_back("Another", true);
    *rows[9].shown = true;
    EXPECT_TRUE(app->panelHost.panelShown("Layers"));
}

TEST(PanelVisibility, TheTextListsEveryRowAndApplyingSetsOnlyTheRowsItNames)
{
    auto app = std::make_unique<App>();
    PanelHost& host = app->panelHost;
    host.setPanelShown("Layers", true);
    host.setPanelShown("Scan grid", false);
    const std::string text = host.panelVisibilityString();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("Open=", 0), 0u);
    EXPECT_NE(text.find(";Layers=1;"), std::string::npos);
    EXPECT_NE(text.find(";Scan grid=0;"), std::string::npos);
    EXPECT_EQ(text.back(), ';');

    struct Case {
        const char* text;
        bool layers, controls;
    } cases[] = {
        {"Layers=0;", false, true},
        {"Open=1;Layers=0;Controls=0;", false, false},
        {"XLayers=0;", true, true},             // a name inside another counts only after ';'
        {"Draw / Edit=1;Layers=1;Controls=", true, true},  // nothing after '=': unchanged
        {"", true, true},
    };
    // Both panels are shown again before each case, so a hide from the case before cannot carry
    // over, and a false result can come only from this text.
    for (const Case& c : cases) {
        host.setPanelShown("Layers", true);
        host.setPanelShown("Controls", true);
        host.applyPanelVisibility(c.text);
        EXPECT_EQ(host.panelShown("Layers"), c.layers) << c.text;
        EXPECT_EQ(host.panelShown("Controls"), c.controls) << c.text;
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

struct SettingsDirGuard {
    explicit SettingsDirGuard(const std::filesystem::path& dir) { platform::overrideSettingsDir(dir); }
    ~SettingsDirGuard() { platform::overrideSettingsDir({}); }
};

TEST(RecentFolders, APickedFilesFolderIsOfferedByTheNextDialogAndKeptInItsFile)
{
    test::TempDir dir;
    // Declared after the folder and before the App, so the App lives wholly inside the override,
    // which is replaced before the folder object is destroyed, even when an ASSERT returns early.
    SettingsDirGuard guard(dir.path());
    std::filesystem::create_directories(dir / "scans");
    std::ofstream(dir / "scans" / "a.las") << "x";
    auto app = std::make_unique<App>();
    std::string picked;
    app->panelHost.pickFile(ui::openAnyRequest(), [&](const std::string& path) { picked = path; });
    app->panelHost.fileDialog.typePath((dir / "scans" / "a.las").string());
    app->panelHost.fileDialog.confirm();
    EXPECT_EQ(picked, (dir / "scans" / "a.las").string());
    app->panelHost.pickFile(ui::openAnyRequest(), [](const std::string&) {});
    ASSERT_FALSE(app->panelHost.fileDialog.recentFolders().empty());
    EXPECT_EQ(app->panelHost.fileDialog.recentFolders()[0], (dir / "scans").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "zelta_recent_folders.txt"));
}

}  // namespace
}  // namespace zelt

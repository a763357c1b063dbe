/*
 * Saves panel layouts through one App and reads them back through a second one that shares its
 * temporary settings directory, then feeds a damaged file to the loader. Applying a layout stores
 * its ini text with a countdown of two and writes the chosen index to the file at once.
 */
#include "app/app.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

// Declare it after the TempDir: locals are destroyed in reverse order, so the override is lifted
// before the directory goes.
struct SettingsDir {
    explicit SettingsDir(const std::filesystem::path& dir) { platform::overrideSettingsDir(dir); }
    ~SettingsDir() { platform::overrideSettingsDir({}); }
};

TEST(PanelLayouts, SavedLayoutsSurviveARestartAndApplyTwoFramesLater)
{
    test::TempDir dir;
    SettingsDir guard(dir.path());
    {
        auto app = std::make_unique<App>();
        // The trailing spaces are trimmed from the name, as the reload shows.
        app->panelHost.saveLayout("Drafting  ");
        app->panelHost.saveLayout("Survey");
        EXPECT_EQ(app->shared.statusText(), "Layout \"Survey\" saved");
    }
    auto app = std::make_unique<App>();
    app->panelHost.loadLayouts();
    ASSERT_EQ(app->panelHost.layouts.layouts.size(), 2u);
    EXPECT_EQ(app->panelHost.layouts.layouts[0].name, "Drafting");
    EXPECT_EQ(app->panelHost.layouts.current, 1);

    app->panelHost.layouts.layouts[0].ini = "[Window][Layers]\nPos=10,10\n";
    app->panelHost.applyLayout(0);
    EXPECT_EQ(app->panelHost.pendingLayoutIni, "[Window][Layers]\nPos=10,10\n");
    EXPECT_EQ(app->panelHost.layoutCountdown, 2);
    EXPECT_EQ(app->shared.statusText(), "Layout \"Drafting\" applied");
    app->panelHost.applyLayout(7);  // outside the list: nothing
    EXPECT_EQ(app->panelHost.layouts.current, 0);
    EXPECT_EQ(ui::loadLayouts(dir / "zelta_layouts.txt").current, 0);
}

TEST(PanelLayouts, DamagedLayoutsFileGivesNoLayouts)
{
    test::TempDir dir;
    SettingsDir guard(dir.path());
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    std::ofstream(dir / "zelta_layouts.txt", std::ios::binary) << std::string("\0\xfe[layout]\nname=x\n", 18);
    auto app = std::make_unique<App>();
    app->panelHost.loadLayouts();
    EXPECT_TRUE(app->panelHost.layouts.layouts.empty());
    EXPECT_EQ(app->panelHost.layouts.current, -1);
}

}  // namespace
}  // namespace zelt

/*
 * Picks a file through the panel host's dialog by direct calls and checks that the callback has
 * collected exactly one path, the start folder joined with the entry's name.
 */
#include "app/app.h"
#include "app/panels/host.h"
#include "platform/paths.h"
#include "support/test_paths.h"
#include "ui/file_dialog_kinds.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zelt {
namespace {

TEST(FilePicking, ThePickedPathReachesTheCallerOnce)
{
    test::TempDir dir;
    // Set before the App is built and cleared only after the inner scope has destroyed it, so the
    // App's whole life falls under the temporary folder.
    platform::overrideSettingsDir(dir.path());
    std::ofstream(dir / "scan.las") << "x";
    {
        auto app = std::make_unique<App>();
        std::vector<std::string> got;
        ui::FileDialogRequest request = ui::openCloudRequest();
        request.startFolder = dir.path();
        app->panelHost.pickFile(request, [&](const std::string& p) { got.push_back(p); });
        ASSERT_TRUE(app->panelHost.fileDialog.isOpen());
        app->panelHost.fileDialog.pickEntry("scan.las");
        app->panelHost.fileDialog.confirm();
        app->panelHost.fileDialog.cancel();  // already closed: nothing more
        EXPECT_EQ(got, (std::vector<std::string>{(dir / "scan.las").string()}));
    }
    platform::overrideSettingsDir({});
}

}  // namespace
}  // namespace zelt

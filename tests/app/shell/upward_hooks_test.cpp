// The hooks through which the work parts call up to the chrome and the views: bound by the part that answers as
// soon as the App is made (no window, no start-up), each reaching that part's own service.
#include "app/app.h"
#include "app/app_fixture.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/vr/bridge.h"
#include "ui/file_dialog_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

using UpwardHooks = test::AppFixture;

TEST_F(UpwardHooks, AreBoundWhenTheAppIsMadeAndReachTheAnsweringPart)
{
    ASSERT_TRUE(app->onPickFile && app->onPanelShown && app->onSetPanelShown && app->onFocusPanel &&
                app->onVrRunning && app->onCommandView);

    std::string picked = "untouched";
    app->onPickFile(ui::openAnyRequest(), [&](const std::string& path) { picked = path; });
    ASSERT_TRUE(app->panelHost.fileDialog.isOpen()) << "the panel host's own dialog";
    app->panelHost.fileDialog.cancel();
    EXPECT_EQ(picked, "") << "a cancelled pick hands the caller an empty text";

    app->onSetPanelShown("Autosave", true);
    EXPECT_TRUE(app->panelHost.panelShown("Autosave"));
    app->onSetPanelShown("Autosave", false);
    EXPECT_FALSE(app->onPanelShown("Autosave"));
    app->onFocusPanel("Autosave");  // a request the dock takes at its next frame

    EXPECT_FALSE(app->onVrRunning());
    app->vr.vrRunning = true;
    EXPECT_TRUE(app->onVrRunning());
    app->vr.vrRunning = false;

    EXPECT_EQ(app->onCommandView(), app->commands.commandView());
}

}  // namespace
}  // namespace zelt

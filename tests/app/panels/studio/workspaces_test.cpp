// Workspaces as the panel host switches them: how a workspace was left comes back, Reset and the user's default
// lay it out again, Minimal is never stored, and every change reaches the file beside the executable.
#include "app/ui_app_fixture.h"
#include "app/panels/host.h"
#include "scene/vr_shared.h"
#include "platform/file_faults.h"
#include "ui/workspaces.h"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace zelt {
namespace {

struct WorkspacesApp : test::UiAppFixture {
    PanelHost& host() { return app->panelHost; }
    void switchTo(int n, bool reset = false)
    {
        host().requestedWorkspace = n;
        host().resetRequested = reset;
        host().switchWorkspace();
    }
    std::string fileText()
    {
        std::ifstream in(host().workspacesPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(WorkspacesApp, ALeftWorkspaceComesBackAsItWasLeftAndResetForgetsIt)
{
    switchTo(1);
    EXPECT_EQ(host().currentWorkspace, 1);
    EXPECT_EQ(app->shared.statusText(), "Workspace: Drafting");
    EXPECT_TRUE(host().panelShown("Draw / Edit"));
    EXPECT_FALSE(host().panelShown("Open")) << "the built-in layout shows its own panels only";
    ASSERT_GE(host().dock.layout().regionIndexOf("Work plane"), 0);

    host().setPanelShown("Autosave", true);  // the user's own change to Drafting
    switchTo(0);
    EXPECT_TRUE(host().panelShown("Open"));
    EXPECT_FALSE(host().panelShown("Autosave"));
    const ui::WorkspaceState& left = host().workspaces.states[1];
    EXPECT_NE(left.flags.find("Autosave=1;"), std::string::npos) << "Drafting was stored as it was left";
    EXPECT_NE(left.ini.find("[ZeltDock]"), std::string::npos) << "with its docked layout";

    switchTo(1);
    EXPECT_TRUE(host().panelShown("Autosave")) << "it comes back as it was left";
    EXPECT_EQ(host().layoutCountdown, 2) << "its layout is loaded two frames later, outside a frame";

    switchTo(1, true);
    EXPECT_EQ(app->shared.statusText(), "Workspace: Drafting (reset)");
    EXPECT_FALSE(host().panelShown("Autosave")) << "Reset lays it out as built in";

    // Read back by a new start.
    ui::WorkspacesFile read;
    ASSERT_TRUE(ui::parseWorkspaces(fileText(), read));
    EXPECT_EQ(read.current, 1);
}

TEST_F(WorkspacesApp, MinimalIsNeverStoredAndAUserDefaultIsWhatResetBringsBack)
{
    switchTo(6);
    EXPECT_EQ(host().dock.layout().regions.size(), 1u) << "the 3D view alone";
    EXPECT_TRUE(host().panelShown("Spectator 3D"));
    host().setPanelShown("Layers", true);
    switchTo(2);
    EXPECT_TRUE(host().workspaces.states[6].ini.empty()) << "Minimal is rebuilt every time";

    host().setPanelShown("Outliner", true);
    host().setDefaultRequest = 2;
    host().switchWorkspace();
    EXPECT_EQ(app->shared.statusText(), "This layout is now the default of Point cloud -- Reset puts it back");
    host().setPanelShown("Outliner", false);
    switchTo(2, true);
    EXPECT_TRUE(host().panelShown("Outliner")) << "Reset brings the user's default";

    // Back to ZELTA's default: the next frame lays it out afresh.
    host().forgetDefaultRequest = 2;
    host().switchWorkspace();
    EXPECT_TRUE(host().workspaces.defaults[2].ini.empty());
    host().switchWorkspace();
    EXPECT_EQ(app->shared.statusText(), "Workspace: Point cloud (reset)");
    EXPECT_FALSE(host().panelShown("Outliner"));
}

TEST_F(WorkspacesApp, AFullDiskLeavesTheStoredWorkspacesWhole)
{
    switchTo(3);
    const std::string before = fileText();
    ASSERT_FALSE(before.empty());
    {
        platform::FileFailureScope full(platform::FileOp::Write, 1, ENOSPC, 0);
        switchTo(4);
    }
    EXPECT_EQ(fileText(), before);

    // The next start reads the file: the workspace that was current, and nothing of a damaged tail.
    std::ofstream(host().workspacesPath, std::ios::binary) << before.substr(0, before.size() / 2);
    host().currentWorkspace = -1;
    host().loadWorkspaces();
    EXPECT_EQ(host().currentWorkspace, 3);
}

}  // namespace
}  // namespace zelt

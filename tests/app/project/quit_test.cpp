// The quit flow's decisions and the project's small records: what counts as unsaved, what each button of the
// quit question does, and the project info texts.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "platform/paths.h"
#include "project/pack_save.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include "support/headless_imgui.h"

namespace zelt {
namespace {

// One frame asks the question, then the test calls the handlers behind its buttons directly, so no
// click is simulated. closeFlag is the outcome that tells a quit from a dropped one.
TEST(QuitFlow, ARecoveredProjectAsksAndTheButtonsDoWhatTheySay)
{
    test::TempDir dir;
    // Settings are written under the temporary folder until the empty override at the end of the
    // test.
    platform::overrideSettingsDir(dir.path());
    ImGuiContext* ctx = test::createHeadlessImGui(ImVec2(1600, 900));
    {
        // The inner block ends the App's life before the ImGui context is destroyed and before the
        // settings override is lifted.
        App app;
        app.project.projectRecovered = true;
        app.project.noteSavedStateWhenSettled();
        EXPECT_TRUE(app.project.hasUnsavedChanges()) << "a recovered project counts as changed";
        app.project.quitRequested = true;
        ImGui::NewFrame();
        app.project.drawModalDialogs();
        EXPECT_TRUE(ImGui::IsPopupOpen("Exit ZELTA?##exit"));
        ImGui::Render();
        EXPECT_FALSE(app.closeFlag) << "the question is asked instead";

        app.project.saveAndQuit();
        EXPECT_TRUE(app.project.saveAsRequested);
        // A landing uses up the pending quit even when it failed. The successful landing that
        // follows therefore finds nothing pending, and only a new saveAndQuit arms the quit again.
        app.project.quitSaveLanded(false);
        EXPECT_FALSE(app.closeFlag) << "a failed save drops the quit";
        app.project.quitSaveLanded(true);
        EXPECT_FALSE(app.closeFlag) << "and a later save does not quit";
        app.project.saveAndQuit();
        app.project.quitSaveLanded(true);
        EXPECT_TRUE(app.closeFlag);

        // A second App is needed because closeFlag is already set on the first one.
        App other;
        other.project.projectPath = (dir / "site.zelta").string();
        // The parked edits lie beside the project under its full name plus ".edits". The unnamed
        // stream closes at the end of this statement, so the file is complete on disk before the
        // quit looks for it.
        std::ofstream(dir / "site.zelta.edits") << "parked";
        other.project.quitDiscardingChanges();
        EXPECT_TRUE(other.closeFlag);
        EXPECT_FALSE(std::filesystem::exists(dir / "site.zelta.edits")) << "Quit drops the parked point edits";

        EXPECT_EQ(other.project.autosaveLine(), "");
        // Only the file name reaches the line, not its folder, and the file need not exist. With
        // lastFile still set, switching autosave off below replaces the line, so the off state is
        // tested first.
        other.project.autosave.lastFile = "/jobs/site_autosave.zelta";
        EXPECT_EQ(other.project.autosaveLine(), "Last autosave: site_autosave.zelta (Open > Load last autosave).");
        other.project.autosave.on = false;
        EXPECT_EQ(other.project.autosaveLine(), "Autosave is off (View > Autosave).");
    }
    ImGui::DestroyContext(ctx);
    platform::overrideSettingsDir({});
}

// The "Saving project" window and the quit question are both top-level modals: a close asked for while the
// window shows waits for the save, then asks or closes as the landed save leaves the project.
TEST(QuitFlow, ACloseAskedDuringASaveWaitsForItsLandingThenAsksOrCloses)
{
    struct Case {
        const char* name;
        bool unsaved;
    };
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    for (const Case& c : {Case{"changes left", true}, Case{"nothing left", false}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own context, so a popup left open by the first cannot show up as open
        // in the second.
        ImGuiContext* ctx = test::createHeadlessImGui(ImVec2(1600, 900));
        {
            App app;
            app.project.projectRecovered = c.unsaved;
            app.project.noteSavedStateWhenSettled();
            ASSERT_EQ(app.project.hasUnsavedChanges(), c.unsaved);
            // No worker runs here: a state marked as running stands for the save, and the test
            // alone decides when it lands.
            auto save = std::make_shared<PackSaveState>();
            save->progress.mode = PackSaveMode::Quiet;
            save->running = true;
            app.project.packSave = save;
            app.project.saveClock = [] { return 1.0; };  // the save has run for a second: its window shows
            bool saving = false, asking = false;
            // IsPopupOpen works out a popup's id from the current window, so both flags are read
            // between NewFrame and Render. After several frames they hold what the last one
            // showed.
            const auto frames = [&](int count) {
                for (int i = 0; i < count; ++i) {
                    ImGui::NewFrame();
                    app.project.drawSaveProgress();
                    app.project.drawModalDialogs();
                    saving = ImGui::IsPopupOpen("Saving project##packsave");
                    asking = ImGui::IsPopupOpen("Exit ZELTA?##exit");
                    ImGui::Render();
                }
            };
            // The save's window is open before the close is asked for, which is the order under
            // test.
            frames(1);
            app.project.quitRequested = true;
            frames(4);
            EXPECT_TRUE(saving) << "the save's window stays";
            EXPECT_FALSE(asking);
            EXPECT_TRUE(app.project.quitRequested) << "the close waits for the save";
            EXPECT_FALSE(app.closeFlag);

            // The local pointer still holds the state. What the flow sees as a landing is its own
            // packSave being null.
            app.project.packSave.reset();  // landed
            frames(4);
            EXPECT_FALSE(saving);
            // With changes left the question opens and closeFlag stays false; with nothing left no
            // question comes and closeFlag is set.
            EXPECT_EQ(asking, c.unsaved);
            EXPECT_EQ(app.closeFlag, !c.unsaved);
        }
        ImGui::DestroyContext(ctx);
    }
    platform::overrideSettingsDir({});
}

TEST(ProjectRecords, InfoTextsAreCutToTheirBuffersAndGeneratedCloudsAreFoundByPath)
{
    App app;
    // The job number's 100 letters come back as 63, which with the terminator makes 64 characters.
    app.project.setProjectInfo("Bridge", "City", "", std::string(100, 'j'), "Ann", "n");
    EXPECT_STREQ(app.project.projectInfo.project, "Bridge");
    EXPECT_EQ(std::string(app.project.projectInfo.jobNumber), std::string(63, 'j'));
    EXPECT_STREQ(app.project.projectInfo.notes, "n");
    // Each session has its own file for a project never saved.
    EXPECT_EQ(app.project.autosaveTarget.filename().string().rfind("Untitled-", 0), 0u);
    EXPECT_TRUE(hasAutosaveName(app.project.autosaveTarget.string()));
    EXPECT_EQ(app.project.autosaveTarget.parent_path().filename(), "Autosave");

    auto copy = std::make_shared<const LoadedOctree>();
    // Generated clouds are found by their whole key, so the part before "::" alone finds nothing.
    app.cloudList.generatedClouds["scan.laz::copy1"] = copy;
    EXPECT_EQ(app.cloudList.pathSharedEntry("scan.laz::copy1"), copy);
    EXPECT_EQ(app.cloudList.pathSharedEntry("scan.laz"), nullptr);
}

TEST(CloudLookups, ByPathNeedsALoadedCloudAndNormalsComeOnePerPoint)
{
    App app;
    app.cloudList.clouds.resize(3);
    // Slots 0 and 1 share a path, and the lookup passes over the one without an octree and returns
    // 1.
    app.cloudList.clouds[0].sourcePath = "a.las";  // not loaded
    app.cloudList.clouds[1].sourcePath = "a.las";
    app.cloudList.clouds[1].octree = std::make_shared<LoadedOctree>();
    app.cloudList.clouds[1].octree->points.resize(3);
    app.cloudList.clouds[1].octree->normals.resize(3);
    app.cloudList.clouds[2].sourcePath = "b.las";
    app.cloudList.clouds[2].octree = std::make_shared<LoadedOctree>();
    app.cloudList.clouds[2].octree->points.resize(3);
    // Two normals for three points count as no normals.
    app.cloudList.clouds[2].octree->normals.resize(2);
    EXPECT_EQ(app.cloudList.cloudIndexByPath("a.las"), 1);
    EXPECT_EQ(app.cloudList.cloudIndexByPath(""), -1);
    EXPECT_EQ(app.cloudList.cloudIndexByPath("A.las"), -1) << "byte for byte";
    EXPECT_FALSE(app.cloudList.cloudHasNormals(0));
    EXPECT_TRUE(app.cloudList.cloudHasNormals(1));
    EXPECT_FALSE(app.cloudList.cloudHasNormals(2));
    // An index past the three slots answers false.
    EXPECT_FALSE(app.cloudList.cloudHasNormals(7));
}

TEST(RecentClouds, ALandedCloudGoesToTheFrontOnceAndDuplicatesStayOut)
{
    test::TempDir dir;
    platform::overrideSettingsDir(dir.path());
    {
        App app;
        // Nine names go into a list of eight: c8 to c1 remain and c0 drops out. Landing c3 then
        // moves it up without a second entry, giving c3, c8, c7, c6, c5, c4, c2, c1.
        for (int i = 0; i < 9; ++i) app.cloudList.pushRecentFile("c" + std::to_string(i) + ".las");
        app.cloudList.noteLandedInRecent("c3.las");
        // Neither a generated cloud nor an empty path enters the list, so c3 stays in front.
        app.cloudList.generatedClouds["c9.las::copy"] = std::make_shared<const LoadedOctree>();
        app.cloudList.noteLandedInRecent("c9.las::copy");
        app.cloudList.noteLandedInRecent("");
        ASSERT_EQ(app.cloudList.recentClouds.size(), 8u);
        EXPECT_EQ(app.cloudList.recentClouds[0], "c3.las");
        EXPECT_EQ(app.cloudList.recentClouds[1], "c8.las");
        EXPECT_EQ(app.cloudList.recentClouds[7], "c1.las") << "the oldest fell off";
        // The App is still alive here, so the file cannot come from a save at shutdown.
        std::ifstream in(dir / "zelta_recent.txt");
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, "c3.las") << "saved at once";

        app.cloudList.clouds.resize(2);
        app.cloudList.clouds[1].octree = std::make_shared<LoadedOctree>();
        app.cloudList.clouds[1].name = "bridge";
        app.cloudList.selectCloudByRequest(0);
        EXPECT_EQ(app.cloudList.selectedCloud, -1) << "a slot without a cloud is not selected";
        app.cloudList.selectCloudByRequest(1);
        EXPECT_EQ(app.cloudList.selectedCloud, 1);
        EXPECT_EQ(app.shared.statusText(), "Selected cloud: bridge");
    }
    platform::overrideSettingsDir({});
}

}  // namespace
}  // namespace zelt

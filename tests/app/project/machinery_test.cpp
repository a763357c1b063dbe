// The project machinery's turn: its steps in their order, an idle turn that does nothing, the open and join
// requests, the open that waits for a save, and the "Loading project" window.
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "scene/vr_shared.h"
#include "analysis/analysis_settings.h"
#include "app/project/machinery.h"
#include "core/json_value.h"
#include "platform/paths.h"
#include "project/project_file.h"
#include "project/project_load.h"
#include "support/headless_imgui.h"
#include "support/test_files.h"
#include "support/test_paths.h"
#include "ui/command_search.h"
#include "ui/main_menu.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

// Stands in for the real machinery: each step does nothing but write down its own name, so the
// test sees the calling order without an App or a UI. `override` turns a step renamed in the
// interface into a compile error here.
class RecordingSteps final : public ProjectMachinerySteps {
public:
    // One entry per call, in calling order; a step that ran twice shows up twice.
    std::vector<std::string> seen;
// `#name` makes the recorded text from the method's own identifier, so the two cannot drift apart.
// The order of the lines below has no effect on the test; only the order of the calls has.
#define ZELT_STEP(name) \
    void name() override { seen.push_back(#name); }
    ZELT_STEP(reloadChangedRecentLists)
    ZELT_STEP(createLoadHolder)
    ZELT_STEP(landProject)
    ZELT_STEP(packSavePump)
    ZELT_STEP(takeJoinAnswer)
    ZELT_STEP(saveChangedScales)
    ZELT_STEP(registrationPairJob)
    ZELT_STEP(batchRegistrationPump)
    ZELT_STEP(globalSearchEnd)
    ZELT_STEP(pendingCloudLinks)
    ZELT_STEP(alignmentQueue)
    ZELT_STEP(subsystemPumps)
    ZELT_STEP(rebuildJobProgress)
    ZELT_STEP(loadingProjectWindow)
    ZELT_STEP(savedCloudHandOver)
    ZELT_STEP(saveAsRequest)
    ZELT_STEP(saveRequest)
    ZELT_STEP(openRequest)
    ZELT_STEP(pendingOpenAndJoin)
    ZELT_STEP(projectSavedWindow)
    ZELT_STEP(openAfterSave)
    ZELT_STEP(saveFirstAndNewCloud)
    ZELT_STEP(dxfImportWindow)
    ZELT_STEP(saveAsDefaultAndStartupOpens)
    ZELT_STEP(unloadCloudQuestion)
    ZELT_STEP(globalShiftQuestions)
    ZELT_STEP(alignmentResultWindow)
    ZELT_STEP(colourScalesWindow)
    ZELT_STEP(recapWriterChoice)
    ZELT_STEP(cloudSavedWindows)
    ZELT_STEP(octreeRebuildEnd)
    ZELT_STEP(cloudMergeResult)
    ZELT_STEP(buildOctreeQuestion)
#undef ZELT_STEP
};

TEST(ProjectMachineryOrder, EveryStepRunsOnceInItsPlace)
{
    RecordingSteps steps;
    runProjectMachinery(steps);
    // The jobs land first, then the progress list and the requests, then the windows; the start-up openings
    // come after the save and import windows, and the cloud-file questions close the turn.
    const std::vector<std::string> order = {
        "reloadChangedRecentLists", "createLoadHolder", "landProject", "packSavePump", "takeJoinAnswer",
        "saveChangedScales", "registrationPairJob", "batchRegistrationPump", "globalSearchEnd", "pendingCloudLinks",
        "alignmentQueue", "subsystemPumps", "rebuildJobProgress", "loadingProjectWindow", "savedCloudHandOver",
        "saveAsRequest", "saveRequest", "openRequest", "pendingOpenAndJoin", "projectSavedWindow", "openAfterSave",
        "saveFirstAndNewCloud", "dxfImportWindow", "saveAsDefaultAndStartupOpens", "unloadCloudQuestion",
        "globalShiftQuestions", "alignmentResultWindow", "colourScalesWindow", "recapWriterChoice",
        "cloudSavedWindows", "octreeRebuildEnd", "cloudMergeResult", "buildOctreeQuestion"};
    // Comparing whole vectors catches a step that is missing, doubled or moved, not just a wrong
    // set of names.
    EXPECT_EQ(steps.seen, order);
    EXPECT_EQ(steps.seen.size(), 33u);
}

// Gives each test its own App, headless UI context and temporary folder. The folder is a member of
// the fixture, so it is still there when TearDown destroys the App.
struct ProjectMachinery : ::testing::Test {
    test::TempDir dir;
    ImGuiContext* ctx = nullptr;
    std::unique_ptr<App> app;
    void SetUp() override
    {
        ctx = test::createHeadlessImGui();
        // Comes before the App is built, so settings it looks up while starting are looked for in
        // the temporary folder.
        platform::overrideSettingsDir(dir / "settings");
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the App goes while its UI context exists and the settings folder
        // is still redirected.
        app.reset();
        platform::overrideSettingsDir({});
        ImGui::DestroyContext(ctx);
    }
    // One turn; whether the named popup was open at its end.
    bool turn(const char* popup = "")
    {
        // ImGui asserts a time step above zero once the first frame has passed, and no window
        // system sets one here.
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        // Emptied before each turn, so the entries a test finds afterwards are those of the latest
        // turn.
        app->project.jobProgress.clear();
        app->project.projectMachinery();
        // Asked before Render, because ImGui hashes the name against the current window, and there
        // is one only inside a frame. The default empty name skips the question and gives false.
        const bool open = *popup && ImGui::IsPopupOpen(popup);
        ImGui::Render();
        return open;
    }
    // The first flag ignores the name and the second looks at the whole popup stack, so a popup at
    // any depth counts.
    bool anyPopupOpen() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }
    // Waits for the worker only; landing the result takes a turn afterwards. Returns at once when
    // there is no load or none is running, and gives up silently after 1000 waits of 5 ms, about
    // five seconds, so the callers' own checks have to notice a load that hangs.
    void waitForLoad()
    {
        for (int i = 0; i < 1000 && app->project.projectLoad && app->project.projectLoad->running.load() &&
                        !app->project.projectLoad->done.load();
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Saves an empty scene as a JSON project. A failed save is reported with EXPECT, since ASSERT
    // cannot return from a function with a result; the path comes back either way.
    std::string writeProject(const std::string& name)
    {
        VrShared scene;
        std::string error;
        const std::string path = (dir / name).string();
        EXPECT_TRUE(saveProjectJsonFile(path, scene, ProjectSaveInputs{}, error)) << error;
        return path;
    }
};

TEST_F(ProjectMachinery, AnIdleTurnAddsNoWorkAndChangesNothing)
{
    // Several turns, so a step that stays quiet at first but acts on a later turn is caught too.
    // The frame is written out here because the popups are checked before Render.
    for (int i = 0; i < 3; ++i) {
        ImGui::GetIO().DeltaTime = 0.1f;
        ImGui::NewFrame();
        app->project.jobProgress.clear();
        app->project.projectMachinery();
        EXPECT_TRUE(app->project.jobProgress.empty());
        EXPECT_FALSE(anyPopupOpen());
        ImGui::Render();
    }
    // ASSERT, as the next line dereferences the holder. An idle machinery has a holder whose
    // `running` is false, not a null one.
    ASSERT_TRUE(app->project.projectLoad) << "the first turn makes the idle load holder";
    EXPECT_FALSE(app->project.projectLoad->running.load());
    EXPECT_TRUE(app->shared.statusText().empty());
    EXPECT_TRUE(app->project.projectMessage.empty());
    EXPECT_TRUE(app->cloudList.queuedOpens.empty());
    EXPECT_FALSE(app->project.projectOpening);
}

TEST_F(ProjectMachinery, TheLoadingWindowShowsWhileALoadRunsAndClosesByItself)
{
    // The test plays the worker's part on this job: it reports the progress, writes the error and
    // sets `done` itself, so each stage lasts exactly as long as the test wants.
    auto job = std::make_shared<ProjectLoadJob>();
    prepareProjectLoad(*job, "/data/site.zelta", true, false, false);
    job->reportProgress(0.4f, "Layers");
    app->project.projectLoad = job;
    turn();
    EXPECT_TRUE(turn("Loading project"));
    // Two turns have run, yet there is one entry: the list is rebuilt each turn and does not grow.
    ASSERT_EQ(app->project.jobProgress.size(), 1u);
    EXPECT_STREQ(app->project.jobProgress[0].title, "Loading project");
    EXPECT_FLOAT_EQ(app->project.jobProgress[0].fraction, 0.4f);
    EXPECT_EQ(app->project.jobProgress[0].detail, "Layers");
    // The load fails: it lands, and the window goes without a click.
    job->error = "/data/site.zelta is damaged.";
    // Stored after the error is written, because `done` is the signal that the job can be landed;
    // the other way round, the result could be taken without its message.
    job->done.store(1);
    turn();
    // The landing turn has passed, so this one must find the popup gone and, as the check below
    // shows, add no progress entry.
    EXPECT_FALSE(turn("Loading project"));
    EXPECT_EQ(app->project.projectMessage, "Load failed: /data/site.zelta is damaged.");
    EXPECT_TRUE(app->project.jobProgress.empty());
}

TEST_F(ProjectMachinery, AJoinAskedWithAnOpenInOneFrameWaitsForTheOpenInsteadOfBeingLost)
{
    const std::string open = writeProject("open.json"), join = writeProject("join.json");
    // Both requests are set before a single turn runs, which is the collision under test: there is
    // one load holder for the two of them.
    app->project.pendingOpenPath = open;
    app->project.pendingJoinPath = join;
    turn();
    ASSERT_TRUE(app->project.projectLoad);
    EXPECT_EQ(app->project.projectLoad->path, open);
    EXPECT_FALSE(app->project.projectLoad->join);
    EXPECT_EQ(app->project.pendingJoinPath, join) << "the join stays pending while the open runs";
    // Each round lets the running load finish and gives the machinery a turn to land it and move
    // on. The loop ends when the holder's path is no longer the opened one; if 50 rounds do not
    // bring that, the path check below fails.
    for (int i = 0; i < 50 && app->project.projectLoad->path == open; ++i) {
        waitForLoad();
        turn();
    }
    EXPECT_EQ(app->project.projectLoad->path, join);
    EXPECT_TRUE(app->project.projectLoad->join);
    EXPECT_TRUE(app->project.pendingJoinPath.empty());
    waitForLoad();
    turn();
    EXPECT_EQ(app->project.projectMessage, "Project joined.");
}

TEST_F(ProjectMachinery, OpeningOverUnsavedWorkAsksFirstAndOpensOnlyWhenTheSaveHappened)
{
    const std::string next = writeProject("next.json");
    // Nothing unsaved: the project opens at the next turn.
    app->project.savedStateHash = app->project.projectStateHash();
    // With the saved hash equal to the current one, nothing counts as unsaved. The call itself
    // only leaves the path in `pendingOpenPath`; a turn would start the load.
    app->project.openProjectFile(next);
    EXPECT_EQ(app->project.pendingOpenPath, next);
    // Dropped so that the later turn does not start this load, and so that an empty path after the
    // second call proves that call set nothing.
    app->project.pendingOpenPath.clear();

    // Unsaved work: the question comes instead of the open.
    app->shared.editDrawing([](draw::Drawing& d) { return d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0})) != 0; });
    ASSERT_TRUE(app->project.hasUnsavedChanges());
    app->project.openProjectFile(next);
    EXPECT_TRUE(app->project.pendingOpenPath.empty());
    EXPECT_TRUE(turn("Save the current project?##openask"));

    // "Save first" with a save that did not happen (cancelled): nothing opens, and the status line says so.
    app->project.openAfterSave = true;
    // Flag and path together are the state of an open that waits for a save. The project still has
    // its unsaved line, so to `openWhenSaved` the save did not happen.
    app->project.openAfterSavePath = next;
    ImGui::GetIO().DeltaTime = 0.1f;
    // A bare frame without the machinery, so the question can be closed while the waiting open
    // stays untouched for the direct call below.
    ImGui::NewFrame();
    ImGui::ClosePopupsOverWindow(nullptr, false);  // the question was answered
    ImGui::Render();
    app->project.openWhenSaved();
    EXPECT_TRUE(app->project.pendingOpenPath.empty());
    EXPECT_EQ(app->shared.statusText(),
              "Not opened: the current project was not saved, so next.json was not opened over it.");
    // The waiting open is given up, not kept, so a save made later for another reason does not
    // bring it back.
    EXPECT_FALSE(app->project.openAfterSave);

    // A save that happened: the open follows.
    app->project.savedStateHash = app->project.projectStateHash();
    // Set again, because the refused attempt above cleared the flag. The drawn line is still
    // there; only the saved hash has changed, and that alone decides that the work is saved.
    app->project.openAfterSave = true;
    app->project.openAfterSavePath = next;
    app->project.openWhenSaved();
    EXPECT_EQ(app->project.pendingOpenPath, next);
}

TEST_F(ProjectMachinery, ASaveRequestOfAProjectWithoutAPackAsksForAFile)
{
    // An untitled project and an old JSON project both have to ask for a file; only an existing
    // pack is saved where it is.
    struct Case {
        std::string path;
        bool picks;
    } cases[] = {{"", true}, {(dir / "old.json").string(), true}, {(dir / "site.ZELTA").string(), false}};
    // The file holds the magic and no project. That is enough here, because the hook below
    // replaces the real save.
    test::writeFile(dir / "site.ZELTA", "ZELTAPK1");  // a pack by its magic: upper case saves in place
    for (const Case& c : cases) {
        int picked = 0, saved = 0;
        // Both hooks are set anew in each round, since they capture that round's counters by
        // reference.
        app->project.pickSaveAsPath = [&](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
            ++picked;
            done(std::string());  // cancelled
        };
        app->project.packSaveStart = [&](const std::string&, int) { ++saved; };
        app->project.projectPath = c.path;
        app->project.saveRequested = true;
        turn();
        // The request is used up by one turn even when the user cancels; otherwise the question
        // would return every frame.
        EXPECT_FALSE(app->project.saveRequested);
        // For old.json the picker runs once and its cancelled answer starts no save, giving 1 and
        // 0; site.ZELTA gives 0 and 1.
        EXPECT_EQ(picked, c.picks ? 1 : 0) << c.path;
        EXPECT_EQ(saved, c.picks ? 0 : 1) << c.path;
    }
}


TEST_F(ProjectMachinery, TheSearchAndTheFileMenuRaiseTheProjectRequestsTheMachineryCarriesOut)
{
    std::vector<ui::SearchEntry> entries;
    app->panelHost.buildSearchEntries(entries);
    // Runs the first entry whose label matches exactly. False means no such entry, so a renamed
    // command fails the ASSERT around the call.
    auto run = [&entries](const std::string& label) {
        for (const auto& e : entries)
            if (e.label == label) {
                e.action();
                return true;
            }
        return false;
    };
    // Open project...: the machinery's next turn asks for the project through the program's file dialog.
    ASSERT_TRUE(run("Open project..."));
    // The action only raises the flag; the dialog appears when the next turn takes the request.
    EXPECT_TRUE(app->project.openRequested);
    turn();
    EXPECT_FALSE(app->project.openRequested);
    EXPECT_TRUE(app->panelHost.fileDialog.isOpen()) << "the project file dialog opens";
    // Closed again so the dialog does not stay open during the turns that follow.
    app->panelHost.fileDialog.cancel();
    // Save project as...: asks where.
    int picked = 0;
    app->project.pickSaveAsPath = [&](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
        ++picked;
        done(std::string());
    };
    ASSERT_TRUE(run("Save project as..."));
    turn();
    EXPECT_EQ(picked, 1);
    // Autosave now: an autosave starts at once.
    app->project.untitledAutosavePath = (dir / "as" / "Untitled-1-1_autosave.zelta").string();
    ASSERT_TRUE(run("Autosave now"));
    // Checked before any turn: either a save is already running or a message tells how the request
    // ended.
    EXPECT_TRUE(app->project.packSave || !app->project.autosaveMessage.empty()) << "the autosave was asked for";
    // The save is landed by the turns, so sleeping alone would not clear `packSave`. The limit is
    // 500 waits of 10 ms, about five seconds.
    for (int i = 0; i < 500 && app->project.packSave; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        turn();
    }
    // The test never makes the "as" folder, so the file can exist only if the autosave created its
    // folder as well.
    EXPECT_TRUE(std::filesystem::exists(app->project.untitledAutosavePath)) << app->project.autosaveMessage;
    // File > Save as default starting project: written by the machinery's turn.
    app->project.defaultProjectPath = dir / "zelta_default.json";
    app->analysis.settings.hcMinor = 0.75f;  // a Beta tools setting the user changed: the default keeps it
    const ui::MainMenuHooks hooks = app->panelHost.mainMenuHooks();
    // Calling an empty hook would throw, so it is checked first.
    ASSERT_TRUE(hooks.saveDefault);
    hooks.saveDefault();
    EXPECT_TRUE(app->project.saveAsDefaultRequested);
    turn();
    EXPECT_FALSE(app->project.saveAsDefaultRequested);
    EXPECT_TRUE(std::filesystem::exists(dir / "zelta_default.json")) << app->project.projectMessage;
    JsonValue document;
    ASSERT_TRUE(JsonValue::parse(test::readFile(dir / "zelta_default.json"), document));
    AnalysisSettings back;
    // The analysis settings are stored as text inside the project's JSON, so they are read in two
    // stages: the document first, then the string under "betaPanel".
    loadAnalysisSettings(back, document.get("betaPanel").asString());
    // Exact comparison works because 0.75 has an exact binary form; a value such as 0.1 could come
    // back slightly different from its text.
    EXPECT_EQ(back.hcMinor, 0.75f) << document.get("betaPanel").asString();
}

}  // namespace
}  // namespace zelt

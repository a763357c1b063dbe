// Clouds opened into a project: the save-first question for an unsaved project, work-folder octrees for a
// saved one, saving a newly built cloud into the project and releasing the work folders afterwards.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "platform/utf8_path.h"
#include "cloud/scans/work_folders.h"
#include "platform/paths.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Calls the steps of the project flow by hand, in the order a test wants, with the project and its
// work folders under a temporary directory. Without a project path, requestSaveFirst holds back an
// open and registerCloudSource records nothing; makePackProject changes both answers. Registered
// clouds land in cloudWorkDirs, which also decides where octreePathFor points, until
// releaseCloudWorkDirs drops the entries no cloud slot needs. saveNewCloudIntoProject is the step
// that is called repeatedly: it resumes or drops a held open, or starts the pending save once
// nothing blocks it.
struct ProjectClouds : ::testing::Test {
    test::TempDir dir;
    // Held by pointer so that SetUp can construct it after the directories are redirected; a plain
    // member would be built before SetUp runs.
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // Destroyed first, while the settings directory and the hooks still point into the
        // temporary directory.
        app.reset();
        // The hooks outlive the fixture, so a default set is put back for the tests that follow.
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    void makePackProject()
    {
        app->project.projectPath = utf8Of(dir / "site.ZELTA");
        // Writes 64 bytes, the 8 characters of the mark and 56 zero bytes. There is no scene in
        // it; the tests need only a project path with such a file behind it.
        std::ofstream(dir / "site.ZELTA", std::ios::binary) << "ZELTAPK1" << std::string(56, '\0');
    }
    void frameWithKey(ImGuiKey key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[key] = 100 + key;
        // Set before NewFrame, which is where ImGui samples the keys, and let go after Render so
        // that the key is not still held in a later frame.
        io.KeysDown[100 + key] = true;
        ImGui::NewFrame();
        app->project.drawSaveFirstModal();
        ImGui::Render();
        io.KeysDown[100 + key] = false;
    }
};

TEST_F(ProjectClouds, AnUnsavedProjectAsksForASaveAndTheOpenWaitsForIt)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    int opened = 0;
    // True means the open was taken over: the callback is kept, not run, and the folder of the
    // given path is remembered. For "/scans/site/a.las" that is "/scans/site".
    ASSERT_TRUE(app->project.requestSaveFirst([&] { ++opened; }, "/scans/site/a.las"));
    EXPECT_EQ(app->project.pendingCloudFolder, "/scans/site");
    // A frame without a key comes first, so the modal is already open when the key press arrives.
    ImGui::NewFrame();
    app->project.drawSaveFirstModal();
    EXPECT_TRUE(ImGui::IsPopupOpen("Save the project first"));
    ImGui::Render();

    // Escape is Cancel: nothing opens.
    frameWithKey(ImGuiKey_Escape);
    EXPECT_FALSE(app->project.saveFirstModal);
    // The held callback must go together with the modal, or a later save could still run an open
    // the user cancelled.
    EXPECT_FALSE(app->project.pendingCloudContinuation);
    EXPECT_EQ(app->shared.statusText(), "Not opened: a point cloud opens into a saved project.");

    // Enter is Save; a save that never made a pack drops the open with a sentence.
    ASSERT_TRUE(app->project.requestSaveFirst([&] { ++opened; }, "/scans/site/a.las"));
    ImGui::NewFrame();
    app->project.drawSaveFirstModal();
    ImGui::Render();
    frameWithKey(ImGuiKey_Enter);
    EXPECT_TRUE(app->project.saveFirstWaiting);
    EXPECT_TRUE(app->project.saveRequested);
    // Called while saveRequested is still set, so the outcome of the save is unknown and the open
    // has to stay held.
    app->project.saveNewCloudIntoProject();
    EXPECT_TRUE(app->project.saveFirstWaiting) << "the requested save has not been handled yet";
    app->project.saveRequested = false;  // the file dialog of the save was cancelled
    app->project.saveNewCloudIntoProject();
    EXPECT_FALSE(app->project.saveFirstWaiting);
    // Covers both refusals above, the cancelled question and the save that never produced a pack.
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(app->shared.statusText(), "Not opened: the project was not saved.");

    // A save that made the project a pack runs the open.
    ASSERT_TRUE(app->project.requestSaveFirst([&] { ++opened; }, ""));
    EXPECT_EQ(app->project.pendingCloudFolder, "");
    // Sets the state that Enter would leave, without drawing the modal again. With saveRequested
    // false and a pack in place, the next call runs the callback once.
    app->project.saveFirstWaiting = true;
    makePackProject();
    app->project.saveNewCloudIntoProject();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(app->project.requestSaveFirst([&] { ++opened; }, "/x/b.las")) << "a saved project opens at once";
    ImGui::DestroyContext(ctx);
}

TEST_F(ProjectClouds, NewOctreesGoToOneWorkFolderAndAnExistingOneIsUsedAsItIs)
{
    // An octree folder with a metadata.json beside old.las is what makes that cloud count as
    // already built.
    fs::create_directories(dir / "scans" / "old.octree");
    std::ofstream(dir / "scans" / "old.octree" / "metadata.json") << "{}";
    const std::string a = utf8Of(dir / "scans" / "a.las"), b = utf8Of(dir / "scans" / "b.laz");
    const std::string old = utf8Of(dir / "scans" / "old.las");
    app->project.registerCloudSource(a, false);
    EXPECT_TRUE(app->project.cloudWorkDirs.empty()) << "nothing is registered without a saved project";
    makePackProject();
    app->project.registerCloudSource(a, false);
    app->project.registerCloudSource(b, false);
    // The clouds are registered in the order a, b, old; the number comparison below relies on a
    // coming before b.
    app->project.registerCloudSource(old, false);
    ASSERT_EQ(app->project.cloudWorkDirs.size(), 2u);
    // Uses count because operator[] would insert an entry for the cloud that must have none.
    EXPECT_EQ(app->project.cloudWorkDirs.count(old), 0u);
    const fs::path wa = pathFromUtf8(app->project.cloudWorkDirs[a].workDir), wb = pathFromUtf8(app->project.cloudWorkDirs[b].workDir);
    EXPECT_EQ(wa.parent_path(), wb.parent_path()) << "one hidden work folder for the folder of the clouds";
    EXPECT_EQ(wa.parent_path().parent_path(), dir / "scans");
    // stoi reads the leading digits and stops at the underscore, so a folder named 12_a.octree
    // would give 12. The later registration must get the higher number.
    const int na = std::stoi(wa.filename().string()), nb = std::stoi(wb.filename().string());
    EXPECT_LT(na, nb);
    EXPECT_EQ(wa.filename().string().substr(wa.filename().string().find('_')), "_a.octree");
    EXPECT_EQ(octreePathFor(pathFromUtf8(a)), wa) << "the load builds the octree in the work folder";

    // A cloud made by an operation with no usable folder and no project path goes to the work root.
    app->project.projectPath.clear();
    // The folder passed in does not exist and the project path is empty, so neither can hold the
    // new file. The folder that is chosen instead must exist on return, ready for the operation to
    // write into.
    const std::string made = app->project.newWorkCloudPath(utf8Of(dir / "missing"), "merged");
    EXPECT_EQ(pathFromUtf8(made).filename(), "merged.las");
    EXPECT_TRUE(fs::is_directory(pathFromUtf8(made).parent_path()));
    EXPECT_EQ(app->project.cloudWorkDirs[made].octreeDir, "");
}

TEST_F(ProjectClouds, ACloudThePackHoldsGetsNoWorkFolderUnlessAJobWroteItAnew)
{
    makePackProject();
    const std::string held = utf8Of(dir / "scans" / "held.las");
    pack::CloudEntry entry;
    entry.name = held;
    // The entry in cloudSources is what marks the cloud as held by the pack; an empty PackFile
    // will do, as no points are read.
    app->project.cloudSources[held] = OctreeSource::forPack(std::make_shared<pack::PackFile>(), entry);
    app->project.registerCloudSource(held, false);
    EXPECT_TRUE(app->project.cloudWorkDirs.empty()) << "the open reads the cloud from the pack";
    EXPECT_EQ(octreePathFor(pathFromUtf8(held)), dir / "scans" / "held.octree");
    // The second argument says the file was just written. It overrides the pack's copy, which
    // would otherwise be opened in place of the new points.
    app->project.registerCloudSource(held, true);
    EXPECT_EQ(app->project.cloudWorkDirs.count(held), 1u) << "a file a job has just written is built anew";
}

TEST_F(ProjectClouds, ALandedWorkCloudIsSavedWhenIdleAndItsFolderGoesAfterTheSave)
{
    makePackProject();
    const std::string a = utf8Of(dir / "a.las");
    app->project.registerCloudSource(a, false);
    ASSERT_EQ(app->project.cloudWorkDirs.size(), 1u);
    const fs::path work = pathFromUtf8(app->project.cloudWorkDirs[a].workDir);
    // The test makes the folder and a file in it, so that the release at the end has something
    // real to delete.
    fs::create_directories(work);
    std::ofstream(work / "points.bin") << "x";
    std::vector<std::pair<std::string, int>> saves;
    // Records the call instead of saving, so the test can count how many saves were started and
    // with which path.
    app->project.packSaveStart = [&](const std::string& path, int mode) { saves.emplace_back(path, mode); };
    // Set once only: the two blocked calls below must leave it set, or the third would have
    // nothing to save.
    app->project.newCloudSavePending = true;
    app->cloudList.queuedOpens = {"/other.las"};
    app->project.saveNewCloudIntoProject();
    EXPECT_TRUE(saves.empty()) << "not while clouds are queued";
    app->cloudList.queuedOpens.clear();
    app->project.quitQuestionOpen = true;
    app->project.saveNewCloudIntoProject();
    EXPECT_TRUE(saves.empty()) << "not behind the quit question";
    app->project.quitQuestionOpen = false;
    app->project.saveNewCloudIntoProject();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], std::make_pair(app->project.projectPath, 1));
    EXPECT_EQ(app->shared.statusText(), "Saving the new cloud into the project...");

    // A cloud still read from its work folder keeps it; one no slot holds any more loses it.
    auto cloud = std::make_shared<LoadedOctree>();
    CloudSlot slot;
    slot.octree = cloud;
    slot.sourcePath = a;
    app->cloudList.clouds.push_back(slot);
    app->project.releaseCloudWorkDirs();
    EXPECT_EQ(app->project.cloudWorkDirs.size(), 1u);
    EXPECT_TRUE(fs::exists(work));
    // The local pointer still holds the octree, so what decides the release is the list of slots,
    // not whether the octree object is alive.
    app->cloudList.clouds.clear();
    app->project.releaseCloudWorkDirs();
    EXPECT_TRUE(app->project.cloudWorkDirs.empty());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(work.parent_path())) << "the emptied work folder goes too";
    EXPECT_EQ(octreePathFor(pathFromUtf8(a)), dir / "a.octree") << "the redirection is dropped";
}

}  // namespace
}  // namespace zelt

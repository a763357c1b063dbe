// The autosave in the program: a never-saved project's copy in this session's own file, the index, the marker
// and the settings record it leaves; a save asked for meanwhile stops it and follows; a failed one leaves
// everything as it was; a crashed session's marker becomes the recovery offer.
#include "app/app.h"
#include "cloud/pack_reader.h"
#include "cloud/work_folders.h"
#include "platform/paths.h"
#include "project/autosave_text.h"
#include "project/pack_save.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Runs the project's autosave in an App without a window, with settings and work folders moved
// into a temporary folder before the App is made and put back only after it is gone. A save is a
// shared state in packSave, which stays set until runSaveMachinery() lands it; land() plays the
// part of the frame loop by calling that until the state clears, for about 5 s at most. The tests
// follow the files an autosave leaves, a save that interrupts one, a failure, and a marker left by
// another session.
struct AutosaveApp : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // The App goes first, so whatever it still does while closing happens in the test's
        // folders and not in the real ones.
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    void land()
    {
        for (int i = 0; i < 500 && app->project.packSave; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            app->project.runSaveMachinery();
        }
        ASSERT_FALSE(app->project.packSave) << "the save landed";
    }
};

TEST_F(AutosaveApp, ANeverSavedProjectAutosavesIntoThisSessionsFile)
{
    ProjectFlow& p = app->project;
    // Comes before the autosave, as at a program start: it also puts this session's own marker in
    // place, which the last test checks.
    p.checkSessionMarkers();
    const std::string target = p.untitledAutosavePath;
    EXPECT_EQ(fs::path(target).parent_path(), dir / "ZELTA" / "Autosave");
    p.startAutosave();
    ASSERT_TRUE(p.packSave) << p.autosaveMessage;
    EXPECT_EQ(p.autosaveTimers.phase, AutosavePhase::Running);
    land();
    // Finding the text at position 0 means "starts with"; the time after "at" differs on each run
    // and is left open.
    EXPECT_EQ(p.autosaveMessage.rfind("Autosaved to " + fs::path(target).filename().string() + " at ", 0), 0u)
        << p.autosaveMessage;
    EXPECT_TRUE(pack::isPackFile(target));
    EXPECT_EQ(p.projectPath, "") << "the project itself is not saved by an autosave";
    // The marker names the autosave as "file " and its path, the same form the recovery test
    // writes by hand for a crashed session.
    EXPECT_EQ(readLines(p.sessionMarkerPath), std::vector<std::string>{"file " + target});
    EXPECT_EQ(readLines(p.autosaveIndexPath()), std::vector<std::string>{target});
    const AutosaveSettings stored = loadAutosaveSettings(p.autosaveSettingsPath.string());
    EXPECT_EQ(stored.lastFile, target);
    EXPECT_GT(stored.lastTime, 0);
    // Again: the index keeps one line.
    p.startAutosave();
    land();
    EXPECT_EQ(readLines(p.autosaveIndexPath()).size(), 1u);
    // A normal exit removes the marker.
    p.removeSessionMarker();
    EXPECT_FALSE(fs::exists(p.sessionMarkerPath));
}

TEST_F(AutosaveApp, ASaveAskedForDuringAnAutosaveStopsItAndFollows)
{
    ProjectFlow& p = app->project;
    // A state made by hand with no thread behind it, so the test decides when the autosave stops
    // and can look at the time in between.
    auto running = std::make_shared<PackSaveState>();
    running->progress.mode = PackSaveMode::Autosave;
    running->request.path = p.untitledAutosavePath;
    running->running = true;
    p.packSave = running;
    const std::string target = (dir / "site.zelta").string();
    // True means the request was accepted, not that saving has begun: the autosave still holds
    // packSave and has only been asked to cancel.
    EXPECT_TRUE(p.startPackSave(target, int(PackSaveMode::Report)));
    EXPECT_EQ(app->shared.statusText(), "Stopping the autosave to save the project...");
    EXPECT_TRUE(running->progress.cancel.load());
    EXPECT_EQ(p.packSave, running) << "the autosave runs until it stops";
    // It stops: the landing says so and the save starts in the same frame.
    running->result.ok = false;
    running->result.error = "cancelled";
    running->running = false;
    running->done = true;
    // One call does both steps: it lands the stopped autosave, then starts the waiting save, so
    // packSave is set again straight after it.
    p.runSaveMachinery();
    EXPECT_EQ(p.autosaveMessage, "Autosave stopped -- the autosave file is as it was.");
    ASSERT_TRUE(p.packSave);
    EXPECT_EQ(p.packSave->request.path, target);
    EXPECT_EQ(p.packSave->progress.mode, PackSaveMode::Report);
    land();
    // Unlike an autosave, this save gives the project its path.
    EXPECT_EQ(p.projectPath, target);
}

TEST_F(AutosaveApp, AFailedAutosaveLeavesTheOlderOneAndSaysSo)
{
    ProjectFlow& p = app->project;
    p.checkSessionMarkers();
    p.startAutosave();
    land();
    const std::string good = p.untitledAutosavePath;
    // The file's full content is kept, so that even a partly overwritten autosave would show.
    const std::string before = test::readFile(good);
    const auto markerBefore = readLines(p.sessionMarkerPath);
    // The next autosave cannot be written (its folder is a file).
    writeFile(dir / "blocked", "x");
    // A path below a regular file can be neither created nor opened, which makes the failure
    // certain without touching permissions.
    p.untitledAutosavePath = (dir / "blocked" / "x_autosave.zelta").string();
    p.startAutosave();
    // The failure may come at once, leaving no save to wait for, or only when the save lands; both
    // must end in the same message.
    if (p.packSave) land();
    EXPECT_EQ(p.autosaveMessage.rfind("Autosave failed: ", 0), 0u) << p.autosaveMessage;
    EXPECT_EQ(test::readFile(good), before);
    EXPECT_EQ(readLines(p.sessionMarkerPath), markerBefore);
    EXPECT_EQ(loadAutosaveSettings(p.autosaveSettingsPath.string()).lastFile, good);
}

TEST_F(AutosaveApp, ACrashedSessionsMarkerBecomesTheOffer)
{
    ProjectFlow& p = app->project;
    const fs::path folder = dir / "ZELTA" / "Autosave";
    fs::create_directories(folder);
    // The number only has to differ from this session's own, so that the marker counts as another
    // session's.
    const fs::path copy = folder / "Untitled-999999-1_autosave.zelta";
    // These four bytes are enough, since the test stops at the offer and does not open the copy.
    writeFile(copy, "pack");
    writeFile(folder / "session_999999.txt", "file " + copy.string() + "\n");
    p.checkSessionMarkers();
    ASSERT_EQ(p.recoveryOffers.size(), 1u);
    EXPECT_EQ(p.recoveryOffers[0].autosavePath, copy.string());
    EXPECT_TRUE(p.recoveryOfferPending);
    // The old marker is used up once it has become an offer, while this session's marker in the
    // same folder must stay.
    EXPECT_FALSE(fs::exists(folder / "session_999999.txt"));
    EXPECT_TRUE(fs::exists(p.sessionMarkerPath)) << "this session's own marker";
}

}  // namespace
}  // namespace zelt

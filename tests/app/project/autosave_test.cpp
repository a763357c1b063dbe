// The autosave in the program: a never-saved project's copy in this session's own file, the index, the marker
// and the settings record it leaves; a save asked for meanwhile stops it and follows; a failed one leaves
// everything as it was; a crashed session's marker becomes the recovery offer.
#include "app/app.h"
#include "app/project/flow.h"
#include "scene/vr_shared.h"
#include "app/project/machinery_frames.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "platform/paths.h"
#include "project/autosave_text.h"
#include "project/pack_save.h"
#include "app/project_pack.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Runs the real ProjectFlow inside an App whose settings and data folders point into a temporary
// directory. A test either starts a save and turns frames until packSave empties, or calls the
// flow directly, and then compares its messages with the files left on disk. Autosaves and project
// saves share the one packSave slot, so a result can be judged only after that slot has been
// landed. The folder overrides must stand before the App is built and stay until it is destroyed.
struct AutosaveApp : ::testing::Test {
    test::TempDir dir;
    test::MachineryFrames frames;  // before the App: the UI outlives it
    std::unique_ptr<App> app;
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
    }
    void TearDown() override
    {
        // The App goes while the overrides still hold, so anything it writes on its way out stays
        // in the test's directory.
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    void land()
    {
        // Turning frames is what lets the flow take the finished result and clear packSave;
        // sleeping alone would never end the loop. After 500 rounds of at least 10 ms, about 5
        // seconds, a stuck save fails the test instead of hanging it.
        for (int i = 0; i < 500 && app->project.packSave; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            frames.turn(*app);
        }
        ASSERT_FALSE(app->project.packSave) << "the save landed";
    }
};

TEST_F(AutosaveApp, ANeverSavedProjectAutosavesIntoThisSessionsFile)
{
    ProjectFlow& p = app->project;
    p.checkSessionMarkers();
    // Copied, so the checks below compare with the path as it was before the autosave ran.
    const std::string target = p.untitledAutosavePath;
    EXPECT_EQ(fs::path(target).parent_path(), dir / "ZELTA" / "Autosave");
    p.startAutosave();
    // startAutosave returns nothing to check here, so a filled packSave is the sign that it began.
    ASSERT_TRUE(p.packSave) << p.autosaveMessage;
    EXPECT_EQ(p.autosaveTimers.phase, AutosavePhase::Running);
    land();
    // rfind with position 0 can match only at the start, so this is a prefix test; the time after
    // " at " is left open.
    EXPECT_EQ(p.autosaveMessage.rfind("Autosaved to " + fs::path(target).filename().string() + " at ", 0), 0u)
        << p.autosaveMessage;
    EXPECT_TRUE(pack::isPackFile(target));
    EXPECT_EQ(p.projectPath, "") << "the project itself is not saved by an autosave";
    // The marker is a single line, the word "file" and the path. The crashed-session test plants a
    // marker of the same form.
    EXPECT_EQ(readLines(p.sessionMarkerPath), std::vector<std::string>{"file " + target});
    EXPECT_EQ(readLines(p.autosaveIndexPath()), std::vector<std::string>{target});
    // Read back from disk and not from p.autosave, which proves that the landing wrote the record.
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
    // A hand-made state plays the running autosave. No work goes on behind it, so the test alone
    // decides when it stops and the outcome does not hang on timing.
    auto running = std::make_shared<PackSaveState>();
    running->progress.mode = PackSaveMode::Autosave;
    running->request.path = p.untitledAutosavePath;
    running->running = true;
    p.packSave = running;
    const std::string target = (dir / "site.zelta").string();
    // The call returns true although nothing is written yet: the slot is taken, so the request is
    // kept and the autosave is told to cancel.
    EXPECT_TRUE(p.startPackSave(target, int(PackSaveMode::Report)));
    EXPECT_EQ(app->shared.statusText(), "Stopping the autosave to save the project...");
    EXPECT_TRUE(running->progress.cancel.load());
    EXPECT_EQ(p.packSave, running) << "the autosave runs until it stops";
    // It stops: the landing says so and the save starts in the same frame.
    running->result.ok = false;
    running->result.error = "cancelled";
    running->running = false;
    running->done = true;
    // One turn has to do two things: land the cancelled autosave, then put the waiting save into
    // the freed slot. The path and mode below show that the request survived the wait unchanged.
    frames.turn(*app);
    EXPECT_EQ(p.autosaveMessage, "Autosave stopped -- the autosave file is as it was.");
    ASSERT_TRUE(p.packSave);
    EXPECT_EQ(p.packSave->request.path, target);
    EXPECT_EQ(p.packSave->progress.mode, PackSaveMode::Report);
    land();
    // Unlike an autosave, a landed project save does set projectPath.
    EXPECT_EQ(p.projectPath, target);
}

TEST_F(AutosaveApp, AFailedAutosaveLeavesTheOlderOneAndSaysSo)
{
    ProjectFlow& p = app->project;
    p.checkSessionMarkers();
    p.startAutosave();
    land();
    // The first autosave succeeds; its file, marker and settings record are the baseline that the
    // failed one must leave alone.
    const std::string good = p.untitledAutosavePath;
    const std::string before = test::readFile(good);
    const auto markerBefore = readLines(p.sessionMarkerPath);
    // The next autosave cannot be written (its folder is a file).
    writeFile(dir / "blocked", "x");
    p.untitledAutosavePath = (dir / "blocked" / "x_autosave.zelta").string();
    p.startAutosave();
    // The failure may show at once, with packSave left empty, or only when the save lands. Either
    // way must end in the same message.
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
    const fs::path copy = folder / "Untitled-999999-1_autosave.zelta";
    // Four plain bytes, not a real pack: the offer is made without the copy being readable as a
    // project.
    writeFile(copy, "pack");
    // The marker must be on disk before checkSessionMarkers, the call that turns it into an offer
    // and removes it.
    writeFile(folder / "session_999999.txt", "file " + copy.string() + "\n");
    p.checkSessionMarkers();
    ASSERT_EQ(p.recoveryOffers.size(), 1u);
    EXPECT_EQ(p.recoveryOffers[0].autosavePath, copy.string());
    EXPECT_TRUE(p.recoveryOfferPending);
    EXPECT_FALSE(fs::exists(folder / "session_999999.txt"));
    EXPECT_TRUE(fs::exists(p.sessionMarkerPath)) << "this session's own marker";
}


// Sets a file's write time to `seconds` after a fixed moment.
void stamp(const fs::path& file, int seconds)
{
    // Two days back keeps the stamps, at most 200 seconds later, in the past.
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(48) + std::chrono::seconds(seconds));
}

TEST_F(AutosaveApp, TheOldAutosavesListShowsEachWithItsStateAndTheIndexKeepsWhatExists)
{
    ProjectFlow& p = app->project;
    const fs::path folder = dir / "ZELTA" / "Autosave", jobs = dir / "jobs";
    fs::create_directories(folder);
    fs::create_directories(jobs);
    const fs::path untitled = folder / "Untitled-7-7_autosave.zelta";
    // Both times are seconds handed to stamp(). In "within" the project is 102 - 100 = 2 s newer,
    // which still counts as the autosave being newer; in "older" it is 10 s newer, so the autosave
    // is stale and comes ticked. The order of the rows is the order expected in the list.
    struct Row {
        const char* name;
        int autosaveAt;
        int projectAt;  // -1: no project file
        const char* state;
        bool selected;
    } rows[] = {
        {"newer", 100, 99, "newer than its project: work not saved there", false},
        {"within", 100, 102, "newer than its project: work not saved there", false},  // 2 s allowed
        {"older", 100, 110, "older than its project's last save", true},
        {"gone", 100, -1, "its project is gone", true},
    };
    std::vector<std::string> index;
    for (const Row& r : rows) {
        const fs::path copy = jobs / (std::string(r.name) + "_autosave.zelta");
        ASSERT_EQ(test::writeEmptyPack(copy, true), "");
        // Stamped after writing, since writing the file would set its time anew.
        stamp(copy, r.autosaveAt);
        if (r.projectAt >= 0) {
            writeFile(jobs / (std::string(r.name) + ".zelta"), "p");
            stamp(jobs / (std::string(r.name) + ".zelta"), r.projectAt);
        }
        index.push_back(copy.string());
    }
    // Left out of the index on purpose: the scan has to find it by looking in the Autosave folder.
    writeFile(untitled, "u");
    // The open project's own autosave, a deleted one, a repeated line, and a line planted at a user's own file
    // of that name (a project, not an autosave copy): it is neither listed nor offered for the Trash.
    ASSERT_EQ(test::writeEmptyPack(jobs / "open_autosave.zelta", true), "");
    // Makes open_autosave.zelta the open project's own copy, which keeps its index line but is not
    // listed as an old one.
    p.projectPath = (jobs / "open.zelta").string();
    index.push_back((jobs / "open_autosave.zelta").string());
    index.push_back((jobs / "deleted_autosave.zelta").string());
    // The same file as the "older" row spelled with an extra ".", so comparing the lines as plain
    // text would miss the repeat.
    index.push_back((jobs / "." / "older_autosave.zelta").string());
    // The false flag makes this a project pack. Its name looks like an autosave's, so the scan
    // must go by what the pack says of itself.
    ASSERT_EQ(test::writeEmptyPack(jobs / "mine_autosave.zelta", false), "");
    index.push_back((jobs / "mine_autosave.zelta").string());
    ASSERT_TRUE(writeAutosaveIndex(p.autosaveIndexPath(), index));
    // Measured now because this file is moved away below. The four packs are written alike, so one
    // size serves for all four rows.
    const std::int64_t packSize = std::int64_t(fs::file_size(jobs / "gone_autosave.zelta"));

    p.scanAutosaves();
    EXPECT_TRUE(p.oldAutosavesScanned);
    // Eight index lines go in: four rows, the open project's, a deleted one, a repeat and the
    // planted one. The four rows are listed, and the untitled copy from the folder makes five.
    ASSERT_EQ(p.oldAutosaves.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(fs::path(p.oldAutosaves[i].path).filename(), std::string(rows[i].name) + "_autosave.zelta");
        EXPECT_EQ(p.oldAutosaves[i].state, rows[i].state);
        EXPECT_EQ(p.oldAutosaves[i].selected, rows[i].selected);
        EXPECT_EQ(p.oldAutosaves[i].size, packSize);
    }
    EXPECT_EQ(p.oldAutosaves[4].path, untitled.string());
    EXPECT_EQ(p.oldAutosaves[4].state, "an unsaved project's");
    EXPECT_TRUE(p.oldAutosaves[4].project.empty());
    EXPECT_FALSE(p.oldAutosaves[4].selected);
    // The first five lines are the four rows and the open project's copy; the last three drop out
    // and the untitled copy is added at the end.
    std::vector<std::string> expected(index.begin(), index.begin() + 5);
    expected.push_back(untitled.string());
    EXPECT_EQ(readLines(p.autosaveIndexPath()), expected) << "the deleted and repeated lines are gone, the own one stays";

    // The ticked rows go to the Trash; a move that fails says so, and what is left shows again.
    std::vector<std::string> trashed;
    // Replaces the real move, so the test never touches the user's Recycle Bin. Removing the file
    // matters, as the scan afterwards must no longer find it.
    p.trashFile = [&](const std::string& path, std::string&) {
        trashed.push_back(path);
        return fs::remove(path);
    };
    p.moveOldAutosavesToTrash();
    EXPECT_EQ(trashed.size(), 2u);
    EXPECT_EQ(p.autosaveMessage, "2 old autosaves moved to the Recycle Bin (" + formatBytesShort(2 * std::uint64_t(packSize)) + ").");
    EXPECT_TRUE(fs::exists(jobs / "mine_autosave.zelta")) << "the user's own file is left alone";
    EXPECT_EQ(app->shared.statusText(), p.autosaveMessage);
    ASSERT_EQ(p.oldAutosaves.size(), 3u) << "scanned again";
    // The two ticked rows are gone and the three left come unticked, so one is ticked by hand to
    // give the failing move something to do.
    p.oldAutosaves[0].selected = true;
    p.trashFile = [](const std::string&, std::string& error) {
        error = "no Trash";
        return false;
    };
    p.moveOldAutosavesToTrash();
    EXPECT_EQ(p.autosaveMessage, "Some old autosaves could not be moved to the Recycle Bin.");
    EXPECT_EQ(p.oldAutosaves.size(), 3u) << "nothing was lost";
}

TEST_F(AutosaveApp, OpeningAnAutosaveOlderThanItsProjectAsksFirst)
{
    ProjectFlow& p = app->project;
    const fs::path jobs = dir / "jobs";
    fs::create_directories(jobs);
    const fs::path copy = jobs / "site_autosave.zelta", project = jobs / "site.zelta";
    ASSERT_EQ(test::writeEmptyPack(copy, true), "");
    writeFile(project, "p");
    ASSERT_TRUE(addToAutosaveIndex(p.autosaveIndexPath(), copy.string()));
    // The copy is stamped 100. A project at 110 is 10 s newer and asks, one at 102 is within the 2
    // s allowed, and with check off even 110 opens without a question.
    struct Case {
        int projectAt;
        bool check;
        bool asks;
    } cases[] = {{110, true, true}, {102, true, false}, {110, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projectAt);
        stamp(copy, 100);
        stamp(project, c.projectAt);
        // These fields keep their values between calls, so each round clears what the one before
        // may have set.
        p.staleQuestionPending = false;
        p.saveBeforeOpenRequested = false;
        p.pendingOpenPath.clear();
        p.openAutosave(copy.string(), c.check);
        EXPECT_EQ(p.staleQuestionPending, c.asks);
        if (c.asks) {
            EXPECT_EQ(p.staleAutosavePath, copy.string());
            EXPECT_EQ(p.staleProjectPath, project.string());
        } else {
            EXPECT_TRUE(p.pendingOpenPath == copy.string() || p.saveBeforeOpenRequested) << "the open goes on";
        }
    }
    // Load last autosave: none yet, gone, there.
    p.autosave.lastFile.clear();
    p.openLastAutosave();
    EXPECT_EQ(app->shared.statusText(), "There is no autosave yet.");
    p.autosave.lastFile = (jobs / "gone_autosave.zelta").string();
    p.openLastAutosave();
    EXPECT_EQ(app->shared.statusText(), "The last autosave is no longer on disk.");
    // The copy still carries 100 from the last round, so the project is now 100 s newer. That
    // round also left the question unset, so a pending one can come only from this call.
    stamp(project, 200);
    p.autosave.lastFile = copy.string();
    p.openLastAutosave();
    EXPECT_TRUE(p.staleQuestionPending) << "the last autosave is checked against its project";
}

}  // namespace
}  // namespace zelt

// The project save as the program runs it: Save As with a picked file, the landing with its messages, and
// the refusals.
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "app/view/shell.h"
#include "app/vr/bridge.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/project/machinery_frames.h"
#include "support/test_files.h"
#include "cloud/octree/octree_format.h"
#include "cloud/edit_journal.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "core/thread_start.h"
#include "platform/file_faults.h"
#include "platform/paths.h"
#include "project/autosave_files.h"
#include "project/project_load.h"
#include "project/pack_save.h"
#include "project/project_document.h"
#include "scene/contour_lines.h"
#include "ui/section_cards.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

using test::writeFile;

// An octree folder of n points in one node.
fs::path makeCloud(const fs::path& dir, std::uint64_t n)
{
    // The folder name is fixed, so two clouds made under the same dir would overwrite each other.
    // A test that needs two passes a different dir for each.
    const fs::path folder = dir / "scan.las.octree";
    fs::create_directories(folder);
    // Each point takes 16 bytes, and only the leading float, x, is filled in. Point 3 starts at
    // byte 48 and holds x = 3; its other bytes stay zero. A float holds such small whole numbers
    // exactly, so tests can compare them.
    std::string points(n * 16, '\0');
    for (std::uint64_t i = 0; i < n; ++i) {
        const float x = float(i);
        std::memcpy(&points[i * 16], &x, 4);
    }
    // The hierarchy is the raw bytes of a single node that holds all the points. Its count has 32
    // bits, so n has to fit in them and must equal the count put in the metadata.
    OctNode node;
    node.count = std::uint32_t(n);
    std::string hierarchy(sizeof node, '\0');
    std::memcpy(hierarchy.data(), &node, sizeof node);
    OctreeMetadata meta;
    meta.pointCount = n;
    writeFile(folder / "metadata.json", formatOctreeMetadata(meta));
    writeFile(folder / "hierarchy.bin", hierarchy);
    writeFile(folder / "points.bin", points);
    // One class byte per point, all of class 2, the same class addCloud records for the points it
    // lists as deleted.
    writeFile(folder / "class.bin", std::string(n, '\2'));
    return folder;
}

// Gives each test an App whose settings, work data and output lie in one temporary folder. Members
// are destroyed in reverse order, so the App goes before the frames, and the folder goes last,
// after everything that may still use files in it.
struct ProjectSave : ::testing::Test {
    test::TempDir dir;
    test::MachineryFrames frames;  // before the App: the UI outlives it
    std::unique_ptr<App> app;
    std::string picked;
    void SetUp() override
    {
        // Both redirections come before the App is made, so that whatever it looks up while being
        // built already points into the temporary folder.
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
        // Stands in for the file dialog and answers at once, inside the call. It reads picked when
        // asked, not when installed, so a test may set the path at any time before saving. An
        // empty picked acts as a cancelled dialog.
        app->project.pickSaveAsPath = [this](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
            done(picked);
        };
    }
    void TearDown() override
    {
        // The App goes first, while the folders it was working with are still in force. The hooks
        // and the settings folder are process-wide, so they are put back for the tests that run
        // afterwards.
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    void addCloud(std::vector<std::uint64_t> deleted)
    {
        // This cloud has a source and a journal but no points in memory, which is enough for a
        // save that reads from the octree folder. Tests that delete in the view need the points
        // loaded as well.
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->source = OctreeSource::forFolder(makeCloud(dir.path(), 100).string());
        auto journal = std::make_shared<EditJournal>();
        journal->deleted = deleted;
        // Runs parallel to the deleted list, one class per deleted point, so both must have the
        // same length.
        journal->deletedClasses.assign(deleted.size(), 2);
        cloud->journal = journal;
        app->cloudList.addLoadedCloud(cloud, "/data/scan.las");
    }
    void saveAsAndLand()
    {
        // The request is only a flag, and the first frame takes it up and starts the save. The
        // thread's result lands in a later frame, so the loop has to keep turning frames; sleeping
        // alone would leave packSave set. It waits at least 5 seconds, 500 rounds of 10 ms, before
        // giving up.
        app->project.saveAsRequested = true;
        frames.turn(*app);
        for (int i = 0; i < 500 && app->project.packSave; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            frames.turn(*app);
        }
        // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
        ASSERT_FALSE(app->project.packSave) << "the save landed";
    }
};

TEST_F(ProjectSave, SaveAsWritesThePackAndTheProjectBecomesIt)
{
    addCloud({1, 2, 3});
    // The name is picked without an extension; the save adds .zelta, as the target below expects.
    picked = (dir / "site").string();
    saveAsAndLand();
    const std::string target = (dir / "site.zelta").string();
    EXPECT_EQ(app->project.projectMessage, "Project saved.");
    EXPECT_EQ(app->project.projectPath, target);
    EXPECT_EQ(app->project.projectName, "site");
    // rfind with position 0 tests only the start of the text. What follows the bracket differs
    // from run to run, so it is not compared.
    EXPECT_EQ(app->shared.statusText().rfind("Project saved: site.zelta (", 0), 0u) << app->shared.statusText();
    auto pack = pack::PackFile::open(target);
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    EXPECT_EQ(pack->toc.clouds[0].name, "/data/scan.las");
    // 100 stored points less the 3 deleted ones: the table of contents counts what is left, not
    // what is stored.
    EXPECT_EQ(pack->toc.clouds[0].pointCount, 97u);
    std::string doc;
    ASSERT_TRUE(pack->readBlob(pack->toc.document, doc));
    EXPECT_NE(doc.find("scan.las"), std::string::npos);
    EXPECT_TRUE(app->project.projectIsPack());

    // Ctrl+S now saves a small change in place, and takes away the file a save cut off before its rename left
    // beside the pack.
    const std::string leftover = target + ".tmp~";
    writeFile(leftover, "a fresh save killed before its rename");
    app->shared.editDrawing([](draw::Drawing& d) {
        return d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({1, 0, 0}, "0"), "0") != 0;
    });
    const auto before = fs::file_size(target);
    // The inode tells the two ways of saving apart. A new file renamed over the target would bring
    // its own inode, while writing into the existing file keeps the old one.
    struct stat was {};
    ASSERT_EQ(::stat(target.c_str(), &was), 0);
    // saveAsAndLand raises the Save As request too. Since picked still names the same site, either
    // request leads to this same pack.
    app->project.saveRequested = true;
    saveAsAndLand();
    EXPECT_EQ(app->project.projectMessage, "Project saved.");
    // The sizes are unsigned, so a pack that shrank would wrap to a huge difference and fail here
    // too. The check therefore demands growth of 0 to 16383 bytes.
    EXPECT_LT(fs::file_size(target) - before, 16384u);
    struct stat now {};
    ASSERT_EQ(::stat(target.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino) << "updated in place, not written anew";
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(pack::PackFile::open(target)) << "the pack reads whole";
}

// The contour set's packed record, most of a survey's document, is made on the save's thread: the document the
// UI thread freezes holds none, and the file's document is the one made at once, byte for byte.
TEST_F(ProjectSave, TheContoursRecordIsMadeOnTheSavesThreadIntoTheDocumentMadeAtOnce)
{
    auto set = std::make_shared<ContourLines>();
    set->origin = {500000, 4000000.5, 12};
    set->points = {{0, 0}, {1, 0}, {1, 1}, {5, 5}, {6, 5.25f}};
    set->lines.push_back({0, 3, 2.0f, 1, 1});
    set->lines.push_back({3, 2, 1.0f, 0, 0});
    app->shared.setContourLines(set);
    app->shared.editDrawing([](draw::Drawing& d) {  // a family written after the contours
        return d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({1, 0, 0}, "0"), "0") != 0;
    });
    const std::string target = (dir / "site.zelta").string();
    // Started directly, with no frame turned, so the save cannot land yet and its frozen request
    // is still there to look at.
    ASSERT_TRUE(app->project.startPackSave(target, int(PackSaveMode::Report)));
    ASSERT_TRUE(app->project.packSave);
    EXPECT_EQ(app->project.packSave->request.document.find("contourSet"), std::string::npos)
        << "the UI thread made no contour record";

    // The document made at once from the same scene and inputs (no clouds, so no cloud lists).
    const ProjectInfo info = app->project.documentInfo();
    // These inputs have to match what the save froze a moment ago. No frame runs in between, so
    // the window layout, card states and panel flags are still the same. info is passed by pointer
    // and must outlive the saveProjectJson call.
    ProjectSaveInputs inputs;
    inputs.projectPath = target;
    inputs.info = &info;
    inputs.cloudPath = app->cloudList.currentCloudPath;
    inputs.layout = ImGui::SaveIniSettingsToMemory();
    inputs.sections = ui::cardStatesString();
    inputs.panels = app->panelService->panelFlagsText();
    {
        // The lock covers just the copy of the stored settings and is released before the document
        // is written.
        std::lock_guard lock(app->analysis.storedMutex);
        inputs.analysisSettings = app->analysis.stored;
    }
    std::string atOnce;
    saveProjectJson(atOnce, app->shared, inputs);
    // Without this the comparison at the end could pass with the record absent from both
    // documents.
    ASSERT_NE(atOnce.find("\"contourSet\": \""), std::string::npos);

    // Only now do frames turn, so the landing cannot change the scene before the comparison
    // document has been made from it.
    frames.untilSaveLands(*app);
    EXPECT_EQ(app->project.projectMessage, "Project saved.");
    auto pack = pack::PackFile::open(target);
    ASSERT_TRUE(pack);
    std::string doc;
    ASSERT_TRUE(pack->readBlob(pack->toc.document, doc));
    EXPECT_EQ(doc, atOnce);
}

TEST_F(ProjectSave, SaveAsAsksThroughTheProgramsFileDialog)
{
    // A new App has its own pickSaveAsPath, so replacing the fixture's App also drops the callback
    // that answers with picked. The new App is fully built before the old one is destroyed.
    app = std::make_unique<App>();  // the program's own picking, not the fixture's
    addCloud({});
    // Any existing file of that name brings up the replace question; it need not be a project.
    writeFile(dir / "old.zelta", "not a pack");
    auto& dialog = app->panelHost.fileDialog;
    app->project.saveRequested = true;  // the first Ctrl+S of a project without a file asks where
    frames.turn(*app);
    ASSERT_TRUE(dialog.isOpen());
    EXPECT_TRUE(dialog.request().save);
    EXPECT_EQ(dialog.request().initialName, "project.zelta");
    dialog.enterFolder(dir.path());
    dialog.typePath("old");
    dialog.confirm();
    EXPECT_EQ(dialog.replaceAsked(), (dir / "old.zelta").string()) << "the file that would be replaced is named";
    // Confirming a name that exists starts nothing. The save has to wait for the answer.
    EXPECT_FALSE(app->project.packSave);
    // The answer starts the save within this call, with no frame between, so packSave can be
    // checked at once. When it did not start, the status text holds the reason.
    dialog.answerReplace(true);
    ASSERT_TRUE(app->project.packSave) << app->shared.statusText();
    // saveAsAndLand would not do here: it raises another Save As request, which would open the
    // dialog again.
    for (int i = 0; i < 500 && app->project.packSave; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frames.turn(*app);
    }
    EXPECT_EQ(app->project.projectPath, (dir / "old.zelta").string());
    EXPECT_TRUE(pack::isPackFile((dir / "old.zelta").string()));
    EXPECT_TRUE(fs::exists(dir / "old.zelta.v1.json")) << "the file that was there is kept";

    // Cancelling the dialog saves nothing and drops a quit that waited for the save.
    app->project.quitAfterSave = true;
    app->project.saveAsRequested = true;
    frames.turn(*app);
    ASSERT_TRUE(dialog.isOpen());
    dialog.cancel();
    EXPECT_FALSE(app->project.quitAfterSave);
    EXPECT_FALSE(app->project.packSave);
}

TEST_F(ProjectSave, RefusalsSayWhyAndDropTheQuit)
{
    // Each case sets up one obstacle and gives the exact status it must lead to. A cancelled pick
    // is the user's own choice and leaves the status empty.
    struct Case {
        const char* what;
        std::function<void(App&, std::string&)> arrange;
        std::string status;
    } cases[] = {
        {"cancelled pick", [](App&, std::string& p) { p.clear(); }, ""},
        {"autosave name", [this](App&, std::string& p) { p = (dir / "site_autosave.zelta").string(); },
         "Not saved: a project name may not end in _autosave -- choose another name."},
        {"loading", [this](App& a, std::string& p) { p = (dir / "x.zelta").string(); a.loader.running = true; },
         "Not saved: clouds are still loading -- save once they are in."},
        {"running", [this](App& a, std::string& p) { p = (dir / "x.zelta").string(); a.project.packSave = std::make_shared<PackSaveState>(); },
         "Not saved: a save is already running."},
        {"thread refused", [this](App&, std::string& p) { p = (dir / "x.zelta").string(), injectThreadStartFailure(1); },
         "Not saved: the save could not start: the system could not start another thread: Resource temporarily "
         "unavailable"},
    };
    // The status is emptied and the quit armed anew for each case, so a text or a dropped quit
    // left by the case before cannot pass for this one's result.
    for (Case& c : cases) {
        app->shared.setStatus("");
        app->project.quitAfterSave = true;
        c.arrange(*app, picked);
        // Called directly instead of through a frame. The fixture's pick answers inside the call,
        // so the refusal is complete when it returns.
        app->project.saveProjectAs();
        EXPECT_EQ(app->shared.statusText(), c.status) << c.what;
        EXPECT_FALSE(app->project.quitAfterSave) << c.what;
        // Takes back whatever a case may have arranged. A loader still marked as running, or a
        // save state left in place, would make the next case refuse for the wrong reason.
        app->loader.running = false;
        app->project.packSave.reset();
        clearThreadStartFailures();
    }
    EXPECT_FALSE(app->project.saveRunning());
    EXPECT_FALSE(fs::exists(dir / "x.zelta"));
}

TEST_F(ProjectSave, AFailedSaveKeepsTheProjectAndSaysWhy)
{
    addCloud({});
    // The folder "missing" is not created, so the file cannot be made there and the save fails
    // after it has started, unlike the refusals above.
    picked = (dir / "missing" / "site.zelta").string();
    // A path unlike the picked one, so the check below can tell whether a failed save moved the
    // project to the new file.
    app->project.projectPath = "/old/job.zelta";
    saveAsAndLand();
    EXPECT_EQ(app->project.projectPath, "/old/job.zelta");
    // Only the start is compared, because the rest of the message names the path and the system's
    // reason. The full text is printed when the check fails.
    EXPECT_EQ(app->project.projectMessage.rfind("Save failed: cannot create", 0), 0u) << app->project.projectMessage;
    EXPECT_EQ(app->shared.statusText().rfind("Project not saved: cannot create", 0), 0u) << app->shared.statusText();
}


// The view's Delete on a loaded cloud of 100 points: the selected points, as the Delete key asks for it.
void deleteInView(App& app, std::vector<std::uint32_t> indices)
{
    {
        // Marks the points with 1 in a mask as long as the current cloud, so a cloud must be
        // current and each index below its point count. The lock ends with this block, before the
        // request is carried out, so the handler is free to take it.
        std::lock_guard lock(app.shared.pointSelectionMutex);
        app.shared.pointSelectionMask.assign(app.cloudList.current->points.size(), 0);
        for (std::uint32_t i : indices) app.shared.pointSelectionMask[i] = 1;
        app.shared.selectedPointCount = indices.size();
    }
    // The request is a counter that is raised by one and then handled right here, so the deletion
    // is done when this returns and no frame is needed.
    app.shared.reqDeleteSelectedPoints.fetch_add(1);
    app.vr.carryOutVrRequests();
}

std::shared_ptr<const EditJournal> savedJournal(const fs::path& target, std::uint64_t& points)
{
    // EXPECT does not stop the function, hence the separate return. A null result can mean an
    // unreadable pack or a cloud without a journal. In the first case points keeps its old value,
    // so check points along with the journal.
    auto pack = pack::PackFile::open(target.string());
    EXPECT_TRUE(pack);
    if (!pack || pack->toc.clouds.size() != 1) return nullptr;
    points = pack->toc.clouds[0].pointCount;
    return loadEditJournal(*OctreeSource::forPack(pack, pack->toc.clouds[0]));
}

TEST_F(ProjectSave, PointsDeletedInTheViewAreSavedOnceAndACompactedCloudIsLoadedAgain)
{
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->source = OctreeSource::forFolder(makeCloud(dir.path(), 100).string());
    // Deleting in the view works on loaded points, so they are filled in by hand to match the
    // folder, with one node whose count covers all 100.
    cloud->points.resize(100);
    for (std::uint32_t i = 0; i < 100; ++i) cloud->points[i].x = float(i);
    LoadedNode node;
    node.count = 100;
    cloud->loadedNodes.push_back(node);
    app->cloudList.addLoadedCloud(cloud, "/data/scan.las");
    ASSERT_EQ(app->cloudList.current, cloud) << "the cloud is the view's";
    std::vector<std::uint32_t> first;
    // Indices 10 to 33, which makes 24 points: one short of the 25 at which this test sees the
    // points rewritten.
    for (std::uint32_t i = 10; i < 34; ++i) first.push_back(i);
    deleteInView(*app, first);
    ASSERT_EQ(app->view.pointEdits.current.deleteIndices.size(), 24u) << app->shared.statusText();
    EXPECT_TRUE(app->project.hasUnsavedChanges()) << "quitting now would lose the deleted points";

    // 24 of 100: the journal road; the stored points stay, the journal names the deleted ones.
    picked = (dir / "site").string();
    saveAsAndLand();
    const fs::path target = dir / "site.zelta";
    std::uint64_t points = 0;
    auto journal = savedJournal(target, points);
    EXPECT_EQ(points, 76u) << "the points left";
    ASSERT_TRUE(journal);
    // The view counts in 32-bit indices and the journal in 64-bit ones, so the list is widened for
    // the comparison. With a single node, a point's index in the view and in the file are the same
    // number.
    std::vector<std::uint64_t> expected(first.begin(), first.end());
    EXPECT_EQ(journal->deleted, expected);
    EXPECT_TRUE(app->view.pointEdits.current.deleteIndices.empty()) << "the save took them";
    EXPECT_FALSE(app->project.hasUnsavedChanges());
    // The cloud in memory has to take over the saved journal. Otherwise the next save would not
    // know that these 24 points are already gone from the project.
    ASSERT_TRUE(cloud->journal);
    EXPECT_EQ(cloud->journal->deleted, expected);
    ASSERT_TRUE(cloud->source && cloud->source->isPack()) << "the cloud now reads from the project";

    // Saved again in place: the same journal, nothing taken twice.
    app->project.saveRequested = true;
    saveAsAndLand();
    journal = savedJournal(target, points);
    ASSERT_TRUE(journal);
    EXPECT_EQ(journal->deleted, expected);
    EXPECT_TRUE(app->project.reloadQueue.empty());

    // One more makes 25 of 100: the points are rewritten without them, and the cloud is loaded again.
    deleteInView(*app, {50});
    app->project.saveRequested = true;
    saveAsAndLand();
    journal = savedJournal(target, points);
    EXPECT_EQ(points, 75u);
    // After a rewrite nothing is left to mark as deleted, so a missing journal and an empty one
    // mean the same.
    EXPECT_TRUE(!journal || journal->deleted.empty());
    EXPECT_EQ(app->project.reloadQueue, std::vector<std::string>{"/data/scan.las"});
    EXPECT_TRUE(app->view.pointEdits.current.deleteIndices.empty()) << "indices of the old file are forgotten";
}

// A loaded cloud of 100 points in one node, from an octree folder of its own, as the view shows it.
std::shared_ptr<LoadedOctree> addShownCloud(App& app, const fs::path& folder, const std::string& path)
{
    // Each call needs a folder of its own, because makeCloud writes to a fixed name below it. The
    // path is what the project knows the cloud by and need not exist on disk.
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->source = OctreeSource::forFolder(makeCloud(folder, 100).string());
    cloud->points.resize(100);
    for (std::uint32_t i = 0; i < 100; ++i) cloud->points[i].x = float(i);
    LoadedNode node;
    node.count = 100;
    cloud->loadedNodes.push_back(node);
    app.cloudList.addLoadedCloud(cloud, path);
    return cloud;
}

TEST_F(ProjectSave, TheDrawingOnlyAutosaveKeepsTheCloudsAsSavedAndNamesTheUnsavedPointEdits)
{
    ProjectFlow& p = app->project;
    CloudList& list = app->cloudList;
    addShownCloud(*app, dir / "a", "/data/a.las");
    addShownCloud(*app, dir / "b", "/data/b.las");
    ASSERT_EQ(list.clouds.size(), 2u);
    // The text starts as "stale" to prove that it is overwritten even when there is nothing to
    // report. The return value must agree with it: true exactly when the text is not empty. Index
    // 2, past the two clouds, is asked for below and must give no text.
    auto words = [&](int index) {
        std::string w = "stale";
        const bool edited = p.unsavedEditsText(index, &w);
        EXPECT_EQ(edited, !w.empty()) << index;
        return w;
    };
    // The current cloud's edits are the view's; another cloud's stay in its record when the view moves on.
    list.selectCloud(0);
    EXPECT_EQ(words(0), "");
    // Makes the present state the saved one, so that adding the two clouds does not count as a
    // change and only the point edits below do.
    p.savedStateHash = p.projectStateHash();  // as a project that has just landed
    deleteInView(*app, {1, 2, 3});
    EXPECT_EQ(words(0), "edited points");
    app->view.pointEdits.current.classesEdited = true;
    EXPECT_EQ(words(0), "edited points, classification");
    // Switching clouds moves the view's edits into cloud 0's record. The checks after it show that
    // they are still reported there and have not passed to cloud 1.
    list.selectCloud(1);
    EXPECT_EQ(words(0), "edited points, classification") << "kept in the cloud's record";
    EXPECT_EQ(words(1), "");
    EXPECT_EQ(words(2), "");
    EXPECT_TRUE(p.hasUnsavedChanges()) << "quitting now would lose the edits of the cloud that is not selected";

    picked = (dir / "site").string();
    saveAsAndLand();
    const fs::path project = dir / "site.zelta";
    ASSERT_EQ(p.projectPath, project.string());
    EXPECT_EQ(words(0), "") << "the save took them";
    EXPECT_FALSE(p.hasUnsavedChanges());

    // Points deleted after the save, then an autosave of the drawing only: the clouds stay as the project holds
    // them, the copy says whose point edits it lacks, and the project file is not touched.
    deleteInView(*app, {5});
    // The bytes are taken after the save and before the autosave, to show at the end that the
    // autosave left the project file alone.
    const std::string projectBytes = test::readFile(project);
    p.autosave.drawingOnly = true;
    p.checkSessionMarkers();
    p.startAutosave();
    ASSERT_TRUE(p.packSave) << p.autosaveMessage;
    for (int i = 0; i < 500 && p.packSave; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frames.turn(*app);
    }
    ASSERT_FALSE(p.packSave);
    // Cloud 1 is still selected, so the deletion above belongs to b.las. The message uses the
    // cloud's name, or the file name when it has none.
    const std::string shown = list.clouds[1].name.empty() ? "b.las" : list.clouds[1].name;
    EXPECT_NE(p.autosaveMessage.find("; the drawing only -- the clouds as last saved (the point edits of " + shown +
                                     " are not in it)"),
              std::string::npos)
        << p.autosaveMessage;
    const fs::path copy = dir / "site_autosave.zelta";
    auto written = pack::PackFile::open(copy.string());
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->toc.clouds.empty()) << "no cloud is copied";
    std::string doc;
    ASSERT_TRUE(written->readBlob(written->toc.document, doc));
    EXPECT_NE(doc.find("\"pack\": \"" + project.string() + "\""), std::string::npos) << "the clouds come from the project";
    EXPECT_TRUE(packMarksAutosave(*written));
    EXPECT_EQ(test::readFile(project), projectBytes);
    EXPECT_TRUE(p.hasUnsavedChanges()) << "an autosave is no save";

    // Recovered after a crash: the copy opens as the project, its clouds from the project's pack.
    app = std::make_unique<App>();
    app->project.startProjectLoad(copy.string(), true, false, false);
    ASSERT_TRUE(app->project.projectLoad);
    // Waits for the loading thread through its atomic flag, at least 5 seconds in all, without
    // turning frames. The result is then landed by hand on this thread.
    for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->project.landProject();
    EXPECT_TRUE(app->project.projectRecovered);
    // The recovered project goes by the path of the real project, not of the autosave copy, so a
    // later save goes to the project file.
    EXPECT_EQ(app->project.projectPath, project.string());
    EXPECT_EQ(app->cloudList.queuedOpens, (std::vector<std::string>{"/data/a.las", "/data/b.las"}));
    const auto source = app->project.cloudSourceFor("/data/a.las");
    ASSERT_TRUE(source && source->isPack());
    EXPECT_EQ(source->pack->path, project.string());
}

TEST_F(ProjectSave, TheReportWaitsForTheReloadedCloudWhosePlacementComesBack)
{
    std::vector<std::uint64_t> deleted;
    for (std::uint64_t i = 0; i < 25; ++i) deleted.push_back(i);
    addCloud(deleted);  // 25 of 100: the save rewrites the points and the cloud is loaded again
    CloudSlot& slot = app->cloudList.clouds[0];
    // The placement is held twice, as a position and as a matrix whose element 12 is the shift
    // along x. Both are set to 10, and both are checked after the reload.
    slot.position[0] = 10.0;
    PoseMatrix moved = kIdentityPose;
    moved[12] = 10.0;
    slot.pose = moved;
    // Reports 16 GiB free, so the reload does not depend on the memory of the machine that runs
    // the test.
    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    picked = (dir / "site").string();
    saveAsAndLand();
    EXPECT_FALSE(app->project.saveReportReady) << "no report while the cloud reloads";
    EXPECT_TRUE(app->project.saveRunning());
    ASSERT_EQ(app->project.reloadQueue, std::vector<std::string>{"/data/scan.las"});

    // The reload is driven by hand: start it, wait for the loader's flag, land the cloud. The
    // placement rests in reloadStates meanwhile, and the landing must empty it.
    app->project.reloadSavedClouds();
    ASSERT_EQ(app->project.reloadStates.size(), 1u);
    for (int i = 0; i < 2000 && !app->loader.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->cloudList.landLoadedCloud();
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    // Taken from the list again, since landing the reloaded cloud may have replaced the slot that
    // the earlier reference named.
    const CloudSlot& back = app->cloudList.clouds[0];
    ASSERT_TRUE(back.octree);
    EXPECT_EQ(back.octree->points.size(), 75u);
    EXPECT_EQ(back.pose, moved) << "the cloud keeps its placement";
    EXPECT_DOUBLE_EQ(back.position[0], 10.0);
    EXPECT_TRUE(app->project.reloadStates.empty());
    EXPECT_FALSE(app->project.saveRunning());
    ASSERT_TRUE(app->project.saveReportReady);
    const std::string& report = app->project.saveReportText;
    EXPECT_EQ(report.rfind("Saved to: site.zelta\nFile size: ", 0), 0u) << report;
    // The search begins after the file size, which varies. 75 points are 0.000075 million, shown
    // as 0.0 M.
    EXPECT_NE(report.find(" (the project and its 1 point cloud, 0.0 M points)\n\nGeometry: 0 lines, 0 faces, 0 surfaces, "
                          "0 dimensions\n\nProject worktime: 0m 00s\nVR session time: 0m 00s"),
              std::string::npos)
        << report;
    // Loading the cloud again and putting it back in place must not count as a change, or the
    // project would look unsaved straight after its save.
    EXPECT_EQ(app->project.savedStateHash, app->project.projectStateHash());
}

TEST_F(ProjectSave, AResampledCloudIsBuiltAnewInItsStoredFrameAndLoadedAgain)
{
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->source = OctreeSource::forFolder(makeCloud(dir.path(), 100).string());
    cloud->points.resize(100);
    for (std::uint32_t i = 0; i < 100; ++i) cloud->points[i].x = float(i);
    cloud->classes.assign(100, 2);
    LoadedNode node;
    node.count = 100;
    cloud->loadedNodes.push_back(node);
    app->cloudList.addLoadedCloud(cloud, "/data/scan.las");
    ASSERT_EQ(app->cloudList.current, cloud);
    // Placed 10 m along x, then resampled in the view to every other point; one kept point is cropped away.
    CloudSlot& slot = app->cloudList.clouds[0];
    slot.pose[12] = 10.0;
    // The points in memory carry the placement, so they move by the same 10 as the matrix. Point
    // 4, stored at x = 4, now lies at 14.
    for (OctPoint& p : cloud->points) p.x += 10.0f;
    PointEditHistory& h = app->view.pointEdits.current;
    h.resampled = true;
    h.resampleBatchSizes = {50};
    // A point is taken out by making its coordinates NaN while its slot stays, so the indices do
    // not shift. Here the 50 odd ones go and the 50 even ones stay.
    for (std::uint32_t i = 1; i < 100; i += 2) cloud->points[i].x = cloud->points[i].y = cloud->points[i].z = std::nanf("");
    h.cropHiddenIndices = {4};
    // The crop history keeps the position of the hidden point, so it has to be copied before the
    // coordinates are overwritten below. For point 4 that is x = 14, with y and z at 0.
    h.cropSavedPositions = {cloud->points[4].x, 0, 0};
    h.cropBatchSizes = {1};
    cloud->points[4].x = cloud->points[4].y = cloud->points[4].z = std::nanf("");

    picked = (dir / "site").string();
    saveAsAndLand();
    EXPECT_TRUE(app->project.reportingSave) << "the report waits for the reload";
    auto pack = pack::PackFile::open((dir / "site.zelta").string());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    const pack::CloudEntry& entry = pack->toc.clouds[0];
    // A crop only hides, so point 4 still counts although its coordinates are NaN in memory. Its
    // position has to come from the crop history.
    EXPECT_EQ(entry.pointCount, 50u) << "the resampled points, the cropped one among them";
    EXPECT_FALSE(entry.findFile("edits.bin"));
    EXPECT_EQ(app->project.reloadQueue, std::vector<std::string>{"/data/scan.las"});
    EXPECT_FALSE(fs::exists(dir / "site.zelta.work~")) << "the rebuild's work folder is gone";
    EXPECT_FALSE(h.resampled) << "the resample is in the stored points now";

    // The stored points sit where the file had them, the placement taken back out.
    auto source = OctreeSource::forPack(pack, entry);
    std::string points, metadata;
    ASSERT_TRUE(source->readAll(octree_file::points, points));
    ASSERT_TRUE(source->readAll(octree_file::metadata, metadata));
    std::array<double, 3> origin{};
    // Stored coordinates are relative to the cloud's minimum corner, which is read from the
    // metadata and added back below.
    ASSERT_TRUE(findJsonVec3(metadata, "\"cloudMin\"", origin));
    std::vector<long> xs;
    for (std::size_t at = 0; at + 16 <= points.size(); at += 16) {
        float x = 0;
        std::memcpy(&x, &points[at], 4);
        // Rounded to thousandths, so float error does not matter. Point 4 must come out as 4000;
        // 14000 would mean the placement had been stored with it.
        xs.push_back(std::lround((double(x) + origin[0]) * 1000.0));
    }
    // Building an octree may put the points in another order, so both lists are compared in
    // ascending order.
    std::sort(xs.begin(), xs.end());
    std::vector<long> expected;
    for (long i = 0; i < 100; i += 2) expected.push_back(i * 1000);
    EXPECT_EQ(xs, expected);
}

// The document of the project at target, empty when it cannot be opened.
std::string savedDocument(const fs::path& target)
{
    auto pack = pack::PackFile::open(target.string());
    std::string doc;
    if (!pack || !pack->readBlob(pack->toc.document, doc)) return {};
    return doc;
}

// The points the project's one cloud keeps, or -1 when the pack or its cloud cannot be read.
long keptPoints(const fs::path& target)
{
    auto pack = pack::PackFile::open(target.string());
    if (!pack || pack->toc.clouds.size() != 1) return -1;
    return long(pack->toc.clouds[0].pointCount);
}

// The bytes were kept: a stopped in-place save may leave bytes past the old end, which no reader looks at.
bool keptBytes(const fs::path& target, const std::string& old)
{
    // Compares only the old length. A file of 1000 bytes that grew to 1200 passes when its first
    // 1000 are unchanged; a shorter one fails.
    const std::string now = test::readFile(target);
    return now.size() >= old.size() && now.compare(0, old.size(), old) == 0;
}

void drawLine(VrShared& scene, double x)
{
    // Lines at different x do not lie on each other, so each call adds one entity. The edit
    // reports success only when addLine gives an id other than 0.
    scene.editDrawing([&](draw::Drawing& d) {
        return d.addLine(d.createPoint({x, 0, 0}, "0"), d.createPoint({x, 1, 0}, "0"), "0") != 0;
    });
}

std::size_t entityCount(VrShared& scene)
{
    std::lock_guard lock(scene.stateMutex);
    return scene.drawing.entities.size();
}

// What the second save has to do: journal brings the deleted points to 15 of 100, compaction to
// 30, and overPlainFile is a first save onto a file that is not a pack. cutCaseName uses the
// values as indices, so its names must keep this order.
enum class SaveRoad { journal, compaction, overPlainFile };

struct CutCase {
    SaveRoad road;
    platform::FileOp op;
    int error;
};

// One cut save: a project saved once (a line, ten points deleted), then one more line and more deleted points
// saved with the file layer failing the op from its kth call on, as a crash or a full disk would stop it.
class SaveCut : public ProjectSave, public ::testing::WithParamInterface<CutCase> {
public:
    fs::path target;
    std::string oldBytes, oldDocument;
    long oldKept = 0;

    // Builds the state before the cut, with a new App and a folder of its own, so it can run many
    // times in one test. It leaves one saved state on disk and one line and some deletions unsaved
    // in memory.
    void arrange(const fs::path& folder)
    {
        app = std::make_unique<App>();
        // The new App lacks the fixture's pick, so it is installed again.
        app->project.pickSaveAsPath = [this](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
            done(picked);
        };
        app->project.recentProjectsPath = folder / "recent.txt";
        fs::create_directories(folder);
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->source = OctreeSource::forFolder(makeCloud(folder, 100).string());
        cloud->points.resize(100);
        for (std::uint32_t i = 0; i < 100; ++i) cloud->points[i].x = float(i);
        LoadedNode node;
        node.count = 100;
        cloud->loadedNodes.push_back(node);
        app->cloudList.addLoadedCloud(cloud, "/data/scan.las");
        drawLine(app->shared, 0);
        target = folder / "site.zelta";
        if (GetParam().road == SaveRoad::overPlainFile) {
            writeFile(target, "{\"plain\":1}");
            // The same value keptPoints gives for a file that is not a pack, so one check serves
            // all roads.
            oldKept = -1;
        } else {
            deleteInView(*app, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
            picked = target.string();
            saveAsAndLand();
            ASSERT_EQ(app->project.projectMessage, "Project saved.");
            oldKept = 90;
        }
        // Taken between the two rounds of edits: this is the state a failed save has to leave on
        // disk.
        oldBytes = test::readFile(target);
        oldDocument = savedDocument(target);
        drawLine(app->shared, 1);
        std::vector<std::uint32_t> more;
        // Deletes 40 to 59 for compaction, 20 points, and 40 to 44 otherwise, 5 points. None was
        // deleted before, so the counts simply add up.
        for (std::uint32_t i = 40; i < (GetParam().road == SaveRoad::compaction ? 60u : 45u); ++i) more.push_back(i);
        deleteInView(*app, more);
    }
    // Saves as the program does, frame by frame, through the reload of a compacted cloud.
    void save()
    {
        // Nothing was saved before on this road, so the project has no path yet and must go
        // through Save As to reach the plain file.
        if (GetParam().road == SaveRoad::overPlainFile) {
            picked = target.string();
            app->project.saveAsRequested = true;
        } else {
            app->project.saveRequested = true;
        }
        app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        // The request flags are part of the condition because packSave is still empty before the
        // first frame; without them the loop would end at once. reportingSave keeps it going until
        // a compacted cloud has been loaded again.
        for (int i = 0; i < 2000 && (app->project.saveRequested || app->project.saveAsRequested || app->project.packSave || app->project.reportingSave); ++i) {
            frames.turn(*app);
            if (app->loader.done.load()) app->cloudList.landLoadedCloud();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(app->project.packSave || app->project.reportingSave) << "the save landed";
    }
    // Points left of 100 after both rounds: 100 - 10 - 20 = 70 for compaction, 100 - 10 - 5 = 85
    // for the journal, and 100 - 5 = 95 over the plain file, where the first ten were not deleted.
    long newKept() const { return GetParam().road == SaveRoad::compaction ? 70 : GetParam().road == SaveRoad::journal ? 85 : 95; }
};

TEST_P(SaveCut, LeavesTheLastProjectAsItWasAndTheNextSaveWritesTheEdits)
{
    const CutCase c = GetParam();
    unsigned calls = 0;
    {
        arrange(dir / "count");
        // An undisturbed run counts how often the save makes the call. The scope opens after
        // arrange, so the calls of the first save are not counted, and the count is read before it
        // closes.
        platform::FileFailureScope counting;
        save();
        calls = platform::fileOpCalls(c.op);
        ASSERT_EQ(app->project.projectMessage, "Project saved.");
    }
    // With no calls the loop below would not run and the test would pass without having cut
    // anything.
    ASSERT_GT(calls, 0u) << "the save makes that call";
    for (unsigned k = 1; k <= calls; ++k) {
        SCOPED_TRACE("cut at call " + std::to_string(k) + " of " + std::to_string(calls));
        arrange(dir / ("cut" + std::to_string(k)));
        const std::string oldPath = app->project.projectPath;
        {
            // The scope covers the save alone. It ends before the checks, so they and any later
            // save work with an undisturbed file layer.
            platform::FileFailureScope cut(c.op, k, c.error, 0);
            save();
        }
        // A reference, so after a later save() it shows that save's message. It is last used
        // before the App is destroyed at the end of the round.
        const std::string& message = app->project.projectMessage;
        // Not each failed call has to stop the save. Whether it finished, finished but could not
        // be read back, or failed is told by the message, and the file has to agree with it.
        if (message == "Project saved.") {
            EXPECT_EQ(keptPoints(target), newKept());
        } else if (message.rfind("Saved to site.zelta, but reading it back failed: ", 0) == 0) {
            // The file holds the save; the program takes it up once it can read it, before any other save.
            EXPECT_EQ(keptPoints(target), newKept());
            EXPECT_TRUE(app->project.readBackSave);
            // This save runs without failures and must clear readBackSave, which shows that the
            // earlier save has been taken up.
            save();
            ASSERT_EQ(message, "Project saved.") << "a later save";
            EXPECT_FALSE(app->project.readBackSave);
        } else {
            EXPECT_EQ(message.rfind("Save failed: ", 0), 0u) << message;
            EXPECT_TRUE(keptBytes(target, oldBytes)) << "the last project is as it was";
            EXPECT_TRUE(savedDocument(target) == oldDocument);
            EXPECT_EQ(keptPoints(target), oldKept);
            EXPECT_EQ(app->project.projectPath, oldPath);
            // Both lines are still in the drawing: a failed save must not take the scene back to
            // its last saved state.
            EXPECT_EQ(entityCount(app->shared), 2u);
            // A save that could not replace the file keeps what it wrote under the name it gives.
            EXPECT_EQ(fs::exists(target.string() + ".tmp~"), message.find("kept as site.zelta.tmp~") != std::string::npos);
            // Nothing of the edits was lost: the next save writes them.
            save();
            ASSERT_EQ(message, "Project saved.") << "a later save";
            EXPECT_EQ(keptPoints(target), newKept());
        }
        // Holds for each outcome, since by now the second line has been saved, at the first try or
        // a later one. Over a plain file the old document is the empty text.
        EXPECT_FALSE(savedDocument(target) == oldDocument);
        if (c.road == SaveRoad::overPlainFile) {
            EXPECT_TRUE(test::readFile(target.string() + ".v1.json") == oldBytes) << "the plain file is kept as a copy";
        }
        EXPECT_FALSE(fs::exists(target.string() + ".work~"));
        // The App goes before its folder is deleted, so it does not lose files it may still have
        // open. Removing the folder keeps the many rounds from piling up on disk.
        app.reset();
        fs::remove_all(dir / ("cut" + std::to_string(k)));
    }
}

std::string cutCaseName(const ::testing::TestParamInfo<CutCase>& info)
{
    // Both name lists are read by enum value, so they must follow the order of SaveRoad and
    // platform::FileOp, and a new value used in a case needs its name here. The result is a plain
    // word such as JournalWrite, as GoogleTest asks for letters, digits and underscores only.
    const char* road[] = {"Journal", "Compaction", "OverPlainFile"};
    const char* op[] = {"Open", "Read", "Write", "Sync", "Rename", "Lock"};
    return std::string(road[int(info.param.road)]) + op[int(info.param.op)];
}

// Pairs each road with calls it makes; a pair whose call does not occur would fail the count
// check. GoogleTest wants unique names, and the error is not part of the name, so the same road
// and call cannot be listed twice with different errors.
INSTANTIATE_TEST_SUITE_P(
    EveryCall, SaveCut,
    ::testing::Values(CutCase{SaveRoad::journal, platform::FileOp::Write, ENOSPC},
                      CutCase{SaveRoad::journal, platform::FileOp::Sync, EIO},
                      CutCase{SaveRoad::journal, platform::FileOp::Open, EACCES},
                      CutCase{SaveRoad::compaction, platform::FileOp::Write, ENOSPC},
                      CutCase{SaveRoad::compaction, platform::FileOp::Read, EIO},
                      CutCase{SaveRoad::overPlainFile, platform::FileOp::Write, ENOSPC},
                      CutCase{SaveRoad::overPlainFile, platform::FileOp::Rename, EIO}),
    cutCaseName);

}  // namespace
}  // namespace zelt

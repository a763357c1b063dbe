// Opening a project as the program does it: the load job on its thread, the landing (drawing, clouds queued
// with their state lines, the name and the texts), the start-up openings, bad files, and a load while VR runs.
#include "app/app.h"
#include "app/analysis/part.h"
#include "app/clouds/list.h"
#include "app/common/chrome_services.h"
#include "app/document/document.h"
#include "app/analysis/terrain_tools.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/project/flow.h"
#include "app/shell/frame_loop.h"
#include "app/surfaces/part.h"
#include "app/view/shell.h"
#include "cloud/coordinate_system.h"
#include "scene/contour_lines.h"
#include "app/project_pack.h"
#include "app/project/machinery_frames.h"
#include "cloud/cloud_loader.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_source.h"
#include "cloud/pack/pack_bytes.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/scans/work_folders.h"
#include "core/checksum.h"
#include "core/thread_start.h"
#include "platform/paths.h"
#include "scene/layer_edits.h"
#include "project/autosave_files.h"
#include "project/pack_save.h"
#include "project/project_file.h"
#include "project/project_load.h"
#include "support/test_files.h"
#include "synth/synth_las.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

void drawLine(VrShared& scene, glm::dvec3 a, glm::dvec3 b, const char* layer = "0")
{
    scene.editDrawing([&](draw::Drawing& d) {
        return d.addLine(d.createPoint(a, layer), d.createPoint(b, layer), layer) != 0;
    });
}

std::size_t entityCount(VrShared& scene)
{
    std::lock_guard lock(scene.stateMutex);
    return scene.drawing.entities.size();
}

// A project document with `lines` lines and the given clouds with their state lines.
void writeProject(const fs::path& path, int lines, const std::vector<std::string>& clouds,
                  const std::vector<std::string>& states)
{
    VrShared scene;
    for (int i = 0; i < lines; ++i) drawLine(scene, {double(i), 0, 0}, {double(i), 1, 0});
    ProjectSaveInputs in;
    in.cloudPaths = &clouds;
    in.cloudStates = &states;
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(path.string(), scene, in, error)) << error;
}

// The same document as a pack.
// autosave: the document carries the mark of the program's autosave copies.
void writePack(const fs::path& path, int lines, const std::vector<std::string>& clouds,
               const std::vector<std::string>& states, bool autosave = false)
{
    const fs::path json = path.string() + ".doc.json";
    writeProject(json, lines, clouds, states);
    PackSaveRequest request;
    request.path = path.string();
    request.document = test::readFile(json);
    if (autosave) request.document.insert(request.document.find('{') + 1, "\n  \"autosave\": 1,");
    PackSaveResult result;
    PackSaveProgress progress;
    ASSERT_TRUE(packSaveWorker(request, result, progress)) << result.error;
}

// The frame loop's clock with "anything loading" narrowed to the loader's run and the queued opens, so a
// landed cloud waiting for its GPU copy counts as settled without a window.
struct LoadingWhileOpensRun final : FrameClock {
    App* app = nullptr;
    std::uint64_t frameCount() const override { return app->frame.frameCount(); }
    bool loadingNow() const override { return app->loader.running.load() || !app->cloudList.queuedOpens.empty(); }
    double lastIdleWaitTime() const override { return app->frame.lastIdleWaitTime(); }
    void pointerPlaced() override { app->frame.pointerPlaced(); }
    bool hardBusy() const override { return app->frame.hardBusy(); }
    bool softBusy() const override { return app->frame.softBusy(); }
    bool windowSettling() const override { return app->frame.windowSettling(); }
    void frameTimes(std::vector<float>& work, std::vector<float>& interval) const override
    {
        app->frame.frameTimes(work, interval);
    }
};

struct ProjectOpen : ::testing::Test {
    test::TempDir dir;
    LoadingWhileOpensRun loadingClock;
    std::unique_ptr<App> app;
    void loadingWhileOpensRun(App& a)
    {
        loadingClock.app = &a;
        a.frameClock.bind(loadingClock);
    }
    void SetUp() override
    {
        platform::overrideSettingsDir(dir / "settings");
        workFolderHooks().dataDir = dir / "ZELTA";
        app = std::make_unique<App>();
        app->project.recentProjectsPath = dir / "settings" / "zelta_recent_projects.txt";
    }
    void TearDown() override
    {
        app.reset();
        workFolderHooks() = WorkFolderHooks{};
        platform::overrideSettingsDir({});
    }
    // An octree folder of n points at the origin in one node.
    static void writeOctreeFolder(const fs::path& folder, std::uint32_t n)
    {
        fs::create_directories(folder);
        OctNode node;
        node.count = n;
        std::string hierarchy(sizeof node, '\0');
        std::memcpy(hierarchy.data(), &node, sizeof node);
        OctreeMetadata meta;
        meta.pointCount = n;
        test::writeFile(folder / "metadata.json", formatOctreeMetadata(meta));
        test::writeFile(folder / "hierarchy.bin", hierarchy);
        test::writeFile(folder / "points.bin", std::string(std::size_t(n) * 16, '\0'));
        test::writeFile(folder / "class.bin", std::string(n, '\2'));
    }
    // Save As to `path` (the file dialog answered with it), waited for until it lands.
    void saveAsPack(const fs::path& path)
    {
        app->project.pickSaveAsPath = [path](const std::string&, const std::string&, ProjectFlow::PickedPath done) {
            done(path.string());
        };
        app->project.saveProjectAs();
        for (int i = 0; i < 500 && app->project.packSave; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            app->project.landPackSave();
        }
        ASSERT_FALSE(app->project.packSave);
    }
    // A LAS file of n points in a row.
    static void writeLas(const std::string& path, std::size_t n)
    {
        std::vector<TestPoint> points(n);
        for (std::size_t i = 0; i < points.size(); ++i) points[i] = {double(i), 1.0, 2.0, 0, 0, 0};
        std::string error;
        ASSERT_TRUE(writeSyntheticLas(path, points, &error)) << error;
    }
    // Opens the queued clouds one after another and lands each, as the frames would.
    void landQueuedClouds()
    {
        CloudList& cl = app->cloudList;
        for (int turn = 0; turn < 20 && (!cl.queuedOpens.empty() || app->loader.running.load() || app->loader.done.load()); ++turn) {
            cl.startQueuedOpen();
            for (int i = 0; i < 2000 && app->loader.running.load() && !app->loader.done.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cl.landLoadedCloud();
        }
    }
    // Waits for the job's thread and lands its result, as the frame that sees it would.
    void land()
    {
        ASSERT_TRUE(app->project.projectLoad);
        for (int i = 0; i < 1000 && !app->project.projectLoad->done.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(app->project.projectLoad->done.load()) << "the load ended";
        app->project.landProject();
    }
};

TEST_F(ProjectOpen, AProjectLandsItsDrawingItsCloudsWithTheirStateLinesAndItsName)
{
    const std::vector<std::string> clouds = {(dir / "a.las").string(), (dir / "b.las").string(), (dir / "c.las").string()};
    const std::vector<std::string> states = {"state of a", "state of b"};  // the third cloud has none
    writeProject(dir / "site.json", 3, clouds, states);
    writePack(dir / "pack.zelta", 3, clouds, states);
    for (const char* name : {"site.json", "pack.zelta"}) {
        SCOPED_TRACE(name);
        app = std::make_unique<App>();
        app->project.recentProjectsPath = dir / "settings" / "zelta_recent_projects.txt";
        drawLine(app->shared, {0, 0, 5}, {1, 0, 5});
        app->project.noteSavedState = false;
        const std::string path = (dir / name).string();
        app->project.startProjectLoad(path, true, false, false);
        EXPECT_TRUE(app->project.projectOpening) << "the window and the saved state wait for the project";
        land();
        EXPECT_FALSE(app->project.projectOpening);
        EXPECT_EQ(entityCount(app->shared), 3u) << "the project's drawing replaced the open one";
        EXPECT_EQ(app->cloudList.queuedOpens, clouds);
        EXPECT_EQ(app->cloudList.currentCloudPath, clouds[0]);
        ASSERT_EQ(app->cloudList.pendingStateLines.size(), 2u);
        EXPECT_EQ(app->cloudList.pendingStateLines[clouds[1]], "state of b");
        EXPECT_EQ(app->project.projectClouds.size(), 3u);
        EXPECT_EQ(app->project.projectPath, path);
        EXPECT_EQ(app->project.projectName, fs::path(name).stem().string());
        EXPECT_EQ(app->project.projectMessage, "Project loaded.");
        ASSERT_FALSE(app->project.recentProjects.empty());
        EXPECT_EQ(app->project.recentProjects.front(), path);
        EXPECT_TRUE(app->project.noteSavedState) << "the saved state is taken once the clouds are in";
        EXPECT_TRUE(app->cloudList.announceOpened);
    }
}

// A close asked while an opened project's clouds are still coming in (a large cloud loaded whole takes a while)
// asks only when the user changed something since the landing.
TEST_F(ProjectOpen, WhileItsCloudsAreStillLoadingAnOpenedProjectCountsAsChangedOnlyAfterAChange)
{
    const std::vector<std::string> clouds = {(dir / "a.las").string()};
    writePack(dir / "site.zelta", 2, clouds, {"state of a"});
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "a line drawn after the landing" : "nothing done");
        app = std::make_unique<App>();
        app->project.recentProjectsPath = dir / "settings" / "zelta_recent_projects.txt";
        app->project.noteSavedStateWhenSettled();  // the untouched session's state, as the first frame takes it
        ASSERT_FALSE(app->project.hasUnsavedChanges());
        app->project.startProjectLoad((dir / "site.zelta").string(), true, false, false);
        land();
        ASSERT_EQ(app->cloudList.queuedOpens, clouds) << "the cloud has not landed yet";
        if (drawn) drawLine(app->shared, {0, 0, 5}, {1, 0, 5});
        EXPECT_EQ(app->project.hasUnsavedChanges(), drawn);
    }
}

// A change made while an opened project's clouds come in still counts once they are in; what a cloud's landing
// changes itself (the layer it is put on) does not.
TEST_F(ProjectOpen, AChangeMadeWhileAnOpenedProjectsCloudsLoadStillCountsOnceTheyAreIn)
{
    const std::string las = (dir / "a.las").string();
    ASSERT_NO_FATAL_FAILURE(writeLas(las, 40));
    writePack(dir / "site.zelta", 2, {las}, {});
    const struct {
        const char* what;
        std::function<void(App&)> change;
    } cases[] = {
        {"nothing done", nullptr},
        {"a line drawn", [](App& a) { drawLine(a.shared, {0, 0, 5}, {1, 0, 5}); }},
        {"a layer renamed", [](App& a) { renameLayer(a.shared, a.document.history, 0, "WALLS"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app = std::make_unique<App>();
        app->project.recentProjectsPath = dir / "settings" / "zelta_recent_projects.txt";
        app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        loadingWhileOpensRun(*app);
        app->project.noteSavedStateWhenSettled();
        app->project.startProjectLoad((dir / "site.zelta").string(), true, false, false);
        land();
        CloudList& cl = app->cloudList;
        cl.pendingLayers[las] = "SCANS";  // the cloud's landing adds a layer to the document
        if (c.change) c.change(*app);
        landQueuedClouds();
        ASSERT_EQ(cl.clouds.size(), 1u) << "the cloud landed";
        ASSERT_EQ(cl.clouds[0].layer, int(app->shared.layers.size()) - 1) << "on the layer its landing added";
        app->project.noteSavedStateWhenSettled();
        EXPECT_EQ(app->project.hasUnsavedChanges(), c.change != nullptr);
    }
}

TEST_F(ProjectOpen, TheDefaultProjectLandsUntitledAndACommandLineProjectWinsOverIt)
{
    const fs::path def = dir / "zelta_default.json";
    writeProject(def, 2, {}, {});
    writeProject(dir / "named.json", 1, {}, {});
    app->project.defaultProjectPath = def;
    app->project.projectName = "Untitled 27-12-2026";
    app->project.openDefaultProject = true;
    app->project.takeStartupOpens();
    land();
    EXPECT_EQ(entityCount(app->shared), 2u);
    EXPECT_TRUE(app->project.projectPath.empty()) << "the default project's file never becomes the project file";
    EXPECT_EQ(app->project.projectName, "Untitled 27-12-2026");
    EXPECT_TRUE(app->project.recentProjects.empty());
    EXPECT_FALSE(app->cloudList.announceOpened) << "no Opened report for the default project";

    App second;
    second.project.defaultProjectPath = def;
    second.project.openDefaultProject = true;
    second.takeCommandLine({"zelt_app", (dir / "named.json").string()});
    second.project.takeStartupOpens();
    ASSERT_TRUE(second.project.projectLoad);
    EXPECT_EQ(second.project.projectLoad->path, (dir / "named.json").string()) << "only the named project loads";
}

TEST_F(ProjectOpen, ARequestWhileALoadRunsOrWaitsToLandIsIgnored)
{
    writeProject(dir / "first.json", 1, {}, {});
    writeProject(dir / "second.json", 2, {}, {});
    app->project.startProjectLoad((dir / "first.json").string(), true, false, false);
    app->project.startProjectLoad((dir / "second.json").string(), true, false, false);
    const auto job = app->project.projectLoad;
    for (int i = 0; i < 1000 && !job->done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app->project.startProjectLoad((dir / "second.json").string(), true, false, false);  // finished, not landed
    EXPECT_EQ(app->project.projectLoad, job);
    land();
    EXPECT_EQ(app->project.projectName, "first");
    EXPECT_EQ(entityCount(app->shared), 1u);
    // Landed: a new request starts.
    app->project.startProjectLoad((dir / "second.json").string(), true, false, false);
    land();
    EXPECT_EQ(app->project.projectName, "second");
}

TEST_F(ProjectOpen, ALoadWhoseThreadTheSystemRefusesSaysSoAndTheOpenProjectStays)
{
    writeProject(dir / "site.json", 2, {}, {});
    const std::string path = (dir / "site.json").string();
    drawLine(app->shared, {0, 0, 0}, {1, 0, 0});
    app->project.projectPath = (dir / "open.zelta").string();
    {
        ThreadStartFailureScope refused(1);
        app->project.startProjectLoad(path, true, false, false);
    }
    EXPECT_FALSE(app->project.projectLoad);
    EXPECT_FALSE(app->project.projectOpening);
    EXPECT_EQ(app->project.projectMessage, "Load failed: " + path +
                                               " could not be read (the system could not start another thread: "
                                               "Resource temporarily unavailable).");
    EXPECT_EQ(app->shared.statusText(), app->project.projectMessage);
    EXPECT_EQ(entityCount(app->shared), 1u) << "the open drawing stays";
    EXPECT_EQ(app->project.projectPath, (dir / "open.zelta").string());

    app->project.startProjectLoad(path, true, false, false);
    land();
    EXPECT_EQ(entityCount(app->shared), 2u) << "the next open lands: " << app->project.projectMessage;
}

TEST_F(ProjectOpen, ABadFileEndsWithASentenceNamingItAndTheOpenProjectStays)
{
    writePack(dir / "good.zelta", 2, {}, {});
    const std::string good = test::readFile(dir / "good.zelta");
    // A pack whose table of contents says it was written by a newer version, sealed as such a writer would.
    std::string newer = good;
    {
        auto pk = pack::PackFile::open((dir / "good.zelta").string());
        ASSERT_TRUE(pk);
        pack::Header h = pk->header;
        auto* toc = reinterpret_cast<unsigned char*>(newer.data() + h.tocOffset);
        pack::storeU32(toc + 8, 3);
        pack::storeU32(toc + h.tocLength - 4, crc32(toc, h.tocLength - 4));
        h.tocHash = fnv1a64(toc, h.tocLength);
        for (std::uint64_t slot : pack::kSlotOffset) newer.replace(slot, pack::kHeaderSize, pack::encodeHeader(h));
    }
    const std::string tooShort = " is not a ZELTA project (too short)";
    struct Case {
        const char* name;
        std::string bytes;
        std::string says;  // what the sentence ends with, when that is fixed
    } cases[] = {
        {"damaged.json", "{\"lines\": [1, 2,, }", ""},
        {"cut.zelta", good.substr(0, good.size() / 2), ""},
        {"short.zelta", good.substr(0, 4000), tooShort},
        {"newer.zelta", newer, ""},
        {"missing.json", "", ""},
        // Cut before they held anything: nothing to open, and nothing a save could write over them.
        {"empty.zelta", "", tooShort},
        {"one.zelta", good.substr(0, 1), tooShort},
        {"blank.json", " \n", tooShort},
        {"one.json", "{", tooShort},
        {"cutkey.json", "{\n  \"vers", tooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        if (std::string(c.name) != "missing.json") test::writeFile(path, c.bytes);
        app = std::make_unique<App>();
        drawLine(app->shared, {0, 0, 0}, {1, 0, 0});
        app->project.projectPath = (dir / "open.zelta").string();
        app->cloudList.queuedOpens = {"/data/open.las"};
        app->project.startProjectLoad(path, true, false, false);
        land();
        const std::string& message = app->project.projectMessage;
        EXPECT_EQ(message.rfind("Load failed: ", 0), 0u) << message;
        EXPECT_NE(message.find(path), std::string::npos) << "the sentence names the file: " << message;
        if (!c.says.empty()) {
            EXPECT_EQ(message, "Load failed: " + path + c.says);
        }
        EXPECT_EQ(app->shared.statusText(), message);
        EXPECT_EQ(entityCount(app->shared), 1u) << "the open drawing stays";
        EXPECT_EQ(app->project.projectPath, (dir / "open.zelta").string());
        EXPECT_EQ(app->cloudList.queuedOpens, std::vector<std::string>{"/data/open.las"});
        EXPECT_FALSE(app->project.projectOpening);
    }
}

TEST_F(ProjectOpen, ADamagedProjectSaysWhatTheReaderMendedAndCountsAsChanged)
{
    // A pack with two saves whose second is cut off, a pack with one flipped bit in a line's point, a document
    // cut in the middle, and a whole file to compare with.
    writePack(dir / "twice.zelta", 2, {}, {});
    VrShared later;
    for (int i = 0; i < 3; ++i) drawLine(later, {double(i), 0, 0}, {double(i), 1, 0});
    ASSERT_EQ(test::cutLastSave(dir / "twice.zelta", later), "");
    writePack(dir / "flipped.zelta", 2, {}, {});
    ASSERT_TRUE(test::flipLinePointBit(dir / "flipped.zelta"));
    writeProject(dir / "cut.json", 18, {}, {});
    {
        // Cut inside the tenth line's record: nine lines are whole.
        const std::string text = test::readFile(dir / "cut.json");
        std::size_t at = text.find("\"drawEntities\"");
        for (int record = 0; record < 10 && at != std::string::npos; ++record) at = text.find("{\"id\":", at + 1);
        ASSERT_NE(at, std::string::npos);
        test::cutFile(dir / "cut.json", at + 20);
    }
    writePack(dir / "whole.zelta", 2, {}, {});
    struct Case {
        const char* name;
        std::vector<std::string> notes;  // the start of each of the reader's sentences
        std::size_t lines;
    } cases[] = {
        {"twice.zelta", {"The last save could not be read; the save before it was opened."}, 2},
        {"flipped.zelta", {"3 damaged drawing records were left out (first fault: bad Line 3)."}, 1},
        // The points of the lines cut off are left out as well.
        {"cut.json",
         {"18 damaged drawing records were left out (first fault: orphan point ",
          "The project file ends early; what it holds up to byte "},
         9},
        {"whole.zelta", {}, 2},
    };
    // Each opened, and joined into an empty project: a join says the same after what it added.
    for (const Case& c : cases)
        for (const bool join : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (join ? " joined" : " opened"));
            app = std::make_unique<App>();
            app->project.noteSavedStateWhenSettled();  // the session before: settled, nothing to save
            app->project.startProjectLoad((dir / c.name).string(), !join, false, join);
            land();
            ProjectFlow& p = app->project;
            ASSERT_EQ(p.projectMessage, join ? "Project joined." : "Project loaded.");
            EXPECT_EQ(entityCount(app->shared), c.lines);
            p.noteSavedStateWhenSettled();
            ASSERT_EQ(p.openNotes.size(), c.notes.size());
            const std::string joined = "Joined " + std::string(c.name) + ": " + std::to_string(c.lines) + " drawn item" +
                                       (c.lines == 1 ? "" : "s") + ", 0 clouds opening.";
            if (c.notes.empty()) {
                EXPECT_FALSE(p.openNoticeReady);
                if (join) {
                    EXPECT_EQ(app->shared.statusText(), joined);
                } else {
                    EXPECT_FALSE(p.hasUnsavedChanges()) << "a whole file opens unchanged";
                }
                continue;
            }
            std::string line = c.name + std::string(":");
            for (std::size_t i = 0; i < c.notes.size(); ++i) {
                EXPECT_EQ(p.openNotes[i].rfind(c.notes[i], 0), 0u) << p.openNotes[i];
                line += " " + p.openNotes[i];
            }
            EXPECT_EQ(app->shared.statusText(), join ? joined + "\n" + line : line);
            EXPECT_TRUE(p.openNoticeReady) << "the notice shows until the user dismisses it";
            EXPECT_TRUE(p.hasUnsavedChanges()) << "quitting asks to save";
            if (join) continue;
            // The report once the project's clouds are in keeps the sentences.
            app->cloudList.reportOpenedClouds();
            const std::string status = app->shared.statusText();
            EXPECT_NE(status.find("\n" + line), std::string::npos) << status;
        }
}

TEST_F(ProjectOpen, WhileVrRunsTheDrawingComesInButTheOpenCloudsStayAndTheFileDoesNotBecomeTheProject)
{
    writeProject(dir / "site.json", 2, {(dir / "a.las").string()}, {"s"});
    app->shared.vrRunning.store(1);
    CloudSlot open;
    open.sourcePath = "/data/open.las";
    app->cloudList.clouds.push_back(open);
    app->project.projectPath = (dir / "mine.zelta").string();
    app->project.startProjectLoad((dir / "site.json").string(), true, false, false);
    land();
    EXPECT_EQ(entityCount(app->shared), 2u);
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    EXPECT_EQ(app->cloudList.clouds[0].sourcePath, "/data/open.las");
    EXPECT_TRUE(app->cloudList.queuedOpens.empty());
    // Saving now must not write the open clouds into site.json's project under its name.
    EXPECT_EQ(app->project.projectPath, (dir / "mine.zelta").string());
    EXPECT_NE(app->shared.statusText().find("while VR runs"), std::string::npos) << app->shared.statusText();
    app->shared.vrRunning.store(0);
}

TEST_F(ProjectOpen, ACloudKeptInThePackIsReadFromThePack)
{
    // A project saved by the program itself, with its cloud inside the pack.
    const fs::path folder = dir / "scan.octree";
    writeOctreeFolder(folder, 10);
    auto cloud = std::make_shared<LoadedOctree>();
    cloud->source = OctreeSource::forFolder(folder.string());
    app->cloudList.addLoadedCloud(cloud, "/data/scan.las");
    app->project.setProjectInfo("Bridge survey", "ACME", "North bank", "J-17", "Kim", "two visits");
    ASSERT_NO_FATAL_FAILURE(saveAsPack(dir / "site.zelta"));

    app = std::make_unique<App>();
    app->project.startProjectLoad((dir / "site.zelta").string(), true, false, false);
    land();
    ASSERT_EQ(app->cloudList.queuedOpens, std::vector<std::string>{"/data/scan.las"});
    const auto source = app->project.cloudSourceFor("/data/scan.las");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isPack());
    EXPECT_EQ(source->entry.pointCount, 10u);
    // The project's information and its current cloud came back with it.
    EXPECT_STREQ(app->project.projectInfo.client, "ACME");
    EXPECT_STREQ(app->project.projectInfo.notes, "two visits");
    EXPECT_EQ(app->cloudList.currentCloudPath, "/data/scan.las");
    EXPECT_FALSE(app->cloudList.pendingStateLines["/data/scan.las"].empty()) << "the cloud's state line was written";
}


// The results made from a cloud name its system after the project is saved and opened again, not the project's:
// in a project whose first cloud states US survey feet, a surface, an object and the contours made from a second
// cloud that states none say so in their result lines, as before the save, also after a save while that cloud's
// file was missing.
TEST_F(ProjectOpen, AReopenedProjectsResultsNameTheSystemOfTheCloudTheyWereMadeFrom)
{
    CoordinateSystem feet;
    std::string why;
    ASSERT_TRUE(coordinateSystemFromEpsg(2903, 0, 0, feet, why)) << why;
    const std::string sitePath = "/data/site.las", plainPath = "/data/plain.las";
    const auto land = [&](App& into, const std::string& path, const CoordinateSystem& system) {
        const fs::path folder = dir / (fs::path(path).stem().string() + ".octree");
        writeOctreeFolder(folder, 10);
        auto cloud = std::make_shared<LoadedOctree>();
        cloud->source = OctreeSource::forFolder(folder.string());
        cloud->coordinateSystem = system;
        into.cloudList.addLoadedCloud(cloud, path);
        return into.cloudList.clouds.back().id;
    };
    land(*app, sitePath, feet);
    const std::uint64_t plain = land(*app, plainPath, {});
    {
        Surface3d s;
        s.vertices = {{1500000, 1400000, 5001}, {1500010, 1400000, 5002}, {1500000, 1400010, 5003}};
        s.triangles = {{0, 1, 2}};
        s.sourceCloud = plain;
        std::lock_guard lock(app->shared.surfacesMutex);
        app->shared.surfaces.push_back(s);
    }
    app->shared.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t line =
            d.addLine(d.createPoint({1500000, 1400000, 5000}), d.createPoint({1500005, 1400000, 5000}));
        const std::uint32_t object = d.createObject({line}, {}, "roof", {1500000, 1400000, 5000});
        d.findObject(object)->sourceCloud = plain;
        return object != 0;
    });
    auto contours = std::make_shared<ContourLines>();
    contours->origin = {1500000, 1400000, 5000};
    contours->points = {{0, 0}, {10, 0}, {10, 10}};
    contours->lines.push_back({0, 3, 1.0f, 0, 1});
    contours->sourceCloud = plain;
    app->shared.setContourLines(contours);

    const std::string note = " (plain.las states no coordinate system)";
    const struct {
        const char* file;
        std::function<std::string(App&, const std::string&)> write;  // the result line
    } results[] = {
        {"surface.dxf",
         [](App& a, const std::string& path) {
             a.view.surfaceSelection = {0};
             a.surfacesPanel.exportPointsDxf(path);
             return a.shared.statusText();
         }},
        {"drawing.dxf",
         [](App& a, const std::string& path) {
             a.drawingPanels.exportDxf(path);
             return a.drawingPanels.fileMessage;
         }},
        {"contours.dxf",
         [](App& a, const std::string& path) {
             a.analysis.terrain.contoursToDxf(path);
             return a.shared.statusText();
         }},
    };
    for (const auto& r : results) EXPECT_TRUE(r.write(*app, (dir / r.file).string()).ends_with(note)) << r.file;

    ASSERT_NO_FATAL_FAILURE(saveAsPack(dir / "site.zelta"));

    // Opened in a program that has opened other clouds before, so the slot ids differ from the saved ones, with
    // the second cloud's file missing, and saved again; then opened with both.
    for (const std::uint64_t firstId : {40u, 70u}) {
        app = std::make_unique<App>();
        app->cloudList.nextCloudId = firstId;
        app->project.startProjectLoad((dir / "site.zelta").string(), true, false, false);
        this->land();
        ASSERT_EQ(app->cloudList.queuedOpens, (std::vector<std::string>{sitePath, plainPath}));
        app->cloudList.queuedOpens.clear();
        land(*app, sitePath, feet);
        if (firstId == 70) break;
        app->project.cloudNotOpened(plainPath, "its file is missing");
        ASSERT_NO_FATAL_FAILURE(saveAsPack(dir / "site.zelta"));
    }
    land(*app, plainPath, {});
    for (const auto& r : results) {
        const std::string line = r.write(*app, (dir / (std::string("reopened_") + r.file)).string());
        EXPECT_TRUE(line.ends_with(note)) << r.file << ": " << line;
    }
}

// A cloud built from an outside file is saved into the project once; opened again from the pack it is read from
// there, and the open starts no save and leaves nothing to save.
TEST_F(ProjectOpen, ACloudOpenedFromThePackIsNotSavedIntoItAgain)
{
    const std::string las = (dir / "scan.las").string();
    ASSERT_NO_FATAL_FAILURE(writeLas(las, 60));
    const fs::path project = dir / "site.zelta";
    writePack(project, 1, {}, {});

    test::MachineryFrames frames;
    std::vector<int> saves;
    // The frames of the program: the project machinery, then the cloud landing and the queued opens.
    const auto runUntilIdle = [&] {
        CloudList& cl = app->cloudList;
        ProjectFlow& p = app->project;
        for (int i = 0; i < 3000; ++i) {
            frames.turn(*app);
            cl.landLoadedCloud();
            cl.startQueuedOpen();
            const bool busy = app->loader.running.load() || app->loader.done.load() || !cl.queuedOpens.empty() ||
                              p.projectOpening || p.newCloudSavePending || p.saveRunning() || !p.reloadQueue.empty();
            if (!busy && !cl.clouds.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frames.turn(*app);  // a turn more: a save the landing asked for would start now
    };
    const auto openProject = [&] {
        app = std::make_unique<App>();
        app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
        loadingWhileOpensRun(*app);
        const auto start = app->project.packSaveStart;
        app->project.packSaveStart = [&saves, start](const std::string& path, int mode) {
            saves.push_back(mode);
            start(path, mode);
        };
        app->project.startProjectLoad(project.string(), true, false, false);
        land();
    };

    openProject();
    app->cloudList.currentCloudPath = las;
    app->cloudList.doLoadCloud();
    runUntilIdle();
    ASSERT_EQ(app->cloudList.clouds.size(), 1u);
    EXPECT_EQ(saves, std::vector<int>{1}) << "the new cloud was saved into the project";
    auto pack = pack::PackFile::open(project.string());
    ASSERT_TRUE(pack);
    ASSERT_EQ(pack->toc.clouds.size(), 1u);
    EXPECT_EQ(pack->toc.clouds[0].pointCount, 60u);

    saves.clear();
    const auto written = fs::last_write_time(project);
    openProject();
    ASSERT_EQ(app->cloudList.queuedOpens, std::vector<std::string>{las});
    runUntilIdle();
    ASSERT_EQ(app->cloudList.clouds.size(), 1u) << "the cloud landed";
    ASSERT_TRUE(app->cloudList.clouds[0].octree->source && app->cloudList.clouds[0].octree->source->isPack());
    EXPECT_TRUE(saves.empty()) << "opening started " << saves.size() << " save(s): " << app->shared.statusText();
    EXPECT_TRUE(app->project.cloudWorkDirs.empty()) << "no work folder for a cloud the pack holds";
    EXPECT_EQ(fs::last_write_time(project), written);
    app->project.noteSavedStateWhenSettled();
    EXPECT_FALSE(app->project.hasUnsavedChanges()) << "quitting right after the open asks nothing";
    app.reset();  // before the frames' UI goes
}

TEST_F(ProjectOpen, ACloudWhoseFileIsMissingIsNamedTheRestOpensAndASaveKeepsIt)
{
    const std::string present = (dir / "a.las").string(), gone = (dir / "gone.las").string();
    ASSERT_NO_FATAL_FAILURE(writeLas(present, 50));
    writeProject(dir / "site.json", 2, {present, gone}, {"the line of a", "the line of gone"});

    app->loader.freeRamBytes = [] { return std::uint64_t(16) << 30; };
    app->project.startProjectLoad((dir / "site.json").string(), true, false, false);
    land();
    landQueuedClouds();
    CloudList& cl = app->cloudList;
    cl.startQueuedOpen();  // the queue is empty: the project's report
    ASSERT_EQ(cl.clouds.size(), 1u) << "the cloud that is there opened";
    EXPECT_EQ(cl.clouds[0].sourcePath, present);
    EXPECT_EQ(entityCount(app->shared), 2u) << "the drawing landed";
    const std::string status = app->shared.statusText();
    EXPECT_EQ(status.rfind("Opened site -- 1 cloud, 0.0 M points", 0), 0u) << status;
    EXPECT_NE(status.find("\nNot opened: gone.las -- its file is missing: " + gone +
                          ". It stays in the project; put the file back and open the project again."),
              std::string::npos)
        << status;

    // Saved, the project still lists the missing cloud with its state line.
    ASSERT_NO_FATAL_FAILURE(saveAsPack(dir / "kept.zelta"));
    ASSERT_EQ(app->project.projectMessage, "Project saved.");
    app = std::make_unique<App>();
    app->project.startProjectLoad((dir / "kept.zelta").string(), true, false, false);
    land();
    EXPECT_EQ(app->cloudList.queuedOpens, (std::vector<std::string>{present, gone}));
    EXPECT_EQ(app->cloudList.pendingStateLines[gone], "the line of gone");
    EXPECT_FALSE(app->cloudList.pendingStateLines[present].empty()) << "the open cloud's state line was written";
}

TEST_F(ProjectOpen, AnAutosaveLandsAsTheProjectItCopiesMarkedRecovered)
{
    ProjectFlow& p = app->project;
    const fs::path folder = fs::path(p.untitledAutosavePath).parent_path(), jobs = dir / "jobs";
    fs::create_directories(folder);
    fs::create_directories(jobs);
    writePack(folder / "Untitled-5-5_autosave.zelta", 1, {}, {});
    writePack(jobs / "site_autosave.zelta", 2, {}, {}, true);
    // The user's own project of that name, even with a line planted in the index.
    writePack(jobs / "mine_autosave.zelta", 3, {}, {});
    ASSERT_TRUE(addToAutosaveIndex(p.autosaveIndexPath(), (jobs / "site_autosave.zelta").string()));
    ASSERT_TRUE(addToAutosaveIndex(p.autosaveIndexPath(), (jobs / "mine_autosave.zelta").string()));
    struct Case {
        fs::path file;
        std::string projectPath, projectName, message, status;
        bool recent;
    } cases[] = {
        {folder / "Untitled-5-5_autosave.zelta", "", "Untitled", "Project recovered from its autosave.",
         "Recovered from the autosave Untitled-5-5_autosave.zelta -- Save project to keep it.", false},
        {jobs / "site_autosave.zelta", (jobs / "site.zelta").string(), "site", "Project recovered from its autosave.",
         "Recovered from the autosave site_autosave.zelta -- Save project (Ctrl+S) writes it over site.zelta.", false},
        {jobs / "mine_autosave.zelta", (jobs / "mine_autosave.zelta").string(), "mine_autosave", "Project loaded.", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        app->shared.setStatus("");
        p.recentProjects.clear();
        fs::remove(p.recentProjectsPath);
        p.startProjectLoad(c.file.string(), true, false, false);
        land();
        EXPECT_EQ(p.projectPath, c.projectPath);
        EXPECT_EQ(p.projectName, c.projectName);
        EXPECT_EQ(p.projectMessage, c.message);
        EXPECT_EQ(p.projectRecovered, !c.recent);
        if (!c.status.empty()) {
            EXPECT_EQ(app->shared.statusText(), c.status);
        }
        EXPECT_EQ(!p.recentProjects.empty(), c.recent) << "an autosave does not go into the recent projects";
    }
}

}  // namespace
}  // namespace zelt

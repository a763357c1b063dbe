// Several clouds picked at once go through the folder-open job: each gets its octree off the UI thread, the
// first bad file ends the job with a sentence naming it, and a second pick while the job runs is refused.
#include "app/app.h"
#include "app/clouds/files/files.h"
#include "app/clouds/list.h"
#include "app/panels/host.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/project/save_first.h"
#include "cloud/formats/las_export.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "core/thread_start.h"
#include "support/headless_imgui.h"
#include "support/imgui_items.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Writes a valid 50-point LAS whose box starts at the given x, by filling a LoadedOctree by hand
// and exporting it. A failed ASSERT only leaves this helper, not the test that called it.
void writeSmallLas(const fs::path& path, double x)
{
    LoadedOctree c;
    // The points are kept relative to this corner: with x = 1000 their local 0 to 4.9 becomes 1000
    // to 1004.9 in the file.
    c.cloudMin[0] = x;
    for (int i = 0; i < 50; ++i) c.points.push_back(OctPoint{float(i) * 0.1f, float(i % 7), 0, 10, 20, 30, 2});
    c.filePoints = c.points.size();
    for (int a = 0; a < 3; ++a) c.boundsMax[a] = 7;
    // A single node takes in all 50 points, from index 0.
    c.loadedNodes.push_back(LoadedNode{0, 50, {0, 0, 0}, 8.0f, 0, 1, 0.5f, 0});
    std::string error;
    ASSERT_TRUE(writeLoadedCloudToLas(path, c, &error, nullptr, {}, nullptr)) << error;
}

// Runs the frame's pump until the job has been taken in (or ten seconds pass).
bool pumpUntilTaken(App& app)
{
    // The worker's result is taken in by the pump on the calling thread, so sleeping alone would
    // not end the wait. 1000 rounds of 10 ms make up the ten seconds.
    for (int i = 0; i < 1000 && app.cloudList.folderOpenRunning; ++i) {
        app.cloudList.folderOpenPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // False means that time ran out with the job still running; callers assert on it before they
    // look at results.
    return !app.cloudList.folderOpenRunning;
}

// Gives the queued clouds in queue order by file name alone, so that the expected lists need no
// temporary folder path.
std::vector<std::string> queuedNames(const App& app)
{
    std::vector<std::string> names;
    for (const std::string& q : app.cloudList.queuedOpens) names.push_back(fs::path(q).filename().string());
    return names;
}

TEST(FolderOpen, GoodCloudsGetTheirOctreesAndABadFileEndsTheJobNamingIt)
{
    test::TempDir dir;
    writeSmallLas(dir / "b_first.las", 1000);
    writeSmallLas(dir / "a_second.las", 2000);
    // Starts with the LAS signature but is far shorter than a LAS header, so it is taken up as a
    // LAS and fails when its octree is to be built.
    test::writeFile(dir / "broken.las", "LASF but nothing a LAS header holds");
    const std::string first = (dir / "b_first.las").string(), second = (dir / "a_second.las").string();
    App app;
    ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
    // The broken file goes last, so both good ones have been built when the job reaches it.
    app.cloudList.setPickedFiles({first, second, (dir / "broken.las").string()});
    app.cloudList.openLoadPicked();
    EXPECT_EQ(app.shared.statusText(), "Opening 3 clouds");
    EXPECT_TRUE(app.cloudList.queuedOpens.empty()) << "nothing queues before the job has prepared the files";
    ASSERT_TRUE(pumpUntilTaken(app));
    const std::string status = app.shared.statusText();
    // Only the start of the sentence is fixed; the reason after the colon comes from the reader.
    EXPECT_EQ(status.rfind("Open folder of clouds: octree for broken.las: ", 0), 0u) << status;
    EXPECT_TRUE(app.cloudList.queuedOpens.empty()) << "a failed job opens nothing";
    for (const std::string& built : {first, second})
        EXPECT_TRUE(fs::exists(octreePathFor(built) / "metadata.json")) << built << ": files before the bad one stay built";

    // Picked again without the bad file: both open in the picked order (neither has a scan time) once the
    // question is answered.
    app.cloudList.setPickedFiles({first, second});
    // The octrees of both files exist by now, so this run starts from files that were already
    // prepared.
    app.cloudList.openLoadPicked();
    ASSERT_TRUE(pumpUntilTaken(app));
    EXPECT_TRUE(app.cloudList.folderAskRequested) << "no cloud is open, so no shift is offered: the question comes";
    EXPECT_TRUE(app.cloudList.queuedOpens.empty());
    app.cloudList.answerFolderQuestion(CloudList::FolderAnswer::AsTheyAre);
    // "b_first" before "a_second" shows the picked order; sorting by name would turn them round.
    EXPECT_EQ(queuedNames(app), (std::vector<std::string>{"b_first.las", "a_second.las"}));
    EXPECT_EQ(app.shared.statusText(), "Opening 2 clouds one after another -- press F over the 3D view to frame them.");
    {
        // The job's fields are shared with its worker thread, so the test reads them under the
        // job's mutex.
        std::lock_guard lock(app.cloudList.folderOpenJob.mutex);
        EXPECT_TRUE(app.cloudList.folderOpenJob.boundsKnown);
        EXPECT_DOUBLE_EQ(app.cloudList.folderOpenJob.boundsMin[0], 1000.0) << "the union of both headers' boxes";
        // The second file's box starts at x = 2000, so the union has to reach at least that far.
        EXPECT_GE(app.cloudList.folderOpenJob.boundsMax[0], 2000.0);
    }
}

TEST(FolderOpen, ASecondStartWhileTheJobRunsIsRefusedAndACancelEndsItCleanly)
{
    test::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        const fs::path p = dir / ("s" + std::to_string(i) + ".las");
        writeSmallLas(p, 100.0 * i);
        paths.push_back(p.string());
    }
    // The first octree build waits until the test lets it go, so the job is surely running meanwhile.
    std::atomic<bool> release{false}, building{false};
    // Runs inside the octree builder on the worker thread: it reports that a build has begun, then
    // holds it until release is set. Returning false lets the write go ahead. Both atomics are
    // declared before the App, so they outlive the worker that uses them.
    octreeBuildHooks().failWrite = [&release, &building](const std::string&, std::uint64_t) {
        building.store(true);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    };
    App app;
    // Declared after the App and so destroyed before it: the held build is let go first, and the
    // App can then end its worker.
    struct LetGo {  // a failed assertion still lets the worker go before the App waits for it
        std::atomic<bool>& release;
        ~LetGo()
        {
            release.store(true);
            octreeBuildHooks().failWrite = nullptr;
        }
    } letGo{release};
    std::string refusal;
    // Started directly, without the open flow, so that the refusal text can be read from the
    // argument and compared with the status line further down.
    ASSERT_TRUE(app.cloudList.folderOpenStart(paths, &refusal)) << refusal;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(app.cloudList.folderOpenStart({paths.front()}, &refusal)) << "refused, never waited for";
    // The first job is held by the hook, so a call that waited for it could not return within 100
    // ms.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_EQ(refusal, "A folder of clouds is still being prepared -- wait for it to finish or cancel it before "
                       "opening more.");
    // Through the open flow the refusal is the status line and nothing queues.
    ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
    app.cloudList.setPickedFiles({paths[0], paths[1]});
    app.cloudList.openLoadPicked();
    EXPECT_EQ(app.shared.statusText(), refusal);
    EXPECT_TRUE(app.cloudList.queuedOpens.empty());

    // Waits up to 1000 * 5 ms = 5 seconds until the first build is under way. A cancel before that
    // point could end the job with no file built, and the checks on paths[0] below would fail.
    for (int i = 0; i < 1000 && !building.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(building.load());
    // Cancel comes before release: the other way round, the worker could finish the first file and
    // start the second before it saw the cancel.
    app.cloudList.folderOpenCancel();
    release.store(true);
    const bool taken = pumpUntilTaken(app);
    // The hook is taken out before the assertion on taken, so it is gone whether or not the job
    // ended in time.
    octreeBuildHooks().failWrite = nullptr;
    ASSERT_TRUE(taken);
    EXPECT_EQ(app.shared.statusText(), "Open folder of clouds: cancelled");
    EXPECT_TRUE(app.cloudList.queuedOpens.empty()) << "a cancelled job opens nothing";
    EXPECT_TRUE(fs::exists(octreePathFor(paths[0]) / "metadata.json")) << "the file it was on finishes";
    EXPECT_FALSE(fs::exists(octreePathFor(paths[1]) / "metadata.json")) << "the next one is not started";
    EXPECT_FALSE(app.cloudList.folderOpenJob.worker.joinable()) << "the worker is joined once taken in";

    // Idle again: a new start is taken and skips the file already built.
    EXPECT_TRUE(app.cloudList.folderOpenStart({paths[0], paths[1]}, &refusal)) << refusal;
    ASSERT_TRUE(pumpUntilTaken(app));
    // The file that needed no new build is still among those the question is about, so both paths
    // are listed.
    EXPECT_EQ(app.cloudList.folderAskPaths.size(), 2u) << app.shared.statusText();
}

TEST(FolderOpen, AThreadTheSystemRefusesIsTheStatusLineAndTheNextPickIsPrepared)
{
    test::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        const fs::path p = dir / ("s" + std::to_string(i) + ".las");
        writeSmallLas(p, 100.0 * i);
        paths.push_back(p.string());
    }
    App app;
    ASSERT_TRUE(test::intoSavedProject(app, dir.path()));
    {
        // Makes one thread start fail while this block lasts. It ends with the block, so the
        // second pick below gets its worker.
        ThreadStartFailureScope refused(1);
        app.cloudList.setPickedFiles(paths);
        app.cloudList.openLoadPicked();
    }
    EXPECT_EQ(app.shared.statusText(),
              "Open folder of clouds: the preparation could not start: the system could not start another thread: "
              "Resource temporarily unavailable.");
    // Were this still set, the next pick would be refused as a second job, and with no worker
    // nothing would ever clear it.
    EXPECT_FALSE(app.cloudList.folderOpenRunning);
    EXPECT_FALSE(app.cloudList.folderOpenResultsWaiting);
    EXPECT_TRUE(app.cloudList.queuedOpens.empty());
    for (const std::string& p : paths) {
        // Checks for the octree folder itself, not just its metadata.json, so a half-made folder
        // would be noticed too.
        EXPECT_FALSE(fs::exists(octreePathFor(p))) << "nothing is built for " << p;
    }

    app.cloudList.setPickedFiles(paths);
    app.cloudList.openLoadPicked();
    ASSERT_TRUE(pumpUntilTaken(app));
    EXPECT_EQ(app.cloudList.folderAskPaths.size(), 2u) << app.shared.statusText();
}

// The shift is the distance between the two centres, turned back towards the open clouds and
// rounded to tens. From centre 5, a union at 10103 is 10098 away and gets -10100; one at -10010 is
// 10015 away and gets 10020. A union at 9990 is only 9985 away, so nothing is offered.
TEST(FolderOpen, CloudsOverTenKilometresFromTheOpenOnesAreOfferedOneShiftInWholeTensOfMetres)
{
    const struct {
        double unionCentreX;
        bool offered;
        double shiftX;
    } cases[] = {{10103, true, -10100}, {-10010, true, 10020}, {9990, false, 0}, {5, false, 0}};
    for (const auto& c : cases) {
        std::array<double, 3> shift{};
        // The box reaches 10 to each side of the case's x; in y and z its centre is 5, the same as
        // the open clouds', so those shifts stay 0.
        const bool offered = farCloudsShift({5, 5, 5}, {c.unionCentreX - 10, 0, 0}, {c.unionCentreX + 10, 10, 10}, shift);
        EXPECT_EQ(offered, c.offered) << c.unionCentreX;
        // The shift is compared only when one is offered; otherwise the test expects nothing of
        // its value.
        if (offered) { EXPECT_EQ(shift, (std::array<double, 3>{c.shiftX, 0, 0})) << c.unionCentreX; }
    }
}

// No worker runs here: the open cloud and the job's bounds are set by hand, and folderOpenFinish
// is called as if the files had just been prepared. The paths need not exist, since clouds are
// only queued.
TEST(FolderOpen, TheOfferedShiftGoesWithTheQuestionToEveryCloud)
{
    App app;
    auto open = std::make_shared<LoadedOctree>();
    for (int a = 0; a < 3; ++a) open->boundsMax[a] = 10;
    open->points.push_back(OctPoint{0, 0, 0, 1, 1, 1, 0});
    open->filePoints = 1;
    app.cloudList.addLoadedCloud(open, "/d/open.las");
    {
        // The prepared files' union has its centre at x = 20005 and the open cloud's is at 5, so
        // the offer is exactly -20000.
        std::lock_guard lock(app.cloudList.folderOpenJob.mutex);
        app.cloudList.folderOpenJob.boundsMin = {20000, 0, 0};
        app.cloudList.folderOpenJob.boundsMax = {20010, 10, 10};
        app.cloudList.folderOpenJob.boundsKnown = true;
    }
    const std::vector<std::string> files{"/d/far_1.las", "/d/far_2.las"};
    app.cloudList.folderOpenFinish(files);
    const CloudFiles& offer = app.cloudFiles;
    ASSERT_TRUE(offer.shiftForFiles && offer.shiftAskRequested) << "the common shift is offered first";
    // The shift has to be settled first, because the folder question carries it to the clouds.
    EXPECT_FALSE(app.cloudList.folderAskRequested);
    EXPECT_EQ(offer.shiftFilePaths, files);
    EXPECT_EQ(offer.shiftEdit, (std::array<double, 3>{-20000, 0, 0}));

    // "Apply the shift to all 2 clouds" asks the question with the shift; its answer gives every cloud the shift.
    app.cloudList.askFolderOpen(files, &offer.shiftEdit);
    ASSERT_TRUE(app.cloudList.folderAskRequested);
    app.cloudList.answerFolderQuestion(CloudList::FolderAnswer::AsTheyAre);
    EXPECT_EQ(app.shared.statusText(), "Opening 2 clouds one after another, each shifted by -20000.000 0.000 0.000 m "
                                       "-- press F over the 3D view to frame them.");
    // Shifts are kept by file path. Looking up a missing path would add a zero entry, which fails
    // this comparison, so a forgotten cloud shows.
    for (const std::string& f : files) EXPECT_EQ(app.cloudList.pendingShifts[f][0], -20000.0) << f;

    // "Keep coordinates" asks with a zero shift; Cancel opens nothing and says the prepared files stay.
    app.cloudList.queuedOpens.clear();
    const std::array<double, 3> zero{0, 0, 0};
    app.cloudList.askFolderOpen(files, &zero);
    app.cloudList.answerFolderQuestion(CloudList::FolderAnswer::Cancel);
    EXPECT_TRUE(app.cloudList.queuedOpens.empty());
    EXPECT_EQ(app.shared.statusText(),
              "Open folder of clouds: cancelled -- the converted files and octrees are kept for next time.");
}

// A cloud that lands far from the open ones (a text cloud queued beside the batch) while the clouds of a folder
// open wait for their common shift: both questions are asked, one after the other and each once, whether the
// cloud landed before the files' question showed or while it was showing.
TEST(FolderOpen, AFarCloudLandingBesideTheFilesShiftQuestionIsAskedAfterIt)
{
    const char* filesApply = "Apply the shift to all 2 clouds##shbapply";
    const char* cloudApply = "Apply shift (reloads the cloud)";
    for (const bool landsWhileShown : {false, true}) {
        SCOPED_TRACE(landsWhileShown ? "the cloud lands while the files' question shows" : "it lands before");
        App app;
        ImGuiContext* ui = test::createHeadlessImGui();
        {
            // The recorder uses the ImGui context, so it lives in an inner block that ends before
            // the context is destroyed.
            test::ImGuiItems items(ui);
            auto draw = [&] { app.cloudFiles.drawGlobalShiftQuestions(); };
            // Which question each frame shows, and how often each one opened.
            int filesAsked = 0, cloudAsked = 0;
            bool filesShown = false, cloudShown = false;
            // Draws n frames. The items of the frame before are forgotten each time, so has()
            // tells what the newest frame shows.
            auto frames = [&](int n) {
                for (int i = 0; i < n; ++i) {
                    items.forget();
                    items.frame(draw);
                    const bool f = items.has(filesApply), c = items.has(cloudApply);
                    // Adds one only when a question appears after a frame without it: shown for
                    // three frames in a row counts 1, while closing and coming back counts 2.
                    filesAsked += f && !filesShown;
                    cloudAsked += c && !cloudShown;
                    filesShown = f;
                    cloudShown = c;
                }
            };
            auto open = std::make_shared<LoadedOctree>();
            for (int a = 0; a < 3; ++a) open->boundsMax[a] = 10;
            open->points.push_back(OctPoint{0, 0, 0, 1, 1, 1, 0});
            open->filePoints = 1;
            app.cloudList.addLoadedCloud(open, "/d/open.las");
            {
                std::lock_guard lock(app.cloudList.folderOpenJob.mutex);
                app.cloudList.folderOpenJob.boundsMin = {20000, 0, 0};
                app.cloudList.folderOpenJob.boundsMax = {20010, 10, 10};
                app.cloudList.folderOpenJob.boundsKnown = true;
            }
            const std::vector<std::string> files{"/d/far_1.laz", "/d/far_2.e57"};
            app.cloudList.folderOpenFinish(files);
            // Three frames bring the files' question up before the text cloud lands; in the other
            // case the cloud lands with nothing drawn yet.
            if (landsWhileShown) frames(3);
            auto text = std::make_shared<LoadedOctree>();
            // Puts the cloud about 820 km from the open one, well past the ten kilometres at which
            // a shift is offered.
            text->cloudMin[0] = 820000;
            for (int a = 0; a < 3; ++a) text->boundsMax[a] = 10;
            text->points.push_back(OctPoint{0, 0, 0, 1, 1, 1, 0});
            text->filePoints = 1;
            app.cloudList.addLoadedCloud(text, "/d/far.txt");
            frames(3);
            ASSERT_TRUE(filesShown) << "the files' question shows first";
            EXPECT_FALSE(app.cloudList.folderAskRequested);

            // Both questions have a button reading "Keep coordinates"; the part after ## is not
            // displayed but makes this the files' button. The plain label further down belongs to
            // the single cloud's question.
            items.click("Keep coordinates##shb", draw);
            EXPECT_EQ(app.cloudList.folderAskPaths, files) << "the files go on to be opened";
            EXPECT_TRUE(app.cloudList.folderAskRequested);
            frames(3);
            ASSERT_TRUE(cloudShown) << "then the far cloud's question";
            items.click("Keep coordinates", draw);
            // Extra frames after both answers, so that a question asked a second time would have
            // time to appear and be counted.
            frames(5);
            EXPECT_FALSE(filesShown || cloudShown) << "nothing is asked again";
            EXPECT_EQ(filesAsked, 1);
            EXPECT_EQ(cloudAsked, 1);
        }
        ImGui::DestroyContext(ui);
    }
}

}  // namespace
}  // namespace zelt

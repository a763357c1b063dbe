// A registration run cancelled, as the window's Cancel button does it, on one small generated job (two rooms and
// their doorway, few points, opened in its perturbed frame): during Global register's search (its scans sampled,
// its worker running, its poses solved), during either path's passes, and during the check of where the block
// landed. The cancel moves no cloud: each stays where it stood when the cancel came (before the run, or where a
// solve put it), the run ends without a further solve, and one undo takes every cloud back where it was opened,
// none called solved.
#include "app/app_fixture.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/registration/global_run.h"
#include "app/registration/guided/guided_align.h"
#include "app/registration/part.h"
#include "cloud/las_loaded_cloud.h"
#include "scene/undo_stack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt {
namespace {

namespace fs = std::filesystem;

enum class Stage { searchSampling, searchWorker, searchSolve, passes, landedCheck };

struct CancelCase {
    const char* what;
    bool globalRegister;
    Stage stage;
};

struct RunCancel : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }

    void openJob()
    {
        std::vector<std::string> files;
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(dir / "job", test::smallTwoRoomJob(), files));
        ASSERT_GE(files.size(), 3u);
        for (const std::string& f : files) {
            std::string why;
            auto cloud = test::lasLoadedCloud(f, test::LasCloudColours::fromFile, &why);
            ASSERT_TRUE(why.empty()) << why;
            list->addLoadedCloud(cloud, f);
        }
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().keepFixedCloudValid();
    }
    std::vector<PoseMatrix> poses() const
    {
        std::vector<PoseMatrix> out;
        for (const CloudSlot& s : list->clouds) out.push_back(s.pose);
        return out;
    }
    bool reached(Stage stage) const
    {
        const RegistrationPart& r = app->registrationPart;
        switch (stage) {
        case Stage::searchSampling: return r.globalState == 1 && r.globalJob.sampling();
        case Stage::searchWorker: return r.globalState == 1 && r.globalJob.running.load();
        case Stage::searchSolve: return r.globalState == 1 && r.poseSolve.running();
        case Stage::passes: return r.batchBusy && r.passCounter > 0 && !r.findPairs.running() && r.solveNote.empty();
        case Stage::landedCheck: return r.landedCheck.running();
        }
        return false;
    }
    // One frame of the machinery: the search's landing while it runs, else the batch step.
    void frame()
    {
        if (reg().globalState == 1) reg().globalSearchEnd();
        else reg().batchPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool running() const
    {
        const RegistrationPart& r = app->registrationPart;
        return r.globalState == 1 || r.batchBusy || r.passCounter > 0 || r.findPairs.running();
    }
    // The window's one Cancel button: the search's while it runs, else the registration's.
    void cancelAsTheWindowDoes()
    {
        if (reg().globalState == 1) reg().cancelGlobalSearch();
        else reg().cancelBatch();
    }
};

TEST_F(RunCancel, ACancelInAnyStageMovesNoCloudAndOneUndoTakesTheRunBackWhole)
{
    const CancelCase cases[] = {
        {"Global register, cancelled while the search samples its scans", true, Stage::searchSampling},
        {"Global register, cancelled while the search's worker runs", true, Stage::searchWorker},
        {"Global register, cancelled while the search solves its poses", true, Stage::searchSolve},
        {"Global register, cancelled in its passes", true, Stage::passes},
        {"Global register, cancelled in the landed check", true, Stage::landedCheck},
        {"Register and solve, cancelled in its passes", false, Stage::passes},
        {"Register and solve, cancelled in the landed check", false, Stage::landedCheck},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->clouds.clear();
        list->cloudLinks.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        app->document.history.undoStack.clear();
        ASSERT_NO_FATAL_FAILURE(openJob());
        const std::vector<PoseMatrix> opened = poses();
        reg().solveNote.clear();
        if (c.globalRegister) reg().startGlobalSearch();
        else reg().registerAndSolve();
        while (running() && !reached(c.stage)) frame();
        ASSERT_TRUE(reached(c.stage)) << reg().globalNote << "\n" << reg().solveNote;
        const std::vector<PoseMatrix> atTheCancel = poses();
        const bool movedBefore = atTheCancel != opened;
        cancelAsTheWindowDoes();
        while (running()) frame();
        EXPECT_EQ(reg().runUndoGroup, 0);
        EXPECT_EQ(reg().globalState, 0);
        const std::vector<PoseMatrix> atTheEnd = poses();
        for (std::size_t i = 0; i < atTheEnd.size(); ++i)
            EXPECT_TRUE(poseUnchanged(atTheEnd[i], atTheCancel[i]))
                << list->clouds[i].name << " moved after the cancel\n" << reg().globalNote << "\n" << reg().solveNote;
        if (!movedBefore) {
            EXPECT_TRUE(app->document.history.undoStack.empty()) << "nothing moved, nothing to undo";
            continue;
        }
        ASSERT_TRUE(app->commands.undoRedo(true));
        EXPECT_TRUE(app->document.history.undoStack.empty()) << "the run is one undo step";
        for (std::size_t i = 0; i < opened.size(); ++i) {
            EXPECT_TRUE(poseUnchanged(list->clouds[i].pose, opened[i])) << list->clouds[i].name << " is not back";
            EXPECT_NE(reg().solveStateHere(list->clouds[i].id) & 15, 2) << list->clouds[i].name << " still solved";
        }
    }
}

}  // namespace
}  // namespace zelt

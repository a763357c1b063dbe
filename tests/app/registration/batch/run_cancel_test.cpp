// A registration run cancelled, as the window's Cancel button does it, on one small generated job (two rooms and
// their doorway, few points, in its perturbed frame, opened as the scan window's Load all opens it): during Global
// register's search (its scans sampled, its worker running, its poses solved), during either path's passes, and
// during the check of where the block landed. The cancel moves no cloud: each stays where it stood when the cancel
// came (before the run, or where a solve put it), the run ends without a further solve, and one undo takes every
// cloud back where it was opened, none called solved.
#include "app/app_fixture.h"
#include "app/registration/global_run.h"
#include "app/registration/load_all.h"
#include "app/registration/part.h"
#include "app/registration/run_cancel.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct CancelCase {
    const char* what;
    bool globalRegister;
    test::RunStage stage;
};

struct RunCancel : test::AppFixture {
    RegistrationPart& reg() { return app->registrationPart; }

    void openJob()
    {
        std::vector<std::string> files;
        ASSERT_NO_FATAL_FAILURE(test::writeJobScans(dir / "job", test::smallTwoRoomJob(), files));
        ASSERT_GE(files.size(), 3u);
        ASSERT_TRUE(test::loadAllAsTheWindowDoes(*app, files, dir.path()));
        for (CloudSlot& s : list->clouds) s.locked = false;
        reg().keepFixedCloudValid();
    }
};

TEST_F(RunCancel, ACancelInAnyStageMovesNoCloudAndOneUndoTakesTheRunBackWhole)
{
    const CancelCase cases[] = {
        {"Global register, cancelled while the search samples its scans", true, test::RunStage::searchSampling},
        {"Global register, cancelled while the search's worker runs", true, test::RunStage::searchWorker},
        {"Global register, cancelled while the search solves its poses", true, test::RunStage::searchSolve},
        {"Global register, cancelled in its passes", true, test::RunStage::passes},
        {"Global register, cancelled in the landed check", true, test::RunStage::landedCheck},
        {"Register and solve, cancelled in its passes", false, test::RunStage::passes},
        {"Register and solve, cancelled in the landed check", false, test::RunStage::landedCheck},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->clouds.clear();
        list->cloudLinks.clear();
        reg().pairs.clear();
        reg().cloudSolveState.clear();
        app->document.history.undoStack.clear();
        ASSERT_NO_FATAL_FAILURE(openJob());
        const std::vector<PoseMatrix> opened = test::cloudPoses(*list);
        reg().solveNote.clear();
        if (c.globalRegister) reg().startGlobalSearch();
        else reg().registerAndSolve();
        while (test::runRunning(reg()) && !test::runReached(reg(), c.stage)) test::runFrame(reg());
        ASSERT_TRUE(test::runReached(reg(), c.stage)) << reg().globalNote << "\n" << reg().solveNote;
        const std::vector<PoseMatrix> atTheCancel = test::cloudPoses(*list);
        test::cancelAndRunToTheEnd(reg());
        test::expectTheCancelLeftEveryCloud(*app, opened, atTheCancel);
    }
}

}  // namespace
}  // namespace zelt

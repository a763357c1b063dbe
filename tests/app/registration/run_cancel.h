#pragma once
// A registration run driven frame by frame and cancelled as the window's Cancel button does it, for the tests that
// cancel a run in one of its stages, and what a cancel must leave: every cloud where it stood when the cancel came,
// the run ended, and one undo taking every cloud back where it was opened, none called solved.
#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/registration/guided/guided_align.h"
#include "app/registration/part.h"
#include "scene/undo_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace zelt::test {

enum class RunStage { findPairs, searchSampling, searchWorker, searchSolve, passes, landedCheck };

inline bool runReached(const RegistrationPart& r, RunStage stage)
{
    switch (stage) {
    case RunStage::findPairs: return r.findPairs.running();
    case RunStage::searchSampling: return r.globalState == 1 && r.globalJob.sampling();
    case RunStage::searchWorker: return r.globalState == 1 && r.globalJob.running.load();
    case RunStage::searchSolve: return r.globalState == 1 && r.poseSolve.running();
    case RunStage::passes: return r.batchBusy && r.passCounter > 0 && !r.findPairs.running() && r.solveNote.empty();
    case RunStage::landedCheck: return r.landedCheck.running();
    }
    return false;
}

inline bool runRunning(const RegistrationPart& r)
{
    return r.globalState == 1 || r.batchBusy || r.passCounter > 0 || r.findPairs.running();
}

// The machinery's step of one frame: the search's landing while it runs, else the batch step.
inline void runStep(RegistrationPart& r)
{
    if (r.globalState == 1) r.globalSearchEnd();
    else r.batchPump();
}

inline void runFrame(RegistrationPart& r)
{
    runStep(r);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The window's one Cancel button: the search's while it runs, else the registration's.
inline void cancelAsTheWindowDoes(RegistrationPart& r)
{
    if (r.globalState == 1) r.cancelGlobalSearch();
    else r.cancelBatch();
}

inline std::vector<PoseMatrix> cloudPoses(const CloudList& list)
{
    std::vector<PoseMatrix> out;
    for (const CloudSlot& s : list.clouds) out.push_back(s.pose);
    return out;
}

// How the frames ran from the cancel to the run's end.
struct CancelEnd {
    double seconds = 0;       // from the cancel to the last frame of the run
    double longestFrame = 0;  // the longest step of one frame meanwhile (seconds)
};

// Cancels the run as the window does and runs its frames until it has ended.
inline CancelEnd cancelAndRunToTheEnd(RegistrationPart& r)
{
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    CancelEnd end;
    const Clock::time_point cancelled = Clock::now();
    cancelAsTheWindowDoes(r);
    while (runRunning(r)) {
        const Clock::time_point frameStart = Clock::now();
        runStep(r);
        end.longestFrame = std::max(end.longestFrame, seconds(Clock::now() - frameStart));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    end.seconds = seconds(Clock::now() - cancelled);
    return end;
}

// What a cancelled run must leave: no cloud moved after the cancel, the run over, and (when the run had moved any)
// one undo taking every cloud back where it was opened, none called solved.
inline void expectTheCancelLeftEveryCloud(App& app, const std::vector<PoseMatrix>& opened,
                                          const std::vector<PoseMatrix>& atTheCancel)
{
    RegistrationPart& reg = app.registrationPart;
    const CloudList& list = app.cloudList;
    EXPECT_EQ(reg.runUndoGroup, 0);
    EXPECT_EQ(reg.globalState, 0);
    const std::vector<PoseMatrix> atTheEnd = cloudPoses(list);
    for (std::size_t i = 0; i < atTheEnd.size(); ++i)
        EXPECT_TRUE(poseUnchanged(atTheEnd[i], atTheCancel[i]))
            << list.clouds[i].name << " moved after the cancel\n" << reg.globalNote << "\n" << reg.solveNote;
    if (atTheCancel == opened) {
        EXPECT_TRUE(app.document.history.undoStack.empty()) << "nothing moved, nothing to undo";
    } else {
        ASSERT_TRUE(app.commands.undoRedo(true));
        EXPECT_TRUE(app.document.history.undoStack.empty()) << "the run is one undo step";
    }
    for (std::size_t i = 0; i < opened.size(); ++i) {
        EXPECT_TRUE(poseUnchanged(list.clouds[i].pose, opened[i])) << list.clouds[i].name << " is not back";
        EXPECT_NE(reg.solveStateHere(list.clouds[i].id) & 15, 2) << list.clouds[i].name << " called solved";
    }
}

}  // namespace zelt::test

// A test's hold of a run's stage through the automation pipe's requests: a job of the held stage waits at its
// start until the release or its run's cancel; a job of another stage, or one after the release, does not wait.
#include "links/automation_requests.h"
#include "links/automation_stage_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <list>
#include <string>
#include <thread>

namespace zelt::links {
namespace {

using namespace std::chrono_literals;

// Until `count` jobs wait at the hold (false after 10 s).
bool waitingAtTheHold(int count)
{
    for (int n = 0; n < 5000; ++n) {
        if (automationJobsHeld() == count) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

struct StageHold : ::testing::Test {
    static void SetUpTestSuite() { setenv("ZELTA_TEST_HOLD_STAGE", "1", 1); }
    // Whatever a failed check left waiting goes before the jobs' futures are waited for.
    void TearDown() override
    {
        cancel.store(1);
        running.store(1);
        automationReleaseStage();
    }
    // A job of `stage` started on its own thread, passed its wait once its future is ready.
    std::future<void>& jobAt(const std::string& stage, const std::atomic<std::uint8_t>& flag)
    {
        return jobs.emplace_back(std::async(std::launch::async, [stage, &flag] { automationWaitAtStage(stage, flag); }));
    }
    std::atomic<std::uint8_t> cancel{0}, running{0};
    std::list<std::future<void>> jobs;
};

TEST_F(StageHold, AJobOfTheHeldStageWaitsUntilTheReleaseAndTheStageIsHeldNoMore)
{
    ASSERT_TRUE(automationStageHoldsHonoured());
    EXPECT_EQ(handleAutomationCommand(R"({"cmd":"hold_stage","stage":""})"), R"({"ok":false,"error":"not honoured"})");
    ASSERT_EQ(handleAutomationCommand(R"({"cmd":"hold_stage","stage":"the pose-graph solve"})"), R"({"ok":true})");
    jobAt("the landed check", cancel).get();  // another stage goes on
    std::future<void>& first = jobAt("the pose-graph solve", cancel);
    std::future<void>& second = jobAt("the pose-graph solve", cancel);
    ASSERT_TRUE(waitingAtTheHold(2));
    EXPECT_EQ(handleAutomationCommand(R"({"cmd":"stage_held"})"), R"({"ok":true,"waiting":2})");
    EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(handleAutomationCommand(R"({"cmd":"release_stage"})"), R"({"ok":true,"released":2})");
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    jobAt("the pose-graph solve", cancel).get();  // released: held no more
    EXPECT_EQ(handleAutomationCommand(R"({"cmd":"stage_held"})"), R"({"ok":true,"waiting":0})");
}

TEST_F(StageHold, ACancelOfItsRunLetsAHeldJobGoAndArmingAgainAfterAReleaseHoldsOnlyLaterJobs)
{
    ASSERT_TRUE(automationHoldStage("the landed check"));
    std::future<void>& cancelled = jobAt("the landed check", cancel);
    ASSERT_TRUE(waitingAtTheHold(1));
    cancel.store(1);
    ASSERT_EQ(cancelled.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(automationJobsHeld(), 0);

    // A job held before a release goes, though the stage is held again at once; one that comes later waits.
    std::future<void>& before = jobAt("the landed check", running);
    ASSERT_TRUE(waitingAtTheHold(1));
    automationReleaseStage();
    ASSERT_TRUE(automationHoldStage("the landed check"));
    ASSERT_EQ(before.wait_for(10s), std::future_status::ready);
    std::future<void>& later = jobAt("the landed check", running);
    ASSERT_TRUE(waitingAtTheHold(1));
    EXPECT_EQ(later.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(automationReleaseStage(), 1);
    EXPECT_EQ(later.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace zelt::links

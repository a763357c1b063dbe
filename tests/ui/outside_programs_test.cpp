/*
 * Runs real child programs through runCaptured and checks what it leaves in the CapturedRun: the
 * text, the exit code, and whether the time limit or the cancel flag ended the child. The return
 * value only tells whether the program started, so a non-zero exit, a timeout and a cancel still
 * return true. A failed start returns false and fills error.
 */
#include "ui/outside_programs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zelt::ui {
namespace {

TEST(RunCaptured, LongOutputKeepsItsTail)
{
    CapturedRun run;
    std::string error;
    // Writes 49999 letters and a final Z, 50000 bytes. The Z must survive, so what gets dropped is
    // the front.
    ASSERT_TRUE(runCaptured({"sh", "-c", "head -c 49999 /dev/zero | tr '\\0' a; printf Z"}, 10000, nullptr, run, error))
        << error;
    EXPECT_GE(run.text.size(), kCapturedKeep);
    EXPECT_LE(run.text.size(), kCapturedLimit);
    EXPECT_EQ(run.text.back(), 'Z');
    EXPECT_EQ(run.exitCode, 0);
}

TEST(RunCaptured, ArgumentsReachTheProgramAsGivenWithoutAShell)
{
    CapturedRun run;
    std::string error;
    const std::string hostile = "a\" ; echo injected; \"b $(id) `id`";
    ASSERT_TRUE(runCaptured({"printf", "%s|%s", hostile, "two words"}, 10000, nullptr, run, error)) << error;
    EXPECT_EQ(run.text, hostile + "|two words");
}

TEST(RunCaptured, ExitCodeAndErrorStreamAreKept)
{
    CapturedRun run;
    std::string error;
    ASSERT_TRUE(runCaptured({"sh", "-c", "echo out; echo err >&2; exit 3"}, 10000, nullptr, run, error)) << error;
    EXPECT_EQ(run.exitCode, 3);
    // Both streams land in one text, in the order they were written.
    EXPECT_EQ(run.text, "out\nerr\n");
}

TEST(RunCaptured, HungChildEndsAtTheTimeLimit)
{
    CapturedRun run;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runCaptured({"sleep", "30"}, 200, nullptr, run, error)) << error;
    EXPECT_TRUE(run.timedOut);
    // Loose enough for a slow machine, yet well below the child's own 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(RunCaptured, CancelFlagStopsTheChild)
{
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    CapturedRun run;
    std::string error;
    // With 0 for the time limit the run is not cut short by the clock, so the cancel flag has to
    // end it.
    const bool started = runCaptured({"sleep", "30"}, 0, &cancel, run, error);
    // Joined before the ASSERT, which may return early: destroying a thread that is still joinable
    // terminates the process.
    canceller.join();
    ASSERT_TRUE(started) << error;
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.timedOut);
}

TEST(RunCaptured, MissingProgramIsASentence)
{
    CapturedRun run;
    std::string error;
    EXPECT_FALSE(runCaptured({"/nonexistent/decap"}, 1000, nullptr, run, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(runCaptured({}, 1000, nullptr, run, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace zelt::ui

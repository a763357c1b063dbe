#include "platform/child_process.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace zp = zelt::platform;
using namespace std::chrono_literals;

namespace {

zp::ChildResult run(std::vector<std::string> argv, int timeoutMs = 20000, std::string input = {})
{
    zp::ChildRun r;
    r.argv = std::move(argv);
    r.timeoutMs = timeoutMs;
    r.input = std::move(input);
    zp::ChildResult result;
    std::string error;
    EXPECT_TRUE(zp::runProcess(r, result, error)) << error;
    return result;
}

}  // namespace

TEST(ChildProcess, CapturesBothStreamsAndTheExitStatus)
{
    auto r = run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(r.output, "out\n");
    EXPECT_EQ(r.errors, "err\n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.succeeded());

    auto killed = run({"sh", "-c", "kill -9 $$"});
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_FALSE(killed.timedOut);
    EXPECT_FALSE(killed.succeeded());
}

TEST(ChildProcess, ArgumentsReachTheChildVerbatimWithoutAShell)
{
    const std::vector<std::string> args = {"two words", "'quoted'", "$HOME", "a;rm -rf x", "*", "", "ü"};
    std::vector<std::string> argv = {"printf", "[%s]\\n"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv);
    std::string expected;
    for (const auto& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(r.output, expected);
    EXPECT_TRUE(r.succeeded());
}

TEST(ChildProcess, TheTimeLimitKillsTheChildAndWhatItStarted)
{
    auto start = std::chrono::steady_clock::now();
    // The grandchild holds the output pipe open too; it must not keep the caller waiting.
    auto r = run({"sh", "-c", "sleep 30 & echo started; sleep 30"}, 300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.output, "started\n");
}

TEST(ChildProcess, InputAndLargeOutputFlowWithoutDeadlock)
{
    std::string big(3u << 20, 'q');
    for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
    auto r = run({"cat"}, 20000, big);
    EXPECT_TRUE(r.succeeded()) << r.errors;
    EXPECT_EQ(r.output, big);

    // A child that never reads its input must not take the caller down with SIGPIPE.
    auto deaf = run({"sh", "-c", "exec 0<&-; sleep 0.2"}, 20000, big);
    EXPECT_TRUE(deaf.succeeded());

    zp::ChildRun capped;
    capped.argv = {"head", "-c", "100000", "/dev/zero"};
    capped.outputLimit = 1000;
    zp::ChildResult result;
    std::string error;
    ASSERT_TRUE(zp::runProcess(capped, result, error));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_TRUE(result.outputCut);
}

TEST(ChildProcess, ChildrenCollectedByTheSystemDoNotHangTheCaller)
{
    // With SIGCHLD ignored the kernel reaps children itself and waitpid can only say ECHILD.
    auto old = std::signal(SIGCHLD, SIG_IGN);
    auto r = run({"sh", "-c", "echo hi"}, 5000);
    std::signal(SIGCHLD, old);
    EXPECT_EQ(r.output, "hi\n");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);  // the status is not known
}

TEST(ChildProcess, StartFailuresAreSentences)
{
    zelt::test::TempDir dir;
    zp::ChildRun r;
    zp::ChildResult result;
    std::string error;
    r.argv = {"zelt-no-such-program"};
    EXPECT_FALSE(zp::runProcess(r, result, error));
    EXPECT_EQ(error, "Could not start zelt-no-such-program: no such program was found.");
    r.argv = {};
    EXPECT_FALSE(zp::runProcess(r, result, error));
    r.argv = {"pwd"};
    r.workingDir = dir / "missing";
    EXPECT_FALSE(zp::runProcess(r, result, error));
    EXPECT_NE(error.find("(system error 2:"), std::string::npos) << error;
    r.workingDir = dir.path();
    ASSERT_TRUE(zp::runProcess(r, result, error)) << error;
    EXPECT_EQ(result.output, dir.path().string() + "\n");

    EXPECT_FALSE(zp::findExecutable("sh").empty());
    EXPECT_TRUE(zp::findExecutable((dir / "missing").string()).empty());
    EXPECT_TRUE(zp::findExecutable("").empty());
}

TEST(ProcessAlive, FollowsAProcessToItsEnd)
{
    EXPECT_TRUE(zp::processAlive(zp::currentProcessId()));
    EXPECT_FALSE(zp::processAlive(0));
    EXPECT_FALSE(zp::processAlive(-1));
    EXPECT_FALSE(zp::processAlive(0x3fffffff));

    std::string error;
    int pid = zp::startProcess({"sleep", "30"}, error);
    ASSERT_GT(pid, 0) << error;
    EXPECT_TRUE(zp::processAlive(pid));
    int code = 0;
    EXPECT_FALSE(zp::reapProcess(pid, code, false));
    ::kill(pid, SIGKILL);
    // Ended but not yet collected (a zombie) already counts as gone.
    for (int i = 0; i < 200 && zp::processAlive(pid); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(zp::processAlive(pid));
    EXPECT_TRUE(zp::reapProcess(pid, code, true));
    EXPECT_EQ(code, 128 + SIGKILL);

    EXPECT_EQ(zp::startProcess({"zelt-no-such-program"}, error), -1);
    EXPECT_NE(error.find("zelt-no-such-program"), std::string::npos);
}

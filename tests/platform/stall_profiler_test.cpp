#include "platform/crash_child.h"
#include "platform/crash_reporter.h"
#include "platform/stall_profiler.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <thread>

namespace {

using namespace zelt::stall;

TEST(StallProfiler, ThresholdFromTheEnvironmentValue)
{
    const std::pair<const char*, unsigned> cases[] = {
        {nullptr, 0}, {"", 0}, {"0", 0}, {"-5", 0}, {"word", 0}, {"150", 150}, {"+7", 7}, {"12ms", 0},
        {" 40", 0}, {"999999999999999", 3600000},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(thresholdFromText(text), value) << (text ? text : "(unset)");
}

TEST(StallProfiler, BusyTimeLeavesOutTheWaits)
{
    // 300 ms of which 200 were spent waiting: 100 ms busy, below a threshold of 150.
    EXPECT_EQ(busyTimeMs(300, 200), 100u);
    EXPECT_LT(busyTimeMs(300, 200), 150u);
    EXPECT_EQ(busyTimeMs(100, 250), 0u);
    EXPECT_EQ(busyTimeMs(400, 0), 400u);

    struct Case {
        bool waiting;
        std::uint64_t since, idle;
        bool sample;
    };
    const Case cases[] = {
        {false, 14, 0, false}, {false, 15, 0, true}, {true, 500, 0, false}, {false, 214, 200, false},
        {false, 215, 200, true},
    };
    for (const Case& c : cases) EXPECT_EQ(shouldSample(c.waiting, c.since, c.idle), c.sample) << c.since;
}

// Addresses 0x1000-0x1fff are "outer", 0x2000-0x2fff "inner", 0x3000-0x3fff "library" (outside the program).
std::string fakeName(std::uintptr_t a, bool withLine)
{
    const char* name = a < 0x1000 ? "?" : a < 0x2000 ? "outer" : a < 0x3000 ? "inner" : "library";
    return withLine ? std::string(name) + " (line)" : name;
}
bool fakeOwn(std::uintptr_t a) { return a < 0x3000; }

TEST(StallProfiler, TalliesCountEachFunctionOncePerSample)
{
    SymbolCache symbols(fakeName);
    // "outer" is on the stack twice in every sample (recursion); the library frame is innermost in two.
    const std::vector<Sample> samples = {
        {0x3010, 0x2010, 0x1010, 0x1020},
        {0x3020, 0x1030, 0x1040},
        {0x2020, 0x1010, 0x1050},
        {0x3030, 0x3040},  // no frame of the program: nothing for the self tally
    };
    const Tallies t = tallySamples(samples, symbols, fakeOwn);
    EXPECT_EQ(t.inclusive.at("outer"), 3u);
    EXPECT_EQ(t.inclusive.at("inner"), 2u);
    EXPECT_EQ(t.inclusive.at("library"), 3u);
    EXPECT_EQ(t.self.at("inner (line)"), 2u);
    EXPECT_EQ(t.self.at("outer (line)"), 1u);
    EXPECT_EQ(t.self.size(), 2u);

    const std::string text = formatStallReport(12, 180, samples.size(), t);
    EXPECT_NE(text.find("[stall] frame 12 took 180 ms (4 samples). Inclusive:\n"), std::string::npos);
    EXPECT_NE(text.find("[stall]    75.0 %  outer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[stall] In ZELTA's own code (self):\n[stall]    50.0 %  inner (line)\n[stall]    25.0 %  outer (line)\n"),
              std::string::npos)
        << text;
}

TEST(StallProfiler, ReturnAddressesAreLookedUpInsideTheCall)
{
    // A return address at the first byte of "inner" belongs to the call at the end of "outer"; only the
    // innermost address is the instruction itself.
    SymbolCache symbols(fakeName);
    const Tallies t = tallySamples({{0x2000, 0x2000}}, symbols, fakeOwn);
    EXPECT_EQ(t.inclusive.at("inner"), 1u);
    EXPECT_EQ(t.inclusive.at("outer"), 1u);
    EXPECT_EQ(t.self.at("inner (line)"), 1u);
}

TEST(StallProfiler, SymbolCacheKeepsBothFormsApart)
{
    int lookups = 0;
    SymbolCache symbols([&](std::uintptr_t a, bool withLine) {
        ++lookups;
        return fakeName(a, withLine);
    });
    EXPECT_EQ(symbols.describe(0x2010, false), "inner");
    EXPECT_EQ(symbols.describe(0x2010, true), "inner (line)");
    EXPECT_EQ(symbols.describe(0x2010, false), "inner");
    EXPECT_EQ(lookups, 2);
}

TEST(StallProfiler, TopEntriesHighestFirst)
{
    const Tally tally = {{"a", 3}, {"b", 9}, {"c", 1}, {"d", 5}};
    const auto top = topEntries(tally, 2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].first, "b");
    EXPECT_EQ(top[1].first, "d");
    EXPECT_EQ(topEntries(tally, 10).size(), 4u);
    EXPECT_TRUE(topEntries({}, 5).empty());
}

__attribute__((noinline)) void spinForMs(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    volatile std::uint64_t sink = 0;
    while (std::chrono::steady_clock::now() < end) sink = sink + 1;
}

TEST(StallProfiler, ReportsALongFrameAndNotAWaitingOne)
{
    // The child's stderr goes to a file, so the child can wait until the profiler (which resolves names on
    // its own thread, after the frame) has written its report.
    zelt::test::TempDir dir;
    const std::string log = (dir / "stderr.txt").string();
    const auto result = zelt::test::runInChild(
        [&] {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
            ::dup2(fd, STDERR_FILENO);
            ::setenv("ZELTA_STALL_PROFILE", "60", 1);
            ::unsetenv("ZELTA_CRASH_TEST");
            zelt::installCrashHandler("3.3.8");
            zelt::markMainThreadWaiting(true);  // while the profiler starts
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            zelt::markMainThreadWaiting(false);
            zelt::markFrameStart();
            spinForMs(400);  // a busy frame
            zelt::markFrameStart();
            zelt::markMainThreadWaiting(true);  // a frame that only waits for events
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            zelt::markMainThreadWaiting(false);
            zelt::markFrameStart();
            for (int i = 0; i < 600; ++i) {
                std::ifstream in(log);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (text.find("[stall] In ZELTA's own code (self):") != std::string::npos) break;
                zelt::markMainThreadWaiting(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                zelt::markMainThreadWaiting(false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the rest of the lines
        },
        60000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 0);
    std::ifstream in(log);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("[stall] profiler on: frames of 60 ms or more are reported\n"), std::string::npos) << err;
    const std::regex frameLine(R"(\[stall\] frame \d+ took (\d+) ms \((\d+) samples\)\. Inclusive:)");
    auto it = std::sregex_iterator(err.begin(), err.end(), frameLine);
    std::vector<std::smatch> frames(it, std::sregex_iterator());
    ASSERT_EQ(frames.size(), 1u) << err;
    EXPECT_GE(std::stoi(frames[0][1]), 300);
    EXPECT_GT(std::stoi(frames[0][2]), 0);
    EXPECT_NE(err.find("spinForMs"), std::string::npos) << "the busy function is named: " << err;
    EXPECT_NE(err.find("[stall] In ZELTA's own code (self):"), std::string::npos);
}

}  // namespace

#include "platform/memory_info.h"
#include "platform/process_exit.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zp = zelt::platform;

TEST(PhysicalMemory, ReadsMeminfo)
{
    constexpr std::uint64_t K = 1024;
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t total, available;
    } cases[] = {
        {"MemTotal:       16314680 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n", true,
         16314680 * K, 8000000 * K},
        // Old kernels have no MemAvailable: free + buffers + cached.
        {"MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\n", true, 1000 * K, 420 * K},
        {"MemTotal: 1000 kB\nMemAvailable: 5000 kB\n", true, 1000 * K, 1000 * K},  // never more than the total
        {"MemTotalX: 1000 kB\n", false, 0, 0},
        {"MemTotal: lots kB\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        zp::PhysicalMemory m;
        EXPECT_EQ(zp::parseMeminfo(c.text, m), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(m.totalBytes, c.total) << c.text;
        EXPECT_EQ(m.availableBytes, c.available) << c.text;
    }
}

TEST(ProcessMemory, ReadsTheDataSegmentAndTheResidentSet)
{
    const auto m = zp::parseProcessStatus("Name:\tzelt_app\nVmData:\t  204800 kB\nVmRSS:\t   51200 kB\n");
    EXPECT_EQ(m.privateBytes, 204800u * 1024);
    EXPECT_EQ(m.workingSetBytes, 51200u * 1024);
    EXPECT_EQ(zp::parseProcessStatus("VmRSS: many kB\n").workingSetBytes, 0u);
    const auto self = zp::processMemory();
    EXPECT_GT(self.workingSetBytes, 0u);
    EXPECT_GE(self.privateBytes, 1u);
}

TEST(PhysicalMemory, AControlGroupLimitNarrowsTheFigures)
{
    const zp::PhysicalMemory host{16ull << 30, 8ull << 30};
    struct Case {
        const char* max;
        const char* current;
        std::uint64_t total, available;
    } cases[] = {
        {"max\n", "123\n", 16ull << 30, 8ull << 30},
        {"4294967296\n", "1073741824\n", 4ull << 30, 3ull << 30},
        {"4294967296\n", "5000000000\n", 4ull << 30, 0},           // over its limit already
        {"68719476736\n", "0\n", 16ull << 30, 8ull << 30},         // a limit above the machine
        {"garbage", "1", 16ull << 30, 8ull << 30},
    };
    for (const Case& c : cases) {
        auto m = zp::limitByControlGroup(host, c.max, c.current);
        EXPECT_EQ(m.totalBytes, c.total) << c.max;
        EXPECT_EQ(m.availableBytes, c.available) << c.max;
    }
}

TEST(PhysicalMemory, RealFiguresAndTheProbe)
{
    auto m = zp::physicalMemory();
    EXPECT_GT(m.totalBytes, 64ull << 20);
    EXPECT_GT(m.availableBytes, 0u);
    EXPECT_LE(m.availableBytes, m.totalBytes);

    zp::setPhysicalMemoryProbe([] { return zp::PhysicalMemory{2ull << 30, 1ull << 20}; });
    EXPECT_EQ(zp::physicalMemory().availableBytes, 1ull << 20);
    zp::setPhysicalMemoryProbe({});
    EXPECT_GT(zp::physicalMemory().totalBytes, 64ull << 20);
}

namespace {
struct LoudAtTheEnd {
    ~LoudAtTheEnd() { std::printf("destructor ran\n"); }
};
}  // namespace

TEST(ExitProcess, FlushesOutputAndSkipsDestructors)
{
    zelt::test::TempDir dir;
    const auto out = dir / "out.txt";
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout)) ::_exit(99);
        static LoudAtTheEnd loud;
        std::atexit([] { std::printf("exit handler ran\n"); });
        std::printf("buffered ");  // a file: fully buffered, nothing written yet
        std::cout << "and streamed";
        zp::exitProcess(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_EQ(text.str(), "buffered and streamed");
}

#include "core/thread_start.h"
#include "platform/crash_child.h"
#include "platform/crash_reporter.h"
#include "platform/notes.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace crash_test_pure {
struct PureBase;
PureBase* volatile gUnderConstruction = nullptr;
void runUnderConstruction();

// Calls its pure function while only the base part exists; the volatile pointer hides the type from the
// compiler, so the call goes through the table.
struct PureBase {
    PureBase()
    {
        gUnderConstruction = this;
        runUnderConstruction();
    }
    virtual ~PureBase() = default;
    virtual void run() = 0;
};
__attribute__((noinline)) void runUnderConstruction() { gUnderConstruction->run(); }
struct PureDerived : PureBase {
    void run() override { ++runs; }
    int runs = 0;
};

}  // namespace crash_test_pure

namespace {

namespace fs = std::filesystem;
constexpr int kTimeLimitMs = 60000;

std::vector<fs::path> reportsIn(const fs::path& localAppData)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(localAppData / "ZELTA" / "crashes", ec)) out.push_back(e.path());
    return out;
}

std::vector<std::string> linesOf(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report cut into its parts, so each check names what it looks at.
struct Report {
    std::vector<std::string> header;     // up to the notes
    std::vector<std::string> notes;      // the note lines
    std::vector<std::string> crashing;   // stack lines of the crashing thread
    std::vector<std::string> mainStack;  // stack lines of the main thread
    bool hasMainStack = false;
    bool notesClosed = false;
};

Report parseReport(const std::vector<std::string>& lines)
{
    Report r;
    enum { Header, Notes, Between, Crashing, Main } part = Header;
    for (const std::string& line : lines) {
        if (line == "Last notes (oldest first; seconds since launch, thread):") {
            part = Notes;
        } else if (line == "  (* = the main thread)") {
            r.notesClosed = true;
            part = Between;
        } else if (line == "Stack of the crashing thread:") {
            part = Crashing;
        } else if (line == "Stack of the main thread:") {
            r.hasMainStack = true;
            part = Main;
        } else if (part == Header) {
            r.header.push_back(line);
        } else if (part == Notes) {
            r.notes.push_back(line);
        } else if (part == Crashing && !line.empty()) {
            r.crashing.push_back(line);
        } else if (part == Main && !line.empty()) {
            r.mainStack.push_back(line);
        }
    }
    return r;
}

bool anyContains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Checks the layout shared by every report and returns it parsed.
Report checkReportLayout(const fs::path& file, const std::string& version)
{
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(zelta_\d{8}_\d{6}\.txt)"))) << file;
    const std::vector<std::string> lines = linesOf(file);
    Report r = parseReport(lines);
    EXPECT_TRUE(r.notesClosed);
    if (r.header.size() < 10) {
        ADD_FAILURE() << "short report header";
        return r;
    }
    EXPECT_TRUE(std::regex_match(r.header[0], std::regex("ZELTA " + version +
                                                         R"( crash report  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << r.header[0];
    EXPECT_EQ(r.header[1].rfind("exe: /", 0), 0u) << r.header[1];
    EXPECT_NE(r.header[1].find(" (built "), std::string::npos);
    EXPECT_EQ(r.header[2].rfind("minidump: not written", 0), 0u);
    EXPECT_TRUE(std::regex_match(r.header[3], std::regex(R"(crashed \d+\.\d{3} s after launch)"))) << r.header[3];
    EXPECT_EQ(r.header[4], "");
    EXPECT_EQ(r.header[5].rfind("What: ", 0), 0u);
    EXPECT_TRUE(std::regex_search(r.header[6], std::regex(R"(^Exception 0x[0-9A-F]{8} .* at 0x[0-9a-f]+)")))
        << r.header[6];
    EXPECT_TRUE(anyContains(r.header, "Memory: RAM "));
    EXPECT_TRUE(anyContains(r.header, "ZELTA: working set "));
    EXPECT_TRUE(anyContains(r.header, "CPU threads: "));
    // Every stack line names its module and offset; the program's own frames have function names.
    const std::regex stackLine(R"(  #\d\d \S+\+0x[0-9a-f]+(  .+\+0x[0-9a-f]+(  \([^/() ]+:\d+\))?)?)");
    EXPECT_FALSE(r.crashing.empty());
    for (const auto& l : r.crashing) EXPECT_TRUE(std::regex_match(l, stackLine)) << l;
    for (const auto& l : r.mainStack) EXPECT_TRUE(std::regex_match(l, stackLine)) << l;
    EXPECT_LE(r.crashing.size(), 96u);
    return r;
}

struct SelfTestCase {
    const char* value;
    int exitStatus;
    const char* exceptionLine;  // the start of line 6
    const char* extraLine;      // the access or C++ type line, "" when none
    bool worker;                // crashes on a worker: both stacks
    const char* crashingFunction;
};

TEST(CrashReporter, EachSelfTestLeavesOneCompleteReport)
{
    const SelfTestCase cases[] = {
        {"av", 139, "Exception 0xC0000005 access violation at ", "  writing address 0x0", false, "writeThroughNull"},
        {"avthread", 139, "Exception 0xC0000005 access violation at ", "  writing address 0x0", true,
         "writeThroughNull"},
        {"throwthread", 134, "Exception 0xE06D7363 C++ exception not caught at ",
         "  C++ type std::runtime_error: self-test on a worker", true, "throwOnThisThread"},
        {"throwmain", 134, "Exception 0xE06D7363 C++ exception not caught at ",
         "  C++ type std::runtime_error: self-test on the main thread", false, "throwOnThisThread"},
        {"abort", 134, "Exception 0xE0000A01 abort() -- usually a C++ exception not caught on a worker thread at ", "",
         false, "crashSelfTest"},
        {"stack", 139, "Exception 0xC00000FD stack overflow at ", "", false, "recurseWithoutEnd"},
    };
    const std::string probe = zelt::test::binaryDir().string() + "/tests/tools/zelt_crashprobe";
    ASSERT_TRUE(fs::exists(probe)) << probe;
    for (const SelfTestCase& c : cases) {
        SCOPED_TRACE(c.value);
        zelt::test::TempDir home;
        const auto result = zelt::test::runProgram(
            probe, {{"LOCALAPPDATA", home.path().string()}, {"ZELTA_CRASH_TEST", c.value}}, kTimeLimitMs);
        ASSERT_TRUE(result.finished) << "the crashing process did not end";
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.errorText;
        EXPECT_NE(result.errorText.find("[crash] ZELTA has crashed. A report was written to"), std::string::npos);
        const auto reports = reportsIn(home.path());
        ASSERT_EQ(reports.size(), 1u);
        const Report r = checkReportLayout(reports[0], "3.3.8");
        if (r.header.size() < 10) continue;

        EXPECT_EQ(r.header[6].rfind(c.exceptionLine, 0), 0u) << r.header[6];
        EXPECT_NE(r.header[6].find(" = /"), std::string::npos) << "the module of the address: " << r.header[6];
        const std::string& seventh = r.header[7];
        if (*c.extraLine) {
            EXPECT_EQ(seventh, c.extraLine);
        } else {
            EXPECT_EQ(seventh.rfind("Thread ", 0), 0u) << seventh;
        }
        EXPECT_EQ(anyContains(r.header, " (a worker thread)"), c.worker);
        EXPECT_EQ(anyContains(r.header, " (the main / GUI thread)"), !c.worker);

        // Notes: oldest first, the main thread's marked with "*".
        ASSERT_GE(r.notes.size(), 2u);
        EXPECT_TRUE(std::regex_match(r.notes[0], std::regex(R"(  +\d+\.\d{3}  +\d+\*  ZELTA 3\.3\.8 started)")))
            << r.notes[0];
        EXPECT_TRUE(std::regex_match(r.notes[1], std::regex(std::string(R"(  +\d+\.\d{3}  +\d+\*  self-test: )") +
                                                            c.value)))
            << r.notes[1];
        if (std::string(c.value) == "avthread") {
            ASSERT_EQ(r.notes.size(), 3u);
            EXPECT_TRUE(std::regex_match(r.notes[2], std::regex(R"(  +\d+\.\d{3}  +\d+   worker about to fault)")))
                << r.notes[2];
        }

        EXPECT_TRUE(anyContains(r.crashing, c.crashingFunction)) << "the crashing function is named";
        if (!zelt::platform::findExecutable("addr2line").empty()) {
            EXPECT_TRUE(anyContains(r.crashing, "  (crash_self_test.cpp:") || anyContains(r.mainStack, "  (crash_self_test.cpp:"))
                << "the program's frames carry their source lines";
        }
        EXPECT_EQ(r.hasMainStack, c.worker);
        // The thread that ran the self-test shows it (a stack overflow fills all 96 lines with the recursion).
        if (c.worker) {
            EXPECT_TRUE(anyContains(r.mainStack, "zelt::crashSelfTest()"));
        } else if (std::string(c.value) != "stack") {
            EXPECT_TRUE(anyContains(r.crashing, "zelt::crashSelfTest()"));
        }
    }
}

TEST(CrashReporter, UnknownSelfTestValueStartsNormally)
{
    zelt::test::TempDir home;
    const std::string probe = zelt::test::binaryDir().string() + "/tests/tools/zelt_crashprobe";
    for (const char* value : {"avv", "", "AV"}) {
        const auto result = zelt::test::runProgram(
            probe, {{"LOCALAPPDATA", home.path().string()}, {"ZELTA_CRASH_TEST", value}}, kTimeLimitMs);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, 0) << value;
        EXPECT_TRUE(reportsIn(home.path()).empty()) << value;
    }
}

TEST(CrashReporter, AReportThatCannotBeStoredGoesToStderr)
{
    zelt::test::TempDir home;
    const fs::path notAFolder = home / "plain_file";
    std::ofstream(notAFolder) << "x";
    const std::string probe = zelt::test::binaryDir().string() + "/tests/tools/zelt_crashprobe";
    const auto result = zelt::test::runProgram(
        probe, {{"LOCALAPPDATA", notAFolder.string()}, {"ZELTA_CRASH_TEST", "av"}}, kTimeLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 139);
    const std::string& err = result.errorText;
    EXPECT_NE(err.find("ZELTA 3.3.8 crash report  "), std::string::npos) << err;
    EXPECT_NE(err.find("Stack of the crashing thread:"), std::string::npos);
    EXPECT_NE(err.find("[crash] ZELTA has crashed. The report could not be stored in "), std::string::npos);
}

// The cases below crash a forked copy of the test program itself.
zelt::test::ChildResult crashInChild(const fs::path& home, const std::function<void()>& body)
{
    return zelt::test::runInChild(
        [&] {
            ::setenv("LOCALAPPDATA", home.c_str(), 1);
            ::unsetenv("ZELTA_CRASH_TEST");
            ::unsetenv("ZELTA_STALL_PROFILE");
            zelt::installCrashHandler("9.9-test");
            body();
        },
        kTimeLimitMs);
}

int* volatile gNowhere = nullptr;

volatile int gZero = 0;
using VoidFn = void (*)();
volatile VoidFn gNoFunction = nullptr;

__attribute__((noinline)) void readNowhere() { gZero = *gNowhere; }
__attribute__((noinline)) void callNowhere()
{
    gNoFunction();
    gZero = 1;  // not a tail call: the return address stays on the stack
}
__attribute__((noinline)) void divideByZero() { gZero = 1000 / gZero; }  // (1 / x needs no division)
__attribute__((noinline)) void illegalInstruction() { __builtin_trap(); }
[[noreturn]] __attribute__((noinline)) void throwAnInt() { throw 42; }
__attribute__((noinline)) void readPastTheEndOfAMappedFile(const char* path)
{
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (::ftruncate(fd, 4096) != 0) return;
    auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (::ftruncate(fd, 0) != 0) return;  // the mapped page now lies beyond the end of the file
    gZero = bytes[0];
}

TEST(CrashReporter, FaultKindsGiveTheirCodesAndAccessLines)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> body;
        int exitStatus;
        const char* exception;
        const char* access;  // the start of line 7 (access or C++ type); "" when the report has neither
        const char* function;
    };
    const Case cases[] = {
        {"read", [](const fs::path&) { readNowhere(); }, 139, "Exception 0xC0000005 access violation at ",
         "  reading address 0x0", "readNowhere"},
        {"execute", [](const fs::path&) { callNowhere(); }, 139, "Exception 0xC0000005 access violation at 0x0",
         "  executing address 0x0", "callNowhere"},
        {"divide", [](const fs::path&) { divideByZero(); }, 136, "Exception 0xC0000094 integer divide by zero at ",
         "", "divideByZero"},
        {"trap", [](const fs::path&) { illegalInstruction(); }, 132, "Exception 0xC000001D illegal instruction at ",
         "", "illegalInstruction"},
        {"bus", [](const fs::path& home) { readPastTheEndOfAMappedFile((home / "mapped.bin").c_str()); }, 135,
         "Exception 0xC0000006 in-page error (a mapped file or the page file could not be read) at ",
         "  reading address 0x", "readPastTheEndOfAMappedFile"},
        // An exception object that is not a std::exception: its type, and no what() text.
        {"throw int", [](const fs::path&) { std::thread([] { throwAnInt(); }).join(); }, 134,
         "Exception 0xE06D7363 C++ exception not caught at ", "  C++ type int", "throwAnInt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelt::test::TempDir home;
        const fs::path where = home.path();
        const auto result = crashInChild(where, [&] { c.body(where); });
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.errorText;
        const auto reports = reportsIn(where);
        ASSERT_EQ(reports.size(), 1u);
        const Report r = checkReportLayout(reports[0], "9\\.9-test");
        if (r.header.size() < 10) continue;
        EXPECT_EQ(r.header[6].rfind(c.exception, 0), 0u) << r.header[6];
        if (*c.access) {
            EXPECT_EQ(r.header[7].rfind(c.access, 0), 0u) << r.header[7];
            EXPECT_EQ(r.header[7].find(": "), std::string::npos) << r.header[7];
        } else {
            EXPECT_EQ(r.header[7].rfind("Thread ", 0), 0u) << r.header[7];
        }
        EXPECT_TRUE(anyContains(r.crashing, c.function)) << "the faulting function or its caller is named";
    }
}

TEST(CrashReporter, ThreadsTheSystemRefusesLeaveTheProgramRunningAndACrashIsStillSaidOnStderr)
{
    // The writer and the stall profiler refused: each says so, the program runs on, and a crash is one line on
    // stderr with its exit status.
    zelt::test::TempDir home;
    const fs::path where = home.path();
    const auto result = zelt::test::runInChild(
        [&] {
            ::setenv("LOCALAPPDATA", where.c_str(), 1);
            ::unsetenv("ZELTA_CRASH_TEST");
            ::setenv("ZELTA_STALL_PROFILE", "60", 1);
            zelt::ThreadStartFailureScope refused(1, 0);
            zelt::installCrashHandler("9.9-test");
            std::fprintf(stderr, "running on after %u refused starts\n", zelt::threadStartCalls());
            readNowhere();
        },
        kTimeLimitMs);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 139) << result.errorText;
    const std::string& err = result.errorText;
    EXPECT_NE(err.find("[crash] the crash report writer could not be started; crashes are reported on stderr only\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[stall] the profiler could not be started (the system could not start another thread: Resource "
                       "temporarily unavailable); frames are not timed\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("running on after 2 refused starts\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[crash] 0xC0000005 "), std::string::npos) << err;
    EXPECT_TRUE(reportsIn(where).empty());
}

TEST(CrashReporter, TwoThreadsCrashingTogetherLeaveOneReport)
{
    zelt::test::TempDir home;
    const auto result = crashInChild(home.path(), [] {
        std::barrier start(2);
        auto crash = [&] {
            zelt::note("about to crash together");
            start.arrive_and_wait();
            *gNowhere = 1;
        };
        std::thread a(crash), b(crash);
        a.join();
        b.join();
    });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 139);
    const auto reports = reportsIn(home.path());
    ASSERT_EQ(reports.size(), 1u);
    const Report r = checkReportLayout(reports[0], "9\\.9-test");
    EXPECT_TRUE(r.hasMainStack);
}

TEST(CrashReporter, AWriterThatCrashesEndsTheReportWithoutAWait)
{
    zelt::test::TempDir home;
    // Well below the two minutes the crashing thread would otherwise wait for the writer.
    const auto result = zelt::test::runInChild(
        [&] {
            ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
            ::unsetenv("ZELTA_CRASH_TEST");
            zelt::installCrashHandler("9.9-test");
            zelt::setCrashWriterHookForTests([] { *gNowhere = 2; });
            *gNowhere = 1;
        },
        20000);
    ASSERT_TRUE(result.finished) << "the crashing thread waited for a writer that had crashed";
    EXPECT_EQ(result.exitStatus, 139);
    EXPECT_NE(result.errorText.find("[crash] the crash report writer crashed; the report is incomplete"),
              std::string::npos);
    const auto reports = reportsIn(home.path());
    ASSERT_EQ(reports.size(), 1u);
    const auto lines = linesOf(reports[0]);
    EXPECT_TRUE(anyContains(lines, "  writing address 0x0"));
    EXPECT_TRUE(anyContains(lines, "  (* = the main thread)"));
    EXPECT_EQ(lines.back(), "(the report writer crashed here; the report ends)");
}

TEST(CrashReporter, FatalErrorAndCrashNowReportTheirText)
{
    struct Case {
        std::function<void()> body;
        int exitStatus;
        const char* what;
        const char* exception;
    };
    const Case cases[] = {
        {[] { zelt::fatalError("the graphics device was lost during a submit"); }, 70,
         "What: the graphics device was lost during a submit", "Exception 0xE0000A04 ZELTA stopped itself (see What) at "},
        {[] { zelt::fatalError(nullptr); }, 70, "What: a fatal error", "Exception 0xE0000A04 "},
        {[] { zelt::crashNow(0x12345600u, "own code"); }, 1, "What: own code", "Exception 0x12345600  at "},
        {[] { zelt::crashNow(0xC0000017u, "no memory left"); }, 0x17, "What: no memory left",
         "Exception 0xC0000017 out of memory (no memory) at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zelt::test::TempDir home;
        const auto result = crashInChild(home.path(), c.body);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        const auto reports = reportsIn(home.path());
        ASSERT_EQ(reports.size(), 1u);
        const Report r = checkReportLayout(reports[0], "9\\.9-test");
        if (r.header.size() < 10) continue;
        EXPECT_EQ(r.header[5], c.what);
        EXPECT_EQ(r.header[6].rfind(c.exception, 0), 0u) << r.header[6];
        if (c.exitStatus == 70) {
            EXPECT_TRUE(anyContains(r.notes, "FATAL: ")) << "fatalError leaves a note";
        }
    }
}

TEST(CrashReporter, PureVirtualCallIsReported)
{
    zelt::test::TempDir home;
    const auto result = crashInChild(home.path(), [] { crash_test_pure::PureDerived d; });
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 134);
    const auto reports = reportsIn(home.path());
    ASSERT_EQ(reports.size(), 1u);
    const Report r = checkReportLayout(reports[0], "9\\.9-test");
    ASSERT_GE(r.header.size(), 7u);
    EXPECT_EQ(r.header[6].rfind("Exception 0xE0000A03 pure virtual function call at ", 0), 0u) << r.header[6];
}

TEST(CrashReporter, ShowsTheLast128NotesOldestFirst)
{
    zelt::test::TempDir home;
    const auto result = crashInChild(home.path(), [] {
        // With the start note that makes 201 notes: the report keeps numbers 73 to 200.
        for (int i = 0; i < 200; ++i) zelt::note("note %d", i);
        zelt::crashNow(0xC0000005u, "after many notes");
    });
    ASSERT_TRUE(result.finished);
    const auto reports = reportsIn(home.path());
    ASSERT_EQ(reports.size(), 1u);
    const Report r = checkReportLayout(reports[0], "9\\.9-test");
    ASSERT_EQ(r.notes.size(), 128u);
    for (int i = 0; i < 128; ++i) {
        const std::string expected = "  note " + std::to_string(72 + i);
        ASSERT_EQ(r.notes[std::size_t(i)].substr(r.notes[std::size_t(i)].size() - expected.size()), expected);
        ASSERT_NE(r.notes[std::size_t(i)].find("*  note"), std::string::npos) << "written on the main thread";
    }
}

TEST(CrashReporter, ExitStatusFitsEightBitsAndIsNeverZero)
{
    const std::pair<std::uint32_t, int> cases[] = {
        {0xC0000005u, 139}, {0xC00000FDu, 139}, {0xC0000006u, 135}, {0xC000001Du, 132}, {0xC0000094u, 136},
        {zelt::kCrashAbort, 134}, {zelt::kCrashCppException, 134}, {zelt::kCrashPureCall, 134},
        {zelt::kCrashFatal, 70}, {0x100u, 1}, {0u, 1}, {0xABCDEF42u, 0x42},
    };
    for (const auto& [code, status] : cases) EXPECT_EQ(zelt::crashExitStatus(code), status) << std::hex << code;
}

}  // namespace

#pragma once
// Starts the built zelt_app as a child process for the window tests: its own settings folder, standard error into
// a file the test reads, and the Vulkan validation layer on when it is installed.
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_deadline.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zelt::test {

inline std::filesystem::path appExecutable() { return std::filesystem::path(ZELT_BINARY_DIR) / "src/app/zelt_app"; }

inline bool validationLayerInstalled()
{
    for (const char* dir : {"/usr/share/vulkan/explicit_layer.d", "/etc/vulkan/explicit_layer.d"})
        if (std::filesystem::exists(std::filesystem::path(dir) / "VkLayer_khronos_validation.json")) return true;
    return false;
}

class AppProcess {
public:
    // extraEnv: "NAME=value" entries added to (or replacing) the test's own environment.
    // args: command-line arguments after the program name.
    bool start(const std::filesystem::path& settingsDir, std::vector<std::string> extraEnv = {},
               std::vector<std::string> args = {})
    {
        stderrPath_ = settingsDir / "stderr.txt";
        std::error_code ec;
        std::filesystem::remove(stderrPath_, ec);  // never read an earlier run's text
        extraEnv.push_back("ZELT_SETTINGS_DIR=" + settingsDir.string());
        extraEnv.push_back("ZELT_TEST=1");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            for (const auto& x : extraEnv)
                if (x.substr(0, x.find('=')) == name) replaced = true;
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::string exe = appExecutable().string();
        pid_ = ::fork();
        if (pid_ == 0) {
            FILE* err = std::fopen(stderrPath_.c_str(), "w");
            if (err) ::dup2(::fileno(err), 2);
            FILE* null = std::fopen("/dev/null", "r");
            if (null) ::dup2(::fileno(null), 0);
            std::vector<char*> envp;
            for (auto& s : env) envp.push_back(s.data());
            envp.push_back(nullptr);
            std::vector<char*> argv{exe.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return pid_ > 0;
    }

    std::string stderrText() const
    {
        std::ifstream in(stderrPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Starts the program on these files and waits until the 3D view draws a cloud and the first frame is shown.
    bool startOnClouds(const std::filesystem::path& settingsDir, std::vector<std::string> files,
                       std::vector<std::string> extraEnv = {})
    {
        return start(settingsDir, std::move(extraEnv), std::move(files)) &&
               waitForText("[view] the cloud is drawn: ") && waitForText("[app] first frame presented");
    }
    // Starts the program on nothing and waits until the first frame is shown, then some frames more so the
    // window takes input.
    bool startBare(const std::filesystem::path& settingsDir)
    {
        return start(settingsDir, {}) && waitForText("[app] first frame presented") && settleFrames();
    }
    // Waits until the program has drawn `frames` frames more than when asked (through a connection of its own to
    // the automation pipe, closed again); false when it does not answer.
    bool settleFrames(int frames = 20)
    {
        platform::PipeConnection c;
        std::string error, reply;
        if (!platform::connectPipe(links::kAutomationPipeName, 10000, c, error)) return false;
        auto frame = [&] {
            if (!c.writeMessage(R"({"cmd":"ping"})", 5000, error) || !c.readMessage(reply, 1 << 20, 10000, error))
                return -1;
            const auto at = reply.find("\"frame\":");
            return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 8);
        };
        const int start = frame();
        for (int now = start; now >= 0 && !pastTestDeadline(); now = frame()) {
            if (now >= start + frames) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }
    // Starts the program on a project and waits until the first frame is shown and the project has landed, then
    // some frames more so the window takes input.
    bool startOnProject(const std::filesystem::path& settingsDir, const std::filesystem::path& project,
                        std::vector<std::string> extraEnv = {})
    {
        if (!start(settingsDir, std::move(extraEnv), {project.string()}) ||
            !waitForText("[app] first frame presented") ||
            !waitForText("[project] " + project.string() + ": landed"))
            return false;
        return settleFrames();
    }
    // The same for a project that names one cloud: also waits until that cloud has loaded its points.
    bool startOnProject(const std::filesystem::path& settingsDir, const std::filesystem::path& project,
                        const std::string& cloud, std::size_t points)
    {
        return startOnProject(settingsDir, project) &&
               waitForText("[cloud] " + cloud + ": Loaded " + std::to_string(points) + " points");
    }
    // Waits until standard error holds the text (at or after offset `from`, so that a line written before an action
    // does not count for it); false at the test's deadline or when the program ended first.
    bool waitForText(const std::string& text, std::size_t from = 0)
    {
        while (!pastTestDeadline()) {
            if (stderrText().find(text, from) != std::string::npos) return true;
            if (exited()) return stderrText().find(text, from) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool exited()
    {
        if (done_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            done_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return done_;
    }

    // The exit code, or -1 when the program did not end by the test's deadline (it is then killed).
    int waitForExit()
    {
        while (!pastTestDeadline()) {
            if (exited()) return exitCode_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        done_ = true;
        return -1;
    }

    // User plus system CPU seconds used so far.
    double cpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(in, line);
        auto close = line.rfind(')');
        if (close == std::string::npos) return -1;
        std::istringstream fields(line.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoull(f);
            if (i == 15) stime = std::stoull(f);
        }
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }

    pid_t pid() const { return pid_; }
    ~AppProcess()
    {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    int exitCode_ = -1;
    std::filesystem::path stderrPath_;
};

inline int runShell(const std::string& command) { return std::system(command.c_str()); }
// A picture of the whole screen as the build tree's test-output/<name>; 0 when it was taken.
inline int screenshot(const std::string& name)
{
    return runShell("import -window root " + outputFile(name).string());
}

// A generated survey of `points` points, written by the tests' sample maker.
inline bool writeSampleLas(const std::filesystem::path& las, int points)
{
    const auto maker = std::filesystem::path(ZELT_BINARY_DIR) / "tests/tools/zelt_make_sample";
    return runShell(maker.string() + " " + las.string() + " " + std::to_string(points) + " > /dev/null") == 0;
}

// The points drawn and the view's rectangle, from the program's "[view] the cloud is drawn: ..." line.
struct DrawnView {
    unsigned long long points = 0;
    int width = 0, height = 0, x = 0, y = 0;
};
inline bool drawnView(const std::string& stderrText, DrawnView& out)
{
    const std::size_t at = stderrText.find("[view] the cloud is drawn: ");
    return at != std::string::npos &&
           std::sscanf(stderrText.c_str() + at, "[view] the cloud is drawn: %llu points in a %dx%d view at (%d, %d)",
                       &out.points, &out.width, &out.height, &out.x, &out.y) == 5;
}

// The display a window test uses: the one in DISPLAY, else a private Xvfb started for the test (so the slow tests
// also run outside xvfb-run). display() is empty when neither is available.
class TestDisplay {
public:
    TestDisplay()
    {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            display_ = d;
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            FILE* null = std::fopen("/dev/null", "w");
            if (null) ::dup2(::fileno(null), 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~TestDisplay()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace zelt::test

#define ZELT_REQUIRE_DISPLAY()                                                                   \
    do {                                                                                         \
        const char* d = std::getenv("DISPLAY");                                                  \
        if (!d || !*d) GTEST_SKIP() << "no X display: run under xvfb-run -a -s \"-screen 0 1600x900x24\""; \
    } while (0)

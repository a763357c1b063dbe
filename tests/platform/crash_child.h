#pragma once
// Runs a crashing body or program in a child process, with a time limit and its standard error captured.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelt::test {

struct ChildResult {
    bool finished = false;  // false when the time limit ended it
    int exitStatus = -1;    // the status it exited with; -1 when a signal ended it
    int signal = 0;         // the signal that ended it, 0 when it exited
    std::string errorText;  // everything it wrote to stderr
};

namespace detail {

inline ChildResult collect(pid_t pid, int readFd, int timeoutMs)
{
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool reaped = false;
    for (;;) {
        pollfd p{readFd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n > 0) result.errorText.append(buffer, std::size_t(n));
        }
        if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        if (reaped) {
            // Drain what is left in the pipe.
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(readFd, buffer, sizeof buffer)) > 0) result.errorText.append(buffer, std::size_t(n));
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(readFd);
            return result;
        }
    }
    ::close(readFd);
    result.finished = true;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace detail

inline ChildResult runInChild(const std::function<void()>& body, int timeoutMs)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDERR_FILENO);
        body();
        ::_exit(0);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    return detail::collect(pid, fds[0], timeoutMs);
}

inline ChildResult runProgram(const std::string& path, const std::vector<std::pair<std::string, std::string>>& env,
                       int timeoutMs)
{
    return runInChild(
        [&] {
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
            ::execv(path.c_str(), argv);
            ::_exit(127);
        },
        timeoutMs);
}

}  // namespace zelt::test

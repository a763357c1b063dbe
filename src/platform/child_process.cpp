/*
 * Runs other programs without a shell and tells whether a process id is still in use. A captured
 * run looks up the program, spawns it in a process group of its own on three pipes, then serves
 * those pipes from a single poll loop until the child is collected and its output has ended or the
 * drain time is over. A program started to go on by itself gets no pipes, so its caller must keep
 * the process id and collect it later. Both paths share the lookup, the argument vector and the
 * wait helper, and a wait status is turned into an exit code in one place.
 */
#include "platform/child_process.h"

#include "platform/file_error.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelt::platform {
namespace {

using Clock = std::chrono::steady_clock;

// After the child itself has ended, output from its own children is read for at most this long.
constexpr int kDrainAfterExitMs = 1000;

// The pointers refer into the strings of argv, so argv must outlive the result and stay unchanged
// until the spawn call has returned.
std::vector<char*> argPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// An end holding -1 counts as closed, so this may be called on half-opened or partly closed pipes.
// Without that mark a second close could hit an unrelated descriptor that had got the same number.
void closePair(int p[2])
{
    for (int i = 0; i < 2; ++i)
        if (p[i] >= 0) ::close(p[i]), p[i] = -1;
}

// Returns one number in the shell's manner: exit status 3 gives 3, death by SIGKILL (9) gives 137.
// A result, when given, keeps the two apart: a signal goes to its signal field and exitCode stays
// as it was.
int decodeStatus(int status, ChildResult* result)
{
    if (status == -1) return -1;  // not known (collected elsewhere)
    if (WIFEXITED(status)) {
        if (result) result->exitCode = WEXITSTATUS(status);
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        if (result) result->signal = WTERMSIG(status);
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// True when the child has ended. ECHILD (someone else collected it, or SIGCHLD is ignored and the system
// collects children itself) also counts as ended, with an unknown status.
bool waitChild(pid_t pid, int& status, bool block)
{
    for (;;) {
        pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == ECHILD) {
            status = -1;
            return true;
        }
        // With WNOHANG, waitpid returns 0 while the child still runs.
        return false;
    }
}

// Writing to a child that closed its input raises SIGPIPE, which would end this whole program. While the
// guard lives SIGPIPE is blocked in this thread, and one that the writes raised is taken off again.
class SigpipeGuard {
public:
    SigpipeGuard()
    {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &old_);
        // A SIGPIPE that was already pending belongs to someone else; it is remembered so that the
        // destructor leaves it in place.
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard()
    {
        sigset_t pending;
        sigpending(&pending);
        // The signal has to be taken off before the old mask returns, since unblocking it while
        // pending would deliver it at once. The zero timeout makes sigtimedwait return without
        // waiting.
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            struct timespec none {0, 0};
            ::sigtimedwait(&pipeOnly_, nullptr, &none);
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipeOnly_{}, old_{};
    bool wasPending_ = false;
};

std::string programText(const std::vector<std::string>& argv) { return argv.empty() ? "(nothing)" : argv[0]; }

}  // namespace

// A name with a slash is taken as a path and not searched for. Otherwise the folders of PATH are
// tried in order and the first match wins; an empty path means none was found.
std::filesystem::path findExecutable(const std::string& name)
{
    if (name.empty()) return {};
    auto runnable = [](const std::filesystem::path& p) {
        struct stat st {};
        // Folders usually have execute permission too, hence the check for a regular file. stat
        // follows symbolic links, so a link to a program passes.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return runnable(name) ? std::filesystem::path(name) : std::filesystem::path();
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" (5 characters) the entries start at 0 and 3; the last one ends at 5, which sets
    // start to 6 and ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry would mean the current folder; programs are not picked up from there.
        if (!dir.empty() && dir.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (runnable(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

bool runProcess(const ChildRun& run, ChildResult& result, std::string& error)
{
    result = ChildResult{};
    std::filesystem::path program = run.argv.empty() ? std::filesystem::path() : findExecutable(run.argv[0]);
    if (program.empty()) {
        error = "Could not start " + programText(run.argv) + ": no such program was found.";
        return false;
    }
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, inPipe[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the child and of any other program spawned
    // meanwhile; a stray copy of a write end would hold back end of file. The copies made by dup2
    // on 0, 1 and 2 do not carry the flag.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(inPipe, O_CLOEXEC) != 0) {
        error = fileErrorText("Could not start " + programText(run.argv) + ".", errno);
        closePair(outPipe), closePair(errPipe), closePair(inPipe);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!run.workingDir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, run.workingDir.c_str());
    // Its own process group, so the time limit also ends whatever the child started; default signal
    // handling, so a test harness's ignored SIGPIPE does not leak into it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // An empty mask, so the child does not inherit signals that the calling thread has blocked.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto args = argPointers(run.argv);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    ::close(outPipe[1]), ::close(errPipe[1]), ::close(inPipe[0]);
    // The parent must not keep the child's ends: with its own copy of a write end open, reading
    // that pipe would never reach end of file.
    outPipe[1] = errPipe[1] = inPipe[0] = -1;
    // posix_spawn returns the error number itself, so rc and not errno goes into the message.
    if (rc != 0) {
        error = fileErrorText("Could not start " + program.string() + ".", rc);
        closePair(outPipe), closePair(errPipe), closePair(inPipe);
        return false;
    }

    // One thread serves all three pipes. A blocking write of a long input could wait for a child
    // that is itself waiting for its output to be read, and neither would go on.
    for (int fd : {outPipe[0], errPipe[0], inPipe[1]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    SigpipeGuard sigpipeGuard;
    std::size_t inputDone = 0;
    if (run.input.empty()) ::close(inPipe[1]), inPipe[1] = -1;

    const auto start = Clock::now();
    Clock::time_point drainEnd{};
    bool exited = false;
    int status = 0;
    char buffer[65536];
    auto msSince = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    // The input pipe is not part of the condition: input the child never read must not keep the
    // run going.
    while (outPipe[0] >= 0 || errPipe[0] >= 0 || !exited) {
        if (!exited && waitChild(pid, status, false)) {
            exited = true;
            drainEnd = Clock::now() + std::chrono::milliseconds(kDrainAfterExitMs);
            if (inPipe[1] >= 0) ::close(inPipe[1]), inPipe[1] = -1;
        }
        const bool cancelNow = run.cancel && run.cancel->load();
        // Checked only while the child is uncollected, so one that has already ended is not
        // reported as cancelled or timed out. When both apply, the cancel flag wins.
        if (!exited && (cancelNow || (run.timeoutMs > 0 && msSince(start) >= run.timeoutMs))) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            (cancelNow ? result.cancelled : result.timedOut) = true;
            // SIGKILL cannot be caught or ignored, so a blocking wait is acceptable here; it also
            // collects the child, leaving no zombie.
            waitChild(pid, status, true);
            exited = true;
            drainEnd = Clock::now() + std::chrono::milliseconds(kDrainAfterExitMs);
        }
        if (exited && Clock::now() >= drainEnd) break;  // a grandchild still holds the pipes open

        // Rebuilt on each round from the ends still open, so an entry's position varies and the
        // code below goes by descriptor.
        struct pollfd fds[3];
        int count = 0;
        if (outPipe[0] >= 0) fds[count++] = {outPipe[0], POLLIN, 0};
        if (errPipe[0] >= 0) fds[count++] = {errPipe[0], POLLIN, 0};
        if (inPipe[1] >= 0) fds[count++] = {inPipe[1], POLLOUT, 0};
        // Short polls: the child's end is noticed by waitpid, not by a signal.
        int rcPoll = ::poll(fds, count, count ? 20 : 0);
        // The child has closed both outputs and takes no more input but still runs: there is
        // nothing to poll, so a short sleep keeps the loop from spinning.
        if (count == 0) {
            if (!exited) ::usleep(5000);
            continue;
        }
        if (rcPoll <= 0) continue;
        for (int i = 0; i < count; ++i) {
            // Any event counts, including a hang-up or error without POLLIN; the read or write
            // below then finds the end and closes the pipe.
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == inPipe[1]) {
                ssize_t n = ::write(fd, run.input.data() + inputDone, run.input.size() - inputDone);
                if (n > 0) inputDone += static_cast<std::size_t>(n);
                // A child that closed its input makes the write fail with EPIPE. The rest of the
                // input is then dropped, and the run goes on without an error.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputDone == run.input.size())
                    ::close(inPipe[1]), inPipe[1] = -1;
                continue;
            }
            std::string& into = fd == outPipe[0] ? result.output : result.errors;
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                // With a limit of 100 bytes, 90 already kept and 30 read, room is 10: ten bytes
                // are appended and outputCut is set. Once the limit is reached room is 0, and
                // reading continues only to empty the pipe.
                std::size_t room = run.outputLimit > into.size() ? run.outputLimit - into.size() : 0;
                std::size_t keep = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
                into.append(buffer, keep);
                if (keep < static_cast<std::size_t>(n)) result.outputCut = true;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (fd == outPipe[0]) ::close(outPipe[0]), outPipe[0] = -1;
                else ::close(errPipe[0]), errPipe[0] = -1;
            }
        }
    }
    closePair(outPipe), closePair(errPipe), closePair(inPipe);
    if (!exited) waitChild(pid, status, true);
    decodeStatus(status, &result);
    // The child may have exited by itself just before the kill, with a real status; a timed-out
    // run reports -1 all the same.
    if (result.timedOut) result.exitCode = -1;
    return true;
}

// The child leads its own process group, so a signal sent to this program's group, such as Ctrl+C
// in a terminal, does not reach it.
int startProcess(const std::vector<std::string>& argv, std::string& error)
{
    std::filesystem::path program = argv.empty() ? std::filesystem::path() : findExecutable(argv[0]);
    if (program.empty()) {
        error = "Could not start " + programText(argv) + ": no such program was found.";
        return -1;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    ::posix_spawnattr_setpgroup(&attr, 0);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    auto args = argPointers(argv);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = fileErrorText("Could not start " + program.string() + ".", rc);
        return -1;
    }
    return pid;
}

bool reapProcess(int pid, int& exitCode, bool wait)
{
    int status = 0;
    // To waitpid, 0 and negative ids mean a group or any child, which could collect a child that
    // another caller is waiting for. exitCode is left alone when this returns false.
    if (pid <= 0 || !waitChild(pid, status, wait)) return false;
    exitCode = decodeStatus(status, nullptr);
    return true;
}

// Doubtful cases count as alive: the file replacement code deletes the kept files of processes
// reported gone, so a wrong "gone" could remove one still in use.
bool processAlive(int pid)
{
    if (pid <= 0) return false;
    // Signal 0 sends nothing and only checks the id. EPERM means that the process exists but
    // belongs to another user.
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    // kill() also succeeds for a zombie; its state in /proc tells.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;  // no /proc: trust kill()
    char text[512];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return true;
    text[n] = '\0';
    // "pid (name) S ...": the name may hold spaces and parentheses, so the state follows the last ')'.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ') return true;
    // In "42 (a) b) Z 1" the last parenthesis is followed by a space and then the state, here Z
    // for a zombie; X marks a dead process.
    char state = close[2];
    return state != 'Z' && state != 'X';
}

int currentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace zelt::platform

#pragma once
// Child processes: started with posix_spawn from an argument vector (never through a shell), with their
// standard output and error captured, a time limit that kills them, and their exit status. Also whether a
// process id is still alive (the markers other instances leave carry their process id).
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::platform {

struct ChildRun {
    // argv[0] is the program: a path, or a bare name found on PATH.
    std::vector<std::string> argv;
    // Empty: the current folder.
    std::filesystem::path workingDir;
    // Sent to the child's standard input, which is then closed (the child reads end of input after it).
    std::string input;
    // Milliseconds until the child (and whatever it started in its process group) is killed; 0: no limit.
    int timeoutMs = 0;
    // When given and set by another thread, the child is killed as by the time limit (result.cancelled).
    const std::atomic<bool>* cancel = nullptr;
    // Bytes kept of each stream; more output is read and dropped, so a chatty child never blocks.
    std::size_t outputLimit = 64u << 20;
};

struct ChildResult {
    int exitCode = -1;      // the exit status when the child exited
    int signal = 0;         // the signal that ended it, else 0
    bool timedOut = false;  // killed by the time limit
    bool cancelled = false; // killed because the cancel flag was set
    std::string output;     // standard output
    std::string errors;     // standard error
    bool outputCut = false; // some output went over the limit
    // The child exited by itself with status 0.
    bool succeeded() const { return !timedOut && !cancelled && signal == 0 && exitCode == 0; }
};

// Runs the child to its end (or its time limit). False only when it could not be started, with a sentence
// naming the program; how it ended is in result.
bool runProcess(const ChildRun& run, ChildResult& result, std::string& error);

// Starts a program that goes on by itself (its output goes to /dev/null); its process id, or -1 with a
// sentence. reapProcess collects it once it has ended, so it does not linger as a zombie.
int startProcess(const std::vector<std::string>& argv, std::string& error);
// True when the child has ended (and was collected); exitCode then holds its status (or 128 + the signal).
bool reapProcess(int pid, int& exitCode, bool wait);

// True while a process with this id runs (a zombie that has ended but is not yet collected counts as gone).
bool processAlive(int pid);
int currentProcessId();

// The full path of a program on PATH (or the given path when it names an executable file), else empty.
std::filesystem::path findExecutable(const std::string& name);

}  // namespace zelt::platform

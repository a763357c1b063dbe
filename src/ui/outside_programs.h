#pragma once
// Running an outside program (the cloud indexer of the ReCap export) with its output captured: an argument
// vector, never a shell line, a time limit and a cancel flag. It blocks until the child ends, so callers run it
// on a job thread.
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::ui {

// Output past this size is cut to its last kCapturedKeep bytes, so the tail of a long output survives.
inline constexpr std::size_t kCapturedLimit = 16384;
inline constexpr std::size_t kCapturedKeep = 8192;

struct CapturedRun {
    std::string text;       // standard output, then standard error, cut to their tail
    int exitCode = 0;       // the child's exit status
    bool timedOut = false;  // killed by the time limit
    bool cancelled = false; // killed because the cancel flag was set
};

// False when the program could not be started (error says why); true once it has ended, however it ended.
bool runCaptured(const std::vector<std::string>& argv, int timeoutMs, const std::atomic<bool>* cancel,
                 CapturedRun& run, std::string& error);

// The tail rule of runCaptured on a whole text.
std::string keepCapturedTail(std::string text);

// The outside indexer found on PATH ("decap"), else an empty path.
std::filesystem::path locateRecapIndexer();

}  // namespace zelt::ui

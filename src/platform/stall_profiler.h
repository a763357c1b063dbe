#pragma once
// The stall profiler: with ZELTA_STALL_PROFILE set to a number of milliseconds, a thread of its own samples
// the UI thread's stack every 5 ms while a frame runs long, and for every frame whose busy time (waits for
// events not counted) reaches that number writes "[stall]" lines to stderr: the functions that were on the
// stack most often, and where in the program's own code the time went.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelt {

// The frame loop's two calls: at the start of every frame, and around every idle wait for events.
void markFrameStart();
void markMainThreadWaiting(bool waiting);

// Starts the profiler on a detached thread when ZELTA_STALL_PROFILE holds a positive number (run by
// installCrashHandler).
void startStallProfilerFromEnvironment();

namespace stall {

inline constexpr unsigned kSampleEveryMs = 5;
inline constexpr unsigned kFirstSampleAfterMs = 15;
inline constexpr std::size_t kMaxFramesPerSample = 64;
inline constexpr std::size_t kMaxSamplesPerFrame = 20000;

// The threshold in ms from the environment value (at most 15 characters read): 0, meaning no profiler, for
// a missing value, zero, a negative number or a word.
unsigned thresholdFromText(const char* text);

// The frame's busy time: its length minus the time spent waiting for events (0 when the waits add up to more).
std::uint64_t busyTimeMs(std::uint64_t elapsedMs, std::uint64_t idleMs);

// Whether a turn of the profiler takes a sample: not while the UI thread waits, and only once the frame has
// run 15 ms longer than it waited.
bool shouldSample(bool waiting, std::uint64_t sinceFrameStartMs, std::uint64_t idleMs);

// One stack of the UI thread, innermost return address first.
using Sample = std::vector<std::uintptr_t>;
using Tally = std::unordered_map<std::string, std::uint64_t>;

// The n entries with the highest counts, highest first.
std::vector<std::pair<std::string, std::uint64_t>> topEntries(const Tally& tally, std::size_t n);

// Text of a code address, looked up once per address and report.
class SymbolCache {
public:
    using Lookup = std::function<std::string(std::uintptr_t address, bool withLine)>;
    explicit SymbolCache(Lookup lookup = {});
    const std::string& describe(std::uintptr_t address, bool withLine);

private:
    Lookup lookup_;
    std::unordered_map<std::uintptr_t, std::string> cache_;
};

struct Tallies {
    Tally inclusive;  // each function once per sample in which it is on the stack
    Tally self;       // the innermost place in the program's own code, once per sample
};

// Counts the samples. The looked-up address is the stored one for the innermost frame and one less for the
// others (inside the call, not after it).
Tallies tallySamples(const std::vector<Sample>& samples, SymbolCache& symbols,
                     const std::function<bool(std::uintptr_t)>& inOwnModule);

// The "[stall]" lines of one frame's profile.
std::string formatStallReport(std::uint64_t frame, std::uint64_t busyMs, std::size_t sampleCount, const Tallies& t);

// Resolves, tallies and writes one frame's profile to stderr.
void writeStallReport(const std::vector<Sample>& samples, std::uint64_t busyMs, std::uint64_t frame);

// The profiler's thread body; returns only when it cannot go on, which it says on stderr.
void stallProfilerThread(unsigned thresholdMs);

}  // namespace stall
}  // namespace zelt

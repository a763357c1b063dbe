#include "platform/stall_profiler.h"

#include "core/thread_start.h"

#include "platform/crash_reporter.h"
#include "platform/notes.h"
#include "platform/environment.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <thread>
#include <ucontext.h>
#include <unistd.h>

namespace zelt {
namespace {

std::atomic<std::uint64_t> gFrameCounter{0};
std::atomic<bool> gMainWaiting{false};
std::atomic<std::uint64_t> gIdleTotalMs{0};
thread_local std::uint64_t tWaitStartMs = 0;

// One sample at a time: the profiler asks (1), the UI thread's handler takes it (3) and publishes it (2).
std::atomic<int> gSampleState{0};
void* gSampleFrames[stall::kMaxFramesPerSample + 8];
std::atomic<int> gSampleCount{0};

void* interruptedPc(const void* context)
{
#if defined(__x86_64__)
    return reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

void onSampleSignal(int, siginfo_t*, void* context)
{
    const int saved = errno;
    int expected = 1;
    if (gSampleState.compare_exchange_strong(expected, 3)) {
        void* raw[stall::kMaxFramesPerSample + 8];
        const int n = ::backtrace(raw, int(std::size(raw)));
        // Drop the handler's own frames: the sample starts at the interrupted instruction.
        void* pc = context ? interruptedPc(context) : nullptr;
        int first = 0;
        for (int i = 0; i < n; ++i)
            if (raw[i] == pc) {
                first = i;
                break;
            }
        const int count = std::min(n - first, int(stall::kMaxFramesPerSample));
        for (int i = 0; i < count; ++i) gSampleFrames[i] = raw[first + i];
        gSampleCount.store(count);
        gSampleState.store(2);
    }
    errno = saved;
}

void sleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Asks the UI thread for its stack; an empty sample when it does not answer in time.
stall::Sample takeSample(std::uint32_t thread, int signal)
{
    gSampleState.store(1);
    if (::syscall(SYS_tgkill, ::getpid(), pid_t(thread), signal) != 0) {
        gSampleState.store(0);
        return {};
    }
    // The UI thread may not be on a processor at once; waiting here costs it nothing.
    for (int turn = 0; turn < 1000; ++turn) {
        if (gSampleState.load() == 2) break;
        if (turn == 500) {
            int expected = 1;
            if (gSampleState.compare_exchange_strong(expected, 0)) return {};  // the signal never arrived
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // A capture that has begun always ends; it must before the buffer is read or asked for again.
    while (gSampleState.load() == 3) std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (gSampleState.load() != 2) return {};
    stall::Sample sample(std::size_t(gSampleCount.load()));
    for (std::size_t i = 0; i < sample.size(); ++i) sample[i] = std::uintptr_t(gSampleFrames[i]);
    gSampleState.store(0);
    return sample;
}

std::string symbolText(std::uintptr_t address, bool /*withLine: the caller adds the line*/)
{
    char name[512];
    std::uintptr_t displacement = 0;
    if (codeSymbolName(address, name, sizeof name, &displacement)) return name;
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(address));
    return hex;
}

bool inProgramModule(std::uintptr_t address)
{
    static void* const programBase = [] {
        Dl_info self{};
        return ::dladdr(reinterpret_cast<void*>(&markFrameStart), &self) ? self.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return programBase && ::dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fbase == programBase;
}

}  // namespace

void markFrameStart() { gFrameCounter.fetch_add(1, std::memory_order_relaxed); }

void markMainThreadWaiting(bool waiting)
{
    if (waiting) {
        tWaitStartMs = steadyMilliseconds();
        gMainWaiting.store(true);
    } else {
        gIdleTotalMs.fetch_add(steadyMilliseconds() - tWaitStartMs);
        gMainWaiting.store(false);
    }
}

void startStallProfilerFromEnvironment()
{
    const auto value = platform::environmentValue("ZELTA_STALL_PROFILE", 16);
    const unsigned threshold = value ? stall::thresholdFromText(value->c_str()) : 0;
    if (threshold == 0) return;
    try {
        startThread(stall::stallProfilerThread, threshold).detach();
    } catch (const std::exception& e) {
        // A diagnostic only: the program runs on without it.
        std::fprintf(stderr, "[stall] the profiler could not be started (%s); frames are not timed\n", e.what());
    }
}

namespace stall {

unsigned thresholdFromText(const char* text)
{
    if (!text) return 0;
    const auto value = platform::parseInteger(std::string_view(text, strnlen(text, 15)));
    if (!value || *value <= 0) return 0;
    return *value > 3600000 ? 3600000u : unsigned(*value);  // an hour: in effect never
}

std::uint64_t busyTimeMs(std::uint64_t elapsedMs, std::uint64_t idleMs)
{
    return idleMs > elapsedMs ? 0 : elapsedMs - idleMs;
}

bool shouldSample(bool waiting, std::uint64_t sinceFrameStartMs, std::uint64_t idleMs)
{
    return !waiting && sinceFrameStartMs >= idleMs + kFirstSampleAfterMs;
}

std::vector<std::pair<std::string, std::uint64_t>> topEntries(const Tally& tally, std::size_t n)
{
    std::vector<std::pair<std::string, std::uint64_t>> entries(tally.begin(), tally.end());
    const std::size_t keep = std::min(n, entries.size());
    std::partial_sort(entries.begin(), entries.begin() + std::ptrdiff_t(keep), entries.end(),
                      [](const auto& a, const auto& b) { return a.second > b.second; });
    entries.resize(keep);
    return entries;
}

SymbolCache::SymbolCache(Lookup lookup) : lookup_(lookup ? std::move(lookup) : Lookup(symbolText)) {}

const std::string& SymbolCache::describe(std::uintptr_t address, bool withLine)
{
    // The two forms of one address are kept apart by the top bit of the key.
    const std::uintptr_t key = withLine ? address ^ (std::uintptr_t(1) << (sizeof(std::uintptr_t) * 8 - 1)) : address;
    auto it = cache_.find(key);
    if (it == cache_.end()) it = cache_.emplace(key, lookup_(address, withLine)).first;
    return it->second;
}

Tallies tallySamples(const std::vector<Sample>& samples, SymbolCache& symbols,
                     const std::function<bool(std::uintptr_t)>& inOwnModule)
{
    Tallies t;
    std::vector<const std::string*> seen;
    for (const Sample& sample : samples) {
        seen.clear();
        bool selfFound = false;
        for (std::size_t i = 0; i < sample.size(); ++i) {
            const std::uintptr_t address = sample[i] - (i == 0 ? 0 : 1);
            const std::string& name = symbols.describe(address, false);
            // Different addresses of one function share a text: it counts once per sample.
            if (std::none_of(seen.begin(), seen.end(), [&](const std::string* s) { return *s == name; })) {
                seen.push_back(&name);
                ++t.inclusive[name];
            }
            if (!selfFound && inOwnModule && inOwnModule(address)) {
                selfFound = true;
                ++t.self[symbols.describe(address, true)];
            }
        }
    }
    return t;
}

std::string formatStallReport(std::uint64_t frame, std::uint64_t busyMs, std::size_t sampleCount, const Tallies& t)
{
    std::string out;
    char line[768];
    std::snprintf(line, sizeof line, "[stall] frame %llu took %llu ms (%zu samples). Inclusive:\n",
                  static_cast<unsigned long long>(frame), static_cast<unsigned long long>(busyMs), sampleCount);
    out += line;
    const double scale = sampleCount ? 100.0 / double(sampleCount) : 0.0;
    for (const auto& [text, count] : topEntries(t.inclusive, 28)) {
        std::snprintf(line, sizeof line, "[stall]   %5.1f %%  %s\n", double(count) * scale, text.c_str());
        out += line;
    }
    out += "[stall] In ZELTA's own code (self):\n";
    for (const auto& [text, count] : topEntries(t.self, 12)) {
        std::snprintf(line, sizeof line, "[stall]   %5.1f %%  %s\n", double(count) * scale, text.c_str());
        out += line;
    }
    return out;
}

void writeStallReport(const std::vector<Sample>& samples, std::uint64_t busyMs, std::uint64_t frame)
{
    // Source lines only for the innermost place in the program's own code of each sample, looked up together.
    std::vector<std::uintptr_t> places;
    for (const Sample& sample : samples)
        for (std::size_t i = 0; i < sample.size(); ++i) {
            const std::uintptr_t address = sample[i] - (i == 0 ? 0 : 1);
            if (inProgramModule(address)) {
                places.push_back(address);
                break;
            }
        }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    const std::vector<std::string> lines = programSourceLines(places);
    SymbolCache symbols([&](std::uintptr_t address, bool withLine) {
        std::string text = symbolText(address, withLine);
        if (withLine) {
            const auto it = std::lower_bound(places.begin(), places.end(), address);
            if (it != places.end() && *it == address && !lines[std::size_t(it - places.begin())].empty())
                text += " (" + lines[std::size_t(it - places.begin())] + ")";
        }
        return text;
    });
    const Tallies t = tallySamples(samples, symbols, inProgramModule);
    const std::string text = formatStallReport(frame, busyMs, samples.size(), t);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void stallProfilerThread(unsigned thresholdMs)
{
    const std::uint32_t ui = crashMainThreadId();
    const int signal = SIGRTMIN + 5;
    if (ui == 0) {
        for (;;) sleepMs(3600000);  // no UI thread to watch
    }
    struct sigaction sa {};
    sa.sa_sigaction = onSampleSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(signal, &sa, nullptr);
    void* warm[4];
    ::backtrace(warm, 4);  // loads the unwinder before the first signal
    std::fprintf(stderr, "[stall] profiler on: frames of %u ms or more are reported\n", thresholdMs);
    std::fflush(stderr);

    try {
        std::vector<Sample> samples;
        std::uint64_t frame = gFrameCounter.load();
        std::uint64_t start = steadyMilliseconds();
        for (;;) {
            sleepMs(kSampleEveryMs);
            const std::uint64_t counter = gFrameCounter.load();
            const std::uint64_t now = steadyMilliseconds();
            if (counter == frame) {
                if (!shouldSample(gMainWaiting.load(), now - start, gIdleTotalMs.load())) continue;
                Sample sample = takeSample(ui, signal);
                if (!sample.empty() && samples.size() < kMaxSamplesPerFrame) samples.push_back(std::move(sample));
                continue;
            }
            const std::uint64_t busy = busyTimeMs(now - start, gIdleTotalMs.exchange(0));
            if (busy >= thresholdMs && !samples.empty()) writeStallReport(samples, busy, frame);
            samples.clear();
            frame = counter;
            start = now;
        }
    } catch (const std::exception& e) {
        // Out of memory for the samples or the report: the profiler ends, the program goes on.
        std::fprintf(stderr, "[stall] the profiler stopped: %s\n", e.what());
    }
}

}  // namespace stall
}  // namespace zelt

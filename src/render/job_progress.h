#pragma once
// What a job's thread and its workers share with the UI thread: the cancel request and the progress, and for
// the resample and surface jobs a message, their report counters and the sub-range their progress runs over.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace zelt {

struct JobProgress {
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
    std::mutex textMutex;
    std::string text;  // a message from the engine (the resampler's memory guard)
    std::uint32_t recoveredCells = 0, interpolatedPoints = 0, waterPoints = 0, waterBodies = 0, rimCells = 0,
                  pulledToEdge = 0, topEdgeSamples = 0;
    float base = 0.0f, span = 1.0f;  // progress = base + span x the engine's fraction

    void set(float fraction) { progress.store(base + span * fraction); }
    bool cancelled() const { return cancel.load(); }
    void reset()
    {
        progress.store(0.0f);
        cancel.store(false);
        {
            std::lock_guard lock(textMutex);
            text.clear();
        }
        recoveredCells = interpolatedPoints = waterPoints = waterBodies = rimCells = pulledToEdge = topEdgeSamples = 0;
        base = 0.0f;
        span = 1.0f;
    }
};

}  // namespace zelt

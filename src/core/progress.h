#pragma once
// The shapes long operations share: a progress callback and a cancel flag owned by the caller.
#include <atomic>
#include <functional>
#include <string_view>

namespace zelt {

// Fraction done, 0 to 1. Converters also pass a phase text ("reading", "writing", ...); others pass an empty one.
using ProgressFn = std::function<void(float fraction, std::string_view phase)>;

// Set by the caller (usually the UI thread) to ask a running job to stop; the job polls it.
using CancelFlag = std::atomic<bool>;

inline void reportProgress(const ProgressFn& fn, float fraction, std::string_view phase = {})
{
    if (fn) fn(fraction, phase);
}

inline bool cancelled(const CancelFlag* flag) { return flag && flag->load(std::memory_order_relaxed); }

}  // namespace zelt

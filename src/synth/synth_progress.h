#pragma once
// The progress context every generator with progress receives: the job's cancel flag, read at the generator's
// own checkpoints, and a callback for the fraction done and the phase text (safe to call from any thread).
#include <atomic>
#include <functional>
#include <string>

namespace zelt {

struct SynthProgress {
    std::atomic<bool>* cancel = nullptr;
    std::function<void(float, const std::string&)> progress;
};

inline bool synthCancelled(const SynthProgress* p) { return p && p->cancel && p->cancel->load(); }

inline void synthReport(const SynthProgress* p, float fraction, const std::string& phase)
{
    if (p && p->progress) p->progress(fraction, phase);
}

// Sets *out when the caller asked for the text.
inline void setText(std::string* out, const std::string& text)
{
    if (out) *out = text;
}

}  // namespace zelt

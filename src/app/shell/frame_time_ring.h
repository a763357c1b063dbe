#pragma once
// The last 720 frame times in milliseconds, written round-robin (the oldest entry is overwritten); published to
// the UI-automation snapshot and the debug panel.
#include <array>
#include <cstddef>
#include <vector>

namespace zelt {

class FrameTimeRing {
public:
    static constexpr std::size_t kSize = 720;
    void record(double ms)
    {
        values_[next_] = float(ms);
        next_ = (next_ + 1) % kSize;
        if (count_ < kSize) ++count_;
    }
    std::size_t count() const { return count_; }
    // Oldest first.
    std::vector<float> ordered() const
    {
        std::vector<float> out;
        out.reserve(count_);
        std::size_t start = count_ < kSize ? 0 : next_;
        for (std::size_t i = 0; i < count_; ++i) out.push_back(values_[(start + i) % kSize]);
        return out;
    }

private:
    std::array<float, kSize> values_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

}  // namespace zelt

#pragma once
// The progress counters a Refine V2 run writes while it works and the window reads, on their own so that a reader
// of the counters needs none of the engine's maths.
#include <atomic>
#include <cstdint>

namespace zelt::pr {

struct Progress {
    std::atomic<bool>* cancel = nullptr;
    std::atomic<float>* fraction = nullptr;
    std::atomic<std::int32_t> stage{0};    // 0 starting, 1 measuring, 2 fitting
    std::atomic<std::int32_t> current{0};  // measuring: the cloud, from 0; fitting: the round, from 1
    std::atomic<std::int32_t> total{0};
};

}  // namespace zelt::pr

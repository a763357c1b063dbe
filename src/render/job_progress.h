#pragma once
// What a cloud job's thread and its workers share with the UI thread: the cancel request and the progress.
#include <atomic>

namespace zelt {

struct JobProgress {
    std::atomic<bool> cancel{false};
    std::atomic<float> progress{0.0f};
};

}  // namespace zelt

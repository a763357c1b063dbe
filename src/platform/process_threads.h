#pragma once
// The threads of this process as the system lists them, so that start-up can tell which ones a library it calls
// has started for itself (a software renderer's workers and queue, which the program's figures keep apart).
#include <cstdint>
#include <vector>

namespace zelt::platform {

// The system's ids of this process's threads, in ascending order; empty where the system does not list them.
std::vector<std::uint32_t> threadIdsOfThisProcess();

// The ids in `now` that are not in `before` (both ascending).
std::vector<std::uint32_t> threadsStartedSince(const std::vector<std::uint32_t>& before,
                                               const std::vector<std::uint32_t>& now);

}  // namespace zelt::platform

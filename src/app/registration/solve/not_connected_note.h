#pragma once
// The solve's note once a Global register declares clouds it placed not connected: its counts then say so.
#include <string>

namespace zelt {

// `note` with the pose graph's "(F fixed, N not connected)" counting `clouds` more not connected and `hubs` fewer
// fixed (the hubs that pinned them where the run found them), and the free-space check's "P of C placed stations
// pass" without the `passing` of them it had counted as placed and passing. Other text stays as it is.
std::string noteWithCloudsNotConnected(const std::string& note, int clouds, int hubs, int passing);

}  // namespace zelt

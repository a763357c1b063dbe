#pragma once
// The colour ramps of the point display: a stop of a gradient, and a named gradient.
#include <string>
#include <vector>

namespace zelt {

struct ColourStop {
    float pos = 0, r = 0, g = 0, b = 0;
};
struct GradientPreset {
    std::string name;
    std::vector<ColourStop> stops;
};

}  // namespace zelt

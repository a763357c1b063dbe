#pragma once
// Settings records of the synthetic-clouds window, with their start values and ranges.
#include <cstdint>

namespace zelt {

struct LessonOptions {
    std::int32_t seed = 42;
    std::int32_t lesson = -1;  // a row index alone, or every lesson when negative
};

struct DamParams {
    double spacing = 0.05;
    double noiseSigma = 0.02;
    std::int32_t seed = 1;
    bool defects = true;
    bool writeTruth = false;
};

struct GroundSheetParams {
    double size = 60;
    double spacing = 0.5;
    double slope = 0.1;
    double groundSigma = 0.02;
    std::int32_t airPoints = 120;
    std::int32_t lowPoints = 60;
    std::int32_t seed = 943;
};

// The largest cloud a generator builds in memory; finer settings are refused before anything is sampled.
inline constexpr double kSynthMaxPoints = 60000000.0;
// The scan job's noise-free reference cloud of the whole model.
inline constexpr double kScanReferenceMaxPoints = 100000000.0;

}  // namespace zelt

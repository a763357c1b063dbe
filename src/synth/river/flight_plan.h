#pragma once
// The survey's flight lines: straight strips grouped into missions, each with its timing, GPS time, pulse count
// and its random navigation error and wobble terms.
#include <array>
#include <cstdint>
#include <vector>

#include "synth/river/params.h"

namespace zelt::synth::river {

struct Vec2 {
    double x = 0, y = 0;
};

struct Strip {
    int id = 0;       // 1-based, the LAS point source ID
    int mission = 0;  // 0-based
    Vec2 from, to;
    Vec2 dir{1, 0};
    double length = 0;
    double timeBefore = 0;  // s, flying time of the earlier strips (turns not counted)
    double seconds = 0;
    double gpsTimeStart = 0;  // s of the GPS week
    double rollErr = 0, rollWobble = 0, rollPhase = 0;
    double pitchErr = 0, pitchWobble = 0, pitchPhase = 0;
    double headingErr = 0, headingWobble = 0, headingPhase = 0;
    std::array<double, 3> gnssOffset{}, gnssWobble{}, gnssPhase{};
    std::array<double, 8> phases{};
    double attitudePeriod = 0;
    double gnssPeriod = 0;
    std::uint64_t pulses = 0;
};

// Appends the strips of every mission over a site of this length and width; the summed line flying time goes to
// lineSeconds when given.
void planStrips(const Params& p, double siteLength, double siteWidth, std::vector<Strip>& strips,
                double* lineSeconds = nullptr);
// The summed line flying time planStrips would give, without the strips and their random terms.
double plannedLineSeconds(const Params& p, double siteLength, double siteWidth);

}  // namespace zelt::synth::river

#pragma once
// The records of residual colouring: one cloud to colour with its points and paired clouds, the one colouring
// job with its flags and results, and a cloud's figures after painting.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/length_text.h"
#include "registration/residual_ramp.h"

namespace zelt {

struct ResidualItem {
    std::uint64_t cloud = 0;
    std::vector<float> points;          // every point in stored order, hidden ones (NaN) included
    std::vector<std::int32_t> neighbours;  // item indices of its paired clouds
};

struct ResidualJob {
    std::atomic<std::uint8_t> running{0}, cancel{0}, done{0};
    std::atomic<float> progress{0};
    std::thread worker;
    std::string message;
    std::vector<std::uint64_t> doneClouds;
    std::vector<std::vector<float>> distances;  // per point, metres; -1 without a neighbour point in reach
    std::vector<std::int32_t> neighbourCounts;
};

struct ResidualStats {
    double rms = -1, median = -1, coverage = 0;
};

// RMS and median over the points with a neighbour, and their share of the points that are not hidden.
ResidualStats residualStats(const std::vector<float>& distances, const std::vector<float>& xyz);
// The status once `painted` clouds are coloured on a scale reaching red at `fullColourAt` (the file's unit):
// its green and red marks in millimetres, or inches in a project in feet.
std::string residualColouringText(int painted, double fullColourAt, const LengthText& lengths);

}  // namespace zelt

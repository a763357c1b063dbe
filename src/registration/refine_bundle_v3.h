#pragma once
// Refine V3: every scan with a scanner position turned into a range image, then all scans moved together,
// coarse to fine over the image levels, on weighted point-to-plane pairs found through each other's images.
#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "registration/refine_v3_samples.h"

namespace zelt::sr {

// Per scan what the solve keeps of its input besides its image.
struct ScanFlags {
    bool fixed = false;
    bool hasStation = false;
    std::vector<std::int32_t> connections;
    std::array<double, 3> centroid{};
};

struct ResidualStats {
    double rms = 0;
    double referenceRms = 0;
    std::vector<double> scanRms;
    std::vector<std::uint64_t> scanCount;
    std::vector<double> referenceScanRms;
    std::vector<std::uint64_t> referenceScanCount;
};

bool refineBundleV3(std::vector<ScanIn>& scans, const Params& params, Progress* progress, Result& result,
                    const RefIn* reference);

bool refineV3Solve(std::vector<ScanImage>& images, const std::vector<ScanFlags>& flags, const Params& params,
                   Progress* progress, Result& result, const RefIn* reference,
                   std::chrono::steady_clock::time_point start);

ResidualStats residualStats(const std::vector<Correspondence>& pairs, std::size_t scanCount);

std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> countPairs(const std::vector<Correspondence>& pairs);

}  // namespace zelt::sr

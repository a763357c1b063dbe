#pragma once
// Whether a scanner stood under a ceiling: indoor when most directions steeply above it hit something within 15 m.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

enum ScanKind : std::int32_t { kScanUnknown = 0, kScanIndoor = 1, kScanOutdoor = 2 };

struct ScanKindResult {
    std::int32_t kind = kScanUnknown;
    double ceilingShare = 0;  // of the 36 ceiling sectors with a near surface
    double ceilingRange = 1e9;  // median lower-quartile range of those sectors, metres
    double wallShare = 0;  // of the 72 horizon sectors within 15 m
    double farRange = 0;  // 98th percentile horizontal distance, metres
    double score = 0;  // ceilingShare - 0.5; positive means indoor
};

ScanKindResult classifyIndoorOutdoor(const std::vector<float>& xyz, const std::array<double, 3>& scanner);
const char* scanKindName(std::int32_t kind);

}  // namespace zelt

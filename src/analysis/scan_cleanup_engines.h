#pragma once
// The scan clean-up's detection engines as the cloud set's driver reaches them: moving objects judged across the
// bundle's scans, and foliage found in each scan on its own, both with their fixed parameters.
#include "analysis/detection_engines.h"

namespace zelt {

class ScanCleanupEngines : public DetectionEngines {
public:
    std::string unavailable() const override { return {}; }
    bool detectMovingObjects(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>& cancel,
                             std::atomic<float>& progress, std::vector<MovCloudResult>& results,
                             MovDetectReport& report) override;
    bool detectFoliage(const std::vector<MovCloudInput>& clouds, const std::atomic<bool>& cancel,
                       std::atomic<float>& progress, std::vector<MovCloudResult>& results,
                       MovDetectReport& report) override;
};

}  // namespace zelt

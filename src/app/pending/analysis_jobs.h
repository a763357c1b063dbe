#pragma once
// The point-cloud analysis jobs are not built yet: their moving-object and foliage engines are absent, so the
// detections say so and never run.
#include "cloud/detection_engines.h"

namespace zelt::pending {

struct AnalysisJobs : DetectionEngines {
    std::string unavailable() const override
    {
        return "This build has no point-cloud analysis: moving objects and foliage cannot be detected here.";
    }
    bool detectMovingObjects(const std::vector<MovCloudInput>&, const std::atomic<bool>&, std::atomic<float>&,
                             std::vector<MovCloudResult>&, MovDetectReport& report) override
    {
        report.message = "the moving-object engine is not in this build";
        return false;
    }
    bool detectFoliage(const std::vector<MovCloudInput>&, const std::atomic<bool>&, std::atomic<float>&,
                       std::vector<MovCloudResult>&, MovDetectReport& report) override
    {
        report.message = "the foliage engine is not in this build";
        return false;
    }
};

}  // namespace zelt::pending

#pragma once
// The records of Refine V3, the range-image refinement of a bundle of scans: what the driver hands in per scan
// and for an optional reference cloud, the settings, the progress the window reads every frame, and the results.
#include <glm/mat4x4.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt::sr {

struct ScanIn {
    std::uint64_t id = 0;
    bool fixed = false;
    std::vector<float> points;  // x, y, z a point; a NaN x marks a deleted point
    bool hasStation = false;
    std::array<double, 3> station{};
    std::vector<std::int32_t> connections;
    std::vector<std::uint32_t> gridCells;  // per point: column + row x gridCols; empty without a grid
    std::uint32_t gridCols = 0;
    std::uint32_t gridRows = 0;
};

struct RefIn {
    std::vector<float> points;  // fewer than 1000 points count as no reference
};

struct Params {
    double nearDrop = 0;
    bool levelled = false;
    std::int32_t samplesPerScan = 20000;
    double rangeNoiseBase = 0.003;
    double rangeNoisePerMetre = 0.0003;
    std::int32_t levels = 3;
    double coarsestGate = 0.5;
    double gateFloor = 0.02;
    std::int32_t roundsPerLevel = 10;
    double normalAgreementDeg = 30;
    double planarityMax = 0.05;
    double incidenceCosMin = 0.2;
    double stepCapMetres = 0.05;
    double stepCapDegrees = 0.2;
    double priorWeight = 0.001;
    std::int32_t fewCorrespondences = 100;
    double referenceWeight = 1;
    double referenceVoxelFloor = 0.02;
    std::uint64_t referencePointCap = 40000000;
};

struct Progress {
    std::atomic<std::uint8_t>* cancel = nullptr;
    std::atomic<float>* fraction = nullptr;
    std::atomic<std::int32_t> stage{0};  // 0 starting, 1 range images, 2 fitting, 3 reference
    std::atomic<std::int32_t> current{0};
    std::atomic<std::int32_t> total{0};
};

struct ScanOut {
    std::uint64_t id = 0;
    std::uint64_t totalPoints = 0;
    std::uint64_t keptPoints = 0;
    std::uint32_t imageCols = 0;
    std::uint32_t imageRows = 0;
    double imageStepDeg = 0;
    bool scanGrid = false;
    std::uint64_t cleanNormals = 0;
    std::uint64_t residuals = 0;
    double rmsBefore = 0;
    double rmsAfter = 0;
    double moved = 0;
    double turned = 0;
    std::string note;
    glm::dmat4 correction{1.0};
    std::uint64_t referenceResiduals = 0;
    double referenceRmsBefore = 0;
    double referenceRmsAfter = 0;
};

struct Connection {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint64_t pairsBefore = 0;
    std::uint64_t pairsAfter = 0;
};

struct Result {
    std::vector<ScanOut> scans;
    std::vector<Connection> connections;
    double rmsBefore = 0;
    double rmsAfter = 0;
    std::uint64_t correspondencesBefore = 0;
    std::uint64_t correspondencesAfter = 0;
    std::uint64_t referencePoints = 0;
    double referenceRmsBefore = 0;
    double referenceRmsAfter = 0;
    std::int32_t rounds = 0;
    double seconds = 0;
    std::string message;
};

}  // namespace zelt::sr

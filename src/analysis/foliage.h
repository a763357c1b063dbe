#pragma once
// Foliage detection in every scan of a bundle, each scan on its own: around leaves the normals point every
// which way and the points fill a volume, where walls, floors, cars and trunks are surfaces whose normals agree
// and wires and thin branches are lines. One synchronous call that needs the scans' normals; a scan without
// them is passed over.
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zelt {

struct FoliageScan {
    const void* points = nullptr;  // x, y, z: the first three floats of each record
    std::uint64_t count = 0;
    std::uint64_t stride = 16;
    const void* normals = nullptr;  // 4-byte records: nx, ny, nz (times 127) and a has-normal byte
    std::uint64_t normalStride = 4;
    double scanner[3] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::quiet_NaN()};
};

struct FoliageParams {
    double shapeCells[3] = {0.1, 0.2, 0.4};  // near, middle, far band
    double midRange = 12;
    double farRange = 25;
    std::int32_t minVoxelPoints = 6;
    double maxNormalAgreement = 0.7;
    double minScatter = 0.12;
    double maxLinearity = 0.8;
    double voteCells[3] = {0.15, 0.3, 0.6};
    double voteShare = 0.5;
    double clusterCell = 0.3;
    double minClusterPoints = 200;
    double minClusterPointsFloor = 15;
    double minClusterExtent = 0.5;
    double referenceRange = 6;
    double maxClusterLinearity = 0.85;
    std::int32_t threads = 0;
};

struct FoliageScanResult {
    std::vector<std::uint32_t> points;  // ascending
    std::uint64_t clusters = 0;
    std::uint64_t candidates = 0;  // points the shape test marked, before the vote
    bool noNormals = false;
};

struct FoliageReport {
    std::string error;  // "cancelled", why the worker threads could not be started, else empty
    double seconds = 0;
    std::uint64_t points = 0;
    std::uint64_t foliagePoints = 0;
    std::uint64_t clusters = 0;
    std::int32_t scansWithNormals = 0;
    std::int32_t scansWithoutNormals = 0;
};

// False after a cancel or when its worker threads could not be started (report.error says which). cancel and
// progress may be null.
bool detectFoliage(const std::vector<FoliageScan>& scans, const FoliageParams& params, const std::atomic<bool>* cancel,
                   std::atomic<float>* progress, std::vector<FoliageScanResult>& results, FoliageReport& report);

// The eigenvalues of the symmetric matrix (xx, xy, xz, yy, yz, zz), descending.
void eigenvaluesSym3(double xx, double xy, double xz, double yy, double yz, double zz, double out[3]);

}  // namespace zelt

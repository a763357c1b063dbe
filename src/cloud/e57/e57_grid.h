#pragma once
// The one gridded scan of an E57 file as a range image (every valid point with its row and column), and when a
// cloud that came from an E57 file was scanned.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace e57 {

struct GridPoint {
    std::int32_t x = 0, y = 0, z = 0;  // millimetres from the origin, after the scan's pose
    std::uint16_t row = 0, column = 0; // 65535 for a point outside the declared grid
};
static_assert(sizeof(GridPoint) == 16);

struct ScanGrid {
    std::int32_t rows = 0, columns = 0;
    double origin[3] = {0, 0, 0};
    double rotation[4] = {1, 0, 0, 0};
    double translation[3] = {0, 0, 0};
    std::vector<GridPoint> points;
};

bool readScanGrid(const std::filesystem::path& path, const double* origin, ScanGrid& out, std::string* error,
                  const std::function<void(float)>& progress);

bool readTimeSidecar(const std::filesystem::path& lasPath, double* gpsSeconds, std::string* utc);
bool scanTime(const std::filesystem::path& sourcePath, double* gpsSeconds, std::string* utc);

}  // namespace e57

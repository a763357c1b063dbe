#pragma once
// A gridded terrestrial scan in an E57 and the octree folder of its points: 12 x 20 cells, the scanner at
// (100, 200, 5) turned 90 degrees about its up axis; the folder holds the scan's own points (moved by `shift`
// metres in x), in reverse order, and one deleted point.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cloud/e57/e57_test_writer.h"
#include "cloud/octree/octree_format.h"
#include "support/test_paths.h"

namespace zelt::test::scan_grid_scene {
namespace fs = std::filesystem;

inline constexpr int kRows = 12, kCols = 20;
inline constexpr double kTx = 100, kTy = 200, kTz = 5;

// Scanner-frame position of cell (row, column): elevation along the rows, azimuth along the columns.
inline void scannerPoint(int r, int c, double v[3])
{
    const double az = 0.3 + c * 0.01, el = (r - kRows / 2) * 0.01, d = 10 + 0.05 * ((r * 7 + c) % 5);
    v[0] = d * std::cos(el) * std::cos(az), v[1] = d * std::cos(el) * std::sin(az), v[2] = d * std::sin(el);
}
inline void worldPoint(int r, int c, double w[3])
{
    double v[3];
    scannerPoint(r, c, v);
    w[0] = -v[1] + kTx, w[1] = v[0] + kTy, w[2] = v[2] + kTz;
}

inline void writeGriddedScan(const fs::path& path)
{
    E57Scan s;
    s.name = "station";
    s.fields = {{"cartesianX", "Float", false}, {"cartesianY", "Float", false}, {"cartesianZ", "Float", false},
                {"rowIndex", "Integer", false, 0, 70000}, {"columnIndex", "Integer", false, 0, 70000}};
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            double v[3];
            scannerPoint(r, c, v);
            s.records.push_back({v[0], v[1], v[2], double(r + 3), double(c)});
        }
    s.extraXml = "<pose><rotation><w>0.70710678118654757</w><x>0</x><y>0</y><z>0.70710678118654757</z></rotation>"
                 "<translation><x>100</x><y>200</y><z>5</z></translation></pose>"
                 "<indexBounds><rowMinimum>3</rowMinimum><rowMaximum>" + std::to_string(kRows + 2) +
                 "</rowMaximum><columnMinimum>0</columnMinimum><columnMaximum>" + std::to_string(kCols - 1) +
                 "</columnMaximum></indexBounds>";
    E57TestWriter w;
    w.add(s);
    w.write(path);
}

inline const double kCloudMin[3] = {85, 205, 4};

inline std::vector<OctPoint> cloudPoints(double shift)
{
    std::vector<OctPoint> pts;
    for (int r = kRows - 1; r >= 0; --r)
        for (int c = kCols - 1; c >= 0; --c) {
            double w[3];
            worldPoint(r, c, w);
            pts.push_back({float(w[0] + shift - kCloudMin[0]), float(w[1] - kCloudMin[1]), float(w[2] - kCloudMin[2])});
        }
    pts.push_back({std::nanf(""), 0, 0});
    return pts;
}

inline void writeCloud(const fs::path& folder, double shift)
{
    fs::create_directories(folder);
    std::ofstream(folder / "metadata.json") << "{\"version\": 1, \"cloudMin\": [85, 205, 4], \"gridResolution\": 128}";
    const std::vector<OctPoint> pts = cloudPoints(shift);
    std::ofstream(folder / "points.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(pts.data()), std::streamsize(pts.size() * 16));
}

struct Scene {
    TempDir dir;
    fs::path e57 = dir / "station.e57";
    fs::path octree = dir / "station.e57.octree";
    explicit Scene(double shift = 0)
    {
        writeGriddedScan(e57);
        writeCloud(octree, shift);
    }
};

}  // namespace zelt::test::scan_grid_scene

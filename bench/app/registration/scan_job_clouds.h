#pragma once
// The generated scan job as the registration benchmarks open it: its station files written by the generator
// and read into loaded clouds without the octree machinery (one node holding every point).
#include "cloud/las_reader.h"
#include "cloud/loaded_octree.h"
#include "synth/scanjob.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::bench {

inline std::shared_ptr<LoadedOctree> readLasCloud(const std::filesystem::path& las)
{
    auto c = std::make_shared<LoadedOctree>();
    LasReader reader;
    std::string error;
    std::vector<LasPoint> batch;
    if (!reader.open(las.string(), &error)) return c;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) {
            const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
            c->points.push_back(OctPoint{xyz[0], xyz[1], xyz[2], 100, 100, 100, 255});
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], xyz[a]), hi[a] = std::max(hi[a], xyz[a]);
        }
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) c->boundsMin[a] = lo[a], c->boundsMax[a] = hi[a];
    const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    c->loadedNodes.push_back(LoadedNode{0, std::uint32_t(c->points.size()), {lo[0], lo[1], lo[2]}, size, 0, 1, 0.06f, 0});
    return c;
}

// Writes the job and returns its first `count` station files in the order scans.csv lists them (fewer when the
// job has fewer; none when the generator failed, with its reason on stderr).
inline std::vector<std::filesystem::path> writeJobStations(const std::filesystem::path& folder, const ScanJobParams& params,
                                                           std::size_t count)
{
    std::string error;
    std::vector<std::string> files;
    std::vector<std::filesystem::path> out;
    if (!writeScanJob(folder.string(), params, nullptr, nullptr, &error, &files)) {
        std::fprintf(stderr, "scan job: %s\n", error.c_str());
        return out;
    }
    std::ifstream csv(folder / "scans.csv");
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line) && out.size() < count) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        if (cells.size() >= 5) out.push_back(folder / cells[4]);
    }
    return out;
}

}  // namespace zelt::bench

#pragma once
// A LAS file read into a loaded cloud without the octree machinery, for the tests and benchmarks that hand whole
// generated scans to the program's parts.
#include "cloud/formats/las_reader.h"
#include "cloud/loaded_octree.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelt::test {

// The colours the points take: the file's (16-bit colours by their high byte), or one grey (100) for all.
enum class LasCloudColours { fromFile, grey };

// The file's points as one node holding every point; an empty cloud when the file does not open, with `error`
// saying why.
inline std::shared_ptr<LoadedOctree> lasLoadedCloud(const std::filesystem::path& las, LasCloudColours colours,
                                                    std::string* error = nullptr)
{
    auto c = std::make_shared<LoadedOctree>();
    LasReader reader;
    std::string why;
    if (!reader.open(las.string(), &why)) {
        if (error) *error = why;
        return c;
    }
    const auto byte = [](std::uint16_t v) { return std::uint8_t(v > 255 ? v >> 8 : v); };
    std::vector<LasPoint> batch;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) {
            const float xyz[3] = {float(p.x), float(p.y), float(p.z)};
            if (colours == LasCloudColours::grey)
                c->points.push_back(OctPoint{xyz[0], xyz[1], xyz[2], 100, 100, 100, 255});
            else
                c->points.push_back(OctPoint{xyz[0], xyz[1], xyz[2], byte(p.red), byte(p.green), byte(p.blue), 255});
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], xyz[a]), hi[a] = std::max(hi[a], xyz[a]);
        }
    c->filePoints = c->points.size();
    for (int a = 0; a < 3; ++a) c->boundsMin[a] = lo[a], c->boundsMax[a] = hi[a];
    const float size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    c->loadedNodes.push_back(LoadedNode{0, std::uint32_t(c->points.size()), {lo[0], lo[1], lo[2]}, size, 0, 1, 0.06f, 0});
    return c;
}

}  // namespace zelt::test

#pragma once
// A cloud for streaming tests: a generated LAS of points spread evenly through a 100 m cube, built into an
// octree of small nodes, and loaded as an overview far below its size.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "platform/utf8_path.h"

namespace zelt::test {

inline bool writeCubeLas(const std::filesystem::path& las, std::uint64_t points, std::string* error)
{
    LasFileSink sink("stream test");
    if (!sink.open(las, false, error)) return false;
    sink.setOffset(1000, 2000, 100);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (std::uint64_t i = 0; i < points; ++i) {
        LasPointIn p;
        p.x = 1000 + u(rng);
        p.y = 2000 + u(rng);
        p.z = 100 + u(rng);
        p.classification = std::uint8_t(i % 3 + 1);
        p.red = std::uint16_t((i % 200) * 256);
        p.green = 128 * 256;
        p.blue = 64 * 256;
        sink.add(p);
    }
    return sink.commit() == LasFileSink::Commit::ok;
}

// The octree folder of the generated cube (nodes of at most 2,000 points), loaded with `budget` points.
inline std::shared_ptr<LoadedOctree> loadCubeOverview(const std::filesystem::path& dir, std::uint64_t points,
                                                      std::uint64_t budget, std::string* error)
{
    const auto las = dir / "cube.las";
    const auto folder = dir / "cube.octree";
    if (!std::filesystem::exists(folder / "metadata.json")) {
        if (!writeCubeLas(las, points, error)) return nullptr;
        OctreeBuildOptions options;
        options.maxPointsPerNode = 2000;
        options.gridResolution = 16;
        if (!buildOctree(utf8Of(las), utf8Of(folder), &options, nullptr, error)) return nullptr;
    }
    auto cloud = std::make_shared<LoadedOctree>();
    if (!loadOctreeAt(utf8Of(folder), 20, budget, cloud.get(), error, {}, nullptr, nullptr)) return nullptr;
    return cloud;
}

}  // namespace zelt::test

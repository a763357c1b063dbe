#pragma once
// The cloud the full-detail region window tests open: a cube of 1.3 million points with an octree of small nodes,
// so that at the smallest point budget an overview of about a million points fits and leaves room for a region.
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"
#include "render/stream_test_cloud.h"

#include <filesystem>
#include <string>

namespace zelt::test {

inline bool writeRegionCube(const std::filesystem::path& las, std::string& error)
{
    if (!writeCubeLas(las, 1300000, &error)) return false;
    OctreeBuildOptions options;
    options.maxPointsPerNode = 5000;
    options.gridResolution = 16;
    return buildOctree(utf8Of(las), utf8Of(octreePathFor(las)), &options, nullptr, &error);
}

}  // namespace zelt::test

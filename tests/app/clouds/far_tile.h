#pragma once
// A tile kept at its own coordinates far from the first cloud's origin, as the tools that write a cloud out meet
// it: a small cloud in a state plane system open first, then a UTM tile 4,150 km off built into an octree and
// loaded into the same frame, whole or in part.
#include "app/clouds/list.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace zelt::test {

// Opens the near cloud and writes dir/tile.las (1,600 points at odd centimetres) with its octree; the tile's
// points as its file has them in `expected`.
inline void openNearCloudAndBuildFarTile(CloudList& list, const std::filesystem::path& dir, std::filesystem::path& tile,
                                         octfiles::HundredthPoints& expected)
{
    auto near = std::make_shared<LoadedOctree>();
    near->cloudMin[0] = 636001.76, near->cloudMin[1] = 848935.20;
    near->points.push_back(OctPoint{1, 1, 1, 9, 9, 9, 0});
    near->filePoints = 1;
    list.addLoadedCloud(near, "/d/near.las");
    tile = dir / "tile.las";
    octfiles::writeTestLas(tile, octfiles::farUtmTile(40));
    OctreeBuildOptions options;
    options.maxPointsPerNode = 100;
    options.gridResolution = 16;
    std::string error;
    ASSERT_TRUE(buildOctree(utf8Of(tile), utf8Of(octreePathFor(tile)), &options, nullptr, &error)) << error;
    expected = octfiles::lasPointsInHundredths(tile);
    ASSERT_EQ(expected.size(), 1600u);
}

// Adds the tile loaded within `budget` points (below 1,600: in part) after the near cloud, in its frame.
inline void openFarTile(CloudList& list, const std::filesystem::path& tile, std::uint64_t budget)
{
    auto far = std::make_shared<LoadedOctree>();
    std::string error;
    ASSERT_TRUE(loadOctreeAt(utf8Of(octreePathFor(tile)), 20, budget, far.get(), &error, {}, nullptr, nullptr)) << error;
    EXPECT_EQ(far->points.size() < far->filePoints, budget < 1600) << far->points.size();
    list.addLoadedCloud(far, utf8Of(tile));
    ASSERT_EQ(list.clouds.back().octree->cloudMin[1], 848935.20) << "it shares the first cloud's frame";
}

}  // namespace zelt::test

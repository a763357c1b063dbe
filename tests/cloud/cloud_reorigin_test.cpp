// A cloud re-expressed about a far origin, as a second cloud is about the first cloud's, keeps only 32-bit
// positions there; a copy brought back about its own origin takes each point that did not move from its octree
// files again, and a LAS file written from that copy holds the source's coordinates.
#include "cloud/cloud_reorigin.h"

#include <gtest/gtest.h>


#include "cloud/formats/las_export.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_load.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

TEST(ReturnToOwnOrigin, AFarCopyComesBackWithTheFilesPrecisionAndSavesTheSourcesCoordinates)
{
    test::TempDir dir;
    const auto source = dir / "tile.las";
    test::octfiles::writeTestLas(source, test::octfiles::farUtmTile(20));
    OctreeBuildOptions options;
    std::string error;
    ASSERT_TRUE(buildOctree(source.string(), (dir / "tile.octree").string(), &options, nullptr, &error)) << error;
    LoadedOctree loaded;
    ASSERT_TRUE(loadOctreeAt((dir / "tile.octree").string(), 20, 1u << 20, &loaded, &error, {}, nullptr, nullptr)) << error;
    ASSERT_EQ(loaded.points.size(), 400u);
    const LoadedOctree asLoaded = loaded;
    const double own[3] = {loaded.cloudMin[0], loaded.cloudMin[1], loaded.cloudMin[2]};
    // A state plane cloud's origin, about 4,150 km off in the numbers: a 32-bit position there resolves to 0.5.
    const double first[3] = {636001.76, 848935.20, 0};
    reoriginCloudPoints(loaded, first);

    struct Case {
        const char* what;
        bool moveOne;  // point 7 moved by 1 after the re-expression
        std::uint64_t fromFiles;
    } cases[] = {{"as loaded", false, 400}, {"one point moved", true, 399}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedOctree copy = loaded;
        if (c.moveOne) copy.points[7].x += 1.0f;
        EXPECT_EQ(returnToOwnOrigin(copy, own), c.fromFiles);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(copy.cloudMin[a], own[a]);
        for (std::size_t i = 0; i < copy.points.size(); ++i) {
            if (c.moveOne && i == 7) {
                EXPECT_NEAR(copy.points[i].x, asLoaded.points[i].x + 1.0f, 0.5f) << "carried over from its 32-bit position";
                continue;
            }
            ASSERT_EQ(copy.points[i].x, asLoaded.points[i].x) << i;
            ASSERT_EQ(copy.points[i].y, asLoaded.points[i].y) << i;
            ASSERT_EQ(copy.points[i].z, asLoaded.points[i].z) << i;
        }
        if (c.moveOne) continue;
        const auto saved = dir / "saved.las";
        ASSERT_TRUE(writeLoadedCloudToLas(saved, copy, &error, nullptr, {}, nullptr)) << error;
        EXPECT_EQ(test::octfiles::lasPointsInHundredths(saved), test::octfiles::lasPointsInHundredths(source));
    }
}

}  // namespace
}  // namespace zelt

// A large cloud landing in the desktop view: its first frames draw the coarse levels within the landing's point
// budget, the following ones refine, and the view keeps asking for frames until one draws the whole picture,
// which is then the picture of an ordinary frame.
#include "desktop_view_support.h"

#include "render/node_culling.h"

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

constexpr int kW = 200, kH = 150;

// The test scene's points repeated into a root and two deeper levels of the same cube, each level far larger
// than the one above it, so that the landing's budget cuts the deeper ones.
std::shared_ptr<LoadedOctree> levelledCloud(const LoadedOctree& scene, const std::vector<std::uint32_t>& copies)
{
    auto c = std::make_shared<LoadedOctree>(scene);
    c->points.clear();
    c->loadedNodes.clear();
    LoadedNode node = scene.loadedNodes.front();
    for (std::size_t level = 0; level < copies.size(); ++level) {
        node.first = std::uint32_t(c->points.size());
        for (std::uint32_t k = 0; k < copies[level]; ++k)
            c->points.insert(c->points.end(), scene.points.begin(), scene.points.end());
        node.count = std::uint32_t(c->points.size()) - node.first;
        node.level = std::uint8_t(level);
        node.spacing = 0;  // unknown: only the frustum and the cube's size decide
        c->loadedNodes.push_back(node);
    }
    c->filePoints = c->points.size();
    return c;
}

using SpectatorLanding = SpectatorFixture;

TEST_F(SpectatorLanding, ALargeCloudDrawsCoarseFirstThenRefinesToTheOrdinaryPicture)
{
    view.post.edl = false;
    // About 12 thousand, 0.23 million and 1.05 million points on levels 0, 1 and 2.
    cloud = levelledCloud(*cloud, {1, 20, 90});
    const std::uint64_t level0 = cloud->loadedNodes[0].count, level1 = cloud->loadedNodes[1].count;
    ASSERT_LT(level0 + level1, kLandingFramePoints);
    ASSERT_GT(cloud->points.size(), kLandingFramePoints);

    std::vector<std::uint64_t> drawn;
    std::vector<Pixel> last;
    for (int frame = 0; frame < 20; ++frame) {
        last = render(kW, kH);
        drawn.push_back(view.stats.pointsDrawn);
        if (!view.busyUploading) break;
    }
    ASSERT_FALSE(view.busyUploading) << "the landing ends";
    ASSERT_GE(drawn.size(), 2u) << "the landing took more than one frame";
    EXPECT_EQ(drawn.front(), level0 + level1) << "the first frame drew the levels within the budget";
    for (std::size_t i = 0; i + 1 < drawn.size(); ++i) {
        EXPECT_LT(drawn[i], cloud->points.size()) << "frame " << i << " of the landing drew a part";
        EXPECT_LE(drawn[i], drawn[i + 1]) << "the picture only refines";
    }
    EXPECT_EQ(drawn.back(), cloud->points.size()) << "the last frame of the landing draws the whole picture";

    // The next frame is an ordinary one: the same points, the same pixels.
    const auto again = render(kW, kH);
    EXPECT_FALSE(view.busyUploading);
    EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < again.size(); ++i)
        differ += again[i].r != last[i].r || again[i].g != last[i].g || again[i].b != last[i].b;
    EXPECT_EQ(differ, 0u);
}

TEST_F(SpectatorLanding, ASmallCloudLandsWholeInItsFirstFrame)
{
    render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size());
    EXPECT_FALSE(view.busyUploading) << "nothing left to refine";
}

}  // namespace
}  // namespace zelt::test

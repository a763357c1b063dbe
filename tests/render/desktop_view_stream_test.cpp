// The 3D view frame draws a cloud's streamed detail from the streaming pool beside its resident overview.
#include "render/desktop_view_support.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <chrono>
#include <thread>

namespace zelt {
namespace {

using SpectatorStream = test::SpectatorFixture;

TEST_F(SpectatorStream, StreamedDetailIsDrawnBesideTheOverview)
{
    test::TempDir dir;
    std::string error;
    auto overview = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
    ASSERT_TRUE(overview) << error;
    cloud = overview;
    StreamPool pool;
    StreamPoolGpu poolGpu;
    poolGpu.init({vk.device(), &allocator, services.submitOnce, {}});
    poolGpu.wantedPoints = StreamPoolGpu::kMinPoolPoints;
    view.detailPool = &pool;
    view.detailGpu = &poolGpu;
    // The streamed points are in the octree's own coordinates; the look moves them onto the cloud's origin.
    StreamLook look;
    for (int a = 0; a < 3; ++a) look.transform[12 + std::size_t(a)] = cloud->octreeOrigin[a] - cloud->cloudMin[a];
    std::uint64_t drawn = 0;
    for (int f = 0; f < 60 && drawn <= cloud->points.size() + 5000; ++f) {
        pool.update(*cloud, look);
        ASSERT_TRUE(view.renderFrame(shared, cloud, 160, 120)) << view.lastError;
        drawn = view.stats.pointsDrawn;
        for (int w = 0; w < 100 && pool.stats().queued > 0; ++w)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(drawn, cloud->points.size() + 5000) << "streamed nodes are drawn with the resident ones";
    // And in the cloud's place: nothing is drawn outside the projection of its bounding box.
    view.post.edl = false;
    const auto image = render(160, 120);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int c = 0; c < 8; ++c) {
        const glm::vec3 corner(c & 1 ? cloud->boundsMax[0] : cloud->boundsMin[0],
                               c & 2 ? cloud->boundsMax[1] : cloud->boundsMin[1],
                               c & 4 ? cloud->boundsMax[2] : cloud->boundsMin[2]);
        float x = 0, y = 0;
        ASSERT_TRUE(view.relativeToScreen(corner, x, y));
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    std::size_t inside = 0, outside = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            if (isBackground(image[std::size_t(y * 160 + x)])) continue;
            const bool in = x >= x0 - 3 && x <= x1 + 3 && y >= y0 - 3 && y <= y1 + 3;
            (in ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 1000u);
    EXPECT_EQ(outside, 0u);
    pool.stopAndJoin();
    poolGpu.release(pool);
}

}  // namespace
}  // namespace zelt

// The 3D view frame draws a cloud's streamed detail from the streaming pool beside its resident overview.
#include "render/desktop_view_support.h"
#include "cloud/cloud_reorigin.h"
#include "render/gpu_allocator.h"
#include "render/stream_pool.h"
#include "render/stream_pool_gpu.h"
#include "render/stream_test_cloud.h"
#include "support/test_paths.h"

#include <chrono>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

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
    pool.stopThreads();
    poolGpu.releaseStreamPool(pool);
}


// A cloud whose files are not at its own origin (as every cloud after the first is in a shared frame), drawn
// selected or beside another, at rest or moved by a pose: its streamed detail lands where its loaded points are.
struct PlacedStreamCase {
    const char* name;
    bool selected;
    glm::mat4 pose;  // relative to the selected cloud
};

TEST_F(SpectatorStream, StreamedDetailIsDrawnInsideItsCloudsBoxWhereverTheCloudIs)
{
    const PlacedStreamCase cases[] = {
        {"selected", true, glm::mat4(1.0f)},
        {"not selected", false, glm::mat4(1.0f)},
        {"moved 40 m", false, glm::translate(glm::mat4(1.0f), glm::vec3(40, 0, 0))},
        {"moved and turned", false,
         glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(-20, 30, 5)), 0.5f, glm::vec3(0, 0, 1))},
    };
    test::TempDir dir;
    for (const PlacedStreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto placed = test::loadCubeOverview(dir.path(), 100000, 10000, &error);
        ASSERT_TRUE(placed) << error;
        const double origin[3] = {placed->cloudMin[0] - 25, placed->cloudMin[1] + 15, placed->cloudMin[2]};
        reoriginCloudPoints(*placed, origin);
        // The selected cloud frames the view; it is hidden, so every drawn pixel is the placed cloud's.
        auto selected = c.selected ? placed : test::loadCubeOverview(dir.path(), 100000, 10000, &error);
        ASSERT_TRUE(selected) << error;
        cloud = selected;
        view.cloudDisplay.shown = c.selected;
        view.otherClouds.clear();
        view.cloudPoses.clear();
        if (!c.selected) {
            CloudDrawEntry e = view.cloudDrawEntry();
            e.cloud = placed;
            e.shown = 1;
            view.otherClouds.push_back(e);
            view.cloudPoses.push_back({placed, c.pose});
        }
        view.camera.framed = false;
        view.post.edl = false;
        view.captureFlag = true;  // every node in sight is wanted, however small on screen

        StreamPool pool;
        StreamPoolGpu poolGpu;
        poolGpu.init({vk.device(), &allocator, services.submitOnce, {}});
        poolGpu.wantedPoints = StreamPoolGpu::kMinPoolPoints;
        view.detailPool = &pool;
        view.detailGpu = &poolGpu;
        StreamLook look;  // from the files into the cloud's own coordinates
        for (int a = 0; a < 3; ++a)
            look.transform[12 + std::size_t(a)] = placed->octreeOrigin[a] - placed->cloudMin[a];
        std::uint64_t drawn = 0;
        for (int f = 0; f < 60 && drawn <= placed->points.size() + 5000; ++f) {
            pool.update(*placed, look);
            ASSERT_TRUE(view.renderFrame(shared, cloud, 160, 120)) << view.lastError;
            if (f == 0) view.camera.orbitDistance *= 2.5f;  // room around the box for anything drawn astray
            drawn = view.stats.pointsDrawn;
            for (int w = 0; w < 100 && pool.stats().queued > 0; ++w)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GT(drawn, placed->points.size() + 5000) << "streamed nodes are drawn";

        const auto image = render(160, 120);
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int k = 0; k < 8; ++k) {
            const glm::vec4 corner(k & 1 ? placed->boundsMax[0] : placed->boundsMin[0],
                                   k & 2 ? placed->boundsMax[1] : placed->boundsMin[1],
                                   k & 4 ? placed->boundsMax[2] : placed->boundsMin[2], 1.0f);
            float x = 0, y = 0;
            ASSERT_TRUE(view.relativeToScreen(glm::vec3(c.pose * corner), x, y));
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
        std::size_t inside = 0, outside = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                if (isBackground(image[std::size_t(y * 160 + x)])) continue;
                const bool in = x >= x0 - 3 && x <= x1 + 3 && y >= y0 - 3 && y <= y1 + 3;
                (in ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 500u);
        EXPECT_EQ(outside, 0u);
        pool.stopThreads();
        poolGpu.releaseStreamPool(pool);
        view.detailPool = nullptr;
        view.detailGpu = nullptr;
        view.otherClouds.clear();
        view.cloudPoses.clear();
        view.releaseCloud(placed);
        view.releaseCloud(selected);
    }
    view.captureFlag = false;
}

}  // namespace
}  // namespace zelt

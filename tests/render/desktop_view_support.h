#pragma once
// A desktop 3D view on the test device with a small synthetic scene: an L-shaped ground plate and a tower,
// in cloud coordinates (Z up) with the cloud origin at the world origin.
#include "cloud/loaded_octree.h"
#include "render/desktop_view.h"
#include "render/gpu_allocator.h"
#include "render/view_targets.h"
#include "scene/vr_shared.h"
#include "support/vk_test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zelt::test {

struct Pixel {
    std::uint8_t r, g, b, a;
};

inline bool isTowerPoint(const OctPoint& p) { return p.r > 200 && p.g < 80; }

inline std::shared_ptr<LoadedOctree> makeTestScene()
{
    auto c = std::make_shared<LoadedOctree>();
    auto add = [&](float x, float y, float z, int r, int g, int b) {
        OctPoint p;
        p.x = x;
        p.y = y;
        p.z = z;
        p.r = std::uint8_t(r);
        p.g = std::uint8_t(g);
        p.b = std::uint8_t(b);
        p.a = 128;
        c->points.push_back(p);
    };
    for (int i = 0; i <= 100; ++i)
        for (int j = 0; j <= 100; ++j) {
            const float x = float(i) * 0.1f, y = float(j) * 0.1f;
            if (y <= 4.0f || x <= 4.0f) add(x, y, 0.0f, 60 + i, 150, 60 + j);
        }
    // The tower: four walls of a 2 m square, 6 m high.
    for (int k = 0; k <= 60; ++k)
        for (int t = 0; t <= 20; ++t) {
            const float z = float(k) * 0.1f, s = float(t) * 0.1f;
            add(6.0f + s, 6.0f, z, 230, 40, 40);
            add(6.0f + s, 8.0f, z, 230, 40, 40);
            add(6.0f, 6.0f + s, z, 230, 40, 40);
            add(8.0f, 6.0f + s, z, 230, 40, 40);
        }
    for (int a = 0; a < 3; ++a) {
        c->boundsMin[a] = 1e30f;
        c->boundsMax[a] = -1e30f;
    }
    for (const OctPoint& p : c->points) {
        const float v[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; ++a) {
            c->boundsMin[a] = std::min(c->boundsMin[a], v[a]);
            c->boundsMax[a] = std::max(c->boundsMax[a], v[a]);
        }
    }
    for (int a = 0; a < 3; ++a) c->centre[a] = 0.5f * (c->boundsMin[a] + c->boundsMax[a]);
    LoadedNode root;
    root.first = 0;
    root.count = std::uint32_t(c->points.size());
    std::memcpy(root.min, c->boundsMin, sizeof root.min);
    root.size = 10.0f;
    root.isLeaf = 1;
    root.spacing = 0.1f;
    c->loadedNodes.push_back(root);
    c->rootSize = root.size;
    c->filePoints = c->points.size();
    return c;
}

// The test scene's points repeated into a root and deeper levels of the same cube, each level far larger than the
// one above it.
inline std::shared_ptr<LoadedOctree> levelledCloud(const LoadedOctree& scene, const std::vector<std::uint32_t>& copies)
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

// The same levels of copies, each copy in a colour of its own and every other one moved a little.
inline std::shared_ptr<LoadedOctree> colouredLevelledCloud(const LoadedOctree& scene, const std::vector<std::uint32_t>& copies)
{
    auto c = levelledCloud(scene, copies);
    const std::size_t scenePoints = scene.points.size();
    for (std::size_t i = 0; i < c->points.size(); ++i) {
        const std::size_t copy = i / scenePoints;
        OctPoint& p = c->points[i];
        p.g = std::uint8_t(37 * copy);
        if (copy % 2) p.x += 0.03f * float(copy % 3);
    }
    return c;
}

class SpectatorFixture : public testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(vk.ok()) << vk.failure();
        std::string error;
        ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
        setupPushConstants(vk.physicalDevice(), vk.device());
        services.physicalDevice = vk.physicalDevice();
        services.device = vk.device();
        services.allocator = &allocator;
        services.submitOnce = [this](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); };
        services.addTexture = [](VkSampler, VkImageView view, VkImageLayout) { return static_cast<void*>(view); };
        services.removeTexture = [](void*) {};
        ASSERT_TRUE(view.initGpu(services, error)) << error;
        errorsBefore = vk.validationErrors();
        cloud = makeTestScene();
    }
    void TearDown() override
    {
        view.shutdown();
        releasePushConstants(vk.device());
        EXPECT_EQ(allocator.liveBlocks(), 0u) << "every image and buffer was freed";
        allocator.shutdown();
        EXPECT_EQ(vk.validationErrors(), errorsBefore) << (vk.validationMessages().empty() ? "" : vk.validationMessages().back());
    }

    // Renders one frame (the first frame frames the cloud) and reads the view's image back.
    std::vector<Pixel> render(int w, int h)
    {
        EXPECT_TRUE(view.renderFrame(shared, cloud, w, h)) << view.lastError;
        return postPicture(view.targets());
    }

    // A target set's post image read back.
    std::vector<Pixel> postPicture(const ViewTargets& t)
    {
        VkTestContext::Image img;
        img.image = t.postColour.image;
        img.format = VK_FORMAT_R8G8B8A8_UNORM;
        img.width = std::uint32_t(t.width);
        img.height = std::uint32_t(t.height);
        const auto bytes = vk.readImage(img, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        std::vector<Pixel> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    bool isBackground(const Pixel& p) const
    {
        const int bg[3] = {int(std::lround(view.background[0] * 255)), int(std::lround(view.background[1] * 255)),
                           int(std::lround(view.background[2] * 255))};
        return std::abs(p.r - bg[0]) <= 6 && std::abs(p.g - bg[1]) <= 6 && std::abs(p.b - bg[2]) <= 6;
    }

    VkTestContext vk;
    gpu::Allocator allocator;
    ViewGpu::Services services;
    SpectatorView view;
    VrShared shared;
    std::shared_ptr<LoadedOctree> cloud;
    int errorsBefore = 0;
};

}  // namespace zelt::test

// The view's pipelines wait for the first frame that has something to draw; until then a frame with nothing in
// it is the background colour, which the window paints without the GPU.
#include "render/desktop_view_support.h"

#include <cmath>
#include <functional>
#include <string>

namespace zelt {
namespace {

using test::Pixel;

constexpr int kW = 96, kH = 64;

class LazyPipelines : public test::SpectatorFixture {
public:
    std::vector<Pixel> picture(SpectatorView& v)
    {
        return postPicture(v.targets());
    }
    // The pixels further than `slack` in a channel from the background colour as the window paints it (rounded
    // to 8 bits; a value halfway between two steps may round either way on the GPU).
    std::size_t notBackground(const std::vector<Pixel>& image, const float* bg, int slack = 0) const
    {
        const int want[3] = {int(std::lround(bg[0] * 255)), int(std::lround(bg[1] * 255)), int(std::lround(bg[2] * 255))};
        return std::size_t(std::count_if(image.begin(), image.end(), [&](const Pixel& p) {
            return std::abs(p.r - want[0]) > slack || std::abs(p.g - want[1]) > slack || std::abs(p.b - want[2]) > slack;
        }));
    }
};

TEST_F(LazyPipelines, AnEmptyViewIsItsBackgroundAtTheAskedSizeWithoutAnyGpuObject)
{
    const std::size_t blocks = allocator.liveBlocks();
    ASSERT_TRUE(view.renderFrame(shared, nullptr, kW, kH)) << view.lastError;
    EXPECT_TRUE(view.showsBackgroundOnly());
    EXPECT_TRUE(view.hasPicture());
    EXPECT_EQ(view.displayTexture(), nullptr);
    EXPECT_EQ(view.targets().width, kW);
    EXPECT_EQ(view.targets().height, kH);
    EXPECT_EQ(allocator.liveBlocks(), blocks) << "no target, frame buffer or pipeline was made";
    // The application's stand-in when no cloud is selected is an empty cloud: nothing to draw either.
    ASSERT_TRUE(view.renderFrame(shared, std::make_shared<LoadedOctree>(), kW, kH)) << view.lastError;
    EXPECT_TRUE(view.showsBackgroundOnly());
    EXPECT_EQ(allocator.liveBlocks(), blocks);
    float x = 0, y = 0;
    ASSERT_TRUE(view.relativeToScreen(view.camera.orbitCentre, x, y)) << "tools still project through the frame";
    EXPECT_NEAR(x, kW / 2.0f, 1.0f);
    EXPECT_NEAR(y, kH / 2.0f, 1.0f);

    // Each window keeps its own size; small sizes are raised as for real targets.
    const int second = view.openViewWindow();
    ASSERT_EQ(second, 1);
    view.selectWindow(second);
    EXPECT_FALSE(view.showsBackgroundOnly()) << "the further window has not been drawn yet";
    ASSERT_TRUE(view.renderFrame(shared, nullptr, 3, 2));
    EXPECT_EQ(view.targets().width, 16);
    EXPECT_EQ(view.targets().height, 16);
    view.selectWindow(0);
    EXPECT_EQ(view.targets().width, kW);
    EXPECT_EQ(allocator.liveBlocks(), blocks);
}

TEST_F(LazyPipelines, WhatANoCloudFrameDrawsBuildsThePipelinesAndIsRendered)
{
    struct Case {
        const char* what;
        std::function<void(SpectatorView&, VrShared&)> add;
    };
    const Case cases[] = {
        {"a drafting line",
         [](SpectatorView&, VrShared& s) {
             std::lock_guard lock(s.stateMutex);
             LineRecord r;
             r.a = {-3.0, 0.0, 0.0};
             r.b = {3.0, 0.0, 0.0};
             r.colour = {255, 0, 255, 255};
             r.ownColour = 1;
             s.lines.push_back(r);
             s.lineGeneration.fetch_add(1);
         }},
        {"a guide", [](SpectatorView& v, VrShared&) { v.guides.push_back({{-3.0, 0.0, 0.0}, {3.0, 0.0, 0.0}}); }},
        {"the sky", [](SpectatorView&, VrShared& s) { s.spec2dSkyOn = 1; }},
        {"a capture",
         [](SpectatorView& v, VrShared&) { v.captureFlag = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpectatorView v;
        VrShared s;
        std::string error;
        ASSERT_TRUE(v.initGpu(services, error)) << error;
        c.add(v, s);
        ASSERT_TRUE(v.renderFrame(s, nullptr, kW, kH)) << v.lastError;
        EXPECT_FALSE(v.showsBackgroundOnly());
        EXPECT_NE(v.displayTexture(), nullptr);
        EXPECT_EQ(v.targets().width, kW);
        if (!v.captureFlag) {
            EXPECT_GT(notBackground(picture(v), v.background), 20u) << "it is in the picture";
        }
        v.shutdown();
    }
}

TEST_F(LazyPipelines, TheFirstCloudBuildsThePipelinesAndAnEmptyFrameAfterItIsStillRendered)
{
    ASSERT_TRUE(view.renderFrame(shared, nullptr, kW, kH));
    ASSERT_TRUE(view.showsBackgroundOnly());
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH)) << view.lastError;
    EXPECT_FALSE(view.showsBackgroundOnly());
    ASSERT_NE(view.displayTexture(), nullptr);
    EXPECT_GT(view.stats.pointsDrawn, 0u);
    EXPECT_TRUE(view.initPipelines());
    EXPECT_FALSE(view.pipelinesFailed());
    ASSERT_TRUE(view.renderFrame(shared, nullptr, kW, kH));
    EXPECT_FALSE(view.showsBackgroundOnly()) << "once built, every frame goes through the GPU";
    EXPECT_NE(view.displayTexture(), nullptr);
}

// The painted background stands for the rendered empty frame: the passes must leave nothing else in it,
// whatever the post settings and the colour.
TEST_F(LazyPipelines, TheRenderedEmptyFrameIsExactlyTheBackgroundColour)
{
    ASSERT_TRUE(view.renderFrame(shared, cloud, kW, kH)) << view.lastError;  // builds the pipelines
    struct Case {
        const char* what;
        float background[3];
        bool edl, ssao, gapFill, pullPush;
        int samples;
        int slack;
    };
    const Case cases[] = {
        {"the defaults", {0.05f, 0.06f, 0.09f}, true, false, false, false, 1, 0},
        {"a light colour, no post", {0.7f, 0.5f, 0.3f}, false, false, false, false, 1, 1},
        {"occlusion and gap fill", {0.2f, 0.2f, 0.2f}, true, true, true, false, 1, 1},
        {"pull-push gap fill", {0.05f, 0.06f, 0.09f}, true, false, true, true, 1, 0},
        {"four samples", {0.05f, 0.06f, 0.09f}, true, false, false, false, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(c.background, c.background + 3, view.background);
        view.post.edl = c.edl;
        view.post.ssao = c.ssao;
        shared.gapFill = c.gapFill ? 1 : 0;
        shared.gapFillPullPush = c.pullPush ? 1 : 0;
        view.antiAliasing = c.samples;
        ASSERT_TRUE(view.renderFrame(shared, nullptr, kW, kH)) << view.lastError;
        EXPECT_EQ(notBackground(picture(view), view.background, c.slack), 0u);
    }
}

}  // namespace
}  // namespace zelt

// A large cloud landing in the desktop view: the frames of its upload draw the coarse levels within the landing's
// point budget, the following ones refine, and the view keeps asking for frames until one draws the whole
// picture, which is then the picture of an ordinary frame; the landing is over within a bounded number of frames
// after the upload, captures in between draw everything and neither move it on nor end it.
#include "desktop_view_support.h"

#include "render/cloud_buffers.h"
#include "render/landing_budget.h"

#include <gtest/gtest.h>

namespace zelt::test {
namespace {

constexpr int kW = 200, kH = 150;

struct SpectatorLanding : SpectatorFixture {
    void SetUp() override
    {
        SpectatorFixture::SetUp();
        view.post.edl = false;
        // About 12 thousand, 0.23 million and 1.05 million points on levels 0, 1 and 2.
        cloud = levelledCloud(*cloud, {1, 20, 90});
        level01 = cloud->loadedNodes[0].count + cloud->loadedNodes[1].count;
        ASSERT_LT(level01, kLandingFramePoints);
        ASSERT_GT(cloud->points.size(), kLandingFramePoints);
        // Steps end by bytes alone, however busy the machine is.
        view.uploader().maxSecondsPerFrame = 1e9;
        // Each frame draws all it plans: these cases watch the landing's levels, not a picture over frames.
        view.pictureFramePoints = kNoPointLimit;
    }
    std::uint64_t level01 = 0;
};

TEST_F(SpectatorLanding, ALargeCloudDrawsCoarseFirstThenRefinesToTheOrdinaryPicture)
{
    // The upload takes three frames, a chunk each.
    view.uploader().maxStagingBytes = cloud->points.size() * sizeof(OctPoint) / 3 + 16;
    view.uploader().maxBytesPerFrame = 1;
    std::vector<std::uint64_t> drawn;
    std::vector<Pixel> last;
    int uploadFrames = 0;
    for (int frame = 0; frame < 20; ++frame) {
        last = render(kW, kH);
        drawn.push_back(view.stats.pointsDrawn);
        uploadFrames += view.uploader().uploading();
        ASSERT_LE(drawn.back(), cloud->points.size());
        if (!view.busyUploading) break;
    }
    ASSERT_FALSE(view.busyUploading) << "the landing ends";
    EXPECT_EQ(uploadFrames, 2) << "the upload ends in its third frame";
    EXPECT_LE(int(drawn.size()) - uploadFrames, kLandingRefineFrames + 1) << "frames after the upload";
    for (int i = 0; i < uploadFrames; ++i) EXPECT_LE(drawn[std::size_t(i)], level01) << "the upload's frames draw the coarse levels";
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

TEST_F(SpectatorLanding, CapturesDrawTheWholeCloudAndLeaveTheLandingToTheViewsFrames)
{
    render(kW, kH);
    ASSERT_EQ(view.stats.pointsDrawn, level01) << "the first frame draws within the budget";
    ASSERT_TRUE(view.busyUploading) << "the landing refines";
    view.shownWidth = kW;
    view.shownHeight = kH;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        std::string error;
        ASSERT_TRUE(view.capture(shared, cloud, 1, pixels, w, h, error)) << error;
        EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size()) << "a capture draws everything";
        EXPECT_TRUE(view.busyUploading) << "capture " << k << ": the landing still waits for the view's frames";
    }
    // The captures did not count: the view's second frame draws the whole picture and ends the landing.
    render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size());
    EXPECT_FALSE(view.busyUploading);
}

TEST_F(SpectatorLanding, ASmallCloudLandsWholeInItsFirstFrame)
{
    cloud = makeTestScene();
    render(kW, kH);
    EXPECT_EQ(view.stats.pointsDrawn, cloud->points.size());
    EXPECT_FALSE(view.busyUploading) << "nothing left to refine";
}

}  // namespace
}  // namespace zelt::test

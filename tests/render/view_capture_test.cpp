// Captures and orthophoto tiles of the desktop view on the test device: the size rules, the shared pixel sizes
// put back, and a tile rendered straight down with north up at its exact ground resolution.
#include "render/desktop_view_support.h"
#include "render/ortho_export.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using ViewCapture = test::SpectatorFixture;

TEST_F(ViewCapture, SizesAreCheckedAndTheSharedPixelSizesComeBack)
{
    std::vector<std::uint8_t> pixels{1, 2, 3};
    int w = 0, h = 0;
    std::string error;
    EXPECT_FALSE(view.capture(shared, cloud, 2, pixels, w, h, error));
    EXPECT_EQ(error, "no spectator view yet");
    EXPECT_EQ(pixels.size(), 3u) << "a failed capture leaves the pixels alone";

    view.shownWidth = 4097, view.shownHeight = 4096;
    EXPECT_FALSE(view.capture(shared, cloud, 4, pixels, w, h, error));
    EXPECT_EQ(error, "capture larger than 16k x 16k");

    render(96, 64);
    view.shownWidth = 96, view.shownHeight = 64;
    shared.pointSize = 2.5f;
    shared.lineThickness = 1.5f;
    shared.lineMinPx = 3.0f;
    ASSERT_TRUE(view.capture(shared, cloud, 2, pixels, w, h, error)) << error;
    EXPECT_EQ(w, 192);
    EXPECT_EQ(h, 128);
    ASSERT_EQ(pixels.size(), std::size_t(192 * 128 * 4));
    EXPECT_EQ(shared.pointSize.load(), 2.5f);
    EXPECT_EQ(shared.lineThickness.load(), 1.5f);
    EXPECT_EQ(shared.lineMinPx.load(), 3.0f);
    EXPECT_FALSE(view.captureFlag) << "the capture flag is down again";
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        if (!isBackground({pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]})) ++drawn;
    EXPECT_GT(drawn, 500u) << "the capture shows the scene";
}

TEST_F(ViewCapture, AnOrthophotoTileLooksStraightDownWithNorthUp)
{
    render(64, 64);  // the view's first frame
    // The scene's 10 m square at 0.05 m a pixel: 200 x 200 pixels, one tile.
    const OrthoExtent extent{0, 0, 10, 10};
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(orthoImageSize(extent, 0.05, width, height, error));
    ASSERT_EQ(width, 200);
    std::vector<std::uint8_t> image(std::size_t(width) * std::size_t(height) * 4, 0);
    ASSERT_TRUE(view.renderOrthoTile(shared, cloud, 0.05, extent.west, extent.north, width, height, 0, 0, image.data(),
                                     width, 0, error))
        << error;
    EXPECT_FALSE(view.camera.orthoTile) << "the view's own camera is back";
    auto at = [&](int x, int y) {
        const std::uint8_t* p = image.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return test::Pixel{p[0], p[1], p[2], p[3]};
    };
    // The red tower stands on x 6..8, y 6..8: image columns 120..160, rows 40..80 from the north edge.
    double sx = 0, sy = 0;
    int red = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const test::Pixel p = at(x, y);
            if (p.r > 150 && p.g < 90 && p.b < 90) sx += x, sy += y, ++red;
        }
    ASSERT_GT(red, 40);
    EXPECT_NEAR(sx / red, 140.0, 2.0);
    EXPECT_NEAR(sy / red, 60.0, 2.0);
    // The ground plate is an L (y <= 4 or x <= 4): (7.5, 1) lies on it, (7.5, 9) does not.
    EXPECT_FALSE(isBackground(at(150, 180)));
    EXPECT_TRUE(isBackground(at(150, 20)));
}

}  // namespace
}  // namespace zelt

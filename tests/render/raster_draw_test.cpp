/*
 * Checks the raster functions on small in-memory RGBA images that start fully transparent, so a
 * nonzero alpha byte marks a pixel that was drawn on. A test wraps its images in raster views,
 * draws through those, then looks at single pixels, the count of touched pixels or whole buffers.
 * A view points into its image's own pixel vector, so the image must outlive it.
 */
#include "render/raster_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const std::uint8_t kRed[3] = {255, 0, 0};

struct Image {
    int w, h;
    std::vector<std::uint8_t> px;
    Image(int width, int height) : w(width), h(height), px(std::size_t(width) * height * 4, 0) {}
    zelt::RgbaRaster raster() { return {px.data(), w, h}; }
    // Pixels lie row by row, four bytes each with alpha last: in an image 10 wide, (3, 2) reads
    // byte (2 * 10 + 3) * 4 + 3 = 95.
    int alpha(int x, int y) const { return px[(std::size_t(y) * w + x) * 4 + 3]; }
    int touched() const
    {
        int n = 0;
        for (std::size_t i = 3; i < px.size(); i += 4) n += px[i] != 0;
        return n;
    }
};

TEST(RasterDraw, FillRectCoversBothCornerPixels)
{
    Image img(10, 10);
    auto r = img.raster();
    const std::uint8_t rgba[4] = {0, 255, 0, 255};
    // The lower corner rounds down (2.2 to 2, 3.7 to 3) and the upper one rounds up (4.1 to 5,
    // while 5.0 stays 5), with both ends drawn.
    zelt::fillRect(r, 2.2f, 3.7f, 4.1f, 5.0f, rgba);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(img.alpha(x, y) != 0, x >= 2 && x <= 5 && y >= 3 && y <= 5) << x << "," << y;
}

TEST(RasterDraw, SegmentsFarOutsideAreClippedNotWalked)
{
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        bool draws;
    };
    const Case cases[] = {
        {"inside", 2, 2, 30, 2, true},
        {"wholly left", -50, 5, -10, 25, false},
        {"wholly below", 5, 100, 25, 400, false},
        {"huge y through the image", 16, -1e12f, 16, 1e12f, true},
        {"huge x and y", -1e15f, -1e15f, 1e15f, 1e15f, true},
        {"non-finite", 5, 5, 5, INFINITY, false},
    };
    for (const Case& c : cases) {
        Image img(32, 32);
        auto r = img.raster();
        zelt::drawLineAa(r, c.x0, c.y0, c.x1, c.y1, 2, kRed);
        EXPECT_EQ(img.touched() > 0, c.draws) << c.name;
    }
    // The clipped vertical line covers the whole column like a line drawn between the image's own edges.
    Image huge(32, 32), plain(32, 32);
    auto hr = huge.raster();
    auto pr = plain.raster();
    zelt::drawLineAa(hr, 16, -1e12f, 16, 1e12f, 2, kRed);
    zelt::drawLineAa(pr, 16, -10, 16, 50, 2, kRed);
    EXPECT_EQ(huge.px, plain.px);
}

TEST(RasterDraw, ZeroWidthLineIsAboutOnePixelWide)
{
    Image img(20, 5);
    auto r = img.raster();
    zelt::drawLineAa(r, 2, 2.5f, 18, 2.5f, 0, kRed);
    for (int x = 4; x < 16; ++x) {
        // y = 2.5 is the middle of row 2, which gets full red. Rows 1 and 3 are left unchecked, as
        // are the columns near the line's ends.
        EXPECT_EQ(img.px[(2 * 20 + x) * 4], 255) << x;
        EXPECT_EQ(img.alpha(x, 0), 0);
        EXPECT_EQ(img.alpha(x, 4), 0);
    }
}

TEST(RasterDraw, BandsContinueSeamlessly)
{
    Image whole(40, 40), top(40, 20), bottom(40, 20);
    auto w = whole.raster();
    auto t = top.raster();
    auto b = bottom.raster();
    zelt::drawLineAa(w, 3, 5, 35, 33, 3, kRed);
    zelt::drawStrokeText(w, 4, 12, 14, "AB", kRed, 0);
    zelt::drawLineAa(t, 3, 5, 35, 33, 3, kRed);
    zelt::drawStrokeText(t, 4, 12, 14, "AB", kRed, 0);
    // Row 0 of the lower band is row 20 of the whole image, so the same shapes are drawn 20
    // higher.
    zelt::drawLineAa(b, 3, 5 - 20, 35, 33 - 20, 3, kRed);
    zelt::drawStrokeText(b, 4, 12 - 20, 14, "AB", kRed, 0);
    std::vector<std::uint8_t> joined = top.px;
    joined.insert(joined.end(), bottom.px.begin(), bottom.px.end());
    EXPECT_EQ(joined, whole.px);
}

TEST(RasterDraw, StrokeTextIsUpperCase)
{
    Image lower(60, 12), upper(60, 12), empty(60, 12);
    auto l = lower.raster();
    auto u = upper.raster();
    auto e = empty.raster();
    zelt::drawStrokeText(l, 1, 1, 10, "abc", kRed, 1);
    zelt::drawStrokeText(u, 1, 1, 10, "ABC", kRed, 1);
    zelt::drawStrokeText(e, 1, 1, 10, "", kRed, 1);
    // Without this, two blank images would pass as equal.
    EXPECT_GT(upper.touched(), 0);
    EXPECT_EQ(lower.px, upper.px);
    EXPECT_EQ(empty.touched(), 0);
}

}  // namespace

// The detected planes on the test device: 250 planes uploaded with the validation layer watching, a failure at
// one image that frees everything, and the quads drawn in the 3D view (white on the plane, red at the band),
// placed by the planes matrix.
#include "render/desktop_view_support.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

using test::SpectatorFixture;

// A quad over the test scene, above its tower, with an image whose left half is white and right half red.
PlaneQuad quadOverTheScene(int width = 8, int height = 4)
{
    PlaneQuad q;
    const float c[4][3] = {{-1, -1, 7}, {11, -1, 7}, {11, 11, 7}, {-1, 11, 7}};
    std::memcpy(q.corners, c, sizeof c);
    q.width = width;
    q.height = height;
    q.pixels.resize(std::size_t(width * height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &q.pixels[std::size_t(y * width + x) * 4];
            const bool white = x < width / 2;
            p[0] = 255, p[1] = white ? 255 : 0, p[2] = white ? 255 : 0, p[3] = 255;
        }
    return q;
}

TEST(PlaneQuadVertices, SixVerticesAPlaneInTheQuadsOrder)
{
    PlaneQuad q;
    for (int c = 0; c < 4; ++c) q.corners[c][0] = float(c);
    const std::vector<float> v = planeQuadVertices({q, q});
    ASSERT_EQ(v.size(), 60u);
    const float want[6][3] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {0, 0, 0}, {2, 1, 1}, {3, 0, 1}};  // corner, u, v
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(v[std::size_t(k * 5)], want[k][0]);
        EXPECT_EQ(v[std::size_t(k * 5 + 3)], want[k][1]);
        EXPECT_EQ(v[std::size_t(k * 5 + 4)], want[k][2]);
    }
}

class PlaneImagesGpu : public SpectatorFixture {};

TEST_F(PlaneImagesGpu, TwoHundredFiftyPlanesUploadCleanlyAndAFailureFreesThemAll)
{
    std::vector<PlaneQuad> quads;
    for (int i = 0; i < 250; ++i) quads.push_back(quadOverTheScene(64 + i, 32));
    quads[7].pixels.clear();  // a plane without an image is listed but not drawn
    std::string err;
    ASSERT_TRUE(view.uploadPlaneImages(quads, &err)) << err;
    EXPECT_EQ(view.planeImages.drawnCount(), 249u);
    EXPECT_EQ(vk.validationErrors(), errorsBefore);
    view.planeImages.failImageAt = 120;
    EXPECT_FALSE(view.uploadPlaneImages(quads, &err));
    EXPECT_EQ(err, "out of GPU memory for the planes' images");
    EXPECT_TRUE(view.planeImages.empty());
    view.planeImages.failImageAt = -1;
    EXPECT_TRUE(view.uploadPlaneImages({}, &err)) << "no planes: nothing made, true";
    EXPECT_TRUE(view.planeImages.empty());
}

TEST_F(PlaneImagesGpu, TheViewDrawsTheQuadsWhereTheMatrixPutsThem)
{
    auto count = [](const std::vector<test::Pixel>& px, bool white) {
        std::size_t n = 0;
        for (const test::Pixel& p : px)
            n += white ? (p.r > 220 && p.g > 220 && p.b > 220) : (p.r > 220 && p.g < 30 && p.b < 30);
        return n;
    };
    const std::vector<test::Pixel> before = render(320, 240);
    std::string err;
    ASSERT_TRUE(view.uploadPlaneImages({quadOverTheScene()}, &err)) << err;
    const std::vector<test::Pixel> shown = render(320, 240);
    EXPECT_GT(count(shown, true), count(before, true) + 2000) << "white where the image is";
    EXPECT_GT(count(shown, false), count(before, false) + 2000) << "red at the band";
    // Moved far off by the planes matrix, the quad leaves the picture.
    view.planesMatrix[12] = 1000;
    const std::vector<test::Pixel> moved = render(320, 240);
    EXPECT_LT(count(moved, true), count(before, true) + 100);
    view.showPlanes = false;
    view.planesMatrix[12] = 0;
    EXPECT_LT(count(render(320, 240), true), count(before, true) + 100) << "hidden by Show the planes";
    view.freePlaneImages();
    EXPECT_TRUE(view.planeImages.empty());
}

}  // namespace
}  // namespace zelt

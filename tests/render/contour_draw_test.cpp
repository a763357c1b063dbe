/*
 * Checks which contour ranges get drawn, with what colour, opacity and width, and where the
 * contour matrix puts a point. The first two tests work on hand-made inputs and need no graphics
 * device. The last one sends a real line set through the shared state and the uploader, then
 * passes the uploader's vertex counts on to the draw list, so that upload and drawing have to
 * agree on the vertex ranges.
 */
#include "render/contour_draw.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "render/cloud_buffers.h"
#include "scene/vr_shared.h"
#include "support/vk_test_context.h"

namespace {

using zelt::ContourDrawInputs;
using zelt::ContourRangeDraw;
using zelt::LayerInfo;

TEST(ContourDraws, RangesColoursWidthsAndWhenNothingIsDrawn)
{
    const std::vector<LayerInfo> none;
    // The inputs hold a plain pointer to the layer list, so a vector assigned to it must outlive
    // the calls that read it. An empty list gives the default colours checked below.
    ContourDrawInputs in;
    in.minorVertices = 8;
    in.majorVertices = 4;
    in.bufferPresent = true;
    in.layers = &none;
    in.viewLineWidth = 2.0f;
    in.minorAlpha = 0.01f;
    in.majorAlpha = 0.7f;
    std::vector<ContourRangeDraw> d = zelt::contourDraws(in);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].first, 0u);
    EXPECT_EQ(d[0].count, 8u);
    EXPECT_EQ(d[1].first, 8u) << "the major range follows the minor vertices";
    EXPECT_EQ(d[1].count, 4u);
    EXPECT_FLOAT_EQ(d[0].tint.r, 160 / 255.0f) << "default minor colour";
    EXPECT_FLOAT_EQ(d[1].tint.g, 200 / 255.0f) << "default major colour";
    EXPECT_FLOAT_EQ(d[0].tint.a, 0.05f) << "opacity clamped";
    EXPECT_FLOAT_EQ(d[1].tint.a, 0.7f);
    EXPECT_FLOAT_EQ(d[0].lineWidth, 2.0f) << "no shared width: the view's";
    EXPECT_FLOAT_EQ(d[1].lineWidth, 3.0f) << "no shared width: the view's plus one";

    // Layers are found by name. CONTOURS colours the minor range with 1, 2, 3, and the hidden
    // CONTOURS_MAJOR removes the major range although its four vertices are still there.
    const std::vector<LayerInfo> layers = {{"CONTOURS", 1, 2, 3, true, false}, {"CONTOURS_MAJOR", 0, 0, 0, false, false}};
    in.layers = &layers;
    in.minorWidth = 20.0f;
    d = zelt::contourDraws(in);
    ASSERT_EQ(d.size(), 1u) << "the major layer is hidden";
    EXPECT_FLOAT_EQ(d[0].tint.b, 3 / 255.0f) << "the layer's colour";
    EXPECT_FLOAT_EQ(d[0].lineWidth, 8.0f) << "width clamped";

    // The plus turns each lambda into a plain function pointer; without it the three would have
    // different types and could not share one braced list.
    for (auto off : {+[](ContourDrawInputs& i) { i.bufferPresent = false; },
                     +[](ContourDrawInputs& i) { i.drawingShown = false; },
                     +[](ContourDrawInputs& i) { i.visibilityMode = 1; }}) {
        // A fresh copy for each pass, so that one condition alone must be enough to empty the
        // list.
        ContourDrawInputs c = in;
        off(c);
        EXPECT_TRUE(zelt::contourDraws(c).empty());
    }
}

TEST(ContourDraws, TheMatrixMovesFromTheContourOriginToTheCloudOrigin)
{
    const double contourOrigin[3] = {1000000.5, 2000000.25, 10};
    const double cloudOrigin[3] = {1000000, 2000000, 0};
    const glm::mat4 vp = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    // The origins differ by (0.5, 0.25, 10), so the point (1, 1, 1) becomes (1.5, 1.25, 11), and
    // the view's scale of 2 gives (3, 2.5, 22). The shift has to come before the view matrix, or
    // it would not be doubled.
    const glm::vec4 p = zelt::contourMatrix(vp, contourOrigin, cloudOrigin) * glm::vec4(1, 1, 1, 1);
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 2.5f);
    EXPECT_FLOAT_EQ(p.z, 22.0f);
}

TEST(ContourDraws, ASquareAndAnOpenLineGiveTwelveVerticesInTwoRanges)
{
    zelt::test::VkTestContext vk;
    ASSERT_TRUE(vk.ok()) << vk.failure();
    zelt::gpu::Allocator allocator;
    std::string error;
    ASSERT_TRUE(allocator.init(vk.instance(), vk.physicalDevice(), vk.device(), error)) << error;
    {
        zelt::CloudUploader uploader;
        uploader.init({vk.device(), &allocator,
                       [&vk](const std::function<void(VkCommandBuffer)>& f) { vk.submitAndWait(f); }});
        zelt::VrShared vr;
        auto set = std::make_shared<zelt::ContourLines>();
        // Both lines index into this one point list by first point and point count. A segment
        // takes two vertices: the closed square gives 4 * 2 = 8, the open line of three points (3
        // - 1) * 2 = 4.
        set->points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}, {6, 5}, {7, 6}};
        set->lines.push_back({0, 4, 1.0f, 0, 1});  // closed square: 4 segments
        set->lines.push_back({4, 3, 2.0f, 1, 0});  // open major line: 2 segments
        vr.setContourLines(set);
        uploader.uploadContours(vr);
        EXPECT_EQ(uploader.contours.minorVertices + uploader.contours.majorVertices, 12u);
        EXPECT_EQ(uploader.contours.minorVertices, 8u);
        EXPECT_EQ(uploader.contours.majorVertices, 4u);
        ContourDrawInputs in;
        in.minorVertices = uploader.contours.minorVertices;
        in.majorVertices = uploader.contours.majorVertices;
        in.bufferPresent = uploader.contours.buffer != VK_NULL_HANDLE;
        const auto d = zelt::contourDraws(in);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(d[1].first + d[1].count, 12u);
        uploader.shutdown();
    }
    // The uploader has to give its memory back before this count, and the allocator goes last
    // because the uploader works through it.
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    allocator.shutdown();
}

}  // namespace

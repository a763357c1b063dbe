/*
 * Draws measurements, contours and corner chips into small in-memory images and looks at the
 * resulting pixels. Vectors go from world points through a projection callback into a raster that
 * borrows an image's bytes; chips are first laid out as boxes, lines and labels in whole-image
 * pixels and drawn afterwards. That split lets the layout be checked as plain numbers and the
 * drawing be repeated band by band. Images start fully zeroed, so a non-zero byte shows that
 * something was drawn.
 */
#include "render/ortho_annotations.h"

#include "render/face_geometry_surface.h"
#include "scene/dimension.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zelt {
namespace {

// Owns the pixels, four bytes each, row after row from the top. The raster it hands out points
// into rgba, so the image must outlive it and the vector must not be resized meanwhile.
struct Image {
    int width, height;
    std::vector<std::uint8_t> rgba;
    Image(int w, int h) : width(w), height(h), rgba(std::size_t(w) * std::size_t(h) * 4, 0) {}
    RgbaRaster raster() { return {rgba.data(), width, height}; }
    // Reads the red byte alone and does no bounds check. The limit of 60 lies well above a corner
    // chip's dark fill, which leaves red near 15 over black, so such a background does not count
    // as ink.
    bool inked(int x, int y) const { return rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4] > 60; }
};

// A north-up ground image of 1 m a pixel with its top-left corner at (0, 100).
PixelProjection groundProjection()
{
    // The image's y runs downwards, so ground y = 20 lands on row 80. Height is ignored, and the
    // returned true says that the point can be drawn.
    return [](const glm::dvec3& p, float& x, float& y) {
        x = float(p.x);
        y = float(100.0 - p.y);
        return true;
    };
}

TEST(OrthoAnnotations, TheScaleBarIsTheLongestRoundLengthWithinAFifthOfTheGround)
{
    // The first case traced: 1000 pixels at 0.05 cover 50 m, a fifth is 10 m, itself a round
    // length, hence 200 pixels. In the second a fifth is 4 m and the bar drops to 2 m, or 100
    // pixels. In the third 0.3 m drops to 0.2 m. The unit changes the label's text and not the
    // length, and an unstated unit is written as metres.
    struct Case {
        int width;
        double metresPerPixel;
        float barPixels;
        const char* text;
        LengthUnit unit;
    } cases[] = {{1000, 0.05, 200, "10 m", LengthUnit::metre},
                 {1000, 0.02, 100, "2 m", LengthUnit::unstated},
                 {300, 0.005, 40, "0.20 m", LengthUnit::metre},
                 {1000, 0.05, 200, "10 ft", LengthUnit::usSurveyFoot},
                 {300, 0.005, 40, "0.20 ft", LengthUnit::foot}};
    for (const Case& c : cases) {
        const OrthoChips chips = orthoCornerChips(c.width, 800, 28, c.metresPerPixel, "", true, false, {c.unit});
        ASSERT_EQ(chips.boxes.size(), 1u);
        ASSERT_EQ(chips.lines.size(), 3u) << "bar and two ticks";
        EXPECT_NEAR(chips.lines[0].x1 - chips.lines[0].x0, c.barPixels, 1e-3) << c.text;
        EXPECT_EQ(chips.lines[0].y0, 800 - 2 * 28) << "the bar's base line";
        ASSERT_EQ(chips.labels.size(), 1u);
        EXPECT_EQ(chips.labels[0].text, c.text);
    }
    // A capture (no resolution) gets the title only; the records follow the drawing order.
    const OrthoChips capture = orthoCornerChips(1000, 800, 28, 0.0, "Site", true, true, {});
    // A resolution of 0 leaves out the north arrow as well as the bar, though both are asked for
    // here; the one box is the title's.
    EXPECT_EQ(capture.boxes.size(), 1u);
    EXPECT_TRUE(capture.lines.empty());
    const OrthoChips all = orthoCornerChips(1000, 800, 28, 0.05, "Site", true, true, {});
    // Labels come in the order title, bar length, north arrow, so the N is the third.
    ASSERT_EQ(all.labels.size(), 3u);
    EXPECT_EQ(all.labels[0].text, "Site");
    EXPECT_EQ(all.labels[2].text, "N");
    EXPECT_EQ(all.lines.size(), 6u) << "bar, two ticks, shaft, two barbs";
}

TEST(OrthoAnnotations, TheTitleNamesTheProjectTheDateAndTheResolution)
{
    // Three decimals are written for the resolution, and a resolution of 0 drops that part
    // together with its separator.
    EXPECT_EQ(orthoLegendText("Quarry North", "2026-12-27", 0.05, {}), "Quarry North  2026-12-27  1 px = 0.050 m");
    EXPECT_EQ(orthoLegendText("Quarry North", "2026-12-27", 0.05, {LengthUnit::foot}),
              "Quarry North  2026-12-27  1 px = 0.050 ft");
    EXPECT_EQ(orthoLegendText("Untitled_27_12_2026", "2026-12-27", 0.0, {}), "Untitled_27_12_2026  2026-12-27");
    // The date changes from day to day, so only the length of the form 2026-12-27 is checked.
    EXPECT_EQ(todayText().size(), 10u);
}

TEST(OrthoAnnotations, NothingAskedLeavesTheImageAsRendered)
{
    // The scene does hold a dimension inside the image, so an unchanged picture is due to the
    // options and not to an empty scene.
    VrShared shared;
    Dimension d;
    d.a = {10, 50, 0};
    d.b = {60, 50, 0};
    shared.dimensions.push_back(d);
    Image image(120, 100);
    // A varied pattern, wrapping at 256 (byte 37 holds 259 - 256 = 3), shows up stray drawing that
    // a plain background of the same colour could hide.
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = std::uint8_t(i * 7);
    const std::vector<std::uint8_t> rendered = image.rgba;
    BurnOptions none;
    none.dimensions = none.contours = none.contourLabels = none.title = none.scaleBar = none.northArrow = false;
    RgbaRaster raster = image.raster();
    burnVectors(shared, raster, groundProjection(), none);
    drawOrthoChips(raster, orthoCornerChips(120, 100, 28, 1.0, "", false, false, {}), 0);
    EXPECT_EQ(image.rgba, rendered);
}

TEST(OrthoAnnotations, ADimensionIsDrawnWhereItsPointsProjectAndNotWhenTheyCannot)
{
    VrShared shared;
    Dimension d;
    d.kind = DimAligned;
    d.a = {10, 20, 0};
    d.b = {110, 20, 0};
    shared.dimensions.push_back(d);
    BurnOptions options;
    options.labelSize = 12;

    Image drawn(128, 100);
    RgbaRaster raster = drawn.raster();
    burnVectors(shared, raster, groundProjection(), options);
    // The line runs from x = 10 to 110, so x = 109 is just inside its right end and well away from
    // the text at the middle.
    EXPECT_TRUE(drawn.inked(109, 80)) << "the dimension line at y = 100 - 20, beyond its text chip";
    EXPECT_TRUE(drawn.inked(10, 84)) << "a tick across its end";
    // Counts inked pixels along row 68, one label size above the line, so the check does not
    // depend on the shape or exact place of the glyphs.
    int textRow = 0;
    for (int x = 0; x < drawn.width; ++x) textRow += drawn.inked(x, 80 - 12) ? 1 : 0;
    EXPECT_GT(textRow, 0) << "its text above the middle";

    Image behind(128, 100);
    RgbaRaster behindRaster = behind.raster();
    // This projection refuses each point and leaves x and y unset, so nothing may be drawn from
    // them.
    burnVectors(shared, behindRaster, [](const glm::dvec3&, float&, float&) { return false; }, options);
    EXPECT_EQ(behind.rgba, std::vector<std::uint8_t>(behind.rgba.size(), 0)) << "behind the camera: not even the text";
}

// A surface whose cached contour runs level along y = 50 from x = 10 to x = 110 (pixels of the ground image).
struct ContourScene {
    // lines holds one list of polylines for the one surface here. Tests pass its address on, so
    // the scene must outlive the burn.
    VrShared shared;
    std::vector<std::vector<SurfaceContourPolyline>> lines;
    ContourScene()
    {
        // The surface's own major colour is red while its layer is green, so the pixel colour
        // tells which of the two was used.
        Surface3d s;
        s.contours.show = true;
        s.contours.majorColour = 0xFF0000;  // own colours are not asked for: the layer's colour draws
        s.contourDatumShift = 100;
        s.contours.majorThickness = 8;  // 6 px at a label size of 12
        // An index into shared.layers, where the green layer is the only entry.
        s.layer = 0;
        shared.surfaces.push_back(s);
        Layer ground;
        std::snprintf(ground.name, sizeof ground.name, "ground");
        ground.r = 0, ground.g = 255, ground.b = 0;
        shared.layers = {ground};
        SurfaceContourPolyline line;
        line.points = {{10, 50, 3}, {60, 50, 3}, {110, 50, 3}};
        line.level = 3;
        line.major = true;
        lines = {{line}};
    }
    // The low red limit matters: label ink of (255, 200, 80) also has green above 150 and would
    // otherwise pass as the line.
    bool green(const Image& image, int x, int y) const
    {
        const std::uint8_t* p = &image.rgba[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
        return p[1] > 150 && p[0] < 80;
    }
};

TEST(OrthoAnnotations, ContoursAndTheirLabelsFollowTheSurfaceLayerAndSlabs)
{
    ContourScene scene;
    // Holds plain pointers to the lines and, further down, to the slabs and the origin, so those
    // variables have to live as long as the burns that use them.
    BurnContours source;
    source.lines = &scene.lines;
    BurnOptions options;
    options.dimensions = false;
    options.labelSize = 12;

    Image drawn(128, 100);
    RgbaRaster raster = drawn.raster();
    burnVectors(scene.shared, raster, groundProjection(), options, source);
    EXPECT_TRUE(scene.green(drawn, 95, 50)) << "the line in its layer's colour";
    // Red above 200 keeps the green line out of this count, so it measures the label alone.
    int labelInk = 0;  // the label's text in (255, 200, 80)
    for (const std::uint8_t* p = drawn.rgba.data(); p < drawn.rgba.data() + drawn.rgba.size(); p += 4)
        labelInk += (p[0] > 200 && p[1] > 150 && p[2] < 120) ? 1 : 0;
    EXPECT_GT(labelInk, 0);

    // A section slab across x = 30 .. 50 (relative to the cloud's origin at x = 10) keeps only that part.
    const std::vector<ClipSlab> slabs = {ClipSlab{{1, 0, 0}, 30, 10}};
    // The slab covers 30 ± 10 from the origin, so 20 to 40, and the origin's 10 moves that to 30
    // to 50 on the ground. No vertex of the contour (10, 60, 110) lies in there: the first segment
    // has to be cut at the slab's faces, as testing vertices alone would drop it.
    const double origin[3] = {10, 0, 0};
    source.slabs = &slabs;
    source.cloudOrigin = origin;
    options.contourLabels = false;
    Image clipped(128, 100);
    RgbaRaster clippedRaster = clipped.raster();
    burnVectors(scene.shared, clippedRaster, groundProjection(), options, source);
    EXPECT_TRUE(scene.green(clipped, 40, 50)) << "inside the slab";
    EXPECT_FALSE(scene.green(clipped, 20, 50)) << "before it";
    EXPECT_FALSE(scene.green(clipped, 60, 50)) << "after it";

    // On a hidden layer neither the contours nor their labels show.
    scene.shared.layers[0].visible = 0;
    // Labels are back on and the slab is gone, so the hidden layer is the one reason left for an
    // empty image.
    options.contourLabels = true;
    source.slabs = nullptr;
    Image hidden(128, 100);
    RgbaRaster hiddenRaster = hidden.raster();
    burnVectors(scene.shared, hiddenRaster, groundProjection(), options, source);
    EXPECT_EQ(hidden.rgba, std::vector<std::uint8_t>(hidden.rgba.size(), 0));
}

TEST(OrthoAnnotations, RowBandsDrawTheChipsAsTheWholeImageDoes)
{
    const int w = 400, h = 300;
    const OrthoChips chips = orthoCornerChips(w, h, 20, 0.05, "Quarry North", true, true, {});
    Image whole(w, h);
    RgbaRaster wholeRaster = whole.raster();
    drawOrthoChips(wholeRaster, chips, 0);
    Image banded(w, h);
    // Bands start at 0, 64, 128, 192 and 256, and the last has 300 - 256 = 44 rows. Heights that
    // do not divide evenly cover the short final band too.
    for (int top = 0; top < h; top += 64) {
        const int rows = std::min(64, h - top);
        // A window into the same buffer, moved down by top rows. The chips keep their whole-image
        // coordinates, so top must be passed along or each band would draw as if it were the
        // first.
        RgbaRaster band{banded.rgba.data() + std::size_t(top) * std::size_t(w) * 4, w, rows};
        drawOrthoChips(band, chips, top);
    }
    EXPECT_EQ(banded.rgba, whole.rgba);
    // An image narrower than the north arrow's chip clips it at the left edge: the chip's fill is there.
    Image narrow(30, 200);
    RgbaRaster narrowRaster = narrow.raster();
    drawOrthoChips(narrowRaster, orthoCornerChips(30, 200, 28, 0.05, "", false, true, {}), 0);
    // The red byte of column 10, row 20: a fill of 20 at an alpha of 200 over black gives about
    // 15, and the margin of 2 allows for different rounding in the blend.
    EXPECT_NEAR(narrow.rgba[(20 * 30 + 10) * 4], 20 * 200 / 255, 2);
}

}  // namespace
}  // namespace zelt

#pragma once
// Annotations burnt into captures and orthophotos: the overlays the 3D view draws on top of its image
// (dimensions with their texts) and, in the corners of an orthophoto, a title chip, a scale bar and a north
// arrow. Vectors go through a projection, so one code path serves a perspective capture, a small orthophoto
// and each row band of a BigTIFF; the corner chips are laid out once for the whole image and each band draws
// them shifted by its top row.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/length_text.h"
#include "render/line_geometry.h"
#include "render/raster_draw.h"
#include "render/section_slab.h"

namespace zelt {

struct SurfaceContourPolyline;  // render/face_geometry_surface.h

class VrShared;

struct BurnOptions {
    bool dimensions = true, contours = true, contourLabels = true, title = true;
    float labelSize = 28.0f;  // L, pixels
    bool scaleBar = true, northArrow = true;
};

// A world point to pixel x and y of the target image; false when the point cannot be placed.
using PixelProjection = std::function<bool(const glm::dvec3& world, float& x, float& y)>;

struct OrthoBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint8_t rgba[4] = {0, 0, 0, 0};
};
struct OrthoLine {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, width = 1;
    std::uint8_t rgb[3] = {0, 0, 0};
};
struct OrthoLabel {
    float x = 0, y = 0, height = 0;
    std::string text;
    std::uint8_t rgb[3] = {0, 0, 0};
};
// In whole-image pixels, y down from the image's top row.
struct OrthoChips {
    std::vector<OrthoBox> boxes;
    std::vector<OrthoLine> lines;
    std::vector<OrthoLabel> labels;
};

// The project's title, two spaces, the date ("%Y-%m-%d") and, at a resolution above 0, "  1 px = %.3f m" ("ft" in
// a project in feet).
std::string orthoLegendText(const std::string& projectTitle, const std::string& date, double metresPerPixel,
                            const LengthText& lengths);
// Today's local date as "%Y-%m-%d".
std::string todayText();

// The title chip (when the title is not empty), and, at a resolution above 0, the scale bar and the north arrow
// when asked, for an image of width x height pixels; the scale bar's length in the project's unit.
OrthoChips orthoCornerChips(int width, int height, float labelSize, double metresPerPixel, const std::string& title,
                            bool scaleBar, bool northArrow, const LengthText& lengths);
// Boxes, then lines, then labels, each moved up by the band's top row (what falls outside is clipped).
void drawOrthoChips(RgbaRaster& raster, const OrthoChips& chips, int bandTop);

// What the surfaces' contours are drawn from: a view's contour cache (per surface index), its clip slabs, taken
// relative to the cloud's origin when a cloud is given, and its object filter.
struct BurnContours {
    const std::vector<std::vector<SurfaceContourPolyline>>* lines = nullptr;
    const std::vector<ClipSlab>* slabs = nullptr;
    const double* cloudOrigin = nullptr;  // null: no cloud, no clipping
    ObjectVisibility visibility;
};

// In this order, each when its option is on: the surfaces' contour lines (thicker with the label size), the
// dimensions (lines, end ticks and their texts on chips) and the height labels of the major contour lines. A
// surface hidden, filtered out or on a hidden layer draws neither its lines nor its labels.
void burnVectors(VrShared& shared, RgbaRaster& raster, const PixelProjection& project, const BurnOptions& options,
                 const BurnContours& contours = {});

}  // namespace zelt

/*
 * Paints a cloud's points as an RGBA picture of its scan raster in three passes. The first sends
 * the points that have a cell to their pixels, where the nearest visible one wins and visible and
 * hidden points are counted apart. The second takes the 2 % and 98 % marks of the winners' ranges
 * and intensities, and the third turns counts or winners into colours by mode. cellOfPixel goes
 * back from pixel to raster cell, so its rounding and mirroring must stay in step with
 * buildGridImage.
 */
#include "cloud/scans/scan_grid_raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "cloud/loaded_octree.h"

namespace zelt::sg {
namespace {

struct Axes {
    std::int64_t A = 0, E = 0;  // azimuth and elevation counts
};

Axes axesOf(const GridInfo& g)
{
    return g.azimuthAlongRows ? Axes{g.rows, g.cols} : Axes{g.cols, g.rows};
}

// Rounds up for a >= 0 and b >= 1, so a last, partly filled block still gets a pixel: 10 cells in
// blocks of 4 give 13 / 4 = 3.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Position ⌊n·num/den⌋ of the sorted values (the list is sorted in place).
float percentile(std::vector<float>& v, std::size_t num, std::size_t den)
{
    // The list must not be empty, since size() - 1 would wrap. With 100 values, 1/50 picks
    // position 2 and 49/50 position 98.
    const std::size_t at = std::min(v.size() - 1, v.size() * num / den);
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(at), v.end());
    return v[at];
}

void rangeColour(float t, std::uint8_t* px)
{
    static const float stops[5][3] = {
        {0.10f, 0.12f, 0.45f}, {0.10f, 0.55f, 0.85f}, {0.35f, 0.85f, 0.55f}, {0.95f, 0.85f, 0.25f}, {0.85f, 0.20f, 0.15f}};
    const float s = 4 * std::clamp(t, 0.0f, 1.0f);
    // Capping at 3 lets t = 1 end on the last stop (i = 3, f = 1) without reading past the table.
    // For t = 0.6, s is 2.4, so the colour lies 0.4 of the way from stop 2 to stop 3.
    const int i = std::min(int(std::floor(s)), 3);
    const float f = s - float(i);
    for (int k = 0; k < 3; ++k)
        px[k] = std::uint8_t(std::lround(255 * (stops[i][k] + f * (stops[i + 1][k] - stops[i][k]))));
    px[3] = 255;
}

void setRgb(std::uint8_t* px, int r, int g, int b)
{
    px[0] = std::uint8_t(r), px[1] = std::uint8_t(g), px[2] = std::uint8_t(b), px[3] = 255;
}

}  // namespace

bool hasScanGrid(const LoadedOctree& cloud)
{
    return cloud.gridInfo.rows >= 1 && cloud.gridInfo.cols >= 1 && !cloud.points.empty() &&
           cloud.gridCells.size() == cloud.points.size();
}

void cellOfPixel(const GridInfo& info, int cellsPerPixel, int x, int y, int& row, int& column)
{
    const Axes ax = axesOf(info);
    const std::int64_t step = std::max(cellsPerPixel, 1);
    const std::int64_t W = ceilDiv(ax.A, step), H = ceilDiv(ax.E, step);
    // Undoes the flip of buildGridImage, then takes the first cell of the block. With 10 azimuth
    // cells, a step of 4 and increasing azimuth, W is 3 and x = 0 gives block 2, cell 8.
    const std::int64_t a = std::min((info.azimuthIncreasing ? W - 1 - x : x) * step, ax.A - 1);
    const std::int64_t e = std::min((info.elevationIncreasing ? H - 1 - y : y) * step, ax.E - 1);
    row = int(info.azimuthAlongRows ? a : e);
    column = int(info.azimuthAlongRows ? e : a);
}

bool buildGridImage(const LoadedOctree& cloud, int mode, const double scanner[3], int maxDimension, GridImage& out,
                    std::string* error)
{
    if (!hasScanGrid(cloud)) return false;
    const GridInfo& g = cloud.gridInfo;
    const Axes ax = axesOf(g);
    // One pixel per block of step x step cells, so that neither side passes the device's limit nor the picture
    // the memory budget.
    const std::int64_t limit = std::max(maxDimension, 1);
    // The device limit sets the first step and the budget can only raise it. A 16384 x 8192 raster
    // with a limit of 16384 starts at 1, but its 134 million pixels exceed the budget, so step 2
    // gives 8192 x 4096.
    std::int64_t step = std::max(ceilDiv(ax.A, limit), ceilDiv(ax.E, limit));
    while (ceilDiv(ax.A, step) * ceilDiv(ax.E, step) > std::int64_t(kGridImagePixelBudget)) ++step;
    const std::int64_t W = ceilDiv(ax.A, step), H = ceilDiv(ax.E, step);
    const std::size_t pixels = std::size_t(W * H);

    // Everything is built in a local image and moved to `out` at the end, which keeps `out`
    // untouched on failure.
    GridImage img;
    std::vector<float> nearest;
    std::vector<std::uint8_t> shown, hidden;
    try {
        img.rgba.assign(pixels * 4, 0);
        img.pointOfPixel.assign(pixels, -1);
        nearest.assign(pixels, std::numeric_limits<float>::infinity());
        shown.assign(pixels, 0);
        hidden.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory for the scan grid picture";
        return false;
    }
    img.width = int(W), img.height = int(H), img.cellsPerPixel = int(step);

    const bool colours = cloud.savedColours.size() == cloud.points.size() * 3;
    const bool normals = cloud.normals.size() == cloud.points.size();
    for (std::size_t i = 0; i < cloud.points.size(); ++i) {
        // The row sits in the low half and the column in the high half: 0x00070005 is row 5,
        // column 7. Row 0xFFFF marks a point without a cell.
        const std::uint32_t entry = std::uint32_t(cloud.gridCells[i]);
        const std::uint32_t row = entry & 0xFFFF, col = entry >> 16;
        if (row == 0xFFFF || row >= std::uint32_t(g.rows) || col >= std::uint32_t(g.cols)) continue;
        const std::int64_t a = (g.azimuthAlongRows ? row : col) / step;
        const std::int64_t e = (g.azimuthAlongRows ? col : row) / step;
        const std::int64_t x = g.azimuthIncreasing ? W - 1 - a : a;
        const std::int64_t y = g.elevationIncreasing ? H - 1 - e : e;
        const std::size_t p = std::size_t(y * W + x);
        ++img.stats.points;
        // Has to run before the counters below change, or a pixel's first point would not be
        // counted as a new cell.
        if (!shown[p] && !hidden[p]) ++img.stats.cells;
        const OctPoint& pt = cloud.points[i];
        if (std::isnan(pt.x)) {
            ++img.stats.hidden;
            // Both counters stop at 255, because wrapping to 0 would make a full pixel look empty.
            if (hidden[p] < 255) ++hidden[p];
            continue;
        }
        if (shown[p] < 255) ++shown[p];
        const double dx = pt.x - scanner[0], dy = pt.y - scanner[1], dz = pt.z - scanner[2];
        const float d = float(std::sqrt(dx * dx + dy * dy + dz * dz));
        // On equal distances the earlier point keeps the pixel.
        if (d < nearest[p]) {
            nearest[p] = d;
            img.pointOfPixel[p] = std::int32_t(i);
        }
    }

    std::vector<float> ranges, intensities;
    for (std::size_t p = 0; p < pixels; ++p)
        if (img.pointOfPixel[p] >= 0) {
            ranges.push_back(nearest[p]);
            intensities.push_back(float(cloud.points[std::size_t(img.pointOfPixel[p])].a));
        }
    float low = 0, high = 255;
    if (!ranges.empty()) {
        img.stats.rangeNear = percentile(ranges, 1, 50);
        // The added 0.001 keeps the later division from hitting zero when both marks agree: with
        // intensities all at 80, high becomes 80.001 and the pixels come out black.
        img.stats.rangeFar = std::max(img.stats.rangeNear + 0.001f, percentile(ranges, 49, 50));
        low = percentile(intensities, 1, 50);
        high = std::max(low + 0.001f, percentile(intensities, 49, 50));
    }
    const float rn = img.stats.rangeNear, rf = img.stats.rangeFar;
    for (std::size_t p = 0; p < pixels; ++p) {
        std::uint8_t* px = &img.rgba[p * 4];
        if (mode == gridCoverage) {
            // Red means that only hidden points fell here, green exactly one visible point, yellow
            // two or more. One visible and three hidden points still give green.
            if (shown[p] == 0 && hidden[p] > 0) setRgb(px, 200, 60, 50);
            else if (shown[p] == 1) setRgb(px, 90, 190, 110);
            else if (shown[p] >= 2) setRgb(px, 235, 200, 60);
            continue;
        }
        const std::int32_t point = img.pointOfPixel[p];
        // Pixels without a visible point stay at alpha 0.
        if (point < 0) continue;
        const std::size_t i = std::size_t(point);
        const OctPoint& pt = cloud.points[i];
        switch (mode) {
        case gridRange:
            rangeColour((nearest[p] - rn) / (rf - rn), px);
            break;
        case gridIntensity: {
            const int v = int(std::lround(255 * std::clamp((float(pt.a) - low) / (high - low), 0.0f, 1.0f)));
            setRgb(px, v, v, v);
            break;
        }
        case gridColour:
            if (colours)
                setRgb(px, cloud.savedColours[3 * i], cloud.savedColours[3 * i + 1], cloud.savedColours[3 * i + 2]);
            else
                setRgb(px, pt.r, pt.g, pt.b);
            break;
        default:
            // Adding 128 shifts the signed components into the byte range, so a zero component
            // becomes 128. Points without a valid normal turn dark grey.
            if (normals && cloud.normals[i].valid)
                setRgb(px, cloud.normals[i].nx + 128, cloud.normals[i].ny + 128, cloud.normals[i].nz + 128);
            else
                setRgb(px, 60, 60, 60);
            break;
        }
    }
    out = std::move(img);
    return true;
}

}  // namespace zelt::sg

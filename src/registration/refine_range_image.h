#pragma once
// Refine V3's range images: each scan as a spherical image around its scanner (one point a cell, the nearest),
// binned from the scanner's own grid or from the points' directions, with a pyramid of coarser levels and clean
// normals from the image neighbours.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "registration/refine_v3_records.h"

namespace zelt::sr {

struct ImageLevel {
    double step = 0;  // radians a cell
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::vector<std::int32_t> cells;  // column + row x cols; -1 empty, else a kept point
};

struct ScanImage {
    std::array<double, 3> station{};
    std::vector<float> points;
    std::vector<float> ranges;
    std::vector<float> normals;        // facing the scanner; zero where none was computed
    std::vector<float> normalWeights;  // cosine of the incidence angle of a clean normal, else 0
    double step = 0;
    std::vector<ImageLevel> levels;
    bool usable = false;
    bool fromGrid = false;
    std::vector<std::int32_t> directionCells;  // grid scans: per direction cell, a level-0 cell or -1
    std::int32_t directionCols = 0;
    std::int32_t directionRows = 0;
    double directionStep = 0;  // the lookup image's step: at least `step`, coarser where the points are few
};

// Fills the image and the scan's image figures; returns the centroid of the kept points (zero when too few).
std::array<double, 3> buildRangeImage(const ScanIn& scan, const Params& params, std::int32_t levelCount,
                                      ScanImage& image, ScanOut& out);

std::pair<std::int32_t, std::int32_t> directionCell(const std::array<double, 3>& d, double step, std::int32_t cols,
                                                    std::int32_t rows);

// The binning step that gives about one cell a point over the solid angle the points cover, 0.02 to 1 degree.
double automaticStep(const std::vector<float>& points, const std::array<double, 3>& station);

}  // namespace zelt::sr

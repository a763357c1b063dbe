/*
 * Turns one scan's points into a spherical image pyramid around its station, with a normal and a
 * weight for each kept point. buildRangeImage drives the work: it filters the points, has
 * levelsFromGrid or levelsFromDirections fill the levels and the step, and then runs imageNormals,
 * which reads level 0 and that step. Level cells hold indices into the kept points, not into the
 * scan's own list, and points, ranges, normals and weights all share that index. Both ways of
 * binning put points into level cells through offer, so a cell ends up with its nearest point.
 */
#include "registration/refine_range_image.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/eigen_sym3.h"
#include "registration/reg_threads.h"

namespace zelt::sr {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinStep = 0.00034906585039886593;  // 0.02 degrees
constexpr double kMaxStep = 0.017453292519943295;    // 1 degree

// Gives the vector from the station to the point; imageNormals relies on that sign when it turns a
// normal towards the scanner. The coordinates are widened first, so the difference is formed in
// double.
std::array<double, 3> minus(const float* p, const std::array<double, 3>& s)
{
    return {double(p[0]) - s[0], double(p[1]) - s[1], double(p[2]) - s[2]};
}

std::int32_t colsAt(double step) { return std::max(8, std::int32_t(std::ceil(2 * kPi / step))); }
std::int32_t rowsAt(double step) { return std::max(4, std::int32_t(std::ceil(kPi / step))); }

// Offers kept point i to a cell: taken when the cell is empty or holds a strictly farther point.
void offer(std::vector<std::int32_t>& cells, std::size_t cell, std::int32_t i, const std::vector<float>& ranges)
{
    // On equal ranges the point already held stays, so the result depends only on the order of the
    // offers.
    std::int32_t& held = cells[cell];
    if (held < 0 || ranges[std::size_t(held)] > ranges[std::size_t(i)]) held = i;
}

void levelsFromDirections(const Params& params, std::int32_t levelCount, ScanImage& image)
{
    image.step = automaticStep(image.points, image.station);
    const std::size_t n = image.ranges.size();
    for (std::int32_t l = 0; l < levelCount; ++l) {
        ImageLevel& level = image.levels[std::size_t(l)];
        level.step = image.step * std::pow(2.0, l);
        level.cols = colsAt(level.step);
        level.rows = rowsAt(level.step);
        level.cells.assign(std::size_t(level.cols) * std::size_t(level.rows), -1);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [c, r] = directionCell(minus(&image.points[3 * i], image.station), level.step, level.cols, level.rows);
            offer(level.cells, std::size_t(c) + std::size_t(r) * std::size_t(level.cols), std::int32_t(i), image.ranges);
        }
    }
    (void)params;
}

// Level 0 takes the scanner's own cells. Their angular spacing is not given, so it is measured
// from the points, and a separate lookup image by direction is built at the end, because a grid
// column and row do not tell the direction. keptCells must run parallel to image.ranges.
void levelsFromGrid(const ScanIn& scan, const std::vector<std::uint32_t>& keptCells, std::int32_t levelCount,
                    ScanImage& image)
{
    image.fromGrid = true;
    ImageLevel& base = image.levels[0];
    base.cols = std::int32_t(scan.gridCols);
    base.rows = std::int32_t(scan.gridRows);
    base.cells.assign(std::size_t(base.cols) * std::size_t(base.rows), -1);
    // A point whose cell number lies outside the grid is skipped here: it stays among the kept
    // points but is in no cell, so it gets no normal.
    for (std::size_t i = 0; i < keptCells.size(); ++i)
        if (keptCells[i] < base.cells.size()) offer(base.cells, keptCells[i], std::int32_t(i), image.ranges);
    // The step: the median angle between the points of neighbouring cells.
    const auto unit = [&](std::int32_t i) {
        auto d = minus(&image.points[3 * std::size_t(i)], image.station);
        const double len = std::max(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-12);
        return std::array<double, 3>{d[0] / len, d[1] / len, d[2] / len};
    };
    std::vector<double> angles;
    // The limit on the sample count is tested once a row, so a row that has begun is finished. The
    // last row and column are left out because each cell looks one to the right and one down.
    for (std::int32_t j = 0; j + 1 < base.rows && angles.size() < 400000; ++j)
        for (std::int32_t v = 0; v + 1 < base.cols; ++v) {
            const std::int32_t here = base.cells[std::size_t(v) + std::size_t(j) * std::size_t(base.cols)];
            if (here < 0) continue;
            const auto a = unit(here);
            for (const std::int32_t other : {base.cells[std::size_t(v + 1) + std::size_t(j) * std::size_t(base.cols)],
                                             base.cells[std::size_t(v) + std::size_t(j + 1) * std::size_t(base.cols)]}) {
                if (other < 0) continue;
                const auto b = unit(other);
                // Rounding can push the dot product of two unit vectors just past 1, where acos
                // would give NaN and upset the median.
                angles.push_back(std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0)));
            }
        }
    if (angles.empty()) {
        // No two neighbouring cells are both filled, so there is nothing to measure and 0.2
        // degrees is assumed.
        image.step = 0.2 * kPi / 180;
    } else {
        std::nth_element(angles.begin(), angles.begin() + std::ptrdiff_t(angles.size() / 2), angles.end());
        image.step = angles[angles.size() / 2];
    }
    base.step = image.step;
    for (std::int32_t l = 1; l < levelCount; ++l) {
        const ImageLevel& below = image.levels[std::size_t(l - 1)];
        ImageLevel& level = image.levels[std::size_t(l)];
        // Odd sizes round up so that the last column or row keeps a parent cell: 5 columns become
        // 3, and column 4 goes to column 2.
        level.cols = (below.cols + 1) / 2;
        level.rows = (below.rows + 1) / 2;
        level.step = 2 * below.step;
        level.cells.assign(std::size_t(level.cols) * std::size_t(level.rows), -1);
        for (std::int32_t r = 0; r < below.rows; ++r)
            for (std::int32_t c = 0; c < below.cols; ++c) {
                const std::int32_t held = below.cells[std::size_t(c) + std::size_t(r) * std::size_t(below.cols)];
                if (held >= 0)
                    offer(level.cells, std::size_t(c / 2) + std::size_t(r / 2) * std::size_t(level.cols), held,
                          image.ranges);
            }
    }
    // The direction lookup image, coarsened until it has at most 4 cells a kept point.
    const double budget = 4.0 * double(image.ranges.size());
    // The loop widens the step by 5 % at a time. It ends because buildRangeImage lets through no
    // fewer than 1000 points, a budget of at least 4000 cells, while the smallest image has 8 x 4.
    // With 100000 points the budget is 400000 cells, so a 0.2 degree image of about 1.6 million is
    // coarsened.
    double step = std::max(image.step, 1e-9);
    while (double(colsAt(step)) * double(rowsAt(step)) > budget) step *= 1.05;
    image.directionStep = step;
    image.directionCols = colsAt(step);
    image.directionRows = rowsAt(step);
    image.directionCells.assign(std::size_t(image.directionCols) * std::size_t(image.directionRows), -1);
    for (std::size_t u = 0; u < base.cells.size(); ++u) {
        const std::int32_t i = base.cells[u];
        if (i < 0) continue;
        const auto [c, r] =
            directionCell(minus(&image.points[3 * std::size_t(i)], image.station), step, image.directionCols, image.directionRows);
        // This image holds level-0 cell numbers rather than point indices, so offer cannot be used
        // and the held point's range is reached through base.cells.
        std::int32_t& held = image.directionCells[std::size_t(c) + std::size_t(r) * std::size_t(image.directionCols)];
        if (held < 0 || image.ranges[std::size_t(base.cells[std::size_t(held)])] > image.ranges[std::size_t(i)])
            held = std::int32_t(u);
    }
}

// Fits a plane to the 5 x 5 image window around each held point and takes the direction of least
// spread as its normal. A point sits in at most one level-0 cell, so the parallel row chunks write
// to different elements.
void imageNormals(const Params& params, ScanImage& image)
{
    const ImageLevel& base = image.levels[0];
    const double step = image.step;
    parallelForChunks(std::size_t(base.rows), 16, [&](std::size_t firstRow, std::size_t endRow) {
        for (std::size_t a = firstRow; a < endRow; ++a)
            for (std::int32_t j = 0; j < base.cols; ++j) {
                const std::int32_t i = base.cells[std::size_t(j) + a * std::size_t(base.cols)];
                if (i < 0) continue;
                const double d = image.ranges[std::size_t(i)];
                // Neighbours across a depth edge are kept out by a range tolerance that grows with
                // the spacing of the points: at range 10 and step 0.003 it is 6 x 10 x 0.003 +
                // 0.02 = 0.2.
                const double tolerance = 6 * d * step + 0.02;
                double pts[25][3];
                int count = 0;
                for (std::int64_t r = std::int64_t(a) - 2; r <= std::int64_t(a) + 2; ++r) {
                    if (r < 0 || r >= base.rows) continue;
                    for (std::int32_t dc = -2; dc <= 2; ++dc) {
                        // Columns wrap around, so column 0 sees the last two columns; rows do not
                        // wrap and are cut off at the top and bottom.
                        const std::int32_t c = ((j + dc) % base.cols + base.cols) % base.cols;
                        const std::int32_t q = base.cells[std::size_t(c) + std::size_t(r) * std::size_t(base.cols)];
                        if (q < 0 || std::abs(double(image.ranges[std::size_t(q)]) - d) > tolerance || count >= 25)
                            continue;
                        for (int k = 0; k < 3; ++k) pts[count][k] = image.points[3 * std::size_t(q) + std::size_t(k)];
                        ++count;
                    }
                }
                if (count < 6) continue;
                double mean[3] = {0, 0, 0}, cov[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
                for (int p = 0; p < count; ++p)
                    for (int k = 0; k < 3; ++k) mean[k] += pts[p][k] / count;
                for (int p = 0; p < count; ++p)
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c) cov[3 * r + c] += (pts[p][r] - mean[r]) * (pts[p][c] - mean[c]);
                double values[3], vectors[9];
                eigenSym3(cov, values, vectors);
                const int s = smallestEigenIndex(values);
                const double sum = values[0] + values[1] + values[2];
                // Written as a negated test so that NaN is skipped along with zero, which arises
                // when all the points coincide.
                if (!(sum > 0)) continue;
                double nrm[3] = {vectors[s], vectors[3 + s], vectors[6 + s]};
                const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
                if (!(len > 0)) continue;
                const auto toStation = minus(&image.points[3 * std::size_t(i)], image.station);
                double c = 0;
                for (int k = 0; k < 3; ++k) {
                    nrm[k] /= len;
                    // The vector runs from the station to the point, hence the subtraction: c is
                    // the cosine between the normal and the direction back to the scanner. When it
                    // is negative, both it and the normal are flipped.
                    c -= nrm[k] * toStation[std::size_t(k)] / std::max(d, 1e-12);
                }
                if (c < 0) {
                    c = -c;
                    for (double& v : nrm) v = -v;
                }
                // The normal is stored even when it fails the tests below; only the weight, which
                // then stays 0, tells a clean normal from a rough or grazing one. The covariance
                // was not divided by the count, which cancels in the ratio.
                for (int k = 0; k < 3; ++k) image.normals[3 * std::size_t(i) + std::size_t(k)] = float(nrm[k]);
                if (values[s] / sum <= params.planarityMax && c >= params.incidenceCosMin)
                    image.normalWeights[std::size_t(i)] = float(c);
            }
    });
}

}  // namespace

// Columns follow the azimuth from -pi and rows the elevation from -pi/2. An azimuth of exactly pi
// can land one past the end and is wrapped to the start, while straight up is clamped into the
// last row. A zero vector has its length raised to 1e-12 and so yields a valid cell.
std::pair<std::int32_t, std::int32_t> directionCell(const std::array<double, 3>& d, double step, std::int32_t cols,
                                                    std::int32_t rows)
{
    const double len = std::max(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1e-12);
    const double s = std::clamp(d[2] / len, -1.0, 1.0);
    std::int64_t column = std::int64_t(std::floor((std::atan2(d[1], d[0]) + kPi) / step)) % cols;
    if (column < 0) column += cols;
    const std::int64_t row = std::clamp<std::int64_t>(std::int64_t(std::floor((std::asin(s) + kPi / 2) / step)), 0, rows - 1);
    return {std::int32_t(column), std::int32_t(row)};
}

// Marks the 1 degree cells that the points hit, adds up their solid angles and shares the sum
// among the points. A million points over the full sphere give sqrt(12.57 / 1000000) = 0.0035 rad,
// about 0.2 degrees. With no points the sum is 0 and the smallest step comes back.
double automaticStep(const std::vector<float>& points, const std::array<double, 3>& station)
{
    std::vector<std::uint8_t> marked(180 * 360, 0);
    const double degree = kPi / 180;
    const std::size_t n = points.size() / 3;
    for (std::size_t i = 0; i < n; ++i) {
        const auto d = minus(&points[3 * i], station);
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        std::int64_t column = std::int64_t(std::floor((std::atan2(d[1], d[0]) + kPi) / degree)) % 360;
        if (column < 0) column += 360;
        const double s = std::clamp(d[2] / std::max(r, 1e-12), -1.0, 1.0);
        const std::int64_t row = std::clamp<std::int64_t>(std::int64_t(std::floor((std::asin(s) + kPi / 2) / degree)), 0, 179);
        marked[std::size_t(row) * 360 + std::size_t(column)] = 1;
    }
    double omega = 0;
    for (std::size_t row = 0; row < 180; ++row)
        for (std::size_t column = 0; column < 360; ++column)
            if (marked[row * 360 + column]) omega += std::cos((double(row) + 0.5 - 90) * degree) * degree * degree;
    return std::clamp(std::sqrt(omega / double(std::max<std::size_t>(1, n))), kMinStep, kMaxStep);
}

std::array<double, 3> buildRangeImage(const ScanIn& scan, const Params& params, std::int32_t levelCount,
                                      ScanImage& image, ScanOut& out)
{
    image = ScanImage{};
    image.station = scan.station;
    const std::size_t given = scan.points.size() / 3;
    const bool gridFits = scan.gridCells.size() == given && scan.gridCols > 1 && scan.gridRows > 1 &&
                          std::uint64_t(scan.gridCols) * scan.gridRows < (std::uint64_t(1) << 30);
    // A grid far larger than its points (a full scanner grid handed in unbinned) would size level 0 and the
    // lookup image by the grid, not by the points: such a scan is binned from its directions instead.
    const bool gridTooSparse = gridFits && std::uint64_t(scan.gridCols) * scan.gridRows > 16 * std::uint64_t(given);
    // For example, a 1000 x 500 grid with 30000 points has 500000 cells against a limit of 480000
    // and is binned from directions.
    const bool useGrid = gridFits && !gridTooSparse;
    if (gridTooSparse) out.note = "grid too sparse: binned from directions";
    std::vector<std::uint32_t> keptCells;
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < given; ++i) {
        const float* p = &scan.points[3 * i];
        if (std::isnan(p[0])) continue;
        const auto d = minus(p, scan.station);
        const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (r < params.nearDrop) continue;
        image.points.insert(image.points.end(), {p[0], p[1], p[2]});
        image.ranges.push_back(float(r));
        // Pushed in the same step as the range, so that entry i of both lists means the same kept
        // point.
        if (useGrid) keptCells.push_back(scan.gridCells[i]);
        for (int k = 0; k < 3; ++k) sum[k] += p[k];
    }
    const std::size_t kept = image.ranges.size();
    out.keptPoints = kept;
    // Too few points: the image keeps no levels and stays unusable, and the swaps give the memory
    // back, which clear would not.
    if (kept < 1000) {
        std::vector<float>().swap(image.points);
        std::vector<float>().swap(image.ranges);
        return {0, 0, 0};
    }
    const std::array<double, 3> centroid{sum[0] / double(kept), sum[1] / double(kept), sum[2] / double(kept)};
    image.levels.resize(std::size_t(std::max(levelCount, 1)));
    if (useGrid)
        levelsFromGrid(scan, keptCells, std::int32_t(image.levels.size()), image);
    else
        levelsFromDirections(params, std::int32_t(image.levels.size()), image);
    // Zero is the mark for "no normal", and imageNormals writes only where it finds one, so both
    // arrays must be sized and cleared before it runs.
    image.normals.assign(3 * kept, 0);
    image.normalWeights.assign(kept, 0);
    imageNormals(params, image);
    out.imageCols = std::uint32_t(image.levels[0].cols);
    out.imageRows = std::uint32_t(image.levels[0].rows);
    out.imageStepDeg = image.step * 180 / kPi;
    out.scanGrid = image.fromGrid;
    out.cleanNormals = std::uint64_t(std::count_if(image.normalWeights.begin(), image.normalWeights.end(),
                                                   [](float w) { return w > 0; }));
    image.usable = out.cleanNormals >= 100;
    return centroid;
}

}  // namespace zelt::sr

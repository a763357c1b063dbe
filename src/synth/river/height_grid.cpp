/*
 * Reads and smooths height fields stored as flat float arrays. A read turns metres into node
 * units, clamps them to the grid and blends the four surrounding nodes. Smoothing runs along rows
 * into a scratch array and then along columns back into the field, with both halves spread over
 * threads. The column half needs the finished row half, which holds because parallelRows returns
 * only when all rows are done.
 */
#include "synth/river/height_grid.h"

#include "synth/river/parallel.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

double sampleGrid(const float* v, int nx, int ny, double cell, double x, double y)
{
    // With fewer than two nodes on an axis there is no cell to blend: the first node is returned,
    // or 0 for an empty grid.
    if (nx < 2 || ny < 2) return nx > 0 && ny > 0 ? v[0] : 0.0;
    double gx = x / cell, gy = y / cell;
    // A non-finite coordinate reads the first node rather than anything outside the grid.
    gx = !(gx >= 0) ? 0 : std::min(gx, nx - 1.001);
    // Stopping just short of the last node keeps row j + 1 in the array: with ny = 5 the limit is
    // 3.999, so j is 3 and row 4 is the last one read.
    gy = !(gy >= 0) ? 0 : std::min(gy, ny - 1.001);
    const int i = int(gx), j = int(gy);
    const double fx = gx - i, fy = gy - j;
    const std::size_t k = std::size_t(j) * std::size_t(nx) + std::size_t(i);
    const double v00 = v[k], v10 = v[k + 1], v01 = v[k + std::size_t(nx)], v11 = v[k + std::size_t(nx) + 1];
    return (v00 * (1 - fx) + v10 * fx) * (1 - fy) + (v01 * (1 - fx) + v11 * fx) * fy;
}

void HeightGrid::init(double width, double height, double c)
{
    cell = c;
    // Rounding up makes the last node reach or pass the far edge: a width of 10.5 with a cell of 2
    // gives 7 nodes, the last at 12.
    nx = int(std::ceil(width / c)) + 1;
    ny = int(std::ceil(height / c)) + 1;
    values.assign(std::size_t(nx) * std::size_t(ny), 0.0f);
}

double HeightGrid::sample(double x, double y) const { return sampleGrid(values.data(), nx, ny, cell, x, y); }

void HeightGrid::boxSmooth(int R, int passes)
{
    if (nx <= 0 || ny <= 0 || R < 0) return;
    std::vector<float> tmp(values.size(), 0.0f);
    const double scale = 1.0 / (2 * R + 1);
    for (int pass = 0; pass < passes; ++pass) {
        parallelRows(
            ny,
            [&](std::int64_t jj) {
                const int j = int(jj);
                const float* row = &values[std::size_t(j) * std::size_t(nx)];
                float* out = &tmp[std::size_t(j) * std::size_t(nx)];
                double sum = 0;
                for (int k = -R; k <= R; ++k) sum += row[std::clamp(k, 0, nx - 1)];
                for (int i = 0; i < nx; ++i) {
                    out[i] = float(sum * scale);
                    // The window slides by adding the node that enters and dropping the one that
                    // leaves, so the cost per node does not grow with R. Both indices are clamped
                    // like the initial sum, otherwise the sum would drift at the borders.
                    sum += row[std::min(i + R + 1, nx - 1)] - row[std::max(i - R, 0)];
                }
            },
            16);
        parallelRows(
            nx,
            [&](std::int64_t ii) {
                const int i = int(ii);
                auto in = [&](int j) { return tmp[std::size_t(j) * std::size_t(nx) + std::size_t(i)]; };
                double sum = 0;
                for (int k = -R; k <= R; ++k) sum += in(std::clamp(k, 0, ny - 1));
                for (int j = 0; j < ny; ++j) {
                    values[std::size_t(j) * std::size_t(nx) + std::size_t(i)] = float(sum * scale);
                    sum += in(std::min(j + R + 1, ny - 1)) - in(std::max(j - R, 0));
                }
            },
            16);
    }
}

}  // namespace zelt::synth::river

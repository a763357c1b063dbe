// The image half of the plane fit: a coarse voxel index over every quad, then one parallel pass over the points
// that raises each pixel to the distance code of the farthest point that fell into it.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "cloud/features/plane_fit.h"
#include "core/refusal.h"

namespace zelt {

// A pixel is 1/4096 of the longer side or minPixel, whichever is larger, times scale. A 10 by 5
// quad with minPixel 0.125 gets 80 by 40 pixels, and at scale 2 it gets 40 by 20. Sizes are read
// but not changed, so a second call starts from the same quad.
std::uint64_t sizePlaneImages(std::vector<FittedPlane>& planes, float minPixel, double scale)
{
    std::uint64_t total = 0;
    for (FittedPlane& p : planes) {
        const double pixel = std::max(double(std::max(p.sizeU, p.sizeV)) / 4096, double(minPixel)) * scale;
        p.pixel = float(pixel);
        p.pixelsU = std::max(1, int(std::ceil(double(p.sizeU) / pixel)));
        p.pixelsV = std::max(1, int(std::ceil(double(p.sizeV) / pixel)));
        total += std::uint64_t(p.pixelsU) * std::uint64_t(p.pixelsV);
    }
    return total;
}

namespace {

// The planes that pass near each voxel of a grid over all the quads. The voxel grows until the grid holds at most
// 1.6e7 voxels, whatever the box's shape, and voxel indices are 64-bit.
struct PlaneVoxelIndex {
    double voxel = 0.25;
    double gridMin[3] = {0, 0, 0};
    std::int64_t dims[3] = {1, 1, 1};
    // The planes of voxel v are planeIds[offsets[v]] up to, not including, planeIds[offsets[v +
    // 1]]; hence one entry more than there are voxels.
    std::vector<std::uint32_t> offsets;
    // Positions in the planes vector. Labels are bytes, so fitGroupQuads yields at most 256 planes
    // and 16 bits hold them.
    std::vector<std::uint16_t> planeIds;

    // x runs fastest, then y, then z: with dims 4, 3, 2 the voxel (1, 2, 1) is number 21.
    std::int64_t linear(std::int64_t x, std::int64_t y, std::int64_t z) const { return (z * dims[1] + y) * dims[0] + x; }
};

constexpr double kMaxVoxels = 1.6e7;

// The axis-aligned box of the quad thickened by band on both sides, taken over its eight corners.
void planeCorners(const FittedPlane& p, float band, double lo[3], double hi[3])
{
    for (int a = 0; a < 3; ++a) lo[a] = 1e300, hi[a] = -1e300;
    for (double a : {0.0, double(p.sizeU)})
        for (double b : {0.0, double(p.sizeV)})
            for (double c : {-double(band), double(band)})
                for (int k = 0; k < 3; ++k) {
                    const double x = double(p.origin[k]) + a * p.axisU[k] + b * p.axisV[k] + c * p.normal[k];
                    lo[k] = std::min(lo[k], x);
                    hi[k] = std::max(hi[k], x);
                }
}

// Walks the same voxels twice, first to count the planes of each, then to write them into place.
// Both passes must apply the same tests, or the second would write outside a voxel's share. False
// only when cancelled.
bool buildVoxelIndex(const std::vector<FittedPlane>& planes, float band, PlaneVoxelIndex& index, CancelProgress* control)
{
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const FittedPlane& p : planes) {
        double a[3], b[3];
        planeCorners(p, band, a, b);
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], a[k]), hi[k] = std::max(hi[k], b[k]);
    }
    const double volume = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    // The first guess has the box's volume filled by kMaxVoxels cubes. A box of 1000 by 1000 by
    // 128 gives 2, but the extra voxel on each axis makes 501 x 501 x 65, just over the limit, so
    // the loop below goes on to 2.2.
    double voxel = std::max(std::cbrt(std::max(volume, 1e-6) / kMaxVoxels), 0.25);
    auto dimsAt = [&](double v, std::int64_t d[3]) {
        // dimsAt also writes the dims it was handed, so index.dims fits the last voxel size tried.
        // The product is a double because the integer one could overflow for a huge box.
        for (int k = 0; k < 3; ++k) d[k] = std::max<std::int64_t>(1, std::int64_t(std::ceil((hi[k] - lo[k]) / v)) + 1);
        return double(d[0]) * double(d[1]) * double(d[2]);
    };
    // A thin box (one flat plane) has a small volume but many voxels on its two long sides: grow the voxel.
    while (dimsAt(voxel, index.dims) > kMaxVoxels) voxel *= 1.1;
    index.voxel = voxel;
    for (int k = 0; k < 3; ++k) index.gridMin[k] = lo[k];
    // No point of a voxel is farther from its centre than this, so a plane within band of any
    // point inside passes the test on the centre. The list may hold planes too many, never too few
    // by this test.
    const double halfDiagonal = std::sqrt(3.0) * voxel / 2;
    const std::int64_t cells = index.dims[0] * index.dims[1] * index.dims[2];
    std::vector<std::uint32_t> counts(std::size_t(cells) + 1, 0);
    index.offsets.clear();
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::uint32_t> fill;
        if (pass == 1) {
            index.offsets.assign(std::size_t(cells) + 1, 0);
            // Running sums turn the counts into the start of each voxel's share.
            for (std::int64_t v = 0; v < cells; ++v) index.offsets[std::size_t(v) + 1] = index.offsets[std::size_t(v)] + counts[std::size_t(v)];
            index.planeIds.assign(index.offsets.back(), 0);
            fill.assign(index.offsets.begin(), index.offsets.end() - 1);
        }
        for (std::size_t q = 0; q < planes.size(); ++q) {
            if (cancelRequested(control)) return false;
            const FittedPlane& p = planes[q];
            double a[3], b[3];
            planeCorners(p, band, a, b);
            std::int64_t r0[3], r1[3];
            for (int k = 0; k < 3; ++k) {
                r0[k] = std::clamp<std::int64_t>(std::int64_t(std::floor((a[k] - lo[k]) / voxel)), 0, index.dims[k] - 1);
                r1[k] = std::clamp<std::int64_t>(std::int64_t(std::floor((b[k] - lo[k]) / voxel)), 0, index.dims[k] - 1);
            }
            for (std::int64_t z = r0[2]; z <= r1[2]; ++z)
                for (std::int64_t y = r0[1]; y <= r1[1]; ++y)
                    for (std::int64_t x = r0[0]; x <= r1[0]; ++x) {
                        const double c[3] = {lo[0] + voxel * (double(x) + 0.5), lo[1] + voxel * (double(y) + 0.5),
                                             lo[2] + voxel * (double(z) + 0.5)};
                        const double d = p.normal[0] * c[0] + p.normal[1] * c[1] + p.normal[2] * c[2] - p.planeOffset;
                        // The box of a tilted plane covers many voxels the plane stays clear of;
                        // they are left out here.
                        if (std::fabs(d) > band + halfDiagonal) continue;
                        const std::size_t v = std::size_t(index.linear(x, y, z));
                        if (pass == 0)
                            ++counts[v];
                        else
                            index.planeIds[fill[v]++] = std::uint16_t(q);
                    }
        }
    }
    return true;
}

}  // namespace

bool drawPlaneImages(const std::vector<float>& positions, std::vector<FittedPlane>& planes, float band, float minPixel,
                     std::uint64_t pixelBudget, CancelProgress* control, std::string* err)
{
    const std::uint64_t total = sizePlaneImages(planes, minPixel, 1.0);
    // Pixels shrink in number with the square of the scale, hence the root: four times the budget
    // gives a scale of 2.02. The extra 1% allows for counts being rounded up. This must come
    // before the sizes are changed below.
    if (total > pixelBudget) sizePlaneImages(planes, minPixel, std::sqrt(double(total) / double(pixelBudget)) * 1.01);
    for (FittedPlane& p : planes) {
        // The quad grows to whole pixels from its fixed origin, before the index is built, so the
        // index covers the added strip too.
        p.sizeU = p.pixel * float(p.pixelsU);
        p.sizeV = p.pixel * float(p.pixelsV);
    }
    PlaneVoxelIndex index;
    if (!buildVoxelIndex(planes, band, index, control)) return refuse(err, "cancelled");
    storeProgress(control, 0.35f);
    std::vector<std::vector<std::atomic<std::uint8_t>>> grids(planes.size());
    // Atomics can be neither copied nor moved, so each grid is made at its full size. A cell of 0
    // means no point fell there.
    for (std::size_t q = 0; q < planes.size(); ++q)
        grids[q] = std::vector<std::atomic<std::uint8_t>>(std::size_t(planes[q].pixelsU) * std::size_t(planes[q].pixelsV));
    const std::uint64_t n = positions.size() / 3;
    const bool ok = parallelChunked(n, 65536, [&](std::uint64_t first, std::uint64_t last) {
        if (cancelRequested(control)) return;
        for (std::uint64_t i = first; i < last; ++i) {
            const float* p = &positions[i * 3];
            if (std::isnan(p[0])) continue;
            std::int64_t vx[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const double f = std::floor((double(p[k]) - index.gridMin[k]) / index.voxel);
                // Written as a negation so that a NaN in y or z is rejected too, and tested before
                // the cast, which is undefined for values out of range.
                if (!(f >= 0 && f < double(index.dims[k]))) {
                    inside = false;
                    break;
                }
                vx[k] = std::int64_t(f);
            }
            if (!inside) continue;
            const std::size_t v = std::size_t(index.linear(vx[0], vx[1], vx[2]));
            // The voxel only names candidates; distance and position are checked exactly for each.
            for (std::uint32_t j = index.offsets[v]; j < index.offsets[v + 1]; ++j) {
                const std::uint16_t q = index.planeIds[j];
                const FittedPlane& pl = planes[q];
                const float D = std::fabs(pl.normal[0] * p[0] + pl.normal[1] * p[1] + pl.normal[2] * p[2] - pl.planeOffset);
                if (D > band) continue;
                const float d[3] = {p[0] - pl.origin[0], p[1] - pl.origin[1], p[2] - pl.origin[2]};
                const float a = (d[0] * pl.axisU[0] + d[1] * pl.axisU[1] + d[2] * pl.axisU[2]) / pl.pixel;
                const float b = (d[0] * pl.axisV[0] + d[1] * pl.axisV[1] + d[2] * pl.axisV[2]) / pl.pixel;
                // The sign is tested apart because trunc(-0.5) is 0 and would pass as the first
                // pixel.
                if (a < 0 || b < 0 || std::trunc(a) >= float(pl.pixelsU) || std::trunc(b) >= float(pl.pixelsV)) continue;
                // Codes run from 1 on the plane to 255 at the band, with 128 halfway; 0 stays free
                // for empty cells.
                const std::uint8_t code = std::uint8_t(std::lround(std::min(D / band, 1.0f) * 254) + 1);
                std::atomic<std::uint8_t>& cell = grids[q][std::size_t(b) * std::size_t(pl.pixelsU) + std::size_t(a)];
                std::uint8_t old = cell.load(std::memory_order_relaxed);
                // Raises the cell to the larger code. A failed exchange reloads old, so the loop
                // ends once the cell holds at least code, and the result does not depend on the
                // order of the threads.
                while (old < code && !cell.compare_exchange_weak(old, code, std::memory_order_relaxed)) {
                }
            }
        }
    }, 0.6f, 0.35f, control);
    // A cancelled chunk just returns, so the flag is looked at again; the planes are cleared
    // rather than left without images.
    if (!ok || cancelRequested(control)) {
        planes.clear();
        return refuse(err, ok ? "cancelled" : kWorkerStartFailed);
    }
    for (std::size_t q = 0; q < planes.size(); ++q) {
        FittedPlane& pl = planes[q];
        // Cells without a point stay fully transparent.
        pl.image.assign(grids[q].size() * 4, 0);
        int filled = 0;
        for (std::size_t i = 0; i < grids[q].size(); ++i) {
            const std::uint8_t c = grids[q][i].load(std::memory_order_relaxed);
            if (!c) continue;
            // Code 1 gives 255, white, and code 255 gives 0, pure red; code 128 gives 128.
            const std::uint8_t g = std::uint8_t(std::lround((1.0 - double(c - 1) / 254) * 255));
            pl.image[i * 4] = 255;
            pl.image[i * 4 + 1] = g;
            pl.image[i * 4 + 2] = g;
            pl.image[i * 4 + 3] = 255;
            ++filled;
        }
        pl.filledPixels = filled;
        // Frees this grid before the next image, four bytes a pixel, is allocated.
        std::vector<std::atomic<std::uint8_t>>().swap(grids[q]);
    }
    storeProgress(control, 1.0f);
    return true;
}

}  // namespace zelt

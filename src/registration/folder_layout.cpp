/*
 * Places one cloud after another in rows, from robust extents of its x-y sample. For each cloud
 * the turn with the smallest footprint is searched first, then the offsets are taken from the
 * running row state in FolderLayout, which the call advances. The clouds' places therefore depend
 * on the order in which they land. A cloud without a usable extent leaves that state untouched.
 */
#include "registration/folder_layout.h"

#include <algorithm>
#include <cmath>

namespace zelt {

RotatedExtent rotatedExtent(const std::vector<float>& xs, const std::vector<float>& ys, double cx, double cy,
                            double angleDeg)
{
    RotatedExtent e;
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return e;
    const float a = float(angleDeg * M_PI / 180.0), c = std::cos(a), s = std::sin(a);
    const float fx = float(cx), fy = float(cy);
    std::vector<float> rx(n), ry(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float dx = xs[i] - fx, dy = ys[i] - fy;
        rx[i] = dx * c - dy * s + fx;
        ry[i] = dy * c + dx * s + fy;
    }
    // Ranks are cut down to whole numbers: 101 points give ranks 1 and 99, 10 points give 0 and 8,
    // so the largest value of a small sample is left out.
    const std::size_t lo = std::size_t(double(n - 1) * 0.01), hi = std::size_t(double(n - 1) * 0.99);
    auto at = [](std::vector<float>& v, std::size_t k) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
        return double(v[k]);
    };
    e.x1 = at(rx, lo);
    e.x99 = at(rx, hi);
    e.y1 = at(ry, lo);
    e.y99 = at(ry, hi);
    e.ok = e.x99 > e.x1 && e.y99 > e.y1;
    return e;
}

void FolderLayout::start(const std::vector<std::string>& paths)
{
    *this = FolderLayout{};
    active = true;
    files.insert(paths.begin(), paths.end());
    // The rows make a roughly square block: 10 files give ceil(3.16) = 4 a row.
    perRow = std::max(1, int(std::ceil(std::sqrt(double(paths.size())))));
}

LayoutPlacement layOutCloud(FolderLayout& L, const std::vector<float>& xs, const std::vector<float>& ys, double cx,
                            double cy)
{
    LayoutPlacement out;
    if (std::min(xs.size(), ys.size()) < 10) return out;
    double best = -1, bestArea = 0;
    // Turns of 0 to 85 degrees are enough, because another 90 only swaps the two sides and leaves
    // the area as it is.
    for (int k = 0; k < 18; ++k) {
        const RotatedExtent e = rotatedExtent(xs, ys, cx, cy, 5.0 * k);
        if (!e.ok) continue;
        const double area = (e.x99 - e.x1) * (e.y99 - e.y1);
        if (best < 0 || area < bestArea) {
            best = 5.0 * k;
            bestArea = area;
        }
    }
    if (best < 0) return out;
    double d = best;
    RotatedExtent e = rotatedExtent(xs, ys, cx, cy, d);
    if (e.y99 - e.y1 > e.x99 - e.x1) {
        d += 90;
        e = rotatedExtent(xs, ys, cx, cy, d);
    }
    // The first cloud sets the origin of the layout at its own low corner, so its dx and dy come
    // out as 0.
    if (L.restart) {
        L.restart = false;
        L.rowStartX = L.nextX = e.x1;
        L.rowY = e.y1;
        L.rowHeight = 0;
        L.inRow = 0;
    }
    if (L.inRow >= std::max(1, L.perRow)) {
        L.rowY += L.rowHeight + L.gap;
        L.nextX = L.rowStartX;
        L.inRow = 0;
        L.rowHeight = 0;
    }
    out.laidOut = true;
    out.turnDeg = d;
    out.dx = L.nextX - e.x1;
    out.dy = L.rowY - e.y1;
    out.moves = std::fabs(out.dx) > 1e-9 || std::fabs(out.dy) > 1e-9 || std::fabs(d) > 1e-9;
    L.nextX += (e.x99 - e.x1) + L.gap;
    L.rowHeight = std::max(L.rowHeight, e.y99 - e.y1);
    ++L.inRow;
    ++L.laidOut;
    return out;
}

}  // namespace zelt

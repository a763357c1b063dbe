/*
 * Fits a plane to each flat group's points and bounds it with a small rectangle lying in that
 * plane. fitGroupQuads sorts the point indices by label and hands each group's share to
 * fitOneGroup, which fits twice, drops sparse cells and lays rectangles along the edges that
 * convexHull2d returns. A group that gives no plane is left out, so groupIndex, not the position
 * in planes, ties a plane to its group. fitPlaneGroups then has drawPlaneImages work on the same
 * vector, which needs the finished quads.
 */
#include "cloud/features/plane_fit.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/cancellable_sort.h"
#include "cloud/features/point_spread.h"
#include "core/refusal.h"

namespace zelt {

// The work goes through locals, so centroid and normal keep their old values when this returns
// false. The normal's sign is whatever the eigenvector has; fitOneGroup turns it afterwards.
bool fitPlaneToIndices(const std::vector<float>& positions, const std::uint32_t* indices, std::size_t count,
                       double centroid[3], double normal[3])
{
    if (count < 3) return false;
    double c[3], v[3];
    if (!leastSpreadDirection(positions.data(), indices, count, c, v)) return false;
    for (int a = 0; a < 3; ++a) {
        centroid[a] = c[a];
        normal[a] = v[a];
    }
    return true;
}

// Builds the lower chain left to right and the upper one back again in the same vector. For the
// corners of a unit square the lower pass leaves (0,0), (1,0), (1,1) and the return pass adds
// (0,1) and (0,0) again.
std::vector<std::pair<double, double>> convexHull2d(std::vector<std::pair<double, double>> pts,
                                                    const CancelProgress* control)
{
    if (!sortUnlessCancelled(pts.begin(), pts.end(), control)) return {};
    // unique drops only neighbours, so it relies on the sort above.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    // Positive when the path o, a, b turns left; popping at <= 0 removes right turns and points on
    // a straight run.
    auto cross = [](const std::pair<double, double>& o, const std::pair<double, double>& a,
                    const std::pair<double, double>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> chain;
    for (const auto& p : pts) {
        while (chain.size() >= 2 && cross(chain[chain.size() - 2], chain.back(), p) <= 0) chain.pop_back();
        chain.push_back(p);
    }
    // The return pass may not pop the rightmost point or anything of the lower chain before it.
    const std::size_t lower = chain.size() + 1;
    for (std::size_t i = pts.size() - 1; i-- > 0;) {
        while (chain.size() >= lower && cross(chain[chain.size() - 2], chain.back(), pts[i]) <= 0) chain.pop_back();
        chain.push_back(pts[i]);
    }
    // The return pass ends on the first point, which is already at the front. Points all on one
    // line end up here as just two corners.
    chain.pop_back();
    return chain;
}

namespace {

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The plane and quad of one group's members; false when the group gives no plane or the cancel flag is raised
// (a group may hold millions of points).
bool fitOneGroup(const std::vector<float>& positions, std::vector<std::uint32_t>& members, const FlatGroup& group,
                 float keepFraction, float margin, FittedPlane& out, const CancelProgress* control)
{
    const std::size_t m = members.size();
    double centroid[3], normal[3];
    // This first fit over all members only ranks them by distance; the second one gives the plane
    // that is kept.
    if (!fitPlaneToIndices(positions, members.data(), m, centroid, normal)) return false;
    std::vector<std::pair<float, std::uint32_t>> dist(m);
    for (std::size_t i = 0; i < m; ++i) {
        const float* p = &positions[std::size_t(members[i]) * 3];
        const double d[3] = {p[0] - centroid[0], p[1] - centroid[1], p[2] - centroid[2]};
        dist[i] = {float(std::fabs(dot3(normal, d))), members[i]};
    }
    if (cancelRequested(control)) return false;
    // For example 10 members at 0.8 keep 8, while 3 members at 0.5 round to 2 and are raised to 3.
    // With keep below m the partition brings the nearest members to the front, in no particular
    // order.
    std::size_t keep = std::max<std::size_t>(3, std::size_t(std::llround(double(keepFraction) * double(m))));
    if (keep < m && !nthElementUnlessCancelled(dist.begin(), dist.begin() + std::ptrdiff_t(keep), dist.end(), control))
        return false;
    keep = std::min(keep, m);
    std::vector<std::uint32_t> fit(keep);
    for (std::size_t i = 0; i < keep; ++i) fit[i] = dist[i].second;
    if (cancelRequested(control) || !fitPlaneToIndices(positions, fit.data(), keep, centroid, normal)) return false;
    const double dir[3] = {group.direction[0], group.direction[1], group.direction[2]};
    // An eigenvector may point either way, and axisV is built from the normal, so the side is
    // settled before the axes.
    if (dot3(normal, dir) < 0)
        for (double& v : normal) v = -v;
    double sq = 0;
    for (std::uint32_t p : fit) {
        const float* x = &positions[std::size_t(p) * 3];
        const double d[3] = {x[0] - centroid[0], x[1] - centroid[1], x[2] - centroid[2]};
        sq += dot3(normal, d) * dot3(normal, d);
    }
    if (cancelRequested(control)) return false;
    double u[3];
    // u is the z axis crossed with the normal, or the x axis when the normal is close to z. Its
    // length is therefore at least about 0.43 and the division below never meets a near-zero
    // value.
    if (std::fabs(normal[2]) < 0.9) {
        u[0] = -normal[1], u[1] = normal[0], u[2] = 0;
    } else {
        u[0] = 0, u[1] = -normal[2], u[2] = normal[1];
    }
    const double ul = std::sqrt(dot3(u, u));
    for (double& c : u) c /= ul;
    double v[3];
    cross3(normal, u, v);
    std::vector<std::pair<double, double>> st(keep);
    double sMin = 1e300, sMax = -1e300, tMin = 1e300, tMax = -1e300;
    for (std::size_t i = 0; i < keep; ++i) {
        const float* x = &positions[std::size_t(fit[i]) * 3];
        const double d[3] = {x[0] - centroid[0], x[1] - centroid[1], x[2] - centroid[2]};
        // Rounding to thousandths makes nearly coincident points equal, so the hull can drop them
        // as duplicates.
        const double s = std::round(1000 * dot3(u, d)) / 1000, t = std::round(1000 * dot3(v, d)) / 1000;
        st[i] = {s, t};
        sMin = std::min(sMin, s), sMax = std::max(sMax, s), tMin = std::min(tMin, t), tMax = std::max(tMax, t);
    }
    if (cancelRequested(control)) return false;
    // Density filter: a speck of clutter in the plane must not stretch the quad.
    const double cell = std::max(std::max(sMax - sMin, tMax - tMin) / 1024, 0.1);
    // The cell size caps the grid at 1025 cells a side. An extent of 200 by 10 gives cells of
    // about 0.195 and a grid of 1025 by 53.
    const std::int64_t cols = std::max<std::int64_t>(1, std::int64_t(std::ceil((sMax - sMin) / cell)) + 1);
    const std::int64_t rows = std::max<std::int64_t>(1, std::int64_t(std::ceil((tMax - tMin) / cell)) + 1);
    std::vector<std::uint32_t> cellCount(std::size_t(cols * rows), 0);
    std::vector<std::size_t> cellOf(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        const std::int64_t c = std::clamp<std::int64_t>(std::int64_t((st[i].first - sMin) / cell), 0, cols - 1);
        const std::int64_t r = std::clamp<std::int64_t>(std::int64_t((st[i].second - tMin) / cell), 0, rows - 1);
        cellOf[i] = std::size_t(r * cols + c);
        ++cellCount[cellOf[i]];
    }
    if (cancelRequested(control)) return false;
    std::vector<std::uint32_t> nonEmpty;
    for (std::uint32_t c : cellCount)
        if (c) nonEmpty.push_back(c);
    // At least three points were counted, so nonEmpty has an element to pick.
    std::nth_element(nonEmpty.begin(), nonEmpty.begin() + std::ptrdiff_t(nonEmpty.size() / 2), nonEmpty.end());
    const std::uint32_t median = nonEmpty[nonEmpty.size() / 2];
    // A tenth of the median, rounded up, but at least 2: a median of 45 gives 5, a median of 8
    // gives 2. A point alone in its cell is thus dropped.
    const std::uint32_t threshold = std::max<std::uint32_t>(2, (median + 9) / 10);
    std::vector<std::pair<double, double>> dense;
    for (std::size_t i = 0; i < keep; ++i)
        if (cellCount[cellOf[i]] >= threshold) dense.push_back(st[i]);
    // A thin group may have hardly any cell with two points; then all the kept points shape the
    // quad.
    if (dense.size() < 3) dense = st;
    if (cancelRequested(control)) return false;
    const std::vector<std::pair<double, double>> hull = convexHull2d(std::move(dense), control);
    const std::size_t h = hull.size();
    // Also taken when the points lie on one line or the hull's sort was cancelled.
    if (h < 3) return false;
    // The smallest rectangle around a convex hull has a side along one of its edges, so only edge
    // directions are tried. Each costs a pass over the hull, so above 400 corners evenly spaced
    // edges are sampled and the result is close rather than exact.
    const std::size_t e = std::min<std::size_t>(h, 400);
    double best = 1e300, bcx = 1, bcy = 0, aMin = 0, aMax = 0, bMin = 0, bMax = 0;
    for (std::size_t i = 0; i < e; ++i) {
        const std::size_t j = (i * h) / e;
        const auto& p0 = hull[j];
        const auto& p1 = hull[(j + 1) % h];
        const double ex = p1.first - p0.first, ey = p1.second - p0.second;
        const double len = std::sqrt(ex * ex + ey * ey);
        if (len < 1e-9) continue;
        const double cx = ex / len, cy = ey / len;
        double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
        for (const auto& q : hull) {
            // a runs along the edge and b to its left, which matches axisU and normal x axisU
            // below.
            const double a = q.first * cx + q.second * cy, b = cx * q.second - cy * q.first;
            a0 = std::min(a0, a), a1 = std::max(a1, a), b0 = std::min(b0, b), b1 = std::max(b1, b);
        }
        const double area = (b1 - b0) * (a1 - a0);
        if (area < best) best = area, bcx = cx, bcy = cy, aMin = a0, aMax = a1, bMin = b0, bMax = b1;
    }
    double axisU[3], axisV[3];
    for (int a = 0; a < 3; ++a) axisU[a] = bcx * u[a] + bcy * v[a];
    cross3(normal, axisU, axisV);
    out.normal[0] = float(normal[0]), out.normal[1] = float(normal[1]), out.normal[2] = float(normal[2]);
    out.planeOffset = float(dot3(normal, centroid));
    out.memberCount = int(m);
    out.fitCount = int(keep);
    out.rms = float(std::sqrt(sq / double(keep)));
    for (int a = 0; a < 3; ++a) {
        // s and t were measured from the centroid, so the corner starts there and steps back by
        // the minima and the margin.
        out.origin[a] = float(centroid[a] + (aMin - margin) * axisU[a] + (bMin - margin) * axisV[a]);
        out.axisU[a] = float(axisU[a]);
        out.axisV[a] = float(axisV[a]);
    }
    out.sizeU = float(aMax - aMin + 2.0 * margin);
    out.sizeV = float(bMax - bMin + 2.0 * margin);
    out.pixel = 0.01f;
    out.pixelsU = out.pixelsV = 0;
    out.image.clear();
    out.filledPixels = 0;
    return true;
}

}  // namespace

// A counting sort lays the members of all groups in one array. Labels 1, 0, 1, 255 with two groups
// give start = 0, 1, 3 and byGroup = 1, 0, 2; a label beyond the groups belongs to none.
bool fitGroupQuads(const std::vector<float>& positions, const std::vector<std::uint8_t>& labels,
                   const std::vector<FlatGroup>& groups, float keepFraction, float margin,
                   std::vector<FittedPlane>& planes, CancelProgress* control, std::string* err)
{
    planes.clear();
    const std::size_t n = positions.size() / 3;
    if (n == 0 || labels.size() != n || groups.empty()) return refuse(err, "no groups to fit");
    keepFraction = std::clamp(keepFraction, 0.5f, 1.0f);
    margin = std::max(margin, 0.0f);
    std::vector<std::uint32_t> start(groups.size() + 1, 0);
    for (std::uint8_t l : labels)
        if (l < groups.size()) ++start[std::size_t(l) + 1];
    for (std::size_t g = 0; g < groups.size(); ++g) start[g + 1] += start[g];
    std::vector<std::uint32_t> byGroup(start.back());
    {
        // Write positions that move on as points are placed, while start keeps the group bounds.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (labels[i] < groups.size()) byGroup[fill[labels[i]]++] = std::uint32_t(i);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (cancelRequested(control)) return refuse(err, "cancelled");
        std::vector<std::uint32_t> members(byGroup.begin() + start[g], byGroup.begin() + start[g + 1]);
        FittedPlane plane;
        plane.groupIndex = int(g);
        // A group without a plane does not stop the others; only having no plane at all is refused
        // below.
        if (fitOneGroup(positions, members, groups[g], keepFraction, margin, plane, control))
            planes.push_back(std::move(plane));
        storeProgress(control, 0.25f * float(g + 1) / float(groups.size()));
    }
    if (planes.empty()) return refuse(err, "no group could be fitted");
    return true;
}

bool fitPlaneGroups(const std::vector<float>& positions, const std::vector<std::uint8_t>& labels,
                    const std::vector<FlatGroup>& groups, float keepFraction, float margin, float band, float minPixel,
                    std::uint64_t pixelBudget, std::vector<FittedPlane>& planes, CancelProgress* control,
                    std::string* err)
{
    if (!fitGroupQuads(positions, labels, groups, keepFraction, margin, planes, control, err)) return false;
    // The floors keep the divisions by band and by pixel size away from zero.
    return drawPlaneImages(positions, planes, std::max(band, 0.0001f), std::max(minPixel, 0.0001f),
                           std::max<std::uint64_t>(pixelBudget, 65536), control, err);
}

}  // namespace zelt

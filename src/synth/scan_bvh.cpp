// A median-split bounding-volume hierarchy over the scan-job triangles and its closest-hit ray query.
#include "synth/scan_sim.h"

#include <algorithm>
#include <cmath>

namespace zelt {
namespace {

// Widens a box to take in a point. Callers start from an inverted box (1e30 to -1e30), so the
// first point sets both corners.
void grow(double mn[3], double mx[3], Vec3 p)
{
    const double v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
        mn[a] = std::min(mn[a], v[a]);
        mx[a] = std::max(mx[a], v[a]);
    }
}

double axisOf(Vec3 p, int a) { return a == 0 ? p.x : a == 1 ? p.y : p.z; }

}  // namespace

// Prepares a box and a centroid per triangle and then splits from the root. The tree keeps a
// pointer to the model's triangles, so the model must outlive it and its triangles must stay
// unchanged. Only `order` is rearranged; boxes and centroids stay in mesh order.
void buildScanBvh(ScanBvh& bvh, const ScanJobModel& model)
{
    const TriMesh& tris = model.tris;
    bvh.mesh = &tris;
    const std::size_t n = tris.size();
    bvh.triBoxes.resize(n);
    bvh.centroids.resize(n);
    bvh.order.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        double mn[3] = {1e30, 1e30, 1e30}, mx[3] = {-1e30, -1e30, -1e30};
        grow(mn, mx, tris[i].p0);
        grow(mn, mx, tris[i].p1);
        grow(mn, mx, tris[i].p2);
        bvh.triBoxes[i] = {mn[0], mn[1], mn[2], mx[0], mx[1], mx[2]};
        bvh.centroids[i] = (tris[i].p0 + tris[i].p1 + tris[i].p2) * (1.0 / 3.0);
        bvh.order[i] = std::uint32_t(i);
    }
    bvh.nodes.clear();
    bvh.nodes.reserve(n / 4 + 16);
    // The root must exist at index 0 before the split fills it, and closestHit starts there.
    bvh.nodes.push_back({});
    splitScanBvhNode(bvh, 0, 0, std::uint32_t(n));
}

// Handles the half-open range start to end of `order`. It fits the node's box to those triangles,
// then either makes a leaf or sorts the range into two halves and recurses.
void splitScanBvhNode(ScanBvh& bvh, std::uint32_t node, std::uint32_t start, std::uint32_t end)
{
    double cmn[3] = {1e30, 1e30, 1e30}, cmx[3] = {-1e30, -1e30, -1e30};
    {
        // The reference lives in this inner scope only, because the push_back calls further down
        // can move the node array. After them the node is reached by index.
        BvhNode& nd = bvh.nodes[node];
        for (std::uint32_t i = start; i < end; ++i) {
            const auto& b = bvh.triBoxes[bvh.order[i]];
            for (int a = 0; a < 3; ++a) {
                nd.boxMin[a] = std::min(nd.boxMin[a], b[a]);
                nd.boxMax[a] = std::max(nd.boxMax[a], b[3 + a]);
            }
            grow(cmn, cmx, bvh.centroids[bvh.order[i]]);
        }
        if (end - start <= 6) {
            nd.first = start;
            nd.count = end - start;
            return;
        }
    }
    const double ex = cmx[0] - cmn[0], ey = cmx[1] - cmn[1], ez = cmx[2] - cmn[2];
    // Splits along the axis where the centroids spread widest, with ties going to x and then y.
    const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    // Splitting by count keeps both halves non-empty even if all centroids coincide, so the
    // recursion ends. Seven triangles become three and four. nth_element only puts the smaller
    // ones before mid, which costs less than a full sort.
    const std::uint32_t mid = (start + end) / 2;
    std::nth_element(bvh.order.begin() + start, bvh.order.begin() + mid, bvh.order.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) {
                         return axisOf(bvh.centroids[a], axis) < axisOf(bvh.centroids[b], axis);
                     });
    const std::uint32_t left = std::uint32_t(bvh.nodes.size());
    bvh.nodes.push_back({});
    bvh.nodes.push_back({});
    bvh.nodes[node].left = left;
    bvh.nodes[node].right = left + 1;
    splitScanBvhNode(bvh, left, start, mid);
    splitScanBvhNode(bvh, left + 1, mid, end);
}

// Finds the nearest triangle with a distance strictly between tMin and tMax, in units of d's
// length. Without a hit, neither output is touched. An empty mesh has to return early, since its
// root has a count of zero and would pass for an inner node.
bool ScanBvh::closestHit(Vec3 o, Vec3 d, double tMin, double tMax, double& tOut, std::uint32_t& triOut) const
{
    if (nodes.empty() || order.empty()) return false;
    const double dv[3] = {d.x, d.y, d.z}, ov[3] = {o.x, o.y, o.z};
    double inv[3];
    // A zero component becomes 1e-30, which avoids an infinity and the NaN that zero times
    // infinity would give. The slab test then works for beams parallel to an axis.
    for (int a = 0; a < 3; ++a) inv[a] = 1.0 / (dv[a] == 0 ? 1e-30 : dv[a]);
    double best = tMax;
    bool hit = false;
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BvhNode& n = nodes[stack[--top]];
        // Starting `far` at the best hit so far skips boxes that lie entirely behind it.
        double near = 0, far = best;
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            double t0 = (n.boxMin[a] - ov[a]) * inv[a], t1 = (n.boxMax[a] - ov[a]) * inv[a];
            if (t0 > t1) std::swap(t0, t1);
            near = std::max(near, t0);
            far = std::min(far, t1);
            if (near > far) miss = true;
        }
        if (miss) continue;
        if (n.count == 0) {
            // An inner node takes one entry off and puts two on, so the stack grows by one per
            // level. Halving keeps a tree with 32-bit indices to about 30 levels, well under 64.
            if (top + 2 > 64) continue;
            stack[top++] = n.left;
            stack[top++] = n.right;
            continue;
        }
        for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
            const ScanTri& tr = (*mesh)[order[k]];
            const Vec3 e1 = tr.p1 - tr.p0, e2 = tr.p2 - tr.p0;
            const Vec3 q = cross(d, e2);
            // Möller–Trumbore test: u and v are the hit's barycentric coordinates. A determinant
            // near zero means the beam runs along the triangle's plane. Its sign is not checked,
            // so triangles are hit from both sides.
            const double det = dot(e1, q);
            if (std::fabs(det) < 1e-12) continue;
            const Vec3 s = o - tr.p0;
            const double u = dot(s, q) / det;
            if (u < 0 || u > 1) continue;
            const Vec3 r = cross(s, e1);
            const double v = dot(d, r) / det;
            if (v < 0 || u + v > 1) continue;
            const double t = dot(e2, r) / det;
            if (t > tMin && t < best) {
                best = t;
                triOut = order[k];
                hit = true;
            }
        }
    }
    if (hit) tOut = best;
    return hit;
}

}  // namespace zelt

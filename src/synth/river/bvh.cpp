/*
 * Prepares a finished scene for ray casting in two ways. Bvh::build makes a flat node array by
 * recursive median splits and Bvh::intersect walks it with a small stack, while buildBlocks tiles
 * the ground and files crowns, rods and wires under each block their bounds touch. Triangles stay
 * out of the blocks and count only towards the scene's top, read from the tree's root box, so the
 * tree has to be built before the blocks. The tree holds a pointer to the scene and indices into
 * its triangles: the scene must outlive it and its triangle list must not change.
 */
#include "synth/river/bvh.h"

#include "synth/river/parallel.h"
#include "synth/river/scene.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

// Starts triIndex in plain order and lets buildNode permute it, so a leaf can name one contiguous
// run while the scene's own triangles keep their places.
void Bvh::build(const Scene& s)
{
    scene = &s;
    const std::size_t n = s.triangles.size();
    triIndex.resize(n);
    centroids.resize(3 * n);
    for (std::size_t k = 0; k < n; ++k) {
        triIndex[k] = std::uint32_t(k);
        const Triangle& t = s.triangles[k];
        for (int a = 0; a < 3; ++a) centroids[3 * k + std::size_t(a)] = (t.a[a] + t.b[a] + t.c[a]) / 3.0f;
    }
    nodes.clear();
    nodes.reserve(n / 2 + 16);
    // The root exists even without triangles. It then has count 0 and both children at 0, so
    // readers must test triIndex, not just nodes, before using it.
    nodes.push_back(BvhNode{});
    if (n > 0) buildNode(0, 0, std::uint32_t(n));
    centroids.clear();
    centroids.shrink_to_fit();
}

// Works on the half-open range [first, last) of triIndex. Ten triangles split into 5 and 5, then
// each five into 2 and 3, which gives four leaves and seven nodes.
void Bvh::buildNode(std::uint32_t node, std::uint32_t first, std::uint32_t last)
{
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    // The split axis comes from the spread of the centroids, not of the boxes, so one long
    // triangle cannot steer it.
    float clo[3] = {1e30f, 1e30f, 1e30f}, chi[3] = {-1e30f, -1e30f, -1e30f};
    for (std::uint32_t k = first; k < last; ++k) {
        const Triangle& t = scene->triangles[triIndex[k]];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min({lo[a], t.a[a], t.b[a], t.c[a]});
            hi[a] = std::max({hi[a], t.a[a], t.b[a], t.c[a]});
            const float c = centroids[3 * std::size_t(triIndex[k]) + std::size_t(a)];
            clo[a] = std::min(clo[a], c);
            chi[a] = std::max(chi[a], c);
        }
    }
    BvhNode& n = nodes[node];
    // The margin gives flat boxes some thickness and keeps rounding in the slab test from losing a
    // triangle that lies on its box's face.
    n.minX = lo[0] - 0.001f, n.minY = lo[1] - 0.001f, n.minZ = lo[2] - 0.001f;
    n.maxX = hi[0] + 0.001f, n.maxY = hi[1] + 0.001f, n.maxZ = hi[2] + 0.001f;
    if (last - first <= 4) {
        n.first = first;
        n.count = last - first;
        return;
    }
    const float ex = chi[0] - clo[0], ey = chi[1] - clo[1], ez = chi[2] - clo[2];
    const int axis = ex >= ey && ex >= ez ? 0 : ey >= ez ? 1 : 2;
    const std::uint32_t mid = (first + last) / 2;
    // Equal centroids are ordered by triangle index, so the split is the same whatever the library's selection.
    std::nth_element(triIndex.begin() + first, triIndex.begin() + mid, triIndex.begin() + last,
                     [&](std::uint32_t a, std::uint32_t b) {
                         const float ca = centroids[3 * std::size_t(a) + std::size_t(axis)];
                         const float cb = centroids[3 * std::size_t(b) + std::size_t(axis)];
                         return ca < cb || (ca == cb && a < b);
                     });
    const std::uint32_t left = std::uint32_t(nodes.size());
    nodes.push_back(BvhNode{});
    nodes.push_back(BvhNode{});
    // The node is looked up again by index because push_back may have moved the array and left the
    // reference n dangling.
    nodes[node].left = left;
    nodes[node].right = left + 1;
    buildNode(left, first, mid);
    buildNode(left + 1, mid, last);
}

// Runs a slab test on each box and a Möller-Trumbore test on each triangle of a leaf. Distances
// are in lengths of the direction vector, which need not be a unit vector. The two outputs are
// written only when the result is true.
bool Bvh::intersect(double ox, double oy, double oz, double dx, double dy, double dz, double tMax, double when,
                    double& tHit, std::uint32_t& triangle) const
{
    if (triIndex.empty()) return false;
    const double o[3] = {ox, oy, oz}, d[3] = {dx, dy, dz};
    double inv[3];
    // A zero component becomes 1e-30 so that its inverse stays finite; an origin exactly on a box
    // plane would otherwise give 0 times infinity, a NaN.
    for (int a = 0; a < 3; ++a) inv[a] = 1.0 / (d[a] == 0 ? 1e-30 : d[a]);
    double best = tMax;
    bool found = false;
    std::uint32_t bestTri = 0;
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BvhNode& n = nodes[stack[--top]];
        const float bmin[3] = {n.minX, n.minY, n.minZ}, bmax[3] = {n.maxX, n.maxY, n.maxZ};
        // Starting farT at the best hit so far prunes boxes that lie wholly behind it. The
        // comparison below is strict, so a box entered exactly at that distance is still opened
        // and can settle a tie.
        double nearT = 0, farT = best;
        bool skip = false;
        for (int a = 0; a < 3 && !skip; ++a) {
            double t0 = (bmin[a] - o[a]) * inv[a], t1 = (bmax[a] - o[a]) * inv[a];
            if (t0 > t1) std::swap(t0, t1);
            nearT = std::max(nearT, t0);
            farT = std::min(farT, t1);
            skip = nearT > farT;
        }
        if (skip) continue;
        if (n.count > 0) {
            for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
                const std::uint32_t ti = triIndex[k];
                const Triangle& tr = scene->triangles[ti];
                const double A[3] = {tr.a[0], tr.a[1], tr.a[2]};
                const double e1[3] = {tr.b[0] - A[0], tr.b[1] - A[1], tr.b[2] - A[2]};
                const double e2[3] = {tr.c[0] - A[0], tr.c[1] - A[1], tr.c[2] - A[2]};
                const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                                     d[0] * e2[1] - d[1] * e2[0]};
                const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
                // A determinant near zero means a ray parallel to the triangle or a triangle
                // without area. Taking the absolute value lets both faces count as hits.
                if (std::abs(det) < 1e-12) continue;
                const double s[3] = {o[0] - A[0], o[1] - A[1], o[2] - A[2]};
                const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
                if (u < 0 || u > 1) continue;
                const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                                     s[0] * e1[1] - s[1] * e1[0]};
                const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
                if (v < 0 || u + v > 1) continue;
                const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
                if (t <= 1e-4 || t > best) continue;
                if (t == best && (!found || ti > bestTri)) continue;  // below tMax; equal t: the lower index
                const Material& m = scene->materials[tr.material];
                // Presence is tested before best shrinks, so an absent triangle does not hide a
                // present one behind it.
                if (!presentAt(m.presentFrom, m.presentUntil, when)) continue;
                best = t;
                bestTri = ti;
                found = true;
            }
        } else if (top < 62) {
            // Each inner node takes one entry off the stack and adds two, so the stack grows by
            // one per level. Halving a 32-bit range down to four gives about 30 levels, well under
            // the limit.
            stack[top++] = n.left;
            stack[top++] = n.right;
        }
    }
    if (found) {
        tHit = best;
        triangle = bestTri;
    }
    return found;
}

// Writes only the entries of row by, so different rows can run in parallel.
void groundTopRow(Scene& s, int by)
{
    for (int bx = 0; bx < s.blocksX; ++bx) {
        double m = -1e30;
        // The last node is included and shared with the next block, because the cells at the
        // border reach it. With 16 cells per block, block 0 covers nodes 0 to 16 and block 1 nodes
        // 16 to 32.
        const int i0 = bx * s.blockCells, i1 = std::min((bx + 1) * s.blockCells, s.nx - 1);
        const int j0 = by * s.blockCells, j1 = std::min((by + 1) * s.blockCells, s.ny - 1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const std::size_t k = s.node(i, j);
                m = std::max(m, double(s.ground[k]));
                if (s.waterId[k] != 0) m = std::max(m, s.waterBase[k] + s.maxLevelOffset);
            }
        s.groundTop[std::size_t(by) * std::size_t(s.blocksX) + std::size_t(bx)] = float(m) + 0.01f;
    }
}

// A counting sort in two passes: count per block, then fill. Block b owns items[start[b]] up to
// items[start[b + 1]], in ascending item order, and an item spanning several blocks is listed in
// each. Since bounds runs twice per item, it must give the same answer both times. blockTop must
// already be sized, as it is raised here.
void bucketIntoBlocks(Scene& s, std::uint64_t count, const BlockBounds& bounds, std::vector<std::uint32_t>& start,
                      std::vector<std::uint32_t>& items)
{
    const std::size_t B = std::size_t(s.blocksX) * std::size_t(s.blocksY);
    const double size = s.blockCells * s.cell;
    start.assign(B + 1, 0);
    struct Span {
        int c0, c1, r0, r1;
    };
    auto span = [&](std::uint64_t i, Span& out, double& top) {
        double x0, y0, x1, y1;
        bounds(i, x0, y0, x1, y1, top);
        // Items wholly off the site are dropped; those partly off it are clamped to the border
        // blocks.
        if (x1 < 0 || y1 < 0 || x0 > s.siteLength || y0 > s.siteWidth) return false;
        auto cellOf = [&](double v, int n) { return std::clamp(int(std::floor(v / size)), 0, n - 1); };
        out = {cellOf(x0, s.blocksX), cellOf(x1, s.blocksX), cellOf(y0, s.blocksY), cellOf(y1, s.blocksY)};
        return true;
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        Span sp;
        double top = 0;
        if (!span(i, sp, top)) continue;
        for (int r = sp.r0; r <= sp.r1; ++r)
            for (int c = sp.c0; c <= sp.c1; ++c) {
                const std::size_t b = std::size_t(r) * std::size_t(s.blocksX) + std::size_t(c);
                ++start[b];
                s.blockTop[b] = std::max(s.blockTop[b], float(top));
            }
    }
    std::uint32_t total = 0;
    // Turns counts into offsets: 2, 0, 3 becomes 0, 2, 2, with the total 5 in the extra last
    // entry.
    for (std::size_t b = 0; b <= B; ++b) {
        const std::uint32_t here = b < B ? start[b] : 0;
        start[b] = total;
        total += here;
    }
    items.assign(total, 0);
    std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
    for (std::uint64_t i = 0; i < count; ++i) {
        Span sp;
        double top = 0;
        if (!span(i, sp, top)) continue;
        for (int r = sp.r0; r <= sp.r1; ++r)
            for (int c = sp.c0; c <= sp.c1; ++c)
                items[cursor[std::size_t(r) * std::size_t(s.blocksX) + std::size_t(c)]++] = std::uint32_t(i);
    }
}

void buildBlocks(Scene& s, const Bvh& bvh)
{
    // A cell of 0.5 gives 16 cells per block; a cell of 4 would give 2 and is raised to 4.
    s.blockCells = std::max(int(std::lround(8 / s.cell)), 4);
    // Rounds up over the nx - 1 cells between nodes: with 16 cells per block, 33 nodes give 2
    // blocks and 34 give 3.
    s.blocksX = (s.nx - 2) / s.blockCells + 1;
    s.blocksY = (s.ny - 2) / s.blockCells + 1;
    const std::size_t B = std::size_t(s.blocksX) * std::size_t(s.blocksY);
    s.groundTop.assign(B, -1e30f);
    parallelRows(s.blocksY, [&](std::int64_t by) { groundTopRow(s, int(by)); }, 4);
    // blockTop starts from the ground and is then raised by the three bucket calls, so this copy
    // must come after the rows and before them.
    s.blockTop = s.groundTop;
    bucketIntoBlocks(
        s, s.crowns.size(),
        [&](std::uint64_t i, double& x0, double& y0, double& x1, double& y1, double& top) {
            const Crown& c = s.crowns[i];
            x0 = c.cx - c.radiusH, y0 = c.cy - c.radiusH, x1 = c.cx + c.radiusH, y1 = c.cy + c.radiusH;
            top = c.cz + c.radiusV;
        },
        s.crownStart, s.crownItems);
    bucketIntoBlocks(
        s, s.rods.size(),
        [&](std::uint64_t i, double& x0, double& y0, double& x1, double& y1, double& top) {
            const Rod& r = s.rods[i];
            x0 = std::min(r.x0, r.x1) - r.radius, y0 = std::min(r.y0, r.y1) - r.radius;
            x1 = std::max(r.x0, r.x1) + r.radius, y1 = std::max(r.y0, r.y1) + r.radius;
            top = std::max(r.z0, r.z1) + r.radius;
        },
        s.rodStart, s.rodItems);
    bucketIntoBlocks(
        s, s.wires.size(),
        [&](std::uint64_t i, double& x0, double& y0, double& x1, double& y1, double& top) {
            const Wire& w = s.wires[i];
            x0 = std::min(w.x0, w.x1) - 0.3, y0 = std::min(w.y0, w.y1) - 0.3;
            x1 = std::max(w.x0, w.x1) + 0.3, y1 = std::max(w.y0, w.y1) + 0.3;
            top = std::max(w.z0, w.z1) + 0.3;
        },
        s.wireStart, s.wireItems);
    double top = -1e30;
    for (float v : s.blockTop) top = std::max(top, double(v));
    // Without triangles the root box is all zeros and would wrongly lift the top of a scene lying
    // below 0.
    if (!bvh.nodes.empty() && !bvh.triIndex.empty()) top = std::max(top, double(bvh.nodes[0].maxZ));
    s.sceneTop = top + 0.5;
    double bottom = 1e30;
    for (float g : s.ground) bottom = std::min(bottom, double(g));
    s.sceneBottom = bottom - 1;
}

}  // namespace zelt::synth::river

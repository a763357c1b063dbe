// One downward ray through the scene: the nearest triangle from the hierarchy, then a walk over the blocks
// along the ray testing crowns, rods, wires and the terrain, the nearest answer winning.
#include "synth/river/bvh.h"
#include "synth/river/noise.h"
#include "synth/river/ray_caster.h"
#include "synth/river/scene.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {
namespace {

struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// The ray's state in the walk: what was found so far and the interval of the current block.
struct Walk {
    V3 o, d;
    double tEnter = 0, tOut = 0, best = 0;
    Hit recorded;
    bool has = false;
    double upper() const { return std::min(best, tOut); }
    void record(const Hit& h)
    {
        recorded = h;
        has = true;
        best = h.range;
    }
};

// Scaling z by radiusH / radiusV turns the ellipsoid into a sphere while leaving distances along
// the ray unchanged, so the roots serve directly as ranges. The scaled direction is no longer of
// unit length, hence the division by A. The march covers just the part inside both the crown and
// the current block.
void testCrown(const RayCaster& rc, const Crown& c, Walk& w, Rng& rng)
{
    const double k = c.radiusH / c.radiusV;
    V3 p = sub(w.o, {c.cx, c.cy, c.cz});
    p.z *= k;
    V3 q = w.d;
    q.z *= k;
    const double B = dot(p, q), A = dot(q, q), C = dot(p, p) - double(c.radiusH) * c.radiusH;
    const double disc = B * B - A * C;
    if (disc <= 0) return;
    const double root = std::sqrt(disc);
    const double lo = std::max(w.tEnter, (-B - root) / A);
    const double hi = std::min(w.upper(), (root - B) / A);
    if (lo >= hi) return;
    // Draws the optical depth at which the ray stops, by an exponential law: a draw of 0.5 gives
    // 0.69. The factor just below 1 keeps the logarithm finite, at most about 13.8. Since such a
    // law has no memory, a new draw in the next block gives practically the same odds as carrying
    // the depth over.
    const double target = -std::log(1 - 0.999999 * rng.uniform());
    double depth = 0;
    // The random start within one step keeps returns from lining up in layers 0.2 apart.
    for (double t = lo + 0.2 * rng.uniform(); t < hi; t += 0.2) {
        const V3 P{w.o.x + t * w.d.x, w.o.y + t * w.d.y, w.o.z + t * w.d.z};
        const double X = (P.x - c.cx) / c.radiusH, Y = (P.y - c.cy) / c.radiusH, Z = (P.z - c.cz) / c.radiusV;
        // Noise makes the outline ragged. As the march never leaves the ellipsoid, the noise can
        // cut into the crown but not push it outwards.
        const double rr = (1 + 0.22 * valueNoise3(1.7 * X + 3.1, 1.7 * Y, 1.7 * Z, c.seed)) * std::sqrt(X * X + Y * Y + Z * Z);
        if (rr >= 1) continue;
        const double G = std::clamp((rr - 0.35) / 0.45, 0.0, 1.0);
        const double m = std::clamp(
            0.55 + 0.9 * valueNoise3(c.clump * P.x, c.clump * P.y, c.clump * P.z, c.seed ^ 0x51ED27u), 0.0, 1.5);
        // Leaves are thin in the core and dense towards the shell: the weight rises smoothly from
        // 0.2 at rr 0.35 to 1 at rr 0.8, and is 0.6 halfway at 0.575. The last 0.2 is the step
        // length and must match the loop's.
        depth += (0.2 + 0.8 * G * G * (3 - 2 * G)) * (0.5 * c.density) * m * 0.2;
        if (depth < target) continue;
        Hit h;
        h.range = t;
        h.surface = 37;
        h.cls = c.cls;
        h.strength = 1;
        if (rr < 0.45 && rng.uniform() < 0.3) {
            h.kind = std::uint8_t(HitKind::wood);
            h.r = 94, h.g = 74, h.b = 54;
            h.reflectance = 0.35f;
        } else {
            h.kind = std::uint8_t(HitKind::foliage);
            h.r = c.r, h.g = c.g, h.b = c.b;
            h.reflectance = 0.5f;
        }
        h.incidence = float(0.45 + 0.55 * rng.uniform());
        h.variation = 0.35f;
        h.shade = float(0.55 + 0.45 * std::clamp(0.5 + 0.5 * (0.3 * (X * rc.sunX + Y * rc.sunY) + 0.8 * Z), 0.0, 1.0));
        w.record(h);
        return;
    }
}

// Solves for the near side of a cylinder without end caps. The formulas need a ray direction of
// unit length, since den is then the squared rod length times the squared sine of the angle
// between them. It nears zero for a parallel ray or a rod without length, and both are skipped.
void testRod(const Rod& r, Walk& w)
{
    const V3 a{double(r.x1) - r.x0, double(r.y1) - r.y0, double(r.z1) - r.z0};
    const V3 wv = sub(w.o, {r.x0, r.y0, r.z0});
    const double L2 = dot(a, a), ad = dot(w.d, a), den = L2 - ad * ad;
    if (std::abs(den) < 1e-9) return;
    const double aw = dot(a, wv);
    const double Q = dot(w.d, wv) * L2 - aw * ad;
    const double disc = Q * Q - (dot(wv, wv) * L2 - aw * aw - double(r.radius) * r.radius * L2) * den;
    if (disc < 0) return;
    const double t = (-Q - std::sqrt(disc)) / den;
    if (t < w.tEnter || t > w.upper()) return;
    // This is the position on the axis multiplied by the rod's length, so the far end is at L2,
    // not at 1.
    const double along = t * ad + aw;
    if (along < 0 || along > L2) return;
    Hit h;
    h.range = t;
    h.kind = std::uint8_t(HitKind::wood);
    h.cls = r.cls;
    h.surface = r.cls == 15 ? 34 : 36;
    h.r = r.r, h.g = r.g, h.b = r.b;
    h.reflectance = r.cls == 15 ? 0.45f : 0.35f;
    h.incidence = 0.7f;
    h.variation = 0.3f;
    h.shade = 0.8f;
    h.strength = 1;
    w.record(h);
}

// Finds the closest approach of ray and wire instead of an exact crossing, as a wire is far too
// thin to be met by a line. It also relies on a direction of unit length.
void testWire(const Wire& wi, Walk& w, Rng& rng)
{
    const V3 a{double(wi.x1) - wi.x0, double(wi.y1) - wi.y0, double(wi.z1) - wi.z0};
    const V3 p0{wi.x0, wi.y0, wi.z0};
    const V3 wv = sub(w.o, p0);
    const double ad = dot(a, w.d), den = dot(a, a) - ad * ad;
    if (den < 1e-12) return;
    const double wd = dot(wv, w.d);
    const double s = std::clamp((dot(a, wv) - ad * wd) / den, 0.0, 1.0);
    const double t = ad * s - wd;
    if (t < w.tEnter || t > w.upper()) return;
    const V3 onRay{w.o.x + t * w.d.x, w.o.y + t * w.d.y, w.o.z + t * w.d.z};
    const V3 onWire{p0.x + s * a.x, p0.y + s * a.y, p0.z + s * a.z};
    const V3 g = sub(onRay, onWire);
    const double gap = std::sqrt(dot(g, g));
    // The reach widens with range while the chance of an answer falls. For radius 0.014, at range
    // 100 the reach is 0.04 and the chance is capped at 1; at 1000 the reach is 0.274 and the
    // chance about 0.38.
    const double reach = 0.00026 * t + wi.radius;
    if (gap > reach) return;
    if (rng.uniform() > std::min(2.5 * wi.radius / reach + 0.25, 1.0)) return;
    Hit h;
    h.range = t;
    h.kind = std::uint8_t(HitKind::wire);
    h.cls = wi.cls;
    h.surface = 33;
    h.r = 70, h.g = 70, h.b = 72;
    h.reflectance = 0.45f;
    h.incidence = 0.8f;
    h.variation = 0;
    h.shade = 1;
    h.strength = 0.6f;
    w.record(h);
}

}  // namespace

bool RayCaster::cast(double ox, double oy, double oz, double dx, double dy, double dz, int mission, double when,
                     Rng& rng, bool vertical, Hit& hit) const
{
    const Scene& s = *scene;
    // Level, rising and nearly level rays are refused, so every later division by dz has a clearly
    // negative divisor.
    if (dz > -0.05) return false;
    double tEnter = oz > s.sceneTop ? (s.sceneTop - oz) / dz : 0;
    double tExit = (s.sceneBottom - oz) / dz;
    // Narrows the interval to the site along one axis. It returns false just for a ray parallel to
    // the axis limits and outside them; for other misses the interval ends up empty, which the
    // test after the two calls catches. The 1e-6 keeps the exit point inside the last cell.
    auto slab = [&](double o, double d, double extent) {
        if (std::abs(d) < 1e-12) return !(o < 0 || o > extent - 1e-6);
        double t0 = (0 - o) / d, t1 = (extent - 1e-6 - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        tEnter = std::max(tEnter, t0);
        tExit = std::min(tExit, t1);
        return true;
    };
    if (!slab(ox, dx, s.siteLength) || !slab(oy, dy, s.siteWidth) || tExit <= tEnter) return false;
    double triT = 0;
    std::uint32_t tri = 0;
    const bool hasTri = bvh->intersect(ox, oy, oz, dx, dy, dz, tExit, when, triT, tri);
    // The walk now ends at the triangle, so it looks only for something nearer.
    if (hasTri) tExit = triT;

    Walk w;
    w.o = {ox, oy, oz};
    w.d = {dx, dy, dz};
    w.tEnter = tEnter;
    w.best = tExit;
    // A tiny push past the entry point picks the block being entered, not the one behind the
    // border.
    const double t0 = tEnter + 1e-7;
    int bx = std::clamp(int((ox + t0 * dx) / blockSize), 0, s.blocksX - 1);
    int by = std::clamp(int((oy + t0 * dy) / blockSize), 0, s.blocksY - 1);
    const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
    // tMax is the ray distance to the next block border on an axis and tDelta the distance between
    // borders. The 1e30 means never: a vertical ray handles its one block, then gets tEnter 1e30
    // and the loop ends.
    double tDeltaX = 1e30, tMaxX = 1e30, tDeltaY = 1e30, tMaxY = 1e30;
    if (std::abs(dx) > 1e-12) {
        tDeltaX = blockSize / std::abs(dx);
        tMaxX = ((bx + (dx > 0 ? 1 : 0)) * blockSize - ox) / dx;
    }
    if (std::abs(dy) > 1e-12) {
        tDeltaY = blockSize / std::abs(dy);
        tMaxY = ((by + (dy > 0 ? 1 : 0)) * blockSize - oy) / dy;
    }
    // Ground or water surface height at (x, y) for this mission, and whether it is water.
    auto surfaceAt = [&](double x, double y, bool& wet) {
        const double g = s.groundHeight(x, y);
        const std::uint64_t node = s.cellIndex(x, y);
        const int k = s.waterId[node];
        if (k != 0) {
            const double level = s.waterBase[node] + s.levelOffset[k][mission];
            if (level > g) {
                wet = true;
                return level;
            }
        }
        wet = false;
        return g;
    };
    auto below = [&](double t) {
        bool wet = false;
        return oz + t * dz <= surfaceAt(ox + t * dx, oy + t * dy, wet);
    };
    bool done = false;
    while (w.tEnter < tExit && bx >= 0 && bx < s.blocksX && by >= 0 && by < s.blocksY && !done) {
        const std::size_t b = std::size_t(by) * std::size_t(s.blocksX) + std::size_t(bx);
        w.tOut = std::min({tExit, tMaxX, tMaxY});
        const double zOut = oz + w.tOut * dz;
        // The ray descends, so its lowest point in the block is where it leaves. If even that lies
        // above the block's top, nothing listed there can be hit.
        if (s.blockTop[b] >= zOut) {
            for (std::uint32_t k = s.crownStart[b]; k < s.crownStart[b + 1]; ++k) testCrown(*this, s.crowns[s.crownItems[k]], w, rng);
            for (std::uint32_t k = s.rodStart[b]; k < s.rodStart[b + 1]; ++k) testRod(s.rods[s.rodItems[k]], w);
            for (std::uint32_t k = s.wireStart[b]; k < s.wireStart[b + 1]; ++k) testWire(s.wires[s.wireItems[k]], w, rng);
        }
        if (s.groundTop[b] >= zOut) {
            // Above groundTop there is nothing to cross, so sampling starts where the ray comes
            // down to that height, or at the block entry if that is later.
            const double tTop = std::max((s.groundTop[b] - oz) / dz, w.tEnter);
            const double tEnd = w.upper();
            if (tEnd > tTop) {
                bool crossed = false;
                double F = tTop;
                if (below(tTop)) {
                    crossed = true;
                } else {
                    // Samples lie at most 0.6 of a cell apart on the ground plan, so ridges are
                    // not stepped over easily. A steep ray moves little sideways and may need a
                    // single sample.
                    const int n = std::max(1, int(std::ceil(std::hypot(dx, dy) * (tEnd - tTop) / (0.6 * s.cell))));
                    double lo = tTop;
                    for (int i = 1; i <= n; ++i) {
                        const double ti = tTop + (tEnd - tTop) * i / n;
                        if (!below(ti)) {
                            lo = ti;
                            continue;
                        }
                        double hi = ti;
                        // lo stays above the surface and hi on or below it; twelve halvings shrink
                        // the gap to 1/4096 of a sample step.
                        for (int r = 0; r < 12; ++r) {
                            const double mid = (lo + hi) / 2;
                            if (below(mid))
                                hi = mid;
                            else
                                lo = mid;
                        }
                        F = hi;
                        crossed = true;
                        break;
                    }
                }
                if (crossed) {
                    bool wet = false;
                    surfaceAt(ox + F * dx, oy + F * dy, wet);
                    Hit g;
                    if (groundResponse(ox, oy, oz, dx, dy, dz, F, wet, mission, rng, vertical, g)) {
                        w.record(g);
                        w.best = std::min(g.range, F);
                        done = true;
                        break;
                    }
                    // A surface that gives no answer ends the ray. Returning here stops a triangle
                    // lying behind the surface from being reported instead.
                    if (!w.has) return false;
                    done = true;
                    break;
                }
            }
        }
        // Later blocks start beyond this hit, so nothing in them can be nearer.
        if (w.has && w.tOut >= w.best) break;
        if (tMaxY > tMaxX) {
            bx += stepX;
            w.tEnter = tMaxX;
            tMaxX += tDeltaX;
        } else {
            by += stepY;
            w.tEnter = tMaxY;
            tMaxY += tDeltaY;
        }
    }
    // The walk stopped at triT, yet a ground answer may set its range beyond the crossing, as the
    // river bed does, so the ranges are compared again.
    if (hasTri && (!w.has || w.recorded.range > triT)) {
        const Triangle& tr = s.triangles[tri];
        const Material& mat = s.materials[tr.material];
        const SurfaceKind& row = surfaceKinds[mat.kind < kSurfaceKindCount ? mat.kind : 1];
        const V3 A{tr.a[0], tr.a[1], tr.a[2]};
        V3 n = cross(sub({tr.b[0], tr.b[1], tr.b[2]}, A), sub({tr.c[0], tr.c[1], tr.c[2]}, A));
        const double len = std::sqrt(dot(n, n));
        // A triangle without area has no normal, so straight up stands in and avoids a division by
        // zero.
        n = len > 0 ? V3{n.x / len, n.y / len, n.z / len} : V3{0, 0, 1};
        hit.range = triT;
        hit.kind = std::uint8_t(HitKind::structure);
        hit.cls = mat.cls;
        hit.surface = mat.kind;
        hit.r = mat.r, hit.g = mat.g, hit.b = mat.b;
        hit.reflectance = row.reflectance;
        hit.variation = row.variation;
        hit.strength = 1;
        const double nd = dot(n, w.d);
        hit.incidence = float(std::max(std::abs(nd), 0.1));
        // The normal is turned against the ray, so shading does not depend on the order of the
        // corners.
        if (nd >= 0) n = {-n.x, -n.y, -n.z};
        hit.shade = float(0.5 + 0.5 * std::max(n.x * sunX + n.y * sunY + n.z * sunZ, 0.0) / std::max(sunZ, 0.2));
        return true;
    }
    if (!w.has) return false;
    hit = w.recorded;
    return true;
}

}  // namespace zelt::synth::river

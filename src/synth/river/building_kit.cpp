// Buildings and the site tools of everything placed in the valley: cylinders, wings with their roofs, the
// building record with its outlines from the union of its wings, footprint stamps, ground levelling, site
// tests and ground statistics under a rectangle.
#include "synth/river/builder.h"
#include "synth/river/ray_caster.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

// Builds houses and other structures as triangles and keeps the ground, the footprint map and the
// truth lines in step with them. Frame maps a rectangle's own length and width coordinates to the
// site, and nearly every routine here works through it. addWing emits the mesh of one wing and
// returns its record; addBuilding merges the records into outlines, stamps the footprint and
// stores the building. siteIsClear later reads those stamps, so buildings placed earlier block
// later sites.
struct Frame {
    Vec2 c, u, v;
    Vec2 at(double s, double t) const { return c + s * u + t * v; }
    Vec3 at(double s, double t, double z) const
    {
        const Vec2 p = at(s, t);
        return {p.x, p.y, z};
    }
};

// v is u turned a quarter counter-clockwise, and both have unit length, so s and t are metres
// along the rectangle's length and width.
Frame frameOf(Vec2 centre, double angle)
{
    const Vec2 u{std::cos(angle), std::sin(angle)};
    return {centre, u, {-u.y, u.x}};
}

}  // namespace

// The comparison is with the last kept value, not the neighbour: 0, 0.00008 and 0.00016 become 0
// and 0.00016. This stops wing edges that differ only by rounding from making sliver cells in
// unionOutlines.
void sortUnique(std::vector<double>& values)
{
    std::sort(values.begin(), values.end());
    std::vector<double> kept;
    for (double v : values)
        if (kept.empty() || v > kept.back() + 1e-4) kept.push_back(v);
    values = std::move(kept);
}

// Extends every rectangle edge to a grid line, marks the covered cells and chains the borders
// between filled and empty cells into rings. Rectangles (0,0)-(4,2) and (2,0)-(4,5) give 2 by 2
// cells, three of them filled, and one L-shaped ring of 6 corners. Without any area the result is
// empty.
std::vector<std::vector<Vec2>> unionOutlines(const std::vector<Rect>& rects)
{
    std::vector<double> xs, ys;
    for (const Rect& r : rects) {
        xs.push_back(r.x0), xs.push_back(r.x1);
        ys.push_back(r.y0), ys.push_back(r.y1);
    }
    sortUnique(xs);
    sortUnique(ys);
    const int nx = int(xs.size()) - 1, ny = int(ys.size()) - 1;
    if (nx < 1 || ny < 1) return {};
    std::vector<char> filled(std::size_t(nx) * std::size_t(ny), 0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Rectangle edges are grid lines, up to the merging tolerance, so a cell lies wholly
            // inside or outside and its centre can speak for it.
            const double cx = 0.5 * (xs[i] + xs[i + 1]), cy = 0.5 * (ys[j] + ys[j + 1]);
            for (const Rect& r : rects)
                if (r.x0 < cx && cx < r.x1 && r.y0 < cy && cy < r.y1) {
                    filled[std::size_t(j) * nx + i] = 1;
                    break;
                }
        }
    // Cells beyond the grid count as empty, which gives the outer rim its edges.
    auto full = [&](int i, int j) { return i >= 0 && j >= 0 && i < nx && j < ny && filled[std::size_t(j) * nx + i]; };
    struct Edge {
        int a, b;  // corner ids j * (nx + 1) + i
    };
    const int stride = nx + 1;
    auto id = [&](int i, int j) { return j * stride + i; };
    std::vector<Edge> edges;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            if (!full(i, j)) continue;
            // Edges run with the filled cell on their left; this is what makes outer rings
            // counter-clockwise and holes clockwise. A side shared by two filled cells yields no
            // edge.
            if (!full(i, j - 1)) edges.push_back({id(i, j), id(i + 1, j)});
            if (!full(i + 1, j)) edges.push_back({id(i + 1, j), id(i + 1, j + 1)});
            if (!full(i, j + 1)) edges.push_back({id(i + 1, j + 1), id(i, j + 1)});
            if (!full(i - 1, j)) edges.push_back({id(i, j + 1), id(i, j)});
        }
    std::vector<char> used(edges.size(), 0);
    std::vector<std::vector<Vec2>> polygons;
    for (std::size_t first = 0; first < edges.size(); ++first) {
        if (used[first]) continue;
        std::vector<Vec2> loop;
        std::size_t e = first;
        // Every corner has as many edges arriving as leaving, so the walk runs out of unused edges
        // only back where it started, unless the corner cap ends it first.
        while (true) {
            loop.push_back({xs[std::size_t(edges[e].a % stride)], ys[std::size_t(edges[e].a / stride)]});
            used[e] = 1;
            if (loop.size() >= 10000) break;
            std::size_t nextEdge = edges.size();
            for (std::size_t k = 0; k < edges.size(); ++k)
                if (!used[k] && edges[k].a == edges[e].b) {
                    nextEdge = k;
                    break;
                }
            if (nextEdge == edges.size()) break;
            e = nextEdge;
        }
        std::vector<Vec2> kept;
        const std::size_t n = loop.size();
        for (std::size_t k = 0; k < n; ++k) {
            const Vec2 p = loop[(k + n - 1) % n], c = loop[k], q = loop[(k + 1) % n];
            // The cross product of the incoming and outgoing steps is zero on a straight run. In
            // the L above, (2,0) gives 0 and is dropped, while (4,0) gives 2 * 2 = 4 and stays.
            if (std::abs((q.y - c.y) * (c.x - p.x) - (c.y - p.y) * (q.x - c.x)) > 1e-9) kept.push_back(c);
        }
        if (kept.size() >= 4) polygons.push_back(std::move(kept));
    }
    return polygons;
}

// A prism with flat sides, open below, and open above unless topCap is set. Corners run
// counter-clockwise seen from outside, and from above on the cap, so the faces point outwards.
void Builder::addCylinder(Vec2 centre, double radius, double z0, double z1, int segments, int material, bool topCap)
{
    for (int i = 0; i < segments; ++i) {
        const double a0 = 2 * M_PI * i / segments, a1 = 2 * M_PI * (i + 1) / segments;
        const Vec2 q0 = centre + radius * Vec2{std::cos(a0), std::sin(a0)};
        const Vec2 q1 = centre + radius * Vec2{std::cos(a1), std::sin(a1)};
        addQuad({q0.x, q0.y, z0}, {q1.x, q1.y, z0}, {q1.x, q1.y, z1}, {q0.x, q0.y, z1}, material);
        if (topCap) {
            scene.triangles.push_back({{float(centre.x), float(centre.y), float(z1)},
                                       {float(q0.x), float(q0.y), float(z1)},
                                       {float(q1.x), float(q1.y), float(z1)},
                                       std::uint32_t(material)});
        }
    }
}

void Builder::addRidgeLine(Vec3 from, Vec3 to)
{
    TruthLine line;
    line.layer = "ROOF_RIDGES_TRUTH";
    line.points = {from, to};
    scene.truthLines.push_back(std::move(line));
}

// Emits walls and roof straight into the scene and returns the dimensions actually built, which
// can differ from the arguments: a hip may be turned, and a flat roof loses its overhang. The
// caller passes the returned wing on to addBuilding.
Wing Builder::addWing(Vec2 centre, double angle, double l, double m, double baseZ, double wallHeight, RoofKind roof,
                      double pitchDeg, double o, int roofSurface, int wallMaterial)
{
    // The hip's ridge runs along u with half-length l - m, so l must be the longer side. A 4 by 6
    // wing at angle 0 becomes 6 by 4 at 90 degrees; a gable keeps the direction it was given.
    if (roof == RoofKind::hip && l < m) {
        angle += M_PI / 2;
        std::swap(l, m);
    }
    // One draw for every wing and a second for roof surfaces 21 and 22 only. Adding, dropping or
    // reordering draws shifts the numbers that all later users of rng receive.
    double F = rng.range(0.74, 1.06);
    const SurfaceKind& k = surfaceKinds[roofSurface];
    int r = k.r, g = k.g, b = k.b;
    if (roofSurface == 21) {
        if (rng.uniform() < 0.25) r = 136, g = 108, b = 92;
    } else if (roofSurface == 22) {
        if (rng.uniform() < 0.3) {
            r = 150, g = 92, b = 70;
            F = 1;
        }
    }
    // The factor can exceed 1, hence the cap: 250 * 1.06 would give 265.
    const int roofMaterial =
        addMaterial(roofSurface, 6, std::min(int(r * F), 255), std::min(int(g * F), 255), std::min(int(b * F), 255));
    const Frame P = frameOf(centre, angle);
    // Walls start 0.8 m below the base so that they still meet the ground where it falls away.
    const double zb = baseZ - 0.8, eave = baseZ + wallHeight;
    const double ring[5][2] = {{-l, -m}, {l, -m}, {l, m}, {-l, m}, {-l, -m}};
    for (int s = 0; s < 4; ++s) {
        const double *p = ring[s], *q = ring[s + 1];
        addQuad(P.at(p[0], p[1], zb), P.at(q[0], q[1], zb), P.at(q[0], q[1], eave), P.at(p[0], p[1], eave),
                wallMaterial);
    }
    // The roof plane passes through the wall top and continues down over the overhang. With a 45
    // degree pitch, m = 4, o = 0.5 and the eave at 103, the gable ridge is at 107 and the roof
    // edge at 102.5.
    const double tanP = std::tan(pitchDeg * M_PI / 180), Lo = l + o, Wo = m + o, zo = eave - tanP * o;
    double ridgeZ = eave;
    double storedOverhang = o;
    auto triangle = [&](Vec3 a, Vec3 b2, Vec3 c, int material) {
        scene.triangles.push_back({{float(a.x), float(a.y), float(a.z)},
                                   {float(b2.x), float(b2.y), float(b2.z)},
                                   {float(c.x), float(c.y), float(c.z)},
                                   std::uint32_t(material)});
    };
    if (roof == RoofKind::flat) {
        ridgeZ = eave + 0.12;
        addQuad(P.at(-l, -m, ridgeZ), P.at(l, -m, ridgeZ), P.at(l, m, ridgeZ), P.at(-l, m, ridgeZ), roofMaterial);
        // Each parapet is 0.16 m thick and centred 0.08 m inside the wall line, so its outer face
        // is flush with the wall.
        const Vec2 parapets[4][2] = {{-(m - 0.08) * P.v, {l, 0.08}},
                                     {-(l - 0.08) * P.u, {0.08, m}},
                                     {(m - 0.08) * P.v, {l, 0.08}},
                                     {(l - 0.08) * P.u, {0.08, m}}};
        for (const auto& pp : parapets)
            addOrientedBox(centre + pp[0], angle, pp[1].x, pp[1].y, ridgeZ, ridgeZ + 0.45, wallMaterial);
        // The flat roof ends at the walls, so a stored overhang would make the roof outline larger
        // than the mesh.
        storedOverhang = 0;
    } else if (roof == RoofKind::gable) {
        ridgeZ = eave + tanP * m;
        addQuad(P.at(-Lo, -Wo, zo), P.at(Lo, -Wo, zo), P.at(Lo, 0, ridgeZ), P.at(-Lo, 0, ridgeZ), roofMaterial);
        addQuad(P.at(Lo, Wo, zo), P.at(-Lo, Wo, zo), P.at(-Lo, 0, ridgeZ), P.at(Lo, 0, ridgeZ), roofMaterial);
        // The gable ends stand on the wall line, while the roof runs o past them.
        triangle(P.at(-l, -m, eave), P.at(-l, m, eave), P.at(-l, 0, ridgeZ), wallMaterial);
        triangle(P.at(l, -m, eave), P.at(l, m, eave), P.at(l, 0, ridgeZ), wallMaterial);
        addRidgeLine(P.at(-Lo, 0, ridgeZ), P.at(Lo, 0, ridgeZ));
    } else if (roof == RoofKind::hip) {
        ridgeZ = eave + tanP * m;
        // Stopping the ridge m short of each end gives all four slopes the same run, m + o, and so
        // the same pitch. With l = 6 and m = 4 it spans -2 to 2; a square plan gives a point, and
        // very short ridges get no truth line.
        const double h = std::max(l - m, 0.0);
        addQuad(P.at(-Lo, -Wo, zo), P.at(Lo, -Wo, zo), P.at(h, 0, ridgeZ), P.at(-h, 0, ridgeZ), roofMaterial);
        addQuad(P.at(Lo, Wo, zo), P.at(-Lo, Wo, zo), P.at(-h, 0, ridgeZ), P.at(h, 0, ridgeZ), roofMaterial);
        triangle(P.at(-Lo, Wo, zo), P.at(-Lo, -Wo, zo), P.at(-h, 0, ridgeZ), roofMaterial);
        triangle(P.at(Lo, -Wo, zo), P.at(Lo, Wo, zo), P.at(h, 0, ridgeZ), roofMaterial);
        if (h > 0.3) addRidgeLine(P.at(-h, 0, ridgeZ), P.at(h, 0, ridgeZ));
    } else {
        // Any remaining roof kind is built and recorded as a shed. It rises over the full width 2
        // * m from the -v side to the +v side; ridgeZ is the height at the high wall, and the
        // overhang goes tanP * o above it.
        roof = RoofKind::shed;
        ridgeZ = eave + 2 * m * tanP;
        addQuad(P.at(-Lo, -Wo, zo), P.at(Lo, -Wo, zo), P.at(Lo, Wo, ridgeZ + tanP * o), P.at(-Lo, Wo, ridgeZ + tanP * o),
                roofMaterial);
        addQuad(P.at(-l, m, eave), P.at(l, m, eave), P.at(l, m, ridgeZ), P.at(-l, m, ridgeZ), wallMaterial);
        triangle(P.at(-l, -m, eave), P.at(-l, m, eave), P.at(-l, m, ridgeZ), wallMaterial);
        triangle(P.at(l, -m, eave), P.at(l, m, eave), P.at(l, m, ridgeZ), wallMaterial);
    }
    ++roofWings;
    Wing w;
    w.centre = centre;
    w.angle = angle;
    w.halfLength = l;
    w.halfWidth = m;
    w.baseZ = baseZ;
    w.wallHeight = wallHeight;
    w.pitchDeg = pitchDeg;
    w.ridgeZ = ridgeZ;
    w.overhang = storedOverhang;
    w.roof = roof;
    return w;
}

// Fills in the caller's record and then stores a copy, so later changes by the caller do not reach
// the scene. building.ground must be set beforehand, as the truth lines take their height from it.
// Without wings nothing is stored and no id is given.
void Builder::addBuilding(Building& building)
{
    if (building.wings.empty()) return;
    building.id = std::int32_t(scene.buildings.size() + 1);
    const Wing& first = building.wings.front();
    const Vec2 c0 = first.centre;
    const double c = std::cos(first.angle), s = std::sin(first.angle);
    building.outline.clear();
    // Pass 0 widens the wings by their overhang for the roof outline, which the building also
    // keeps; pass 1 traces the bare walls for truth lines only.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Rect> rects;
        for (const Wing& w : building.wings) {
            const double ext = pass == 0 ? w.overhang : 0;
            // The union works on upright rectangles in the first wing's frame, so the other wings
            // must stand at multiples of 90 degrees to it. At 90 degrees the sine is 1 and length
            // and width swap; at 180 it is 0 and they stay.
            const bool turned = std::abs(std::sin(w.angle - first.angle)) > 0.5;
            const double hx = ext + (turned ? w.halfWidth : w.halfLength);
            const double hy = ext + (turned ? w.halfLength : w.halfWidth);
            const double cx = (w.centre.x - c0.x) * c + (w.centre.y - c0.y) * s;
            const double cy = (w.centre.y - c0.y) * c - (w.centre.x - c0.x) * s;
            rects.push_back({cx - hx, cy - hy, cx + hx, cy + hy});
        }
        for (const std::vector<Vec2>& poly : unionOutlines(rects)) {
            TruthLine line;
            line.layer = pass == 0 ? "BUILDINGS_TRUTH" : "BUILDINGS_WALLS_TRUTH";
            line.closed = true;
            std::vector<Vec2> site;
            for (const Vec2& p : poly) {
                // Undoes the rotation and shift applied to the wing centres above.
                const Vec2 q{c0.x + p.x * c - p.y * s, c0.y + p.x * s + p.y * c};
                site.push_back(q);
                line.points.push_back({q.x, q.y, building.ground});
            }
            if (pass == 0) building.outline.push_back(std::move(site));
            scene.truthLines.push_back(std::move(line));
        }
    }
    // The 0.6 m rim keeps neighbours off the walls themselves.
    for (const Wing& w : building.wings) stampFootprint(w.centre, w.angle, w.halfLength + 0.6, w.halfWidth + 0.6, 2);
    scene.buildings.push_back(building);
    ++buildings;
}

void Builder::stampFootprint(Vec2 centre, double angle, double a, double b, std::uint8_t value)
{
    const Frame P = frameOf(centre, angle);
    // Steps of half a map cell leave no holes when the rectangle is turned; the 1e-9 keeps the
    // last sample despite rounding in the sum.
    for (double t = -b; t <= b + 1e-9; t += 0.5)
        for (double s = -a; s <= a + 1e-9; s += 0.5) {
            const Vec2 p = P.at(s, t);
            const int ix = int(p.x), iy = int(p.y);
            if (ix < 0 || iy < 0 || ix >= footprintNx || iy >= footprintNy) continue;
            std::uint8_t& n = footprint[std::size_t(iy) * std::size_t(footprintNx) + std::size_t(ix)];
            // The larger value wins, so the order of overlapping stamps does not matter.
            n = std::max(n, value);
        }
}

// Sets the rectangle to one height and blends it into the terrain over margin metres. A NaN height
// changes only the surface kind, and a negative surfaceKind changes only the height.
void Builder::levelGround(Vec2 centre, double angle, double a, double b, double height, double margin,
                          int surfaceKind)
{
    const Frame P = frameOf(centre, angle);
    const double R = std::hypot(a, b) + margin + cell;
    const int i0 = std::max(int((centre.x - R) / cell), 0), i1 = std::min(int((centre.x + R) / cell) + 1, nx - 1);
    const int j0 = std::max(int((centre.y - R) / cell), 0), j1 = std::min(int((centre.y + R) / cell) + 1, ny - 1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const Vec2 r = Vec2{i * cell, j * cell} - centre;
            const double da = std::abs(dot(r, P.u)) - a, db = std::abs(dot(r, P.v)) - b;
            // Signed distance to the rectangle. With a = 5 and b = 3, local point (8, 7) gives da
            // = 3, db = 4 and d = 5, while (4, 0) lies inside with d = -1.
            const double d = std::hypot(std::max(da, 0.0), std::max(db, 0.0)) + std::min(std::max(da, db), 0.0);
            const std::size_t n = scene.node(i, j);
            // Nodes close to a road keep their height, so levelling a plot does not bury or
            // undercut the carriageway.
            if (d > margin || (!roadClearance.empty() && roadClearance[n] < 2.3)) continue;
            if (d <= 0) {
                if (!std::isnan(height)) scene.ground[n] = float(height);
                if (surfaceKind >= 0) scene.surfaceKind[n] = std::uint8_t(surfaceKind);
            } else if (!std::isnan(height)) {
                // This branch has 0 < d <= margin, so margin is not zero here. The smooth step is
                // flat at both ends, which avoids a crease: a quarter of the way out, about 16
                // percent of the old height difference remains.
                const double s = std::clamp(d / margin, 0.0, 1.0);
                scene.ground[n] = float((3 - 2 * s) * s * s * (scene.ground[n] - height) + height);
            }
        }
}

// Tests points 1 m apart over the rectangle plus margin and gives up at the first that fails; the
// height range is judged only once all have passed.
bool Builder::siteIsClear(Vec2 centre, double angle, double a, double b, double margin, double maxRise) const
{
    const Frame P = frameOf(centre, angle);
    double lo = 1e30, hi = -1e30;
    for (double t = -(b + margin); t <= b + margin + 1e-9; t += 1)
        for (double s = -(a + margin); s <= a + margin + 1e-9; s += 1) {
            const Vec2 q = P.at(s, t);
            // Must come first: it keeps the raster lookups below inside the site.
            if (q.x < 3 || q.y < 3 || q.x > siteLength - 3 || q.y > siteWidth - 3) return false;
            const std::uint64_t k = scene.cellIndex(q.x, q.y);
            // Stricter than the 2.3 in levelGround, so the points accepted here are not ones that
            // levelling would skip.
            if (!roadClearance.empty() && roadClearance[k] < 2.6) return false;
            // The ground must stand at least 0.4 m above the water at its highest level offset.
            if (scene.waterId[k] != 0 && scene.waterBase[k] + scene.maxLevelOffset > scene.ground[k] - 0.4) return false;
            if (bankDistance.sample(q.x, q.y) < 14) return false;
            const int fx = int(q.x), fy = int(q.y);
            if (fx < footprintNx && fy < footprintNy &&
                footprint[std::size_t(fy) * std::size_t(footprintNx) + std::size_t(fx)] != 0)
                return false;
            lo = std::min(lo, double(scene.ground[k]));
            hi = std::max(hi, double(scene.ground[k]));
        }
    return hi - lo <= maxRise;
}

double Builder::maxGroundUnder(Vec2 centre, double angle, double a, double b) const
{
    const Frame P = frameOf(centre, angle);
    double best = -1e30;
    for (double t = -b; t <= b + 1e-9; t += 0.5)
        for (double s = -a; s <= a + 1e-9; s += 0.5) {
            const Vec2 q = P.at(s, t);
            best = std::max(best, scene.groundHeight(q.x, q.y));
        }
    return best;
}

// Samples on a 1 m lattice from one corner: a = 2 and b = 1 average 5 * 3 = 15 heights. If
// negative sizes leave no sample, the divisor becomes 1 and the result is 0.
double Builder::meanGroundUnder(Vec2 centre, double angle, double a, double b) const
{
    const Frame P = frameOf(centre, angle);
    double sum = 0;
    int count = 0;
    for (double t = -b; t <= b + 1e-9; t += 1)
        for (double s = -a; s <= a + 1e-9; s += 1) {
            const Vec2 q = P.at(s, t);
            sum += scene.groundHeight(q.x, q.y);
            ++count;
        }
    return sum / (count < 2 ? 1 : count);
}

}  // namespace zelt::synth::river

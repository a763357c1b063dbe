// The roads built into the ground: the clearance field (signed distance from the nearest road's edge), the
// cambered carriageways with their markings, kerbs, footways, shoulders, ditches and banks, the evened-out
// junctions and the roundabout's raised island.
#include "synth/river/builder.h"
#include "synth/river/noise.h"
#include "synth/river/parallel.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

namespace {

enum : std::uint8_t {
    kGrass = 0, kGravel = 4, kAsphalt = 7, kAsphaltOld = 8, kSidewalk = 9, kKerb = 10, kDirtRoad = 11, kPaintWhite = 13,
    kPaintYellow = 14
};

// Extra half width near a road end: it climbs linearly to the full amount at 3.2 m, then falls
// along a parabola to zero at 9.2 m. With extra 2.5, 1.6 m from the end gives 1.25 and 6.2 m gives
// 0.625.
double flareAt(double extra, double fromEnd)
{
    if (fromEnd < 3.2) return extra * fromEnd / 3.2;
    const double c = std::clamp((fromEnd - 3.2) / 6, 0.0, 1.0);
    return extra * (1 - c) * (1 - c);
}

// Eases from e at u = 0 to o at u = 1 with zero slope at both ends; u outside that span is
// clamped, so a bank holds the plain ground height o beyond its width.
double blend(double o, double e, double u)
{
    const double t = std::clamp(u, 0.0, 1.0);
    return e + t * t * (3 - 2 * t) * (o - e);
}

}  // namespace

// Needs road.s filled, since the end flare is measured back from length(). On a road shorter than
// 18.4 m the two flares overlap and add.
double roadHalfWidthAt(const Road& road, double s)
{
    double hw = road.halfWidth;
    if (road.flareStart > 0) hw += flareAt(road.flareStart, s);
    if (road.flareEnd > 0) hw += flareAt(road.flareEnd, road.length() - s);
    return hw;
}

// Runs after the road profiles, because it reads z and s of each road. The order of steps matters:
// find the nearest road per node, shape the rows, average the junctions, then lay the island over
// what the ring left inside it.
void Builder::cutRoads()
{
    const std::size_t nodes = std::size_t(nx) * std::size_t(ny);
    // Nodes no corridor reaches keep 1e9 and index -1; shapeRoadRow skips them by the large
    // clearance before it would use the index.
    roadClearance.assign(nodes, 1e9f);
    roadIndex.assign(nodes, -1);
    std::vector<float> surfaceZ(nodes, 0.0f), along(nodes, 0.0f);

    for (std::size_t r = 0; r < roads.size(); ++r) {
        const Road& road = roads[r];
        const std::size_t P = road.centre.size();
        const std::size_t segments = road.closed ? P : (P > 0 ? P - 1 : 0);
        for (std::size_t k = 0; k < segments; ++k) {
            const std::size_t k1 = (k + 1) % P;
            const Vec2 A = road.centre[k], B = road.centre[k1];
            const Vec2 AB = B - A;
            const double len2 = dot(AB, AB);
            // Coincident points would divide by zero in the projection below.
            if (len2 < 1e-9) continue;
            const double sA = road.s[k];
            // The closing segment ends at point 0, whose distance is the start of the road, so its
            // end distance is built from its own length instead.
            const double sB = road.closed && k + 1 == P ? sA + std::sqrt(len2) : road.s[k1];
            // The corridor must be wide enough for the bank that joins road to ground, so it grows
            // with the larger height gap at the two segment ends. An urban road with a 2 m footway
            // and a 4 m gap gets 2 + 0.3 + 8 = 10.3 m beyond its edge.
            const double dz = std::max(std::abs(road.z[k1] - scene.groundHeight(B.x, B.y)),
                                       std::abs(road.z[k] - scene.groundHeight(A.x, A.y)));
            const double extra = road.urban ? road.footway + 0.3 + std::min(1.5 * dz + 2, 20.0)
                                            : 1 + std::min(1.7 * dz + 4, 24.0);
            const double C = std::max(road.flareStart, road.flareEnd) + road.halfWidth + extra;
            const int i0 = std::max(int((std::min(A.x, B.x) - C) / cell), 0);
            const int i1 = std::min(int((std::max(A.x, B.x) + C) / cell) + 1, nx - 1);
            const int j0 = std::max(int((std::min(A.y, B.y) - C) / cell), 0);
            const int j1 = std::min(int((std::max(A.y, B.y) + C) / cell) + 1, ny - 1);
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    const Vec2 p{i * cell, j * cell};
                    const double t = std::clamp(dot(p - A, AB) / len2, 0.0, 1.0);
                    const double d = length(p - (A + t * AB));
                    if (d > C) continue;
                    const double sAlong = sA + t * (sB - sA);
                    // Distance from the carriageway's edge, negative on it. Comparing edges rather
                    // than centre lines lets a wide road win: 5 m from a road of half width 4
                    // gives 1, which beats 4.5 m from one of half width 3, at 1.5. On a tie the
                    // earlier road keeps the node.
                    const float v = float(d - roadHalfWidthAt(road, sAlong));
                    const std::size_t n = scene.node(i, j);
                    if (v < roadClearance[n]) {
                        roadClearance[n] = v;
                        surfaceZ[n] = float(road.z[k] + t * (road.z[k1] - road.z[k]));
                        along[n] = float(sAlong);
                        roadIndex[n] = std::int16_t(r);
                    }
                }
            }
        }
    }

    // Rows can run in parallel because each writes only its own nodes and reads the finished
    // nearest-road arrays.
    parallelRows(ny, [&](std::int64_t j) { shapeRoadRow(int(j), surfaceZ, along); }, 8);

    // The number of cells closest to 1 m, at least one: 2 for 0.5 m cells. A carriageway node is a
    // junction node when one of the eight nodes this far away lies on another road's carriageway.
    const int f = std::max(1, int(std::lround(1 / cell)));
    std::vector<std::size_t> junction;
    for (int j = f; j < ny - f; ++j) {
        for (int i = f; i < nx - f; ++i) {
            const std::size_t n = scene.node(i, j);
            if (roadClearance[n] > 0) continue;
            bool meets = false;
            for (int b = -f; b <= f && !meets; b += f) {
                for (int a = -f; a <= f && !meets; a += f) {
                    if (a == 0 && b == 0) continue;
                    const std::size_t q = scene.node(i + a, j + b);
                    meets = roadClearance[q] <= 0 && roadIndex[q] != roadIndex[n];
                }
            }
            if (meets) junction.push_back(n);
        }
    }
    std::vector<float> mean(junction.size());
    // Each pass writes its means to a separate buffer and copies them back afterwards, so parallel
    // tasks never read a height already changed in the same pass. The second pass smooths the
    // result of the first.
    for (int pass = 0; pass < 2; ++pass) {
        parallelRows(
            std::int64_t(junction.size()),
            [&](std::int64_t k) {
                const std::size_t n = junction[std::size_t(k)];
                const int row = int(n / std::size_t(nx)), col = int(n % std::size_t(nx));
                double sum = 0;
                int count = 0;
                for (int a = -f; a <= f; ++a) {
                    for (int b = -f; b <= f; ++b) {
                        const std::size_t q = scene.node(col + b, row + a);
                        // Kerbs and verges stay out of the mean, so they cannot lift the junction.
                        // The node itself always qualifies, which keeps count above zero.
                        if (roadClearance[q] > 0) continue;
                        sum += scene.ground[q];
                        ++count;
                    }
                }
                mean[std::size_t(k)] = float(sum / count);
            },
            512);
        for (std::size_t k = 0; k < junction.size(); ++k) scene.ground[junction[k]] = mean[k];
    }

    if (roads.empty()) return;
    // The roundabout has to be the first road, as makeRoads adds it. The island's rim lies 0.3 m
    // inside the ring's inner edge.
    const Road& ring = roads.front();
    const double R = roundaboutRadius - ring.halfWidth - 0.3;
    const double h0 = ring.z.empty() ? 0 : ring.z[0];
    const Vec2 c = roundaboutCentre;
    const int i0 = std::max(int((c.x - R) / cell), 0), i1 = std::min(int((c.x + R) / cell) + 1, nx - 1);
    const int j0 = std::max(int((c.y - R) / cell), 0), j1 = std::min(int((c.y + R) / cell) + 1, ny - 1);
    for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
            const double delta = length(Vec2{i * cell, j * cell} - c);
            if (delta > R) continue;
            const double t = std::clamp((R - delta) / 2.5, 0.0, 1.0);
            const std::size_t n = scene.node(i, j);
            // The island is 0.15 m above the ring's first height at its rim and eases up to 0.70 m
            // from 2.5 m inwards.
            scene.ground[n] = float(h0 + 0.15 + 0.55 * t * t * (3 - 2 * t));
            scene.surfaceKind[n] = delta > R - 0.6 ? kSidewalk : kGrass;
            // Raises the clearance just past the 0.3 m kerb band, so nodes here no longer count as
            // carriageway even where an approach road's rounded end reached in; larger values
            // stay.
            roadClearance[n] = std::max(roadClearance[n], 0.31f);
        }
    }
}

// Replaces ground height and surface kind across one row by the cross-section of each node's
// nearest road. The old height o is read first, because the banks have to run out into it.
void Builder::shapeRoadRow(int j, const std::vector<float>& surfaceZ, const std::vector<float>& along)
{
    for (int i = 0; i < nx; ++i) {
        const std::size_t n = scene.node(i, j);
        const double g = roadClearance[n];
        if (g > 1e8) continue;
        const Road& r = roads[std::size_t(roadIndex[n])];
        const double Z = surfaceZ[n], S = along[n], o = scene.ground[n];
        // Clearance was centre distance minus half width, so adding the same half width back gives
        // m, the distance from the centre line.
        const double hw = roadHalfWidthAt(r, S), m = g + hw;
        double h = o;
        int kind = -1;
        if (r.urban) {
            // Kerb top, 0.15 m above the cambered edge: with Z = 100 and a half width of 4, the
            // edge is at 99.90 and the kerb at 100.05.
            const double top = Z - 0.025 * hw + 0.15;
            if (g <= 0) {
                // The outer 0.35 m drops a further 2 cm, forming a gutter along the kerb.
                h = Z - 0.025 * m - (g > -0.35 ? 0.02 : 0);
                kind = r.kind == RoadKind::street ? kAsphaltOld : kAsphalt;
                // Centre dashes cover the first 3 m of every 8 m along the road: S = 10 is
                // painted, S = 12 is not. Streets with a half width under 2.9 m get none.
                if (r.kind == RoadKind::street && r.halfWidth >= 2.9 && m < 0.13 && std::fmod(S, 8) < 3)
                    kind = kPaintYellow;
                else if (r.kind == RoadKind::avenue && std::abs(m - 0.1) < 0.14 && std::fmod(S, 9) < 3)
                    kind = kPaintWhite;
                else if (r.kind == RoadKind::roundabout && std::abs(g + 0.3) < 0.13)
                    kind = kPaintWhite;
            } else if (g <= 0.3) {
                h = top;
                kind = kKerb;
            } else if (g <= r.footway + 0.3) {
                h = top + 0.02 * (g - 0.3);
                kind = kSidewalk;
            } else {
                const double e = top + 0.02 * r.footway;
                // The bank is 1.5 times the height gap plus 1 m wide, within 1 to 20 m, so a 3 m
                // gap is spread over 5.5 m.
                h = blend(o, e, (g - 0.3 - r.footway) / std::clamp(1.5 * std::abs(o - e) + 1, 1.0, 20.0));
            }
        } else if (r.kind == RoadKind::dirt) {
            if (g <= 0) {
                // m has no sign, so this one dip makes a 5 cm rut 0.8 m to either side of the
                // centre line.
                const double rut = (m - 0.8) / 0.22;
                h = Z - 0.012 * m - 0.05 * std::exp(-rut * rut) +
                    0.02 * valueNoise(i * cell / 1.7, j * cell / 1.7, seed + 111);
                kind = kDirtRoad;
            } else {
                const double e = Z - 0.012 * hw;
                h = blend(o, e, g / std::clamp(1.5 * std::abs(o - e) + 1.2, 1.2, 10.0));
            }
        } else {
            const double edge = Z - 0.02 * hw;
            if (g <= 0) {
                h = Z - 0.02 * m;
                // Continuous lines: one 0.26 m wide on the centre, and one of equal width centred
                // 0.3 m inside each edge.
                kind = m < 0.13 ? kPaintYellow : (std::abs(g + 0.3) < 0.13 ? kPaintWhite : kAsphalt);
            } else if (g <= 1) {
                h = edge - 0.05 * g;
                kind = kGravel;
            } else {
                const double e = edge - 0.05;
                // Starts at the outer edge of the 1 m gravel shoulder, which is why 1 is taken off
                // g and 0.05 off the edge height.
                h = blend(o, e, (g - 1) / std::clamp(1.7 * std::abs(o - e) + 2.5, 3.0, 25.0));
                if (r.ditches) {
                    // The ditch is cut into the blended bank, 0.5 m deep at 2.8 m from the
                    // carriageway's edge and about 0.18 m deep 0.8 m to either side of that.
                    const double q = (g - 1 - 1.8) / 0.8;
                    h -= 0.5 * std::exp(-q * q);
                }
            }
        }
        scene.ground[n] = float(h);
        // Banks leave kind at -1 and so keep the surface the ground already had.
        if (kind >= 0) scene.surfaceKind[n] = std::uint8_t(kind);
    }
}

}  // namespace zelt::synth::river

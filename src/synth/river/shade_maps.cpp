// The camera's view from above: the top surface's height and colour on a grid of two ground cells, and the
// height below which a point lies in the shadow of the top surface toward the sun.
#include "synth/river/noise.h"
#include "synth/river/parallel.h"
#include "synth/river/ray_caster.h"
#include "synth/river/scene.h"
#include "synth/river/shade_maps.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {

// Casts one nearly vertical ray down per node of row j. It writes only that row, and the random
// generator is seeded from the node and the survey seed, so rows can run in parallel in any order
// with the same result.
void shadeRow(Scene& s, const RayCaster& caster, int j)
{
    // This is 1 + 0.0004² + 0.0003², the squared length of the slightly tilted direction, so the
    // division makes it a unit vector.
    const double len = std::sqrt(1.00000025);
    const double dx = 0.0004 / len, dy = 0.0003 / len, dz = -1 / len;
    for (int i = 0; i < s.shadeNx; ++i) {
        const double x = std::clamp(i * s.shadeCell, 0.01, s.siteLength - 0.01);
        const double y = std::clamp(j * s.shadeCell, 0.01, s.siteWidth - 0.01);
        Rng rng(hashCorner(i, j, s.params.seed + 961));
        const double z0 = s.sceneTop + 5;
        Hit hit;
        const std::size_t k = std::size_t(j) * std::size_t(s.shadeNx) + std::size_t(i);
        if (caster.cast(x, y, z0, dx, dy, dz, 0, -1, rng, true, hit)) {
            s.topHeight[k] = float(z0 + hit.range * dz);
            const double f = fractalNoise(x / 2.7, y / 2.7, 2, s.params.seed + 962);
            const double v = valueNoise(x / 0.45, y / 0.45, s.params.seed + 963);
            const double D = (1 + (0.1 * v + 0.22 * f) * hit.variation) * hit.shade;
            s.orthoRgb[3 * k] = std::uint8_t(std::clamp(hit.r * D, 0.0, 255.0));
            s.orthoRgb[3 * k + 1] = std::uint8_t(std::clamp(hit.g * D, 0.0, 255.0));
            s.orthoRgb[3 * k + 2] = std::uint8_t(std::clamp(hit.b * D, 0.0, 255.0));
        } else {
            // A ray that hits nothing leaves the colour at the grey it was filled with.
            s.topHeight[k] = float(s.groundHeight(x, y));
        }
    }
}

// Walks from each node towards the sun and keeps the highest top surface after taking off the
// climb of the sun's ray. With a rise of 0.5 per step, a 20 m top ten steps away shades everything
// below 15 m at this node.
void horizonRow(Scene& s, int j, double sx, double sy, double rise, int steps)
{
    for (int i = 0; i < s.shadeNx; ++i) {
        double best = -1e30;
        // Starting at the second step keeps the node's own height out of its horizon.
        for (int k = 2; k <= steps; ++k) {
            const long c = std::lround(k * sx + i), r = std::lround(k * sy + j);
            // A straight walk that has left the grid cannot return. A node with no samples keeps
            // -1e30 and is never in shadow.
            if (c < 0 || r < 0 || c >= s.shadeNx || r >= s.shadeNy) break;
            best = std::max(best, s.topHeight[std::size_t(r) * std::size_t(s.shadeNx) + std::size_t(c)] - k * rise);
        }
        s.sunHorizon[std::size_t(j) * std::size_t(s.shadeNx) + std::size_t(i)] = float(best);
    }
}

void Scene::prepareShadeMaps(const RayCaster& caster)
{
    shadeCell = 2 * cell;
    shadeNx = int(std::floor(siteLength / shadeCell)) + 1;
    shadeNy = int(std::floor(siteWidth / shadeCell)) + 1;
    const std::size_t n = std::size_t(shadeNx) * std::size_t(shadeNy);
    topHeight.assign(n, 0.0f);
    orthoRgb.assign(3 * n, 128);
    parallelRows(shadeNy, [&](std::int64_t j) { shadeRow(*this, caster, int(j)); }, 4);
    // The horizon needs top heights from other rows, so it is a second pass after all rows have
    // been cast.
    sunHorizon.assign(n, -1e30f);
    const double A = params.sunAzimuthDeg * M_PI / 180;
    const double E = std::clamp(params.sunElevationDeg, 8.0, 89.0) * M_PI / 180;
    // The azimuth runs clockwise from +y, so its sine goes with x.
    const double sx = std::sin(A), sy = std::cos(A);
    const double rise = std::tan(E) * shadeCell;
    // The walk ends once the ray has climbed 45 m. A 0.5 m cell and a 45 degree sun take about 90
    // steps; at 8 degrees it would take about 640, so the cap of 400 applies.
    const int steps = std::min(int(std::ceil(45 / rise)), 400);
    parallelRows(shadeNy, [&](std::int64_t j) { horizonRow(*this, int(j), sx, sy, rise, steps); }, 4);
}

}  // namespace zelt::synth::river

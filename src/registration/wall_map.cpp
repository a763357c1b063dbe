/*
 * Turns a scan into a top-down grid and resamples such grids at other angles. buildWallMap thins
 * the cloud, estimates normals and sends each sampled point inside the grid either to the wall
 * cells and direction histogram or to the floor heights, then blurs and normalises the sums.
 * rotateWallMap reads only the geometry of a built map, and the caller chooses which of its layers
 * to turn.
 */
#include "registration/wall_map.h"

#include <cmath>

#include "registration/voxel_sampling.h"

namespace zelt {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void buildWallMap(const std::vector<float>& xyz, const std::array<double, 3>& station, const SearchParams& params,
                  WallMap& map)
{
    map = WallMap{};
    std::vector<float> sample;
    voxelSample(xyz, params.mapVoxel, std::size_t(params.mapMaxPoints), sample);
    const std::size_t m = sample.size() / 3;
    if (m < 100) return;
    VoxelHash index;
    // The hash cell equals the radius of the normal search below, so a query needs to look no
    // further than the cells next to its own.
    index.build(sample, 2.5 * params.mapVoxel);
    std::vector<float> normals;
    estimateNormals(sample, index, 2.5 * params.mapVoxel, normals);

    // Only the x of the station is tested: NaN there means no station, and the sample's mean takes
    // its place.
    if (!std::isnan(station[0])) {
        map.centreX = station[0];
        map.centreY = station[1];
    } else {
        double sx = 0, sy = 0;
        for (std::size_t i = 0; i < m; ++i) sx += sample[3 * i], sy += sample[3 * i + 1];
        map.centreX = sx / double(m);
        map.centreY = sy / double(m);
    }
    // The side is even, so the centre falls on the corner shared by four cells. An extent of 20
    // with cells of 0.25 gives 2 * 80 = 160.
    int n = 2 * int(std::ceil(params.mapExtent / params.mapCell));
    if (n < 16) n = 16;
    map.n = n;
    map.cell = params.mapCell;
    map.originX = map.centreX - (n / 2) * map.cell;
    map.originY = map.centreY - (n / 2) * map.cell;
    const std::size_t cells = std::size_t(n) * std::size_t(n);
    std::vector<std::uint8_t> occupied(cells, 0);
    std::vector<double> heightSum(cells, 0);
    std::vector<std::uint32_t> heightCount(cells, 0);
    std::array<double, 180> counts{};
    for (std::size_t i = 0; i < m; ++i) {
        const double col = std::floor((sample[3 * i] - map.originX) / map.cell);
        const double row = std::floor((sample[3 * i + 1] - map.originY) / map.cell);
        // The range is tested in double before the conversion to an index, and the negated form
        // also rejects NaN.
        if (!(col >= 0 && col < n && row >= 0 && row < n)) continue;
        const std::size_t c = std::size_t(row) * std::size_t(n) + std::size_t(col);
        const float* nrm = &normals[3 * i];
        // A near-horizontal normal means a wall. Points with too few neighbours carry (0, 0, 1)
        // and go to the floor side while wallNormalZ is at most 1.
        if (std::fabs(nrm[2]) < params.wallNormalZ) {
            // A flag rather than a count, so a densely scanned wall weighs no more than a sparse
            // one.
            occupied[c] = 1;
            // Normals have no defined sign, so opposite directions must share a bin: -90 degrees
            // folds to 90. A tiny negative angle can round to exactly 180 after the addition,
            // which the second loop brings back to 0.
            double dir = std::atan2(nrm[1], nrm[0]) * 180 / kPi;
            while (dir < 0) dir += 180;
            while (dir >= 180) dir -= 180;
            counts[std::size_t(int(dir) % 180)] += 1;
        } else {
            heightSum[c] += sample[3 * i + 2];
            heightCount[c] += 1;
        }
    }
    static const float kernel[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    map.walls.assign(cells, 0);
    map.floor.assign(cells, 0);
    map.hasFloor.assign(cells, 0);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            float v = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int rr = r + dr, cc = c + dc;
                    if (rr < 0 || rr >= n || cc < 0 || cc >= n) continue;
                    // The weights add up to 16, so a lone occupied cell becomes 0.25, with 0.125
                    // beside it and 0.0625 at the corners. The spread lets walls that are one cell
                    // apart still overlap in a match.
                    v += kernel[dr + 1][dc + 1] * occupied[std::size_t(rr) * std::size_t(n) + std::size_t(cc)];
                }
            const std::size_t k = std::size_t(r) * std::size_t(n) + std::size_t(c);
            map.walls[k] = v / 16;
            map.wallCells += occupied[k];
            map.energy += double(map.walls[k]) * map.walls[k];
            if (heightCount[k]) {
                map.floor[k] = float(heightSum[k] / heightCount[k]);
                // Tells a measured height of 0 from a cell without floor points.
                map.hasFloor[k] = 1;
            }
        }
    double total = 0;
    for (int j = 0; j < 180; ++j) {
        // The same 1-2-1 blur around a circle, where bin 179 is next to bin 0. Ten points in bin 0
        // alone give 20 there and 10 in bins 179 and 1, or 0.5 and 0.25 once divided by the total
        // of 40.
        const double v = 2 * counts[std::size_t(j)] + counts[std::size_t((j + 179) % 180)] + counts[std::size_t((j + 1) % 180)];
        map.orientations[std::size_t(j)] = float(v);
        total += v;
    }
    if (total > 0)
        for (auto& v : map.orientations) v = float(v / total);
    map.hasWalls = map.wallCells >= 20 && total > 0;
}

void rotateWallMap(const WallMap& map, const std::vector<float>& values, const std::vector<std::uint8_t>* flags,
                   double angleDeg, std::vector<float>& outValues, std::vector<std::uint8_t>* outFlags)
{
    const int n = map.n;
    const std::size_t cells = std::size_t(n) * std::size_t(n);
    // Clears the output before values is read, so the two must be different vectors.
    outValues.assign(cells, 0);
    if (outFlags) outFlags->assign(cells, 0);
    const double a = angleDeg * kPi / 180, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Works backwards from each target cell's middle to its source, which leaves no holes
            // in the turned grid. At 90 degrees the target offset (0, 1) reads from (1, 0), so
            // what lay along +x ends up along +y.
            const double fx = (j + 0.5) * map.cell + map.originX - map.centreX;
            const double fy = (i + 0.5) * map.cell + map.originY - map.centreY;
            const double sx = map.centreX + fx * c + fy * s, sy = map.centreY - fx * s + fy * c;
            const double col = std::floor((sx - map.originX) / map.cell), row = std::floor((sy - map.originY) / map.cell);
            if (!(col >= 0 && col < n && row >= 0 && row < n)) continue;
            const std::size_t from = std::size_t(row) * std::size_t(n) + std::size_t(col);
            const std::size_t to = std::size_t(i) * std::size_t(n) + std::size_t(j);
            outValues[to] = values[from];
            if (flags && outFlags) (*outFlags)[to] = (*flags)[from];
        }
}

}  // namespace zelt

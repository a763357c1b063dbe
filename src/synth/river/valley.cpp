// The site frame and the river's course, and the 2 m grids that place every point of the valley relative to it.
#include "synth/river/builder.h"
#include "synth/river/noise.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {
namespace {

// Snaps the site to its grid, lays the river's centre line as samples one metre apart in x, and
// measures grid nodes against that line. makeValleyFrame has to run first, because the course is
// laid out from the snapped siteLength and siteWidth. makeRiverCourse then fills the sample
// arrays, which fillRiverGrids and the course look-ups read by fractional sample index.
// fillRiverGrids only reads the course, so the course must be complete before the first row
// starts. canPlace is the separate test that scattered plants and planted rows have to pass.
constexpr double kTwoPi = 6.283185307179586;
constexpr int kSearchBlock = 16;  // samples per block of the nearest-sample search

}  // namespace

Builder::Builder(Scene& s, const SynthProgress* p)
    : scene(s), params(s.params), progress(p), seed(s.params.seed), rng(std::uint64_t(s.params.seed) * 7919 + 13)
{
}

// The square root holds the ground grid near 90 million nodes on a large site and overrides a
// finer request. On 3000 by 3000 m a request of 0.1 gives sqrt(9e6 / 9e7), about 0.32 m.
double groundCellFor(double siteLength, double siteWidth, double requested)
{
    return std::max(std::sqrt(siteLength * siteWidth / 9e7), std::clamp(requested, 0.1, 2.0));
}

double riverGridCell(double siteLength, double siteWidth)
{
    return std::max(2.0, std::sqrt(siteLength * siteWidth / 1e7));
}

void Builder::makeValleyFrame()
{
    siteLength = params.siteLength;
    siteWidth = params.siteWidth;
    cell = groundCellFor(siteLength, siteWidth, params.cell);
    nx = int(std::floor(siteLength / cell)) + 1;
    ny = int(std::floor(siteWidth / cell)) + 1;
    // The site shrinks to a whole number of cells so that the last node lies on its edge: 1000 m
    // at 0.3 m gives 3334 nodes and a length of 999.9 m. Later steps must use these members, not
    // params.
    siteLength = (nx - 1) * cell;
    siteWidth = (ny - 1) * cell;
    scene.siteLength = siteLength;
    scene.siteWidth = siteWidth;
    scene.cell = cell;
    scene.nx = nx;
    scene.ny = ny;
    const std::size_t nodes = std::size_t(nx) * std::size_t(ny);
    scene.ground.assign(nodes, 0.0f);
    scene.waterBase.assign(nodes, -1e9f);
    scene.waterId.assign(nodes, 0);
    scene.surfaceKind.assign(nodes, 255);
    scene.lowCoverHeight.assign(nodes, 0);
    scene.lowCoverDensity.assign(nodes, 0);
    // The footprint raster has 1 m cells whatever the ground cell is, so it is indexed by whole
    // metres and not by scene.cellIndex.
    footprintNx = int(std::ceil(siteLength)) + 1;
    footprintNy = int(std::ceil(siteWidth)) + 1;
    footprint.assign(std::size_t(footprintNx) * std::size_t(footprintNy), 0);
    const double factors[4] = {0, 1, -0.6, 0.5};
    scene.maxLevelOffset = 0;
    for (int m = 0; m < params.missions && m < 4; ++m) {
        scene.levelOffset[1][m] = factors[m] * params.levelStep;
        scene.levelOffset[2][m] = 0.2 * factors[m] * params.levelStep;
        // Starts from 0, so a falling level never lowers it. A step of 0.5 with four missions
        // gives offsets 0, 0.5, -0.3 and 0.25 and a maximum of 0.5.
        scene.maxLevelOffset = std::max(scene.maxLevelOffset, scene.levelOffset[1][m]);
    }
}

void Builder::makeRiverCourse()
{
    riverSamples = int(siteLength) + 801;
    const std::size_t S = std::size_t(riverSamples);
    riverY.assign(S, 0);
    riverHalfWidth.assign(S, 0);
    riverBend.assign(S, 0);
    riverSlope.assign(S, 0);
    // A generator of its own keeps the course independent of what the shared rng has drawn. The
    // order of the five draws is part of the result for a seed.
    Rng course(std::uint64_t(seed) * 31 + 7);
    const double c = course.range(0.45, 0.5);
    const double lambda2 = course.range(760, 980);
    const double lambda1 = course.range(300, 420);
    const double phi2 = course.range(0, 2 * M_PI);
    const double phi1 = course.range(0, 2 * M_PI);
    const double yc = c * siteWidth;
    const double A = std::min(0.115 * siteWidth, 110.0);
    for (int k = 0; k < riverSamples; ++k) {
        const double x = riverX0 + k;
        riverY[std::size_t(k)] = 14 * valueNoise(x / 230, 0.37, seed + 11) +
                                 (A * std::sin(x * kTwoPi / lambda2 + phi2) + yc +
                                  0.32 * A * std::sin(x * kTwoPi / lambda1 + phi1));
    }
    for (int k = 0; k < riverSamples; ++k) {
        const int lo = std::max(k - 3, 0), hi = std::min(k + 3, riverSamples - 1);
        // Central difference over 6 m, divided by the true span because the window is cut short at
        // both ends. The bend loop looks six samples ahead, so this loop must finish first.
        riverSlope[std::size_t(k)] = (riverY[std::size_t(hi)] - riverY[std::size_t(lo)]) / (hi - lo);
    }
    for (int k = 0; k < riverSamples; ++k) {
        const int lo = std::max(k - 6, 0), hi = std::min(k + 6, riverSamples - 1);
        const double s = riverSlope[std::size_t(k)];
        const double kappa =
            ((riverSlope[std::size_t(hi)] - riverSlope[std::size_t(lo)]) / (hi - lo)) / std::pow(s * s + 1, 1.5);
        // Curvature scaled so that a radius of 150 m or less gives the full value and 300 m gives
        // 0.5. The sign is positive where the line curves towards smaller y.
        riverBend[std::size_t(k)] = std::clamp(-150 * kappa, -1.0, 1.0);
    }
    const long K = std::max(1L, std::lround(siteLength / 1500));
    auto sampleAt = [&](double x) { return std::clamp(int(x - riverX0), 0, riverSamples - 1); };
    for (long i = 0; i < K; ++i) {
        // Bars go in as pairs, the one with offset 0 at an even index. The width loop below steps
        // by two and relies on that order.
        riverBars.push_back({(double(i) + 0.63) * siteLength / double(K), 0, 85, 16.5, 2.1});
        const double x = (double(i) + 0.17) * siteLength / double(K);
        // Puts the smaller bar on the inside of the bend: a positive bend curves towards smaller
        // y, so side is -1.
        const double side = riverBend[std::size_t(sampleAt(x))] > 0 ? -1 : 1;
        riverBars.push_back({x, side * 0.5 * params.riverWidth * 0.38, 32, 6.5, 0.92});
    }
    for (int k = 0; k < riverSamples; ++k) {
        const double x = riverX0 + k;
        double hw = (1 + 0.22 * valueNoise(x / 260, 0.37, seed + 21) + 0.1 * valueNoise(x / 75, 0.37, seed + 22)) *
                    0.5 * params.riverWidth;
        for (std::size_t b = 0; b < riverBars.size(); b += 2) {
            const double h = (x - riverBars[b].x) / 110;
            // A smooth bulge around each even-numbered bar: 22 m at its middle, 22 * 0.75 * 0.75 =
            // 12.4 m at 55 m, and down to 0 without a step at 110 m.
            if (std::abs(h) < 1) hw += 22 * (1 - h * h) * (1 - h * h);
        }
        riverHalfWidth[std::size_t(k)] = hw;
    }
    riverLevel = params.waterLevel;
    bridgeX = 0.27 * siteLength;
    double bestScore = 1e30;
    for (double x = 0.22 * siteLength; x <= 0.32 * siteLength; x += 4) {
        const std::size_t k = std::size_t(sampleAt(x));
        // Favours a straight reach that runs along x. With the strict comparison the first of
        // equal scores wins.
        const double score = 1.5 * std::abs(riverBend[k]) + std::abs(riverSlope[k]);
        if (score < bestScore) {
            bestScore = score;
            bridgeX = x;
        }
    }
    benchStartX = std::max(bridgeX - 300, 40.0);
    // Without a town the bench has zero length, which makeRiverBoatsAndJetty tests for. A 3000 m
    // site with the bridge at 810 gets a bench from 510 to min(870 + 1100, 2910) = 1970.
    benchEndX = params.townDensity > 0
                    ? std::min(bridgeX + 60 + std::min(0.58 * siteLength, 1100.0), siteLength - 90)
                    : benchStartX;
}

void Builder::fillRiverGrids(int j)
{
    if (synthCancelled(progress)) return;  // the build stops at its next check; the half-filled grids are dropped
    const int S = riverSamples;
    const int blocks = (S + kSearchBlock - 1) / kSearchBlock;
    // Per block of samples the range of the centre line's y, for bounding the distance of a whole block. Cheap
    // enough per row; rows run in parallel and share nothing written.
    std::vector<double> blockMinY(std::size_t(blocks), 1e300), blockMaxY(std::size_t(blocks), -1e300);
    for (int k = 0; k < S; ++k) {
        const std::size_t b = std::size_t(k / kSearchBlock);
        blockMinY[b] = std::min(blockMinY[b], riverY[std::size_t(k)]);
        blockMaxY[b] = std::max(blockMaxY[b], riverY[std::size_t(k)]);
    }
    const double gc = bankDistance.cell;
    const double y = gc * j;
    for (int i = 0; i < bankDistance.nx; ++i) {
        const double x = gc * i;
        // The nearest course sample (the first of equals), found exactly by widening from the sample at x and
        // dropping blocks of samples that cannot be nearer: far from the river this looks at a few blocks
        // instead of a window as wide as the distance.
        const int k0 = std::clamp(int(std::lround(x - riverX0)), 1, S - 2);
        auto d2At = [&](int k) {
            const double dx = riverX0 + k - x, dy = riverY[std::size_t(k)] - y;
            return dx * dx + dy * dy;
        };
        double best = d2At(k0);
        int bestK = k0;
        auto scanBlock = [&](int b) {
            const int first = b * kSearchBlock, last = std::min(first + kSearchBlock, S) - 1;
            for (int k = first; k <= last; ++k) {
                const double d2 = d2At(k);
                if (d2 < best || (d2 == best && k < bestK)) {
                    best = d2;
                    bestK = k;
                }
            }
        };
        // Whether a block may hold a sample at least as near as the best so far (a margin keeps ties in).
        auto mayHold = [&](int b, bool& beyond) {
            const double xa = riverX0 + b * kSearchBlock, xb = riverX0 + std::min(b * kSearchBlock + kSearchBlock, S) - 1;
            const double dx = std::max({0.0, xa - x, x - xb});
            const double dy = std::max({0.0, blockMinY[std::size_t(b)] - y, y - blockMaxY[std::size_t(b)]});
            const double slack = best * 1e-9 + 1e-9;
            // Blocks are visited outwards, so dx only grows while best only shrinks: once dx alone
            // is too large, the remaining blocks on that side fail too and the scan can stop. A
            // block that fails through dy is merely skipped, since the line may come near again
            // further on.
            beyond = dx * dx > best + slack;
            return dx * dx + dy * dy <= best + slack;
        };
        const int b0 = k0 / kSearchBlock;
        scanBlock(b0);
        for (int b = b0 - 1; b >= 0; --b) {
            bool beyond = false;
            const bool hold = mayHold(b, beyond);
            if (beyond) break;
            if (hold) scanBlock(b);
        }
        for (int b = b0 + 1; b < blocks; ++b) {
            bool beyond = false;
            const bool hold = mayHold(b, beyond);
            if (beyond) break;
            if (hold) scanBlock(b);
        }
        double d = std::sqrt(best);
        double u = bestK;
        // The nearest point may lie between samples, so both segments touching the best sample are
        // tried. u becomes a fractional index, such as 120.25 for a quarter of the way from sample
        // 120 to 121.
        for (int l = std::max(bestK - 1, 0); l <= std::min(bestK, S - 2); ++l) {
            const double ax = riverX0 + l, ay = riverY[std::size_t(l)];
            const double ex = 1, ey = riverY[std::size_t(l) + 1] - ay;
            const double t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
            const double dist = std::hypot(x - (ax + t * ex), y - (ay + t * ey));
            if (dist < d) {
                d = dist;
                u = l + t;
            }
        }
        const int b = std::clamp(int(u), 0, S - 2);
        const double f = u - b;
        auto lerp = [&](const std::vector<double>& v) {
            return v[std::size_t(b)] + (v[std::size_t(b) + 1] - v[std::size_t(b)]) * f;
        };
        const double cy = lerp(riverY), s = lerp(riverSlope), hw = lerp(riverHalfWidth), bd = lerp(riverBend);
        // The sign tells on which side of the tangent at the nearest point the node lies; larger y
        // counts as positive, and so does a node on the line.
        const double side = y - cy - s * (x - (riverX0 + u)) >= 0 ? 1 : -1;
        centreOffset.at(i, j) = float(side * d);
        riverStation.at(i, j) = float(riverX0 + u);
        bendSide.at(i, j) = float(bd * side);
        const double I = d - hw;
        const double K = std::clamp((I - 50) / 80, 0.0, 1.0);
        const double Sm = K * K * (3 - 2 * K);
        // Negative in the channel and zero at the bank. From 50 to 130 m out the local half-width
        // gives way to meanHalfWidth, so distant land does not echo each widening: I = 90, hw = 50
        // and a mean of 40 give Sm = 0.5 and a result of 95. meanHalfWidth must be set before rows
        // are filled.
        bankDistance.at(i, j) = float(I + Sm * (hw - meanHalfWidth));
    }
}

void Builder::sampleGroundRows(int j)
{
    for (int i = 0; i < smoothGround.nx; ++i)
        smoothGround.at(i, j) = float(scene.groundHeight(smoothGround.cell * i, smoothGround.cell * j));
}

double Builder::courseIndex(double x) const
{
    // The 0.001 keeps the whole part at most riverSamples - 2, so courseLerp can read the next
    // sample. An x outside the course takes the value at the nearer end.
    return std::clamp(x - riverX0, 0.0, riverSamples - 1.001);
}

namespace {

double courseLerp(const std::vector<double>& v, double u)
{
    const std::size_t b = std::size_t(u);
    const double f = u - double(b);
    return v[b] + (v[b + 1] - v[b]) * f;
}

}  // namespace

double Builder::courseY(double x) const { return courseLerp(riverY, courseIndex(x)); }
double Builder::courseSlope(double x) const { return courseLerp(riverSlope, courseIndex(x)); }
double Builder::courseHalfWidth(double x) const { return courseLerp(riverHalfWidth, courseIndex(x)); }

// r is compared with the road clearance only; footprint and water are looked up at the point
// itself. The edge test comes first, so the look-ups use positions on the site. An empty
// roadClearance skips the road test.
bool Builder::canPlace(double x, double y, double r) const
{
    if (x < 1.5 || y < 1.5 || x > siteLength - 1.5 || y > siteWidth - 1.5) return false;
    const std::uint64_t k = scene.cellIndex(x, y);
    if (!roadClearance.empty() && r > roadClearance[k]) return false;
    const int fi = std::clamp(int(x), 0, footprintNx - 1), fj = std::clamp(int(y), 0, footprintNy - 1);
    if (footprint[std::size_t(fj) * std::size_t(footprintNx) + std::size_t(fi)] != 0) return false;
    // Shallow water passes: a level of 10.0 over ground at 9.7 is allowed, over ground at 9.6 it
    // is not.
    if (scene.waterId[k] != 0 && scene.waterBase[k] - scene.ground[k] > 0.35) return false;
    return true;
}

}  // namespace zelt::synth::river

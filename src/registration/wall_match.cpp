/*
 * Finds the turns and shifts that lay wall map b over wall map a and returns them as ranked poses.
 * The direction histograms propose a few angles; for each, b is rotated, transformed and
 * correlated with a through the FFT, and the peaks of the correlation become shifts. Peaks from
 * all angles are then merged, and the floor heights supply the vertical offset. matchWallMaps
 * expects spectrumA and energyA to come from mapSpectrum and then whitenSpectrum on a's walls,
 * with the same plan and whitenPower that it uses for b.
 */
#include "registration/wall_match.h"

#include <algorithm>
#include <cmath>

#include "registration/wall_map.h"

namespace zelt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One correlation peak: the angle in degrees by which b was turned, and the shift in whole cells
// that then lays it on a.
struct Peak {
    double score = 0, angle = 0;
    int dx = 0, dy = 0;
};

// The shorter way round the circle: 179 and 1 with period 180 differ by 178, which gives 2.
double circularDistance(double a, double b, double period)
{
    double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}

}  // namespace

// Precomputes the tables of a radix-2 transform, so n must be a power of two. The bit reversal for
// n = 8 sends 1 (001) to 4 (100).
FftPlan::FftPlan(int n) : size(n)
{
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    bitReverse.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        bitReverse[std::size_t(i)] = r;
    }
    for (int k = 0; k < n / 2; ++k) {
        const double a = -2 * kPi * k / n;
        forward.emplace_back(float(std::cos(a)), float(std::sin(a)));
        inverse.emplace_back(float(std::cos(a)), float(-std::sin(a)));
    }
}

void FftPlan::transform(std::complex<float>* v, bool inverseTransform) const
{
    // The comparison swaps each pair once; without it the second visit would undo the first.
    for (int i = 0; i < size; ++i)
        if (i < bitReverse[std::size_t(i)]) std::swap(v[i], v[bitReverse[std::size_t(i)]]);
    const auto& tw = inverseTransform ? inverse : forward;
    for (int span = 2; span <= size; span *= 2) {
        // Shorter spans reuse the full-size table by skipping through it: size 8 with span 4 takes
        // entries 0 and 2.
        const int step = size / span, half = span / 2;
        for (int block = 0; block < size; block += span)
            for (int k = 0; k < half; ++k) {
                const std::complex<float> t = tw[std::size_t(k * step)] * v[block + half + k];
                v[block + half + k] = v[block + k] - t;
                v[block + k] = v[block + k] + t;
            }
    }
    // Only the inverse is scaled, so a forward and an inverse transform together return the input.
    if (inverseTransform) {
        const float scale = 1.0f / float(size);
        for (int i = 0; i < size; ++i) v[i] *= scale;
    }
}

// Transforms in place, rows first and then columns, each column going through a contiguous buffer.
// The inverse divides by size in both passes, so by size^2 in total.
void FftPlan::transform2d(std::complex<float>* grid, bool inverseTransform) const
{
    for (int r = 0; r < size; ++r) transform(grid + std::size_t(r) * std::size_t(size), inverseTransform);
    std::vector<std::complex<float>> column(static_cast<std::size_t>(size));
    for (int c = 0; c < size; ++c) {
        for (int r = 0; r < size; ++r) column[std::size_t(r)] = grid[std::size_t(r) * std::size_t(size) + std::size_t(c)];
        transform(column.data(), inverseTransform);
        for (int r = 0; r < size; ++r) grid[std::size_t(r) * std::size_t(size) + std::size_t(c)] = column[std::size_t(r)];
    }
}

// The smallest power of two that is at least 2n. The zero padding keeps positive and negative
// shifts of an n-cell map from wrapping onto each other: n = 160 gives 512.
int fftSizeFor(int n)
{
    int N = 1;
    while (N < 2 * n) N *= 2;
    return N;
}

// Places the n x n map in the corner of a zeroed plan-size grid, so n must not exceed plan.size.
void mapSpectrum(const std::vector<float>& walls, int n, const FftPlan& plan, Spectrum& spectrum)
{
    const std::size_t N = std::size_t(plan.size);
    spectrum.assign(N * N, {0, 0});
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            spectrum[std::size_t(r) * N + std::size_t(c)] = walls[std::size_t(r) * std::size_t(n) + std::size_t(c)];
    plan.transform2d(spectrum.data(), false);
}

// Divides each coefficient by its magnitude raised to power, which evens out the frequencies and
// sharpens correlation peaks. A power of 0 or less changes nothing. The result is the energy the
// altered map has in space, by Parseval's theorem: the squared magnitudes divided by N^2.
double whitenSpectrum(Spectrum& spectrum, double power, int N)
{
    double sum = 0;
    for (const auto& v : spectrum) sum += std::abs(v);
    const float m = float(sum / double(std::max<std::size_t>(spectrum.size(), 1)));
    // One percent of the mean magnitude keeps very weak coefficients from being blown up to full
    // strength, and the tiny constant avoids a division by zero for an empty map.
    const float eps = m * 0.01f + 1e-12f;
    double energy = 0;
    if (power > 0) {
        const bool plain = std::fabs(power - 1) <= 1e-9;
        for (auto& v : spectrum) {
            const float mag = std::abs(v);
            v *= plain ? 1.0f / (mag + eps) : float(1.0 / std::pow(double(mag + eps), power));
        }
    }
    for (const auto& v : spectrum) energy += std::norm(v);
    return energy / (double(N) * double(N));
}

void matchWallMaps(const WallMap& a, const Spectrum& spectrumA, double energyA, const WallMap& b,
                   const SearchParams& params, const FftPlan& plan, std::vector<MapCandidate>& candidates)
{
    candidates.clear();
    const int N = plan.size, n = b.n;
    std::array<double, 180> score{};
    // score[i] is high when b's wall directions, turned by i degrees, fall on those of a.
    for (int i = 0; i < 180; ++i)
        for (int j = 0; j < 180; ++j)
            score[std::size_t(i)] += double(a.orientations[std::size_t(j)]) * b.orientations[std::size_t(((j - i) % 180 + 180) % 180)];
    std::vector<int> order(180);
    for (int i = 0; i < 180; ++i) order[std::size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return score[std::size_t(x)] > score[std::size_t(y)]; });
    std::vector<int> peaks;
    for (const int i : order) {
        if (int(peaks.size()) >= std::max(params.anglePeaks, 1)) break;
        // Accepts local maxima, and a tie with a neighbour still passes. The 8-degree spacing
        // below keeps the few places from going to one broad peak.
        if (score[std::size_t(i)] < score[std::size_t((i + 179) % 180)] || score[std::size_t(i)] < score[std::size_t((i + 1) % 180)])
            continue;
        bool near = false;
        for (const int p : peaks) near = near || circularDistance(i, p, 180) < 8;
        if (!near) peaks.push_back(i);
    }
    std::vector<Peak> all;
    std::vector<float> rotated;
    Spectrum s, cross(std::size_t(N) * std::size_t(N));
    for (const int p : peaks)
        for (const int e : {0, 1})
            for (const double o : {-2.5, 0.0, 2.5}) {
                // The histograms fold directions into 180 degrees, so a half turn has to be tried
                // as well. A peak at 30 is tested at 27.5, 30, 32.5, 207.5, 210 and 212.5.
                const double angle = 180.0 * e + p + o;
                rotateWallMap(b, b.walls, nullptr, angle, rotated, nullptr);
                mapSpectrum(rotated, n, plan, s);
                const double E = whitenSpectrum(s, params.whitenPower, N);
                // Dividing by the root of both energies makes the correlation comparable between
                // angles, with values near 1 for a full match. The floor of 1e-9 guards against
                // empty maps.
                const float F = float(std::sqrt(std::max(energyA * E, 1e-9)));
                // With b conjugated, the inverse transform holds at (dx, dy) the sum of a(x + dx,
                // y + dy) * b(x, y), so a peak is the shift that moves b onto a.
                for (std::size_t k = 0; k < cross.size(); ++k) cross[k] = spectrumA[k] * std::conj(s[k]) / F;
                plan.transform2d(cross.data(), true);
                double w = -1e30;
                for (const auto& v : cross) w = std::max(w, double(v.real()));
                if (w <= 0) continue;
                std::vector<Peak> found;
                for (int l = 0; l < N; ++l)
                    for (int m = 0; m < N; ++m) {
                        const float v = cross[std::size_t(l) * std::size_t(N) + std::size_t(m)].real();
                        if (v < params.peakRatio * w) continue;
                        bool peak = true;
                        for (int dl = -1; dl <= 1 && peak; ++dl)
                            for (int dm = -1; dm <= 1; ++dm) {
                                if (!dl && !dm) continue;
                                // Neighbours wrap round the grid because the correlation is
                                // periodic and shift -1 is stored next to shift 0.
                                const int ll = (l + dl + N) % N, mm = (m + dm + N) % N;
                                if (v < cross[std::size_t(ll) * std::size_t(N) + std::size_t(mm)].real()) {
                                    peak = false;
                                    break;
                                }
                            }
                        // Indices from n upwards stand for negative shifts: with N = 512 and n =
                        // 160, column 510 means -2.
                        if (peak) found.push_back({v, angle, m < n ? m : m - N, l < n ? l : l - N});
                    }
                std::stable_sort(found.begin(), found.end(), [](const Peak& x, const Peak& y) { return x.score > y.score; });
                std::vector<Peak> kept;
                for (const Peak& pk : found) {
                    if (int(kept.size()) >= std::max(params.shiftPeaks, 1)) break;
                    bool close = false;
                    // Skips peaks within 3 cells of a stronger one, so that shiftPeaks counts
                    // distinct positions.
                    for (const Peak& k : kept) close = close || (std::abs(k.dx - pk.dx) <= 3 && std::abs(k.dy - pk.dy) <= 3);
                    if (!close) kept.push_back(pk);
                }
                all.insert(all.end(), kept.begin(), kept.end());
            }
    std::stable_sort(all.begin(), all.end(), [](const Peak& x, const Peak& y) { return x.score > y.score; });
    std::vector<Peak> chosen;
    for (const Peak& pk : all) {
        if (int(chosen.size()) >= std::max(params.mapCandidates, 1)) break;
        bool dup = false;
        for (const Peak& k : chosen)
            dup = dup || (circularDistance(k.angle, pk.angle, 360) <= 5 && std::abs(k.dx - pk.dx) <= 2 && std::abs(k.dy - pk.dy) <= 2);
        if (!dup) chosen.push_back(pk);
    }
    std::vector<float> floorB;
    std::vector<std::uint8_t> hasB;
    for (const Peak& pk : chosen) {
        rotateWallMap(b, b.floor, &b.hasFloor, pk.angle, floorB, &hasB);
        std::vector<float> diffs;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                if (!hasB[std::size_t(r) * std::size_t(n) + std::size_t(c)]) continue;
                // Applies the shift in the same sense as the correlation: cell (r, c) of the
                // turned b lies on (r + dy, c + dx) of a.
                const int ra = r + pk.dy, ca = c + pk.dx;
                if (ra < 0 || ra >= a.n || ca < 0 || ca >= a.n) continue;
                const std::size_t ka = std::size_t(ra) * std::size_t(a.n) + std::size_t(ca);
                if (a.hasFloor[ka]) diffs.push_back(a.floor[ka] - floorB[std::size_t(r) * std::size_t(n) + std::size_t(c)]);
            }
        double dz = 0;
        if (diffs.size() >= 5) {
            std::sort(diffs.begin(), diffs.end());
            // The median, or the upper of the two middle values for an even count, so a few cells
            // with differing heights do not move the result. With fewer than 5 shared cells dz
            // stays 0.
            dz = diffs[diffs.size() / 2];
        }
        const double rad = pk.angle * kPi / 180, c = std::cos(rad), sn = std::sin(rad);
        const double bx = b.centreX, by = b.centreY;
        // The map was turned about b's centre while the pose turns about the origin, so the
        // translation makes up the difference, then adds the cell shift and the offset between the
        // grids. For 90 degrees, centre (10, 0), no shift and equal origins it is (10, -10), which
        // leaves the centre in place. Both maps must have the same cell size.
        const double tx = bx - (c * bx - sn * by) + pk.dx * b.cell + (a.originX - b.originX);
        const double ty = by - (sn * bx + c * by) + pk.dy * b.cell + (a.originY - b.originY);
        MapCandidate cand;
        cand.angle = pk.angle;
        cand.score = pk.score;
        cand.dx = pk.dx;
        cand.dy = pk.dy;
        // Column-major: the last four values hold the translation, and the matrix takes points of
        // b into the frame of a.
        cand.pose = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, tx, ty, dz, 1};
        candidates.push_back(cand);
    }
}

}  // namespace zelt

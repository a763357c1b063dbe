/*
 * Computes point clouds from closed formulas and hands them to the LAS writers as one complete
 * vector. The two make functions build the helix and the height field, and the matching write
 * functions wrap them with a count guard and a summary text. The ground sheet is the only one that
 * uses random draws, progress and cancelling, and it labels its points with classes. Failures come
 * back as false plus an error text, and the summary is set only after the file has been written.
 */
#include "synth/simple_clouds.h"

#include "synth/synth_las.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelt {

// Walks t from 0 up to, but not including, 1. Since a = pi * t, w makes eight full turns while the
// radius swells and shrinks three times between 3 and 7, and z climbs towards 20. At t = 0.5 the
// radius is 5 and w is 8 * pi, so the point is (5, 0, 10) up to rounding. A count of 0 still gives
// one point.
bool makeHelixTestCloud(const std::string& path, unsigned count, std::string* error)
{
    const unsigned n = std::max(count, 1u);
    std::vector<TestPoint> pts;
    pts.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        const double t = double(i) / n, a = M_PI * t;
        const double r = 5 + 2 * std::sin(6 * a), w = 16 * a;
        TestPoint p;
        p.x = r * std::cos(w);
        p.y = r * std::sin(w);
        p.z = 20 * t;
        p.r = std::uint16_t((0.5 * std::cos(w) + 0.5) * 65535);
        p.g = std::uint16_t(t * 65535);
        p.b = std::uint16_t((0.5 * std::sin(w) + 0.5) * 65535);
        pts.push_back(p);
    }
    return writeSyntheticLas(path, pts, error);
}

// Lays an n x n grid over 200 x 200 units, with n the rounded square root of the count: 200000
// gives n = 447 and 199,809 points. n is at least 2, which keeps the division by n - 1 in coord
// valid.
bool makeHeightFieldTestCloud(const std::string& path, unsigned count, std::string* error)
{
    const int n = std::max(2, int(std::lround(std::sqrt(double(std::max(count, 4u))))));
    auto h = [](double x, double y) {
        return 15 * (0.3 * std::sin(0.1 * y + 0.15 * x) + 0.5 * std::sin(0.06 * x) * std::cos(0.05 * y) +
                     0.2 * std::cos(0.03 * x - 0.09 * y));
    };
    auto coord = [n](int i) { return 200.0 * i / (n - 1); };
    double lo = 1e300, hi = -1e300;
    // A first pass is needed because the colour of a point depends on its height relative to the
    // lowest and highest of the whole grid.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double z = h(coord(i), coord(j));
            lo = std::min(lo, z);
            hi = std::max(hi, z);
        }
    // The floor avoids dividing by zero should all heights be equal.
    const double range = std::max(hi - lo, 1e-9);
    auto ch = [](double c) { return std::uint16_t(std::clamp(c, 0.0, 1.0) * 65535); };
    std::vector<TestPoint> pts;
    pts.reserve(std::size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = coord(i), y = coord(j), z = h(x, y), q = (z - lo) / range;
            pts.push_back({x, y, z, ch(0.3 + 0.7 * q), ch(0.5 + 0.4 * (1 - q)), ch(0.15 + 0.25 * q)});
        }
    return writeSyntheticLas(path, pts, error);
}

bool writeHelixSample(const std::string& path, int count, std::string* summary, std::string* error)
{
    std::string why;
    // Clamping before the cast matters: a negative int turned into unsigned would ask for billions
    // of points.
    if (!makeHelixTestCloud(path, unsigned(std::max(count, 0)), &why)) {
        setText(error, why);
        return false;
    }
    setText(summary, "wrote " + path + "\n  " + std::to_string(count) + " points on a helix");
    return true;
}

bool writeHeightFieldSample(const std::string& path, int count, std::string* summary, std::string* error)
{
    std::string why;
    if (!makeHeightFieldTestCloud(path, unsigned(std::max(count, 0)), &why)) {
        setText(error, why);
        return false;
    }
    // The tilde is there because the grid rounds the requested count to a square number.
    setText(summary, "wrote " + path + "\n  ~" + std::to_string(count) + " points on a 2.5D height field");
    return true;
}

bool writeGroundSheet(const std::string& path, const GroundSheetParams& P, const SynthProgress* progress,
                      std::string* summary, std::string* error)
{
    const double g = std::max(P.spacing, 0.01);
    // The extra one puts points on both edges: size 10 at spacing 0.5 gives 21 per side, 441 in
    // total.
    const long n = std::max(long(std::lround(P.size / g)) + 1, 2L);
    // Multiplied as doubles so the product cannot overflow, and tested before the reserve below
    // allocates memory.
    if (double(n) * double(n) > kSynthMaxPoints) {
        setText(error, "that size / spacing is more than 60 million ground points -- coarsen it");
        return false;
    }
    LessonRng rng(static_cast<std::uint32_t>(P.seed));
    const int air = std::max(P.airPoints, 0), low = std::max(P.lowPoints, 0);
    PtList pts;
    pts.reserve(std::size_t(n) * n + air + low);
    const Col groundCol{0.55, 0.5, 0.4}, airCol{0.9, 0.3, 0.3}, lowCol{0.3, 0.35, 0.9};
    for (long j = 0; j < n; ++j) {
        // Cancelling is polled once per 64 rows, and only in this loop. The sheet accounts for the
        // first half of the progress bar.
        if (j % 64 == 0 && progress) {
            if (synthCancelled(progress)) {
                setText(error, "cancelled");
                return false;
            }
            synthReport(progress, float(j * 0.5 / n), "Sampling the ground sheet");
        }
        for (long k = 0; k < n; ++k) {
            // One noise draw per point, row by row, so the same seed and settings repeat the same
            // sheet. The slope rises along x only; class 2 is ground in LAS.
            const double d = drawN(rng, P.groundSigma);
            pts.push_back(makePt(k * g, j * g, k * g * P.slope + d, groundCol, 2));
        }
    }
    // Keeps planted points off the border: size 50 gives e = 1.5 and s = 47, so draws from 0 to 1
    // land between 1.5 and 48.5. A size of zero gives s = 0.
    const double e = std::min(0.03 * P.size, 2.0);
    const double s = P.size - e > e ? P.size - 2 * e : 0.0;
    for (int i = 0; i < air; ++i) {
        // Named variables fix the order of the three draws; as call arguments their order would be
        // unspecified. Heights start from the noise-free slope: u3 = 0.5 puts the point 3.75 m
        // above it.
        const double u1 = drawU(rng), u2 = drawU(rng), u3 = drawU(rng);
        const double x = e + s * u1, y = e + s * u2;
        pts.push_back(makePt(x, y, x * P.slope + 1.5 + 4.5 * u3, airCol, 18));
    }
    for (int i = 0; i < low; ++i) {
        const double u1 = drawU(rng), u2 = drawU(rng), u3 = drawU(rng);
        const double x = e + s * u1, y = e + s * u2;
        // The mirror case, 0.6 to 3 m below the slope, in class 7, the LAS code for low noise.
        pts.push_back(makePt(x, y, x * P.slope - (0.6 + 2.4 * u3), lowCol, 7));
    }
    synthReport(progress, 0.6f, "Writing " + path);
    std::string why;
    if (!writeLessonLas(path, pts, &why)) {
        setText(error, why);
        return false;
    }
    synthReport(progress, 1.0f, "Done");
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "wrote %s\n  %zu points: %d x %d ground sheet at %.2f m (slope %.0f%%, sigma %.3f m), %d air "
                  "(class 18), %d low (class 7)",
                  path.c_str(), pts.size(), int(n), int(n), g, P.slope * 100, P.groundSigma, air, low);
    setText(summary, buf);
    return true;
}

}  // namespace zelt

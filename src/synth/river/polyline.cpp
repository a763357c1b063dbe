/*
 * Turns one point list into another, or measures it, without keeping state between calls; the 2D
 * functions share mix and dist. A closed ring is passed without repeating its first point, and the
 * functions supply the closing segment themselves by a wrapped index, an appended copy or an extra
 * term. Reshaped values go to a separate vector, so a step never reads a value it has already
 * changed.
 */
#include "synth/river/polyline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelt::synth::river {
namespace {

Vec2 mix(const Vec2& a, const Vec2& b, double wa, double wb) { return {wa * a.x + wb * b.x, wa * a.y + wb * b.y}; }
double dist(const Vec2& a, const Vec2& b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

std::vector<Vec2> chaikinSmooth(std::vector<Vec2> p, int iterations, bool closed)
{
    for (int it = 0; it < iterations && p.size() >= 3; ++it) {
        const std::size_t n = p.size();
        std::vector<Vec2> out;
        // Both forms double exactly: a ring gives two points for each of n segments, an open line
        // two for each of n - 1 plus its kept ends. Four points become eight, then sixteen, so
        // iterations must stay small.
        out.reserve(2 * n);
        if (!closed) out.push_back(p.front());
        const std::size_t segments = closed ? n : n - 1;
        for (std::size_t k = 0; k < segments; ++k) {
            const Vec2& a = p[k];
            const Vec2& b = p[(k + 1) % n];
            out.push_back(mix(a, b, 0.75, 0.25));
            out.push_back(mix(a, b, 0.25, 0.75));
        }
        if (!closed) out.push_back(p.back());
        p = std::move(out);
    }
    return p;
}

std::vector<Vec2> resampleByLength(std::vector<Vec2> p, double step, bool closed)
{
    if (closed && !p.empty()) p.push_back(p.front());
    double total = 0;
    for (std::size_t k = 1; k < p.size(); ++k) total += dist(p[k - 1], p[k]);
    if (p.size() < 2 || total < 1e-6) return p;
    // The step is rounded so that a whole number of equal intervals fits, and it must be above
    // zero. A length of 10 with step 3 gives 3 intervals of 3.33: four points on an open line,
    // three on a ring, whose last would repeat the first.
    const long count = std::max(std::lround(total / step), 1L);
    std::vector<Vec2> out;
    out.reserve(std::size_t(count) + 1);
    std::size_t seg = 0;
    double segStart = 0;
    const long last = closed ? count - 1 : count;
    for (long m = 0; m <= last; ++m) {
        const double s = double(m) * total / double(count);
        // Walk to the segment holding arc length s (the last one holds everything past the end).
        while (seg + 2 < p.size() && segStart + dist(p[seg], p[seg + 1]) < s) {
            segStart += dist(p[seg], p[seg + 1]);
            ++seg;
        }
        const double len = dist(p[seg], p[seg + 1]);
        // Repeated input points make a segment of zero length, and the guard avoids dividing by
        // it.
        const double t = len > 0 ? std::clamp((s - segStart) / len, 0.0, 1.0) : 0.0;
        out.push_back(mix(p[seg], p[seg + 1], 1 - t, t));
    }
    return out;
}

void movingAverage(std::vector<double>& values, int radius, bool circular)
{
    const long n = long(values.size());
    if (n < 3 || radius < 1) return;
    std::vector<double> out(values.size());
    for (long k = 0; k < n; ++k) {
        double sum = 0;
        long count = 0;
        for (long q = k - radius; q <= k + radius; ++q) {
            if (circular) {
                // C++ keeps the sign of the left operand in %, so n is added before the second %:
                // with n = 10, q = -2 becomes 8. The open case instead shortens the window at the
                // ends and divides by the smaller count.
                sum += values[std::size_t(((q % n) + n) % n)];
                ++count;
            } else if (q >= 0 && q < n) {
                sum += values[std::size_t(q)];
                ++count;
            }
        }
        out[std::size_t(k)] = sum / double(count);
    }
    values = std::move(out);
}

void simplifyPolyline(const std::vector<Vec3>& p, double tolerance, std::vector<Vec3>& out)
{
    // The result is cleared before p is read, so out must not be the same vector as p.
    out.clear();
    const std::size_t n = p.size();
    if (n <= 2) {
        out = p;
        return;
    }
    std::vector<char> kept(n, 0);
    kept[0] = kept[n - 1] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        const Vec3& A = p[a];
        const Vec3 D{p[b].x - A.x, p[b].y - A.y, p[b].z - A.z};
        const double dd = D.x * D.x + D.y * D.y + D.z * D.z;
        double worst = -1;
        std::size_t at = a;
        for (std::size_t k = a + 1; k < b; ++k) {
            const Vec3 r{p[k].x - A.x, p[k].y - A.y, p[k].z - A.z};
            double d;
            if (dd > 0) {
                // Clamping measures to the segment, not to its endless line, so a point that
                // doubles back past an end still counts as far away. When both ends coincide, the
                // distance to that one point is used.
                const double t = std::clamp((r.x * D.x + r.y * D.y + r.z * D.z) / dd, 0.0, 1.0);
                d = std::sqrt((r.x - t * D.x) * (r.x - t * D.x) + (r.y - t * D.y) * (r.y - t * D.y) +
                              (r.z - t * D.z) * (r.z - t * D.z));
            } else {
                d = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
            }
            if (d > worst) {
                worst = d;
                at = k;
            }
        }
        if (worst > tolerance) {
            kept[at] = 1;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        if (kept[k]) out.push_back(p[k]);
}

double polylineLength(const std::vector<Vec2>& p, bool closed)
{
    if (p.size() < 2) return 0;
    double total = 0;
    for (std::size_t k = 1; k < p.size(); ++k) total += dist(p[k - 1], p[k]);
    if (closed) total += dist(p.back(), p.front());
    return total;
}

}  // namespace zelt::synth::river

/*
 * Turns one value per station into a smooth profile in two stages. Windowed medians give a first
 * curve that stray values barely move, and each value's distance from the current curve then sets
 * its weight in a penalised least-squares fit, which becomes the next curve. The half-window is
 * exposed separately so other code can read the same span of stations.
 */
#include "analysis/roads/edge_smoothing.h"
#include "analysis/roads/upper_median.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelt::roads {

void whittakerSmooth(const std::vector<double>& y, const std::vector<double>& w, double lambda, std::vector<double>& z)
{
    const std::size_t n = y.size();
    z.assign(n, 0.0);
    if (n == 0) return;
    // The five bands of diag(w) + lambda D'D: the diagonal, the first and the second upper band.
    std::vector<double> a0(w.begin(), w.end()), a1(n, 0.0), a2(n, 0.0);
    // Each run of three stations adds the outer product of (1, -2, 1), times lambda. With n = 5
    // the diagonal gains 1, 5, 6, 5, 1 lambda; below three stations there is no penalty.
    for (std::size_t i = 0; i + 2 < n; ++i) {
        a0[i] += lambda, a1[i] += -2 * lambda, a2[i] += lambda;
        a0[i + 1] += 4 * lambda, a1[i + 1] += -2 * lambda;
        a0[i + 2] += lambda;
    }
    std::vector<double> d(n), l(n, 0.0), e(n, 0.0), g(n);
    for (std::size_t k = 0; k < n; ++k) {
        double dk = a0[k];
        if (k >= 1) dk -= l[k - 1] * l[k - 1] * d[k - 1];
        if (k >= 2) dk -= e[k - 2] * e[k - 2] * d[k - 2];
        // The floor keeps the divisions by the pivot finite when rounding or zero weights use it
        // up.
        d[k] = std::max(dk, 1e-12);
        double lk = k + 1 < n ? a1[k] : 0.0;
        if (k >= 1) lk -= e[k - 1] * l[k - 1] * d[k - 1];
        l[k] = lk / d[k];
        e[k] = (k + 2 < n ? a2[k] : 0.0) / d[k];
    }
    for (std::size_t k = 0; k < n; ++k) {
        double gk = w[k] * y[k];
        if (k >= 1) gk -= l[k - 1] * g[k - 1];
        if (k >= 2) gk -= e[k - 2] * g[k - 2];
        g[k] = gk;
    }
    // Back substitution runs from the end, since z[k] needs the two later values.
    for (std::size_t k = n; k-- > 0;) {
        double zk = g[k] / d[k];
        if (k + 1 < n) zk -= l[k] * z[k + 1];
        if (k + 2 < n) zk -= e[k] * z[k + 2];
        z[k] = zk;
    }
}

long smoothingHalfWindow(const Params& p)
{
    // Integer halving: 9 stations give 4 each side, while 1 gives 0, raised to 1.
    return std::max(1L, std::lround(double(p.medianWindow) / double(p.stationStep)) / 2);
}

std::vector<double> smoothProfile(const std::vector<double>& values, const std::vector<double>& weights, const Params& p)
{
    const std::size_t n = values.size();
    if (n < 5) return values;
    const long b = smoothingHalfWindow(p);
    // With no trusted station at all, every value enters the medians.
    const bool anyTrusted = std::any_of(weights.begin(), weights.end(), [](double w) { return w >= 0.5; });
    std::vector<double> medians(n, std::numeric_limits<double>::quiet_NaN());
    std::vector<double> window;
    for (std::size_t i = 0; i < n; ++i) {
        window.clear();
        const std::size_t from = std::size_t(std::max(0L, long(i) - b)), to = std::min(n - 1, i + std::size_t(b));
        for (std::size_t k = from; k <= to; ++k)
            if (!anyTrusted || weights[k] >= 0.5) window.push_back(values[k]);
        if (window.empty()) continue;
        medians[i] = upperMedian(window);
    }
    // Gaps between numbers are interpolated by station; the ends take the nearest number.
    std::size_t first = n, last = n;
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(medians[i])) {
            if (first == n) first = i;
            last = i;
        }
    if (first == n) return values;
    for (std::size_t i = 0; i < first; ++i) medians[i] = medians[first];
    for (std::size_t i = last + 1; i < n; ++i) medians[i] = medians[last];
    // Both ends of this range hold numbers, so the search for j stops at last at the latest.
    for (std::size_t i = first; i < last;) {
        std::size_t j = i + 1;
        while (std::isnan(medians[j])) ++j;
        for (std::size_t k = i + 1; k < j; ++k)
            medians[k] = medians[i] + (medians[j] - medians[i]) * double(k - i) / double(j - i);
        i = j;
    }
    const double c = std::max(double(p.robustScale), 0.05);
    std::vector<double> r = medians, w(n), z;
    for (int round = 0; round < 10; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            const double d = std::abs(r[i] - values[i]);
            // Tukey's biweight: at d = c / 2, u is 0.75 and the weight is scaled by 0.5625; from c
            // on it is 0.
            const double u = d < c ? 1 - (d / c) * (d / c) : 0;
            // The small constant keeps rejected stations in the system, so it stays solvable
            // across long gaps.
            w[i] = u * u * weights[i] + 0.0001;
        }
        // Every round refits the original values; only the weights carry over from the previous
        // curve.
        whittakerSmooth(values, w, p.stiffness, z);
        r = z;
    }
    return z;
}

}  // namespace zelt::roads

#include "synth/river/flight_plan.h"

#include "synth/river/rng.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelt::synth::river {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kFirstGpsTime = 219600;  // s into the GPS week
constexpr double kTurnSeconds = 22;

// One axis's constant error, the amplitude of its slow oscillation and the oscillation's phase.
void drawTerm(Rng& rng, double sigma, double wobbleScale, double& err, double& wobble, double& phase)
{
    err = rng.gauss() * sigma;
    wobble = std::abs(rng.gauss()) * sigma * wobbleScale;
    phase = rng.uniform() * kTwoPi;
}

void drawErrors(Rng& rng, const Params& p, Strip& s)
{
    double* attitude[3][3] = {{&s.rollErr, &s.rollWobble, &s.rollPhase},
                              {&s.pitchErr, &s.pitchWobble, &s.pitchPhase},
                              {&s.headingErr, &s.headingWobble, &s.headingPhase}};
    for (int axis = 0; axis < 3; ++axis) {
        const double sigma = (axis < 2 ? p.attitudeErrDeg : p.headingErrDeg) * kDeg;
        drawTerm(rng, sigma, 0.6, *attitude[axis][0], *attitude[axis][1], *attitude[axis][2]);
        drawTerm(rng, axis < 2 ? p.gnssErrH : p.gnssErrV, 0.5, s.gnssOffset[axis], s.gnssWobble[axis],
                 s.gnssPhase[axis]);
    }
    for (double& phase : s.phases) phase = rng.uniform() * kTwoPi;
    s.attitudePeriod = 40 + 50 * rng.uniform();
    s.gnssPeriod = 70 + 90 * rng.uniform();
}

}  // namespace

void planStrips(const Params& p, double siteLength, double siteWidth, std::vector<Strip>& strips, double* lineSeconds)
{
    const double L = siteLength, W = siteWidth;
    const int m = p.missions;
    const double swath = 2 * p.altitude * std::tan(p.fovDeg * kDeg / 2);
    const double spacing = std::max((1 - p.sideOverlap) * swath, 5.0);
    const double margin = 0.42 * swath;
    Rng rng(std::uint64_t(p.seed) * 977 + 41);
    double flown = 0;
    for (int u = 0; u < m; ++u) {
        const double a = std::max(u * L / m - 40, 0.0);
        const double c = std::min((u + 1) * L / m + 40, L);
        const bool alongX = u % 2 == 0;
        const double extent = alongX ? W : c - a;
        const double base = alongX ? 0 : a;
        const int n = 2 * margin >= extent ? 1 : int(std::ceil((extent - 2 * margin) / spacing)) + 1;
        double gps = kFirstGpsTime + 86400.0 * u + 5400.0 * u;
        for (int h = 0; h < n; ++h) {
            const double q = n == 1 ? base + extent / 2 : base + margin + h * (extent - 2 * margin) / (n - 1);
            Strip s;
            s.mission = u;
            s.from = alongX ? Vec2{a + 12, q} : Vec2{q, 12};
            s.to = alongX ? Vec2{c - 12, q} : Vec2{q, W - 12};
            if (h % 2 == 1) std::swap(s.from, s.to);
            const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
            s.length = std::hypot(dx, dy);
            s.dir = s.length > 0 ? Vec2{dx / s.length, dy / s.length} : Vec2{1, 0};
            s.seconds = s.length / std::max(p.speed, 1.0);
            s.timeBefore = flown;
            flown += s.seconds;
            s.gpsTimeStart = gps;
            gps += s.seconds + kTurnSeconds;
            drawErrors(rng, p, s);
            s.pulses = std::uint64_t(s.seconds * p.pulseRate);
            s.id = int(strips.size()) + 1;
            strips.push_back(s);
        }
    }
    if (lineSeconds) *lineSeconds = flown;
}

}  // namespace zelt::synth::river

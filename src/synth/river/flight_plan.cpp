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

// Lays out every line of every mission in plan order and hands each to visit(mission, line, from, to, gpsTime
// of the mission's first line); the random terms are the caller's, so the estimate can skip them.
template <class Visit>
void layLines(const Params& p, double siteLength, double siteWidth, Visit visit)
{
    const double L = siteLength, W = siteWidth;
    const int m = p.missions;
    const double swath = 2 * p.altitude * std::tan(p.fovDeg * kDeg / 2);
    const double spacing = std::max((1 - p.sideOverlap) * swath, 5.0);
    const double margin = 0.42 * swath;
    for (int u = 0; u < m; ++u) {
        const double a = std::max(u * L / m - 40, 0.0);
        const double c = std::min((u + 1) * L / m + 40, L);
        const bool alongX = u % 2 == 0;
        const double extent = alongX ? W : c - a;
        const double base = alongX ? 0 : a;
        const int n = 2 * margin >= extent ? 1 : int(std::ceil((extent - 2 * margin) / spacing)) + 1;
        for (int h = 0; h < n; ++h) {
            const double q = n == 1 ? base + extent / 2 : base + margin + h * (extent - 2 * margin) / (n - 1);
            Vec2 from = alongX ? Vec2{a + 12, q} : Vec2{q, 12};
            Vec2 to = alongX ? Vec2{c - 12, q} : Vec2{q, W - 12};
            if (h % 2 == 1) std::swap(from, to);
            visit(u, h, from, to);
        }
    }
}

double lineLength(const Vec2& from, const Vec2& to) { return std::hypot(to.x - from.x, to.y - from.y); }

}  // namespace

void planStrips(const Params& p, double siteLength, double siteWidth, std::vector<Strip>& strips, double* lineSeconds)
{
    Rng rng(std::uint64_t(p.seed) * 977 + 41);
    double flown = 0, gps = 0;
    layLines(p, siteLength, siteWidth, [&](int u, int h, const Vec2& from, const Vec2& to) {
        if (h == 0) gps = kFirstGpsTime + 86400.0 * u + 5400.0 * u;
        Strip s;
        s.mission = u;
        s.from = from;
        s.to = to;
        s.length = lineLength(from, to);
        if (s.length > 0) s.dir = Vec2{(to.x - from.x) / s.length, (to.y - from.y) / s.length};
        s.seconds = s.length / std::max(p.speed, 1.0);
        s.timeBefore = flown;
        flown += s.seconds;
        s.gpsTimeStart = gps;
        gps += s.seconds + kTurnSeconds;
        drawErrors(rng, p, s);
        s.pulses = std::uint64_t(s.seconds * p.pulseRate);
        s.id = int(strips.size()) + 1;
        strips.push_back(s);
    });
    if (lineSeconds) *lineSeconds = flown;
}

double plannedLineSeconds(const Params& p, double siteLength, double siteWidth)
{
    double flown = 0;
    layLines(p, siteLength, siteWidth,
             [&](int, int, const Vec2& from, const Vec2& to) { flown += lineLength(from, to) / std::max(p.speed, 1.0); });
    return flown;
}

}  // namespace zelt::synth::river

#include "synth/river/params.h"

#include "synth/river/flight_plan.h"

#include <algorithm>
#include <cmath>

namespace zelt::synth::river {
namespace {

// A non-finite value takes the default; a finite one is pulled into [lo, hi].
void bound(double& v, double fallback, double lo, double hi)
{
    v = std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

void bound(int& v, int lo, int hi) { v = std::clamp(v, lo, hi); }

constexpr double kAny = 1e300;

}  // namespace

Params clampParams(Params p)
{
    const Params d;
    // Every double is listed, with the range of those that have one; the rest only lose NaN and infinity. Water
    // level, relief and the origin stay small enough for the LAS int32 coordinates and plain JSON numbers, the
    // error sigmas for positions that stay on the site.
    bound(p.siteLength, d.siteLength, 400, 20000);
    bound(p.riverWidth, d.riverWidth, 15, 200);
    bound(p.siteWidth, d.siteWidth, std::max(300.0, 5 * p.riverWidth), 20000);
    bound(p.cell, d.cell, -kAny, kAny);
    bound(p.waterLevel, d.waterLevel, -10000, 10000);
    bound(p.relief, d.relief, -1000, 1000);
    bound(p.townDensity, d.townDensity, -kAny, kAny);
    bound(p.vegetation, d.vegetation, -kAny, kAny);
    bound(p.originX, d.originX, -1e7, 1e7);
    bound(p.originY, d.originY, -1e7, 1e7);
    bound(p.missions, 1, 3);
    bound(p.levelStep, d.levelStep, -100, 100);
    bound(p.altitude, d.altitude, 20, 400);
    bound(p.speed, d.speed, 1, 40);
    bound(p.sideOverlap, d.sideOverlap, 0, 0.85);
    bound(p.fovDeg, d.fovDeg, 10, 100);
    bound(p.pulseRate, d.pulseRate, 100, 2000000);
    bound(p.maxReturns, 1, 3);
    bound(p.subRays, 2, 8);
    bound(p.rangeNoise, d.rangeNoise, -10, 10);
    bound(p.attitudeErrDeg, d.attitudeErrDeg, -10, 10);
    bound(p.headingErrDeg, d.headingErrDeg, -10, 10);
    bound(p.gnssErrH, d.gnssErrH, -10, 10);
    bound(p.gnssErrV, d.gnssErrV, -10, 10);
    bound(p.outlierRate, d.outlierRate, -kAny, kAny);
    bound(p.sunAzimuthDeg, d.sunAzimuthDeg, -kAny, kAny);
    bound(p.sunElevationDeg, d.sunElevationDeg, -kAny, kAny);
    bound(p.vegLowMax, d.vegLowMax, 0.2, kAny);
    bound(p.vegMedMax, d.vegMedMax, p.vegLowMax + 0.2, kAny);
    return p;
}

void estimateOutput(const Params& settings, double* pulses, double* points, double* bytes)
{
    const Params b = clampParams(settings);
    const double lineSeconds = plannedLineSeconds(b, b.siteLength, b.siteWidth);
    const double nPulses = b.pulseRate * lineSeconds;
    const double returnsFactor = b.maxReturns >= 3 ? 1.35 : b.maxReturns == 2 ? 1.22 : 0.93;
    const double vegetationFactor = std::min(0.6 + 0.4 * b.vegetation, 1.5);
    const double nPoints = nPulses * returnsFactor * vegetationFactor;
    if (pulses) *pulses = nPulses;
    if (points) *points = nPoints;
    if (bytes) *bytes = nPoints * 34 + 227;
}

}  // namespace zelt::synth::river

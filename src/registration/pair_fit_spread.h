#pragma once
// How closely one registered pair pins its two stations relative to each other, from the pair's own fit: its
// residual (the fit's RMSE) over how its matched points spread along the direction they pin worst (a pair seen
// mostly on the ground pins its horizontal shift far less than one among walls facing every way), and how far
// apart the two scanners stand (each scan's ranges may be stretched a little, a rigid fit cannot take the
// difference out, and it grows with the range the overlap is seen at). The residual is not divided down by the
// number of points: neighbouring points misfit alike, so many points pin a pair no more closely than a few.
#include <array>
#include <cstdint>

namespace zelt {

struct PairFit {
    std::array<double, 36> information{};  // the fit's 6 x 6 information, row-major: rx, ry, rz, tx, ty, tz
    std::int32_t matched = 0;                // the points it was summed over
    double rmseMetres = 0;
    double stationDistance = 0;              // between the two scanners, metres
    double residualMetres = 0, residualDegrees = 0;  // the pair's residual after the solve
};

struct PairSpreadSigma {
    double metres = 0, degrees = 0;  // one sigma of the pair's measure of one station relative to the other
    // The shift's sigma from the fit alone, without the share the scans' ranges may disagree by: where the
    // block's stretch is measured (range_stretch.h), that share is no longer a guess.
    double fitMetres = 0;
    bool fromFit = false;            // false: the fit carried no information, its residual stood in
};

// Levelled: the stations turn about the vertical only, so only that turn and the shift count.
PairSpreadSigma pairFitSpread(const PairFit& fit, bool levelled);

// The fit's share of its residual that does not average out over its points, and the share of the scanners'
// distance two scans' ranges may disagree by. Measured on the generated houses with the scan window's range
// scale error: the rooms' stations (all within 8 mm of their truth) stay solved up to 1.5 times these figures,
// and every outdoor station 2-3 cm off is caught from 0.63-0.82 times them (five sites).
constexpr double kFitResidualShare = 0.05;
constexpr double kRangeDisagreement = 0.0004;

}  // namespace zelt

#pragma once
// How a landed block is stretched by its scans' range scales. A scan whose ranges are all a little long or short
// is its true shape scaled about its own scanner; two such scans fitted rigidly leave a residual that grows with
// the range along the surfaces' normals, which no rigid move takes out. Measured on every pair the block holds,
// those residuals give each scan's range scale against the others; a scan's scale then carries its pairs' fits
// off the truth: one whose points are seen mostly to one side is drawn toward them, and every station fitted to
// a stretched scan is placed as stretched about its scanner. Carried through the block like the pairs
// themselves, that is where the stretch leaves each station, which no pair's own fit shows.
#include <array>
#include <cstdint>
#include <vector>

#include "cloud/cloud_pose.h"

namespace zelt {

class KdTree;

// One pair of placed scans as the block lays them (scene coordinates, 3 floats a point).
struct StretchPairInput {
    const std::vector<float>* pointsA = nullptr;   // a's points
    const std::vector<float>* normalsA = nullptr;  // one normal per point of a
    const KdTree* treeA = nullptr;                 // built over *pointsA
    const std::vector<float>* pointsB = nullptr;   // b's points
    std::array<double, 3> stationA{}, stationB{};
};

struct PairStretch {
    bool measured = false;
    // b's range scale over a's, less one (0.001: b's ranges 0.1 % longer).
    double scale = 0;
    // The scale's standard error from the fit's residuals, its points taken as independent: neighbouring points
    // misfit alike, so it is too small by a factor the block's loops tell (rangeStretchTold).
    double scaleSigma = 0;
    // How far a rigid fit of the pair moves b per unit of that scale: the shift at b's scanner (metres) and the
    // turn (radians, about x, y and z), as a linear model of the fit tells it. The landed block takes it from the
    // pair's own fit instead where it can (stretch_refit.h): the model gives only about half the ICP's turn.
    std::array<double, 6> movePerScale{};
};

// The points of a scan its pairs' stretch is measured on: those its pairs' ICP fits (one per voxel of the ICP's
// finest level, to its budget). A scan's own points crowd about its scanner: a fit of all of them weighs the near
// ground and walls, which the stretch moves little, far above the ICP, and so gives about half the move the ICP
// makes across an open site.
std::vector<float> stretchSample(const std::vector<float>& xyz);

// Points of b with a point of a within `reach` metres and a residual along a's normal within `residual`.
// Levelled: the fit turns b about the vertical only. Not measured when fewer than a hundred points match or the
// ranges along the normals do not tell the scale from a shift.
PairStretch measurePairStretch(const StretchPairInput& pair, bool levelled, double reach = 0.1, double residual = 0.05);

// b's scale over a's measured both ways, b's points against a's surfaces and a's against b's, the two halved
// together: one way alone reads every pair a little long, the same whichever scan stands where (on a generated
// open site of 400 stations by 5.5e-5, three of its sigmas), and summed over a chain of pairs that tilts the
// stations' scales across the site, carrying the stations far from the fixed cloud centimetres off. The move is
// a's view of b's; where a's view measures it and b's does not, a's measure stands.
PairStretch measurePairStretchBothWays(const StretchPairInput& aToB, const StretchPairInput& bToA, bool levelled);

struct StretchEdge {
    std::int32_t a = -1, b = -1;  // station indices
    PairStretch stretch;
};

// Each station's range scale less one, from its pairs' measures: only differences are seen, so each set of
// stations joined by measured pairs is given a mean scale of zero; a station without one is given zero.
// Weighted: each pair counts by its scaleSigma (one without it is left out), else all alike.
std::vector<double> stationRangeScales(std::size_t stations, const std::vector<StretchEdge>& edges, bool weighted = false);

// The pairs with the one the loops find farthest off left out (marked not measured), again and again, while that
// pair lies beyond kMostOffLoops times what the loops typically leave of a pair, each in its own sigmas (the
// stations' scales weighted as stationRangeScales weighs them): a pair seeing a room's few walls through a doorway
// can measure a scale ten times the ranges' allowance, which the stations' scales then spread over every loop it
// shares. At most one pair in kPairsPerLeftOut is left out.
std::vector<StretchEdge> pairsClosingTheirLoops(std::size_t stations, std::vector<StretchEdge> edges);

// A pair far off is told from the loops' own failure only among many pairs that close them: the rooms of a
// generated house, solved alone, hold 24-30 pairs, and one of them as far off is the rooms' measure failing
// (their scales came out up to twice their truth), not a doorway pair; an open site holds over a hundred.
constexpr std::size_t kPairsPerLeftOut = 50;

// On the generated sites with the scan window's range scale error, the pairs that close their loops lay within
// 5 typical misfits, one doorway pair of an open site at 21 (its loops then closed to 0.15 of the scales' spread
// instead of 0.88).
constexpr double kMostOffLoops = 8;

// How far the pairs' measures disagree with the stations' scales (the root mean square of each measured pair's
// difference left over) over how far the scales spread (their root mean square): near 0 when the pairs' scales
// close their loops, near 1 when what they measure is not the ranges' stretch (0 without a measured pair).
// Weighted: each pair counts by its scaleSigma (one without it is left out), as stationRangeScales weighs them;
// a pair seeing a room's few walls through a doorway measures ten times more loosely than one between
// neighbours, and counted alike it alone opens the loops of a house.
double rangeScaleDisagreement(const std::vector<double>& scales, const std::vector<StretchEdge>& edges,
                              bool weighted = false);

// Above this disagreement (weighted) the block's stretch is not taken as measured. On the generated houses with
// the scan window's range scale error, once the pairs their loops tell off were out, the rooms' pairs left
// 0.08-0.18 and an open site's 0.08-0.09; without the error 1.1-8; seed 1's rooms at 100,000 points, whose pairs
// told a stretch only 7.5-8.4 times their noise, 0.33-0.38, where taking it out laid stations 8 mm off, not 4.
constexpr double kMostScaleDisagreement = 0.3;

// What the pairs' measures tell of the block's stretch: a stretch they tell from none (and whose scales close
// their loops), none (their scales small, and not such a stretch), or nothing (no pair measured, no loop to tell
// their noise, pairs too noisy to tell a stretch as large as the ranges' allowance from none, or scales within
// their noise yet as large as that allowance).
enum class BlockStretchVerdict { unmeasured, none, stretched };

struct RangeStretchTold {
    BlockStretchVerdict verdict = BlockStretchVerdict::unmeasured;
    // How far the stations' scales explain the pairs' measures beyond the pairs' noise: the mean square each
    // station's scale takes out of the pairs' measures against their sigmas, over the mean square the loops leave
    // of them (near 1 when the scales are noise only).
    double told = 0;
    // How many times its own sigma the loops find a pair off (the points' misfits not being independent).
    double noise = 0;
    double disagreement = 0;  // rangeScaleDisagreement of the stations' scales, both weighted
    double pairScale = 0;     // the root mean square of the pairs' scales, each weighed by its sigma
};

RangeStretchTold rangeStretchTold(std::size_t stations, const std::vector<StretchEdge>& edges);

// A block's stations' scales are taken as a stretch only beyond this many times what the pairs' noise leaves.
// On the generated houses and sites without a range scale error they told 0.4-4.4, with it (0.0005) 4.5-600.
constexpr double kLeastStretchTold = 4;

// A block not taken as stretched is measured as not stretched only when its pairs' scales stay within this (half
// the ranges' allowance, kRangeDisagreement): on the generated houses and sites without a range scale error they
// came to 0.00006-0.00011, with it (0.0005) to 0.0003-0.0009.
constexpr double kMostUnstretchedScale = 0.0002;

// How the scales leave b's placement relative to a's after a rigid fit of the pair: the shift at b's scanner
// and the turn (radians), b fitted to a's points stretched about a's scanner by a's scale.
std::array<double, 6> pairStretchMove(const PairStretch& stretch, double scaleA, const std::array<double, 3>& stationA,
                                      const std::array<double, 3>& stationB);

// The scene move that takes a move as pairStretchMove gives it (the shift at `station`, the turn in radians about
// x, y and z) back out: p -> R(-turn) (p - station - shift) + station.
PoseMatrix stretchMoveUndone(const std::array<double, 6>& move, const std::array<double, 3>& station);

}  // namespace zelt

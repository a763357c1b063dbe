#pragma once
// How closely the pairs of a solved block pin each station: every pair the solve used is a measurement of one
// station relative to another, known as closely as its own fit tells (pairFitSpread). Carried from the fixed
// stations through the graph, the measurements leave each station with a spread of its own; a turn measured near
// the fixed cloud moves every station beyond it by its lever, so far stations are pinned less well than near
// ones although each pair fits well. The spread is a one-sigma figure in metres at the station and in degrees.
#include <array>
#include <cstdint>
#include <vector>

namespace zelt {

struct SpreadEdge {
    std::int32_t a = -1, b = -1;  // station indices
    double metres = 0, degrees = 0;  // one sigma of the pair's measure
};

struct PlacementSpread {
    bool reached = false;  // joined to an anchor by the edges (an anchor itself is reached with spread 0)
    double metres = 0, degrees = 0;
};

// Per station: its spread relative to the anchors (the fixed stations, and the hubs the solve pinned), from the
// edges and the stations' places (scene coordinates). Levelled: each station turns about the vertical only.
// Edges naming a station outside the lists, or one station twice, are ignored.
std::vector<PlacementSpread> placementSpread(const std::vector<std::array<double, 3>>& stations,
                                             const std::vector<std::uint8_t>& anchor,
                                             const std::vector<SpreadEdge>& edges, bool levelled);

// Per station: how far the edges' own moves (one per edge: the shift at b's station and the turn in radians
// about x, y and z, b's place relative to a's) carry it from where the anchors hold it, the edges weighted as
// above. Its `metres` is the length of that shift at the station, its `degrees` the turn.
std::vector<PlacementSpread> placementMoves(const std::vector<std::array<double, 3>>& stations,
                                            const std::vector<std::uint8_t>& anchor, const std::vector<SpreadEdge>& edges,
                                            const std::vector<std::array<double, 6>>& moves, bool levelled);

// Per edge: how far the solve is expected to leave the pair off its own fit (the shift at b's station, metres,
// over its three axes; the turn, degrees), were each pair's noise as its own sigmas (`edges`) tell. The solve
// weighs the pairs by its own sigmas (`solveEdges`, one per edge) and takes out of each what the loops it closes
// let it: a pair on many loops keeps most of its noise as misfit, one on a chain none, and a pair the solve
// holds loosely (a turn weighed as a shift at its lever) keeps more of it than its share of the loops.
std::vector<SpreadEdge> expectedMisfits(const std::vector<std::array<double, 3>>& stations,
                                        const std::vector<std::uint8_t>& anchor, const std::vector<SpreadEdge>& edges,
                                        const std::vector<SpreadEdge>& solveEdges, bool levelled);

// How many times their own sigmas the solve leaves the pairs off, as the block's loops tell it, the shift and the turn
// apart: each pair's misfit (`misfits`, one per edge: how far the solve leaves it at its scanners and its turn,
// degrees) against the misfit expected of it (`expected`, as expectedMisfits gives it). The factor squared is the scale
// of the pairs' squared misfits over their expected ones, each clipped at a little above the typical one, read against
// what unit normal misfits on the pair's axes (the shift on three, the turn on one when levelled) read through the same
// clip. Not the mean: a few pairs the solve down-weights as wrong loosen the rest no more than a median lets them; not
// the median: on a house's 20-30 pairs it swings half as far again by chance alone. A pair's fit claims its points
// misfit independently but for a share; where neighbouring points misfit more alike than that, the loops find the pairs
// farther off each other than their sigmas allow, and every station beyond them is pinned that much less closely. Where
// they find them closer, the stations are pinned that much more closely, once enough pairs tell it
// (kLeastPairsToTighten) and to kTightestFromLoops at most; else the factor is at least 1. Without a loop there is
// nothing to tell: 1.
struct SpreadFromLoops {
    double metres = 1, degrees = 1;
};

// The share of a fit's residual its sigma counts as not averaging out (kFitResidualShare) was set on the houses'
// rooms. On the generated open sites at 100,000 points a station, once their stretch was taken out, the loops
// found the pairs 1.2-2.4 times closer to each other than those sigmas allow (the shift; the turn 1.0-1.5): there
// the far stations, every one of them within the tolerance below, were held as pinned too loosely. What a
// house's 24-30 room pairs read is too unsure to pin anyone closer than its fits claim; an open site's hundred and
// more tell it within about a tenth.
constexpr std::size_t kLeastPairsToTighten = 60;
constexpr double kTightestFromLoops = 0.5;

SpreadFromLoops spreadFromLoops(const std::vector<SpreadEdge>& edges, const std::vector<SpreadEdge>& expected,
                                const std::vector<SpreadEdge>& misfits, bool levelled);

// The edges with their sigmas as the loops tell them: each shift and turn known that much less closely.
std::vector<SpreadEdge> edgesAsTheLoopsTell(std::vector<SpreadEdge> edges, const SpreadFromLoops& loops);

// A station is reported solved only when two and a half sigmas of its spread stay within the tolerance below. Far
// stations pinned within that, not within three, lie closer to their truth than the spread suggests: on the generated
// sites at 100,000 points a station (seeds 1-15, rooms and outdoors, the range scale error on; Global register in both
// frames the scan window writes, Register and solve in the job's) the 92 such stations lay 0.86 of a sigma off at the
// median and 1.84 cm at most, none beyond the tolerance, while three sigmas withheld every one of them as suspect.
constexpr double kSpreadSigmas = 2.5;
constexpr double kSolvedWithinMetres = 0.02;
constexpr double kSolvedWithinDegrees = 0.2;

// True when the spread leaves the station's place unsure by more than the tolerance.
bool pinnedLooserThanSolved(const PlacementSpread& spread);

// A stretched block: the move the pairs cannot show (`stretch`, as placementMoves gives it from the scans'
// measured range scales, less what the pairs' fits already had taken out for the solve) is where most of a far
// station's error lies, and what the fits themselves leave of it (`fitSpread`, the spread of the pairs' own fits
// without the share allowed for their ranges' disagreement) is taken at this many sigmas on top. Measured on the
// generated open sites of seeds 2, 3, 6, 7 and 11 with the scan window's range scale error: solved with the stretch
// taken out, 230 stations lay within 0.83 times three sigmas of their fits and the move measured again differed
// from the one taken out by 0.44 cm at most, so the test takes none of them (1.96 cm at most), the fits' own three
// sigmas holding the farthest; solved with it in, the stretch carried them 0.2-3.3 cm and the test catches that.
constexpr double kStretchedFitSigmas = 2;

// True when the stretch and kStretchedFitSigmas of the fits' own spread take the station beyond the tolerance.
bool stretchedLooserThanSolved(const PlacementSpread& fitSpread, const PlacementSpread& stretch);

}  // namespace zelt

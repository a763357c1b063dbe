#pragma once
// The check of a solved block against what its scanners saw: every placed scan's points against every other
// placed scanner's free space, at the poses the solve gave them. A scan laid onto a look-alike room keeps walls
// and furniture where the scanners of its true neighbours looked through empty space.
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "registration/reg_pair.h"

namespace zelt {

struct PlacedScan {
    const std::vector<float>* points = nullptr;  // x, y, z triples in the scan's own frame
    bool hasStation = false;
    bool stationEstimated = false;  // the scanner is the pair finder's estimate, not a record
    std::array<double, 3> station{0, 0, 0};  // the scanner, in the scan's own frame
    // The spacing of its points' directions from the scanner (scanAngularStepDegrees), 0 when not measured: its
    // sphere's bins are no finer (placedSphereBinDegrees).
    double angularStep = 0;
    PoseMatrix pose = kIdentityPose;         // where the solve put the scan
    bool placed = false;                     // fixed or solved: its pose is part of the block
    bool reference = false;                  // the fixed cloud, or its part's pinned hub: never the one to blame
    // The part of the solve that placed it (the fixed cloud's, or one held at a hub of its own): the parts stand
    // apart by no pair, so scans of two parts are not measured against each other.
    std::int32_t part = 0;
};

// The free space two placed scans break of each other: a's points in b's, b's in a's (-1: not measured).
struct PlacedPairShares {
    std::int32_t a = -1, b = -1;
    double inA = -1, inB = -1;  // b's points in a's free space, a's points in b's
    bool fails = false;         // the pair breaks the gate
    // The same with a, then b, turned half a turn about its own scanner (not measured for the reference scan, nor
    // when the boxes do not meet, nor once another pair told that scan's turn): measured, the larger share so
    // turned, and whether the pair then tells the turn from the pose (turnTold).
    bool turnedAMeasured = false, turnedBMeasured = false;
    double turnedA = -1, turnedB = -1;
    bool turnedAFails = false, turnedBFails = false;
};

struct PlacedScanVerdict {
    bool checked = false;  // placed, with a scanner and a reliable sphere
    bool fails = false;    // blamed for a pair that breaks the gate
    std::int32_t group = -1;    // the group of scans it moved together with (see movedTogetherGroups)
    std::int32_t against = -1;  // the scan of its worst pair: of those laid on it when it is blamed
    double share = -1;          // the larger share of its worst pair
    double shareMine = -1;      // of that pair: the other's points in this scanner's free space
    double shareTheirs = -1;    // this scan's points in the other scanner's free space
    std::int32_t pairsBlamedFor = 0;  // the failing pairs laid on it
    bool worstLaidOnBoth = false;     // its worst pair is laid on the other scan too: the pair cannot tell which is off
    // Of a scan not blamed, but the reference: whether a pair with a scan not blamed measured it turned half a
    // turn about its scanner, and whether one told that turn from its pose.
    bool turnMeasured = false, turnTold = false;
};

struct PlacedFreeSpaceResult {
    std::vector<PlacedScanVerdict> scans;
    // Every pair of checked scans within kPlacedFreeSpaceReach whose boxes meet, at their poses or turned.
    std::vector<PlacedPairShares> pairs;
    std::int32_t checked = 0, passed = 0;
};

// The pairs' gate lets a pair break a good share of each other's free space (scans of one room turned onto
// another can still be joined by a true pair). Once the block is solved, true placements were measured to break
// at most about 1 % of any other placed scanner's free space on the generated houses, and 2 % in three scans of
// one small room seen from estimated stations; wrong ones broke up to tens of per cent. A station is reported
// solved only under these limits: the first with both scanners recorded, the second with an estimated one.
constexpr double kTrueFitFreeSpace = 0.02;
constexpr double kTrueFitFreeSpaceEstimated = 0.03;

// Placed scanners farther apart than this are not measured against each other: a scan laid wrong breaks the free
// space of the scanners beside where it was laid. On the generated open sites (outdoor stations 10 m apart,
// 100,000 points a station) true placements within 30 m broke at most 1.1 % of each other's free space; farther
// apart, where the scanner's bins are half a metre wide, stations solved within 5 cm of their truth broke 3 to 6 %
// of the free space of scanners 36 to 67 m off, past what true fits may, and were set apart from the solve for
// it. Without the reach an outdoor scan, whose points reach some 80 m, is measured against every scanner of a wide
// site that far off.
constexpr double kPlacedFreeSpaceReach = 30;

// True when either share (b's points in a's free space, a's in b's) is above what true placements break.
bool breaksMoreThanTrueFits(double inA, double inB, bool stationEstimated);

// A half turn breaks clearly more of the pair's free space than the pose does when its larger share is at least
// this many times the pose's, and at least kTurnToldLeast: a room scanned from its middle and turned onto its own
// walls breaks little more than true placements do (at most 2.3-2.9 % of a neighbour's at 100,000 points a station,
// against at most 0.5 % at its pose on the generated houses), while a room laid turned breaks more at its pose than
// turned back onto its truth, so this does not tell its turn.
constexpr double kTurnToldFactor = 3;
constexpr double kTurnToldLeast = 0.01;

// True when the turned pose breaks clearly more than the pose (the larger shares of the pair at each).
bool turnBreaksClearlyMore(double atPose, double turned);

// Whether a pair tells a scan's half turn from its pose: the turned shares break the gate or more than true
// placements do, or clearly more than the pose's own shares.
bool turnTold(bool turnedBreaksGate, double inA, double inB, double turnedInS, double turnedInOther, bool stationEstimated);

// The bins of a placed scan's visibility sphere: the pair search's `searchBin`, or the scan's own angular step where
// that is wider. Finer bins than the scan's rows leave a point just past a row among bins its scanner never saw,
// and its farther neighbours then call a true placement's walls a breach.
double placedSphereBinDegrees(double searchBin, const PlacedScan& scan);

// The pose of a scan placed at `pose`, turned half a turn about the vertical through its scanner (in its own frame).
PoseMatrix turnedAboutStation(const PoseMatrix& pose, const std::array<double, 3>& station);

// Gate of one pair: true when the shares (b's points in a's free space, a's in b's) break it. Called on the
// caller's thread only.
using PairGate = std::function<bool(std::int32_t a, std::int32_t b, double inA, double inB)>;

// The pairs the solve placed the scans by, as two scan indices.
using SolveEdges = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Measures every pair of placed scans with scanners in one part within kPlacedFreeSpaceReach of each other
// (placedSphereBinDegrees, the pair search's margins and point cap); a pair fails when it breaks the gate or more
// than true placements do. The failing pairs are laid on their scans:
// a scan that fails with the reference is wrong and takes the blame of every pair it fails in; a pair between the
// reference's group and another group (movedTogetherGroups over the solve's edges) is laid on the other group's
// scan; a pair inside the reference's group on the scan that breaks others' free space too where only one of the
// two does (blameInsideTheReferencesGroup); any other failing pair is laid on both its scans, since a group of
// scans laid wrong together agrees with itself. The reference scan is never blamed. Every checked scan but the
// reference is measured once more turned half a turn about its scanner: a room scanned from its middle puts its
// walls on themselves so turned, and only what its neighbours saw of it tells the two apart. Its pairs are so
// measured nearest scanner first, and no more once one with a scan not blamed tells the turn. Each scan's sphere
// is built once a round of measures and let go after it, no more of them at once than there are threads.
PlacedFreeSpaceResult checkPlacedFreeSpace(const std::vector<PlacedScan>& scans, const PairGate& gate, int threads,
                                           const SolveEdges& edges = {});

// The groups of scans that moved together: the scans the solve's edges join, once every edge whose two scans
// break each other's free space (a failing pair) is cut; per scan its group's number. Without edges every scan is
// a group of its own.
std::vector<std::int32_t> movedTogetherGroups(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                              const SolveEdges& edges);

// Which scans of a failing pair to blame when the reference's group holds both (each placed from it through pairs
// that break nobody's free space), given how many failing pairs each is in with the scans of that group: a station
// laid wrong breaks the free space of the stations around it, a right one beside it only that one's. Where only one
// of the two breaks another's too, it alone is blamed; otherwise the pair cannot tell, and both are.
std::array<bool, 2> blameInsideTheReferencesGroup(std::int32_t failingPairsOfA, std::int32_t failingPairsOfB);

struct PairBlame {
    std::vector<std::uint8_t> blamed;
    std::vector<std::int32_t> worstPair;  // per scan: the failing pair laid on it that breaks most, -1 none
    std::vector<std::int32_t> pairsLaid;  // per scan: the failing pairs laid on it
    std::vector<std::uint8_t> laidOnBoth;  // per pair: laid on both its scans (the pair cannot tell which is off)
};

// The blame step alone, on measured pairs and the groups (see checkPlacedFreeSpace).
PairBlame blameFailingPairsByGroup(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                   const std::vector<std::uint8_t>& reference, const std::vector<std::int32_t>& groups);
// The same with every scan a group of its own.
std::vector<std::uint8_t> blameFailingPairs(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                            const std::vector<std::uint8_t>& reference);

}  // namespace zelt

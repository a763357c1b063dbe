#pragma once
// The check of a solved block against what its scanners saw: every placed scan's points against every other
// placed scanner's free space, at the poses the solve gave them. A scan laid onto a look-alike room keeps walls
// and furniture where the scanners of its true neighbours looked through empty space.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "registration/reg_pair.h"

namespace zelt {

struct PlacedScan {
    const std::vector<float>* points = nullptr;  // x, y, z triples in the scan's own frame
    bool hasStation = false;
    bool stationEstimated = false;  // the scanner is the pair finder's estimate, not a record
    std::array<double, 3> station{0, 0, 0};  // the scanner, in the scan's own frame
    PoseMatrix pose = kIdentityPose;         // where the solve put the scan
    bool placed = false;                     // fixed or solved: its pose is part of the block
    bool reference = false;                  // the fixed cloud: never the one to blame
};

// The free space two placed scans break of each other: a's points in b's, b's in a's (-1: not measured).
struct PlacedPairShares {
    std::int32_t a = -1, b = -1;
    double inA = -1, inB = -1;  // b's points in a's free space, a's points in b's
    bool fails = false;         // the pair breaks the gate
};

struct PlacedScanVerdict {
    bool checked = false;  // placed, with a scanner and a reliable sphere
    bool fails = false;    // blamed for a pair that breaks the gate
    std::int32_t against = -1;  // the scan of its worst pair
    double share = -1;          // the larger share of its worst pair
    double shareMine = -1;      // of that pair: the other's points in this scanner's free space
    double shareTheirs = -1;    // this scan's points in the other scanner's free space
};

struct PlacedFreeSpaceResult {
    std::vector<PlacedScanVerdict> scans;
    std::vector<PlacedPairShares> pairs;  // every pair of checked scans
    std::int32_t checked = 0, passed = 0;
};

// The pairs' gate lets a pair break a good share of each other's free space (scans of one room turned onto
// another can still be joined by a true pair). Once the block is solved, true placements were measured to break
// at most about 1 % of any other placed scanner's free space on the generated houses, and 2 % in three scans of
// one small room seen from estimated stations; wrong ones broke up to tens of per cent. A station is reported
// solved only under these limits: the first with both scanners recorded, the second with an estimated one.
constexpr double kTrueFitFreeSpace = 0.02;
constexpr double kTrueFitFreeSpaceEstimated = 0.03;

// True when either share (b's points in a's free space, a's in b's) is above what true placements break.
bool breaksMoreThanTrueFits(double inA, double inB, bool stationEstimated);

// Gate of one pair: true when the shares (b's points in a's free space, a's in b's) break it. Called on the
// caller's thread only.
using PairGate = std::function<bool(std::int32_t a, std::int32_t b, double inA, double inB)>;

// Measures every pair of placed scans with scanners (the pair search's sphere bins, margins and point cap); a
// pair fails when it breaks the gate or more than true placements do. The failing pairs are laid on their scans:
// a scan that fails with the reference is wrong and takes the blame of every pair it fails in; any other failing
// pair is laid on both its scans, since a group of scans laid wrong together agrees with itself. The reference
// scan is never blamed.
PlacedFreeSpaceResult checkPlacedFreeSpace(const std::vector<PlacedScan>& scans, const PairGate& gate, int threads);

// The blame step alone, on measured pairs: which scans the failing pairs are laid on (see above).
std::vector<std::uint8_t> blameFailingPairs(std::size_t scanCount, const std::vector<PlacedPairShares>& pairs,
                                            const std::vector<std::uint8_t>& reference);

}  // namespace zelt

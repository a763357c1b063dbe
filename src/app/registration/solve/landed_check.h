#pragma once
// The check of the block a Register and solve (or a Global register) lands, once its last pass is solved: every placed
// cloud against every other placed scanner's free space (binned no finer than that scanner's own angular step, measured
// from its points), then how closely the pairs the solve used pin each station. A cloud blamed for breaking the pairs'
// gate (named with the stations it moved together with), one whose half turn about its own scanner the free space
// cannot tell from its pose, one the solve left farther from where a pair with a station not blamed puts it than a
// solved station may lie off (unless the pairs that agree with the solve hold it with the fixed cloud), one placed only
// through blamed ones, one a pair of which the solve leaves apart by more than a solved station may lie off and
// its fit allows (its residual after the solve) unless the pairs left within their fits hold it with the fixed
// cloud, one held to the fixed cloud only by pairs the solve leaves past their sigmas whose misfits, summed around
// their loop, pass what a solved station may lie off, or one pinned less closely than a solved station must lie is
// marked suspect instead of solved,
// and the solve's note names it with its reason (kept per cloud for the Clouds table). The scans' range stretch is
// taken out of the fits of the pairs between the clouds not blamed, for the solve that follows.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <string>

#include "app/registration/solve/landed_samples.h"
#include "cloud/cloud_pose.h"
#include "core/length_text.h"
#include "registration/icp_cloud.h"
#include "registration/placed_free_space.h"
#include "registration/range_stretch.h"
#include "registration/reg_pair.h"

namespace zelt {

struct LoadedOctree;

class RegistrationPart;

struct LandedCheckOutcome {
    // The clouds blamed by the free space (those breaking it, or whose half turn it cannot tell from their pose).
    std::vector<std::uint64_t> blamed;
    // The pairs whose fit the range stretch now takes farther than the solve took it (the solve is behind them).
    int stretchedPairs = 0;
};

// What the check decided of the block, to be put in on the UI thread: the suspect stations (by their index into
// the block's ids, in the order the note names them) with their reasons, the text it adds to the solve note and
// its log lines.
struct LandedVerdict {
    bool decided = false;
    std::vector<std::pair<std::size_t, std::string>> suspects;
    // suspect only for being pinned too loosely, or for a pair the solve leaves apart: laid where the solve put them
    std::vector<std::size_t> pinningOnly;
    bool freeSpaceChecked = false;
    std::vector<std::uint64_t> freeSpacePassed;
    std::string note;
    std::string log;
    LandedCheckOutcome outcome;
};

// What the check measures of the block and decides from it: gathered on the UI thread (`gatherLandedBlock`),
// measured and decided on any thread (`measureLandedBlock`, `decideLandedBlock`: the heavy part, reading only
// this), then put in on the UI thread (`checkLandedBlock`).
struct LandedMeasures {
    std::vector<std::uint64_t> ids;
    // The clouds whose free space is measured (their samples of 400,000 points, some milliseconds a cloud, taken
    // one a frame before the measuring, let go after the free space; the range stretch's steps ask for them
    // again, `samplesAgain`): each one's index into `ids` and its points, and whether it had any.
    std::vector<std::vector<float>> samples;
    std::vector<std::uint8_t> sampled;
    LandedSampleRequests samplesAgain;
    std::vector<std::size_t> toSample;
    std::vector<std::shared_ptr<LoadedOctree>> sampledClouds;
    std::vector<PlacedScan> scans;
    std::vector<std::array<double, 3>> places;
    std::vector<PoseMatrix> poses;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;  // the pairs the solve used, by the scans' indices
    std::vector<std::size_t> edgePairs;                        // each edge's pair, by its index in the run's pairs
    // Copies of those pairs as they were gathered, the decision's stretch taken out of them; and what the
    // decision words the stations with.
    std::vector<RegPair> edgeRecords;
    std::vector<std::string> names;  // each cloud's name, by its index into `ids`
    LengthText lengths;
    double rotationLever = 0;
    bool traced = false;
    bool freeSpaceGate = false;
    bool levelled = false;
    // The free-space gate's inputs, copied: the measuring reads them while the frames go on.
    CloudMap<std::int32_t> kinds;
    bool mostlyIndoor = false;
    // The pairs' ICP and each edge's own fit (B's frame in A's, the stretch not taken out), to fit the pairs
    // again with their scans' ranges scaled; without the levelled ICP engine no pair is fitted again.
    bool pairsRefitted = false;
    IcpParams pairsIcp;
    // The finer fit's ICP at its narrow gate: the pairs it left there have their stretch read there.
    IcpParams narrowIcp;
    std::vector<PoseMatrix> edgeFits;
    // Per edge: its pair's move per unit of scale already fitted from that fit (an earlier check's), and whether
    // this check fitted it again (its pair keeps it).
    std::vector<std::uint8_t> edgePerScaleKnown, edgeRefitted;
    std::vector<std::uint8_t> edgeAtNarrowGate;  // whether that fit is the finer fit's at its narrow gate
    std::vector<std::array<double, 6>> edgePerScale;
    // A cancel of the run (set from the UI thread while the block is measured) stops the pairs' fits for the range
    // stretch; `stretchCut` tells that it left pairs of a stretched block without theirs (its stretch is then
    // judged as not measured).
    std::atomic<std::uint8_t> cancelled{0};
    bool stretchCut = false;

    PlacedFreeSpaceResult freeSpace;
    double freeSpaceSeconds = 0;
    std::vector<StretchEdge> edgeStretch;  // each edge's own range stretch measure
    std::atomic<int> measured{0};          // 1 once the free space is measured, 2 once the stretch is too
    std::atomic<std::uint8_t> refitting{0};  // 1 while the pairs are fitted again for the range stretch
    LandedVerdict verdict;
};


// The three steps in one: appends its sentence to the solve note; marks the suspect clouds (solve state 4).
LandedCheckOutcome checkLandedBlock(RegistrationPart& reg);
// The block as it stands, all but the samples of `toSample`.
void gatherLandedBlock(RegistrationPart& reg, LandedMeasures& m);
// The sample of the k-th cloud of `toSample`.
void sampleLandedCloud(RegistrationPart& reg, LandedMeasures& m, std::size_t k);
// The sample of scan `scan` (an index into `ids`) taken again, on the UI thread.
std::vector<float> sampleLandedScanAgain(RegistrationPart& reg, const LandedMeasures& m, std::size_t scan);
// Measures the block, each sample the range stretch's steps read taken again by `again`.
void measureLandedBlock(LandedMeasures& m, const SampleAgain& again);
// Decides from `m` (measured) into its verdict, on any thread.
void decideLandedBlock(LandedMeasures& m);
// Puts the verdict of `m` in (decided here when it is not yet): appends its sentence to the solve note, marks the
// suspect clouds, takes the stretch out of the pairs that are still the ones gathered.
LandedCheckOutcome checkLandedBlock(RegistrationPart& reg, LandedMeasures& m);

}  // namespace zelt

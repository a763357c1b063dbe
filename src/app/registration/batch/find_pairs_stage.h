#pragma once
// Find pairs over frames: the UI thread numbers the setups, samples and classifies the batch's clouds a few a
// frame (classifying a scan of 200,000 points takes some 8 ms), and the pair finder scores them a few a frame (some 15 ms a cloud of 80,000 points) and then chooses the pairs;
// the scanners of the clouds without a station record are then read from their own point patterns on a job of
// the batch's pool (a few tenths of a second a cloud of 200,000) while the frames go on, one cloud sampled a
// frame, and once they are in the pair list, the stations and the kinds are written in one frame and the step
// that asked for the pairs goes on. Nothing of the registration changes before that frame, so a
// cancel or a failed job leaves the pairs, the stations and the clouds as they were.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/registration/batch/pool_stage.h"
#include "app/registration/station_estimate.h"
#include "core/frame_gaps.h"
#include "cloud/cloud_pose.h"
#include "registration/pair_scoring.h"
#include "registration/reg_pair.h"
#include "registration/scan_kind.h"

namespace zelt {

struct RegistrationPart;

// What Find pairs goes on with once its pairs are listed.
enum class AfterFindPairs {
    nothing,           // "Find pairs": the pairs wait, queued
    registerAndSolve,  // "Register and solve" on an empty list: pass 1 starts
    globalSearch,      // "Global register": the search's worker starts
    globalLanding,     // a global search landed: its passes start
};

// Find pairs as far as the pair finder, held until the scanners of the clouds without a record are in.
struct FoundPairs {
    bool keepAccepted = false;
    std::vector<RegPair> kept;  // the accepted pairs of the list when the pairs were asked for
    CloudMap<std::int32_t> setupNumbers;
    bool surveyOrderKnown = false;
    bool mostlyIndoor = false;
    std::vector<std::uint64_t> ids;  // the batch clouds, in list order
    std::vector<PoseMatrix> poses;   // each one's pose when it was sampled
    std::vector<std::uint8_t> scannerKnown;
    std::vector<std::array<double, 3>> scanners;  // world positions of the recorded scanners
    std::vector<ScanKindResult> kinds;            // the classified kind of each cloud with a recorded scanner
    bool indoorGroup = false, outdoorGroup = false;
    std::vector<std::vector<float>> samples;  // the pair finder's, one per cloud, dropped once it has chosen
    std::vector<std::int32_t> groups;         // the indoor / outdoor groups the pair finder keeps apart
    std::vector<ScoredCloud> scored;          // the clouds the pair finder scored so far, in list order
    std::vector<ScoredPair> found;            // the pair finder's candidates, by index into `ids`
    std::vector<StationEstimate> stations;    // the pair finder's floor stations, then the scanners read
    double firstFrame = 0;                    // seconds the setups took
};

// What the stage's job reads and writes.
struct PatternScannersWork {
    std::vector<std::size_t> batchIndex;      // the clouds read, by index into the batch
    std::vector<std::vector<float>> samples;  // one per cloud read, dropped once read
    std::vector<StationEstimate> stations;    // the floor stations in, the scanners read out
    std::atomic<std::size_t> read{0};         // clouds read so far
    PatternScannerRead readScanner;           // the registration's, on the job's thread
};

// The stage of Find pairs: the pair finder scores the clouds a few a frame on the UI thread, then the scanners
// are read on a job; not running while both `scoring` and `work` are unset.
struct FindPairsStage {
    FoundPairs found;
    bool scoring = false;
    std::shared_ptr<PatternScannersWork> work;
    PoolStage onPool;
    FrameGaps scoringGaps;
    // The share of a frame (seconds) the clouds are sampled or scored in, one cloud at least; the pair finder
    // scores a cloud of 80,000 points in some 15 ms.
    double scoringShare = 0.03;
    // Seconds: the longest frame's sampling and scoring, the pairs' choice.
    double longestSamplingShare = 0, longestScoringShare = 0, choosing = 0;
    AfterFindPairs after = AfterFindPairs::nothing;
    bool cancelled = false;
    bool running() const { return scoring || work != nullptr; }
};

// Find pairs' first frame on the UI thread: the setups and the batch's clouds, nothing of the registration
// changed.
FoundPairs beginFindPairs(RegistrationPart& reg, bool keepAccepted);
// Starts the stage on what the first frame found.
void startFindPairs(RegistrationPart& reg, FoundPairs found, AfterFindPairs after);
// Once a frame while the stage runs: the next clouds sampled and classified, then scored by the pair finder (as
// many as the frame's share of time takes, one at least), then the pairs chosen in a frame of its own; then the scanners are read on a job of
// the pool as its pool stage does. True once they are in, or when a cancel or a thread the system refused leaves
// nothing to wait for.
bool findPairsFrame(RegistrationPart& reg);
// Ends the stage's job and hands the stage over, its found pairs holding the scanners read; `failure` is the
// sentence for the status line when the stage did not end its work (empty when it did).
FindPairsStage endFindPairsStage(RegistrationPart& reg, std::string& failure);
// The status overlay's text of a running stage, "Find pairs: N / M clouds sampled", "Find pairs: N / M clouds
// scored" or "scanner positions from the scans' patterns: N / M clouds", and its share.
void findPairsProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt

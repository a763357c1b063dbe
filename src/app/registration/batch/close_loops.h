#pragma once
// Close loops, after a run's first pass: the pairs of clouds that overlap but lie three or more used pairs apart
// are added for the next pass, so that its solve closes the long loops. The UI thread samples the batch's clouds,
// one a frame, a job of the batch's pool scores their overlaps, and once it is done the new pairs are listed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/registration/batch/pool_stage.h"
#include "registration/pair_scoring.h"

namespace zelt {

struct RegistrationPart;

// What the stage's job reads and writes.
struct CloseLoopsWork {
    ScoreParams params;                       // its groups point into `groups`
    std::vector<std::int32_t> groups;         // the batch clouds' indoor / outdoor groups
    std::vector<std::uint64_t> keys;          // the batch clouds' ids
    std::vector<std::vector<float>> samples;  // one per batch cloud, where it stood when sampled
    std::vector<ScoredPair> found;            // the overlapping pairs, by index into `samples`
};

// The stage of a running batch; `work` is null while none runs.
struct CloseLoopsStage {
    std::shared_ptr<CloseLoopsWork> work;
    PoolStage onPool;
    bool running() const { return work != nullptr; }
};

// Starts the stage over the batch's clouds; false when it has fewer than three.
bool startCloseLoops(RegistrationPart& reg);
// Once a frame while the stage runs, as its pool stage does; true once the overlaps are scored, or when a cancel
// or a thread the system refused leaves nothing to wait for.
bool closeLoopsDone(RegistrationPart& reg);
// Ends the stage: each pair it found whose clouds are no pair of the list yet and lie three or more used pairs
// apart is listed, queued for the next pass, and the solve's note says how many. How many (none after a cancel
// or when the job could not start).
std::size_t addPairsThatCloseLoops(RegistrationPart& reg);
// The status overlay's text of a running stage, "close loops: N / M clouds", and its share.
void closeLoopsProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt

#pragma once
// The stage of a Global register run that lists the pairs found where the clouds it registers again stand: the
// UI thread samples the batch's clouds, one a frame, a job of the batch's pool scores their pairs, and once it is
// done the new pairs are listed and the passes register them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "app/registration/batch/pool_stage.h"
#include "registration/pair_scoring.h"
#include "registration/reg_settings.h"

namespace zelt {

struct RegistrationPart;

// What the stage's job reads and writes.
struct WhereTheyStandWork {
    RegSettings settings;
    std::vector<std::vector<float>> samples;  // one per batch cloud, where it stood when sampled
    std::vector<std::int32_t> groups;         // the batch clouds' indoor / outdoor groups
    std::vector<ScoredPair> found;            // the pair finder's candidates, by index into `samples`
};

// The stage of a running batch; `work` is null while none runs.
struct WhereTheyStandStage {
    std::shared_ptr<WhereTheyStandWork> work;
    std::set<std::uint64_t> clouds;    // the clouds registered again
    std::vector<std::uint64_t> batch;  // the batch's clouds, in list order
    PoolStage onPool;                  // samples the batch's clouds, then scores on a job
    bool running() const { return work != nullptr; }
};

// The search's scan `k` started where it can be registered from: its scanner stands apart from every other scan's
// at its start. Scans written each in its own scanner's frame all start with their scanners on the origin, where
// no pair finds its overlap.
bool startStandsApart(const RegistrationPart& reg, std::size_t k);
// Starts the stage for `clouds`; false when the batch has fewer than two clouds.
bool startPairsWhereTheyStand(RegistrationPart& reg, const std::set<std::uint64_t>& clouds);
// Once a frame while the stage runs, as its pool stage does; true once the pairs are scored, or when a cancel or a
// thread the system refused leaves nothing to wait for.
bool pairsWhereTheyStandDone(RegistrationPart& reg);
// Ends the stage: the pairs it found that join a cloud registered again and are no pair of the list yet are
// listed (none when the job could not start), and every pair of those clouds is queued to be registered from
// where they stand. True when the passes run on them (none after a cancel).
bool passesOnPairsWhereTheyStand(RegistrationPart& reg);
// The status overlay's text of a running stage, "pairs where they stand: N / M clouds", and its share.
void pairsWhereTheyStandProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt

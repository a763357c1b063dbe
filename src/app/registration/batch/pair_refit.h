#pragma once
// The pairs a run's last solve used, fitted once more where the solve laid their clouds: a pair of two indoor
// scans at a finer voxel than the passes' ICP registers them at, any other from its own fit at a narrow gate. At the
// passes' voxel a pair fits its walls within millimetres but may turn a few hundredths of a degree off, and a pair
// seen through a doorway a centimetre or two; outdoors the passes' last level leaves the pairs millimetres off
// their truth (kTogetherRefitGate says why). A block solved from such pairs can lay its far stations centimetres
// off with every pair agreeing. Fitted again, the pairs measure their stations closer to where they stand, and the
// block solved again from them lands nearer its truth.
//
// The fits run as the last stage of a run, on a job of the batch's pool: the UI thread looks at the clouds, one a
// frame, then the job fits the pairs in waves, asking the UI thread for each cloud's points as a wave needs them
// (one cloud a frame) and letting them go once prepared; the frames go on meanwhile.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/registration/batch/pool_stage.h"
#include "cloud/cloud_pose.h"
#include "registration/reg_records.h"

namespace zelt {

struct RegistrationPart;

// What the stage's job reads and writes: the clouds as the UI thread found them, the samples the job asked it for,
// and one outcome a pair.
struct FinerFitWork {
    struct CloudIn {
        std::uint64_t id = 0;
        bool open = true;                 // still open, with its scanner, when looked at
        PoseMatrix pose = kIdentityPose;  // where its points stood then
        std::array<double, 3> scanner{};  // in the scene
        std::int32_t kind = 0;            // its scan kind, classified then where it was unknown
    };
    struct PairIn {
        std::size_t pair = 0;     // index into the run's pair list
        std::uint64_t A = 0, B = 0;
        std::size_t a = 0, b = 0;  // into `clouds`
        PoseMatrix relPose = kIdentityPose;  // the pair's own fit
    };
    // A cloud's points the job asks the UI thread for: each cloud prepared once at the finer voxel (its pairs of two
    // indoor scans) and once at the passes' (its other pairs), so a request is a cloud and the voxel it is for.
    struct Samples {
        explicit Samples(std::size_t requests);
        // Asks for a request's points and waits for them (the job); false when `cancel` was set first.
        bool askAndWait(std::size_t request, const std::atomic<std::uint8_t>& cancel);
        // The next request asked for, if any (the UI thread).
        std::optional<std::size_t> next();
        // The request's points are there (none when its cloud closed): its waiter wakes at once (the UI thread).
        void answer(std::size_t request);
        std::vector<Cloud> points;  // each written before it is answered, let go once prepared

    private:
        std::mutex mutex;
        std::condition_variable answered;
        std::deque<std::size_t> asked;
        std::vector<std::uint8_t> ready;
    };
    std::vector<CloudIn> clouds;
    std::vector<PairIn> pairs;
    RegParams job;  // a pair job's parameters for two clouds solved together
    std::unique_ptr<Samples> samples;  // sized when the clouds are all looked at
    // Per pair: the finer relative pose when its fit took one, and whether it was fitted at kTogetherRefitGate.
    std::vector<std::optional<PoseMatrix>> finer;
    std::vector<std::uint8_t> atTogetherGate;
    std::atomic<int> toFit{0}, fitted{0};  // the pairs the job fits, and how many of them it has fitted
};

// The stage of a running batch; `work` is null while none runs. Its clouds are sampled one a frame, then its job
// starts.
struct FinerFitStage {
    std::shared_ptr<FinerFitWork> work;
    PoolStage onPool;
    bool running() const { return work != nullptr; }
};

// With the levelled ICP engine, starts the stage that fits every used pair of two open clouds, each with its
// scanner, again from where the clouds stand (two clouds solved together need only a fine correction, no yaw
// search). False when there is no pair to fit.
bool startFinerFit(RegistrationPart& reg);
// Once a frame while the stage runs, as its pool stage does; true once the job is done, or when a cancel or a
// thread the system refused leaves nothing to wait for.
bool finerFitDone(RegistrationPart& reg);
// Ends the stage: each fitted pair takes the fit's relative pose unless the fit takes a station farther from where
// the pair's own fit puts it than the fits match points; a pair whose fit failed keeps its own. The pairs'
// figures (overlap, RMSE, information) stay those of their registration: they decided each pair's acceptance and
// weight. Returns how many pairs took a finer fit (none after a cancel).
struct FinerFitsTaken {
    int atFinerVoxel = 0;    // pairs of two indoor scans
    int atTogetherGate = 0;  // the others
    int total() const { return atFinerVoxel + atTogetherGate; }
};
FinerFitsTaken takeFinerFits(RegistrationPart& reg);
// The status overlay's text of a running stage, "finer fit: N / M pairs", and its share.
void finerFitProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt

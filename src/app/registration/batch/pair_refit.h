#pragma once
// The pairs a run's last solve used, fitted once more where the solve laid their clouds, at a finer voxel than
// the passes' ICP registers them at. At the passes' voxel a pair fits its walls within millimetres but may turn a
// few hundredths of a degree off, and a pair seen through a doorway a centimetre or two: a block solved from such
// pairs can lay its far rooms centimetres off with every pair agreeing. Fitted finer, the pairs measure their
// stations closer to where they stand, and the block solved again from them lands nearer its truth.
//
// The fits run as the last stage of a run, on a job of the batch's pool: the UI thread samples the clouds, one a
// frame, and takes the fits in once the job is done; the frames go on meanwhile.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/registration/batch/pool_stage.h"
#include "cloud/cloud_pose.h"
#include "registration/reg_records.h"

namespace zelt {

struct RegistrationPart;

// What the stage's job reads and writes: the clouds as the UI thread sampled them, and one outcome a pair.
struct FinerFitWork {
    struct CloudIn {
        std::uint64_t id = 0;
        bool open = true;                 // still open, with its scanner, when sampled
        PoseMatrix pose = kIdentityPose;  // where its points stood when sampled
        std::array<double, 3> scanner{};  // in the scene
        std::int32_t kind = 0;            // its scan kind, classified when sampled where it was unknown
        Cloud sample;                     // an indoor scan's points only
    };
    struct PairIn {
        std::size_t pair = 0;     // index into the run's pair list
        std::uint64_t A = 0, B = 0;
        std::size_t a = 0, b = 0;  // into `clouds`
        PoseMatrix relPose = kIdentityPose;  // the pair's own fit
    };
    std::vector<CloudIn> clouds;
    std::vector<PairIn> pairs;
    RegParams job;  // a pair job's parameters for two clouds solved together
    // Per pair: the finer relative pose when its fit took one.
    std::vector<std::optional<PoseMatrix>> finer;
    std::atomic<int> toFit{0}, fitted{0};  // the pairs of two indoor scans, and how many of them the job fitted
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
// search); the pairs of a scan outdoors are left out on the job. False when there is no pair to fit.
bool startFinerFit(RegistrationPart& reg);
// Once a frame while the stage runs, as its pool stage does; true once the job is done, or when a cancel or a
// thread the system refused leaves nothing to wait for.
bool finerFitDone(RegistrationPart& reg);
// Ends the stage: each fitted pair takes the fit's relative pose unless the fit takes a station farther from where
// the pair's own fit puts it than the fits match points; a pair whose fit failed keeps its own. The pairs'
// figures (overlap, RMSE, information) stay those of their registration: they decided each pair's acceptance and
// weight. Returns how many pairs took a finer fit (none after a cancel).
int takeFinerFits(RegistrationPart& reg);
// The status overlay's text of a running stage, "finer fit: N / M pairs", and its share.
void finerFitProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share);

}  // namespace zelt

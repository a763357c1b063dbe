#include "app/registration/pair_refit.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/station_estimate.h"
#include "cloud/cloud_bake.h"
#include "cloud/loaded_octree.h"
#include "registration/icp_register.h"
#include "registration/reg_job.h"
#include "registration/reg_threads.h"
#include "registration/scan_kind.h"
#include "registration/solved_pair_disagreement.h"

namespace zelt {

namespace {

// Half the finest voxel of the passes' ICP (the core's default, 0.1 m): the overlap of a pair seen through a
// doorway matches about three times the points. Finer still, such a pair wanders off more often than it gains.
constexpr double kFinerFitVoxel = 0.05;

}  // namespace

int fitUsedPairsFiner(RegistrationPart& reg)
{
    if (!reg.settings.levelledIcp()) return 0;
    const auto started = std::chrono::steady_clock::now();
    CloudList& list = reg.app.cloudList;
    // Each cloud's scanner (its record, else where Find pairs estimated it) and whether it scanned indoors.
    std::map<std::uint64_t, bool> indoor;
    std::map<std::uint64_t, std::array<double, 3>> scannerOf;
    const auto scannedIndoors = [&](std::uint64_t id, int slot) {
        const auto known = indoor.find(id);
        if (known != indoor.end()) return known->second;
        std::array<double, 3> scanner{};
        const bool placed = list.scannerPositionWorld(slot, scanner) || reg.stationNow(id, scanner);
        if (placed) scannerOf[id] = scanner;
        std::int32_t kind = reg.scanKindOf(id);
        if (kind == kScanUnknown && placed) kind = classifyIndoorOutdoor(sampleCloud(reg.app, slot, 80000), scanner).kind;
        return indoor[id] = kind == kScanIndoor;
    };
    // The used pairs of two indoor scans, and their clouds, each sampled and prepared once for all its pairs.
    // Outdoors, where the scans' range scales stretch pairs 10-30 m long, the finer fits laid a station of an
    // open site 2 cm off that the passes' fits leave suspect: those pairs keep their own.
    std::map<std::uint64_t, std::size_t> cloudOf;
    std::vector<int> slots;
    std::vector<std::size_t> fitted;
    for (std::size_t k = 0; k < reg.pairs.size(); ++k) {
        const RegPair& p = reg.pairs[k];
        const int a = list.loadedSlotForId(p.A), b = list.loadedSlotForId(p.B);
        if (!p.used || p.status != kPairPose || a < 0 || b < 0) continue;
        if (!scannedIndoors(p.A, a) || !scannedIndoors(p.B, b) || !scannerOf.count(p.A) || !scannerOf.count(p.B)) continue;
        for (const auto& [id, slot] : {std::pair{p.A, a}, std::pair{p.B, b}})
            if (cloudOf.emplace(id, slots.size()).second) slots.push_back(slot);
        fitted.push_back(k);
    }
    if (fitted.empty()) return 0;
    // A pair job's parameters, as the passes would hand them to a pair solved together; the stations are each
    // cloud's own, below.
    const RegPair& first = reg.pairs[fitted.front()];
    RegParams job = reg.batchJobParams(first, list.loadedSlotForId(first.A), list.loadedSlotForId(first.B));
    job.icpGate = kSolvedTogetherCaptureRange;
    job.yawSearchDeg = 0;
    IcpParams icp = levelledIcpParams(job);
    icp.fineVoxel = kFinerFitVoxel;
    icp.threads = 1;  // the pairs run side by side
    std::vector<Cloud> samples(slots.size());
    std::vector<const std::array<double, 3>*> scanners(slots.size(), nullptr);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const CloudSlot& slot = list.clouds[std::size_t(slots[i])];
        auto held = list.collectHiddenPointClouds(slot.octree);
        sampleOctreeXyz(*slot.octree, job.maxPoints, samples[i]);
        list.rehideFilteredPoints(held);
        if (const auto s = scannerOf.find(slot.id); s != scannerOf.end()) scanners[i] = &s->second;
    }
    std::vector<IcpCloud> prepared(slots.size());
    parallelForChunks(slots.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            prepareCloud(samples[i].xyz, icp, prepared[i], nullptr, scanners[i]);
            std::vector<float>().swap(samples[i].xyz);  // the prepared sets are all the fits read
        }
    });
    std::vector<RegResult> fits(fitted.size());
    parallelForChunks(fitted.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const RegPair& p = reg.pairs[fitted[k]];
            icpRegister(prepared[cloudOf.at(p.A)], prepared[cloudOf.at(p.B)], kIdentityPose, icp, &fits[k]);
        }
    });
    int taken = 0;
    for (std::size_t k = 0; k < fitted.size(); ++k) {
        if (!fits[k].ok) continue;
        RegPair& p = reg.pairs[fitted[k]];
        // The clouds' points stand where their poses put them: the fit moves B's in the scene.
        const PoseMatrix& poseA = list.clouds[std::size_t(slots[cloudOf.at(p.A)])].pose;
        const PoseMatrix& poseB = list.clouds[std::size_t(slots[cloudOf.at(p.B)])].pose;
        const PoseMatrix finer = multiplyPoses(multiplyPoses(inversePose(poseA), fits[k].transform), poseB);
        // A fit that takes a station farther from where the pair's own fit puts it than the fits match points
        // (a weak pair through a doorway, its few walls slid along) is another pose, not a finer one.
        const PairDisagreement apart = solvedPairDisagreement(poseA, multiplyPoses(poseA, finer), p.relPose,
                                                              scannerOf.at(p.A), scannerOf.at(p.B));
        if (apart.metres > icp.evalGate) continue;
        p.relPose = finer;
        ++taken;
    }
    std::fprintf(stderr, "[reg] %d of %zu used pairs fitted finer in %.1f s\n", taken, fitted.size(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return taken;
}

}  // namespace zelt

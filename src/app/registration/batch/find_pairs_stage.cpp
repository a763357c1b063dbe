/*
 * Turns the batch's clouds into candidate pairs and scanner positions without holding up the
 * frames. beginFindPairs gathers a FoundPairs, startFindPairs places it in reg.findPairs,
 * findPairsFrame is called until it returns true, and endFindPairsStage hands over the result or a
 * failure sentence. The frames sample every cloud, then score every cloud, then choose the pairs,
 * and a pool job reads scanners that have no record. The vectors per cloud share the index of
 * `ids`, and the lengths of `samples` and `scored` tell how far the stage has come.
 */
#include "app/registration/batch/find_pairs_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "app/registration/station_estimate.h"
#include "cloud/loaded_octree.h"
#include "core/frame_gaps.h"
#include "registration/batch_graph.h"

namespace zelt {

namespace {

std::string pathStem(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// Each sampled cloud's scanner from its pattern, in the batch's order, each sample dropped once read.
void readScanners(PatternScannersWork& w, const std::atomic<std::uint8_t>& cancel)
{
    for (std::size_t k = 0; k < w.samples.size(); ++k) {
        // Checked between clouds, so a cancel lets the current read finish. It leaves `read` below
        // the number of samples, which is how endFindPairsStage knows that the work is incomplete.
        if (cancel.load()) return;
        StationEstimate found;
        // An empty sample or a failed read leaves the floor station in place. Reading into a
        // separate `found` keeps a failed read from overwriting it in part.
        if (!w.samples[k].empty() && w.readScanner(w.samples[k], w.stations[k], found)) w.stations[k] = found;
        // Swapping with an empty vector gives the memory back, which clear() need not do. The
        // outer vector keeps its length, as the check for completeness needs it.
        std::vector<float>().swap(w.samples[k]);
        // Stored after the station is written, and atomic because the progress text reads it while
        // the job runs.
        w.read.store(k + 1);
    }
}

}  // namespace

FoundPairs beginFindPairs(RegistrationPart& reg, bool keepAccepted)
{
    const double started = steadySeconds();
    CloudList& list = reg.app.cloudList;
    FoundPairs f;
    f.keepAccepted = keepAccepted;
    if (keepAccepted)
        for (const RegPair& p : reg.pairs)
            if (reg.pairAccepted(p)) f.kept.push_back(p);

    // Gathered apart from the batch's slots below, so a place in `setups` is not an index into
    // `ids`; match the two by cloud id.
    std::vector<SetupCloud> setups;
    for (const CloudSlot& slot : list.clouds) {
        if (!slot.octree || !reg.picked(slot.id)) continue;
        SetupCloud c;
        c.id = slot.id;
        // A NaN scan time means that the cloud has none.
        c.hasTime = !std::isnan(slot.scanTime);
        c.time = slot.scanTime;
        c.stem = pathStem(slot.sourcePath);
        setups.push_back(c);
    }
    f.surveyOrderKnown = surveySetupNumbers(setups, f.setupNumbers);

    // These counts use the kinds already held by the registration, not the ones this search will
    // classify. Clouds without a kind, or with kind 0, are in neither count.
    int classifiedCount = 0, indoorCount = 0;
    for (const SetupCloud& c : setups)
        if (auto k = reg.scanKinds.find(c.id); k != reg.scanKinds.end() && k->second.kind != 0) {
            ++classifiedCount;
            indoorCount += k->second.kind == kScanIndoor;
        }
    // Of 10 classified clouds, 8 indoor ones are enough and 7 are not. The first test keeps the
    // answer false when nothing is classified, where 0 >= 0 would hold.
    f.mostlyIndoor = classifiedCount > 0 && indoorCount >= 0.8 * classifiedCount;

    // The order of this loop fixes the index that all later vectors per cloud use.
    for (int i : batchCloudSlots(reg)) {
        f.ids.push_back(list.clouds[std::size_t(i)].id);
        f.poses.push_back(list.clouds[std::size_t(i)].pose);
    }
    const std::size_t n = f.ids.size();
    // Group -1 stays for clouds that get no group while sampling. `samples` and `scored` are left
    // empty on purpose, because their lengths are the progress.
    f.groups.assign(n, -1);
    f.scannerKnown.assign(n, 0);
    f.scanners.resize(n);
    f.kinds.resize(n);
    f.firstFrame = steadySeconds() - started;
    return f;
}

void startFindPairs(RegistrationPart& reg, FoundPairs found, AfterFindPairs after)
{
    FindPairsStage& stage = reg.findPairs;
    // A fresh stage also clears the cancel flag and the timings of an earlier run.
    stage = FindPairsStage{};
    stage.found = std::move(found);
    stage.after = after;
    // Set from the start, although sampling comes first: findPairsFrame handles sampling, scoring
    // and choosing under this one flag.
    stage.scoring = true;
    stage.scoringGaps.begin(steadySeconds());
}

namespace {

// Samples and classifies the next clouds of the stage, each where it stands now (a cloud closed since gives an
// empty sample).
void sampleNextClouds(RegistrationPart& reg, FindPairsStage& stage)
{
    CloudList& list = reg.app.cloudList;
    FoundPairs& f = stage.found;
    const double start = steadySeconds();
    // The body runs before the limits are tested, so the caller must make sure that a cloud is
    // left. The time is tested after each cloud and the last one may overrun: at 8 ms a cloud and
    // a share of 30 ms, the loop stops after the fourth, at 32 ms.
    do {
        const std::size_t b = f.samples.size();
        // The empty sample is added before anything can skip the cloud, so a closed cloud still
        // counts as done and the indices stay aligned.
        f.samples.emplace_back();
        const int slot = list.loadedSlotForId(f.ids[b]);
        // In a do-while loop, continue jumps to the condition, so the end and the time are still
        // tested.
        if (slot < 0) continue;
        // Renewed to match the sample; findPairsFrame later compares against this pose to see
        // whether the cloud has moved.
        f.poses[b] = list.clouds[std::size_t(slot)].pose;
        f.samples[b] = sampleCloud(reg.app, slot, kPairFinderSample);
        // Without a recorded scanner the cloud is not classified and keeps group -1, even if an
        // override exists for it.
        if (!list.scannerPositionWorld(slot, f.scanners[b])) continue;
        f.scannerKnown[b] = 1;
        f.kinds[b] = classifyIndoorOutdoor(f.samples[b], f.scanners[b]);
        const auto o = reg.kindOverrides.find(f.ids[b]);
        // An override decides the group only; f.kinds keeps the classified result. An override of
        // 0 leaves the cloud without a group.
        const std::int32_t k = o != reg.kindOverrides.end() ? o->second : f.kinds[b].kind;
        if (reg.settings.indoorOutdoorApart && k > 0) {
            f.groups[b] = k;
            f.indoorGroup = f.indoorGroup || k == kScanIndoor;
            f.outdoorGroup = f.outdoorGroup || k == kScanOutdoor;
        }
    } while (f.samples.size() < f.ids.size() && steadySeconds() - start < stage.scoringShare);
    stage.longestSamplingShare = std::max(stage.longestSamplingShare, steadySeconds() - start);
}

// Scores the next clouds of the stage, then, once every cloud is scored, chooses the pairs in a frame of its own.
// True once the pairs are chosen.
bool scoreNextClouds(RegistrationPart& reg, FindPairsStage& stage)
{
    FoundPairs& f = stage.found;
    const std::size_t n = f.ids.size();
    ScoreParams sp = pairFinderParams(reg.settings);
    if (reg.settings.indoorOutdoorApart) sp.groups = &f.groups;
    const double start = steadySeconds();
    // Fewer than two clouds can form no pair, so scoring is skipped and only the stations are
    // filled in below.
    if (n >= 2 && f.scored.size() < n) {
        do {
            const std::vector<float>& sample = f.samples[f.scored.size()];
            ScoreCloud cloud;
            cloud.points = sample.data();
            cloud.count = sample.size() / 3;
            f.scored.push_back(scoreCloud(cloud, sp));
        } while (f.scored.size() < n && steadySeconds() - start < stage.scoringShare);
        stage.longestScoringShare = std::max(stage.longestScoringShare, steadySeconds() - start);
        // Returned even when the last cloud has just been scored, which leaves the choice of the
        // pairs to the next frame.
        return false;
    }
    if (n >= 2) {
        choosePairs(f.scored, sp, f.found, nullptr);
        // The stations are copied out here because `scored` is released below.
        for (const ScoredCloud& c : f.scored) f.stations.push_back(c.station);
    }
    // Gives a lone cloud, which was never scored, a NaN station, which startPatternScanners reads
    // as no floor station. With two or more clouds the length is already n and nothing changes.
    f.stations.resize(n, StationEstimate{NAN, NAN, NAN});
    stage.choosing = steadySeconds() - start;
    std::vector<ScoredCloud>().swap(f.scored);
    // The caller must clear `scoring` in the same frame, or the emptied samples would look like
    // clouds still to be sampled.
    std::vector<std::vector<float>>().swap(f.samples);
    return true;
}

// Starts the job that reads the scanners of the clouds without a record from their patterns; false when none of
// them has a floor station, so that there is nothing to read.
bool startPatternScanners(const RegistrationPart& reg, FindPairsStage& stage)
{
    const double started = steadySeconds();
    auto work = std::make_shared<PatternScannersWork>();
    // The job gets its own copy of the reader and so needs no access to the registration.
    work->readScanner = reg.readScannerFromPattern;
    const FoundPairs& f = stage.found;
    // A recorded scanner stands where it is; the others are read from their clouds' point patterns.
    for (std::size_t b = 0; b < f.ids.size(); ++b)
        if (!f.scannerKnown[b] && !std::isnan(f.stations[b][0])) {
            // Maps the job's index to the batch's: if clouds 1 and 3 of four lack a record but
            // have floor stations, this holds 1 and 3, and the job's cloud 1 is batch cloud 3.
            work->batchIndex.push_back(b);
            work->stations.push_back(f.stations[b]);
        }
    // Leaves stage.work null, by which endFindPairsStage can tell that there was no scanner to
    // read.
    if (work->batchIndex.empty()) return false;
    work->samples.resize(work->batchIndex.size());
    stage.onPool.begin(started, work->batchIndex.size());
    // The stage ends on its own cancel: the run's pass counter is not set while the pairs are found.
    stage.onPool.runsPastACancel = true;
    stage.work = std::move(work);
    return true;
}

}  // namespace

bool findPairsFrame(RegistrationPart& reg)
{
    FindPairsStage& stage = reg.findPairs;
    // A cancel ends the stage at once while no job has started. After that, the pool stage decides
    // when there is nothing left to wait for.
    if (stage.cancelled && !stage.onPool.jobStarted) return true;
    if (stage.scoring) {
        stage.scoringGaps.frame(steadySeconds());
        if (stage.found.samples.size() < stage.found.ids.size()) {
            sampleNextClouds(reg, stage);
            return false;
        }
        if (!scoreNextClouds(reg, stage)) return false;
        stage.scoring = false;
        std::fprintf(stderr,
                     "[reg] Find pairs sampled and scored %zu clouds in %.1f s (%d frames, longest frame gap %.0f ms; "
                     "the setups %.0f ms, the samples and kinds' share of a frame at most %.0f ms, the scoring's at "
                     "most %.0f ms, the choice of the pairs %.0f ms)\n",
                     stage.found.ids.size(), stage.scoringGaps.seconds(), stage.scoringGaps.frames,
                     stage.scoringGaps.longest * 1000.0, stage.found.firstFrame * 1000.0,
                     stage.longestSamplingShare * 1000.0, stage.longestScoringShare * 1000.0, stage.choosing * 1000.0);
        // Inverted on purpose: a job to wait for means more frames, and no scanner to read means
        // that the stage is done.
        return !startPatternScanners(reg, stage);
    }
    const std::shared_ptr<PatternScannersWork> work = stage.work;
    // Each cloud as it stood when the pair finder sampled it: one closed or moved since gives no sample and keeps
    // its floor station, which its pose then carries.
    const auto sampleNext = [&](std::size_t k) {
        // k counts the clouds of the job, b is the same cloud's place in the batch.
        const std::size_t b = work->batchIndex[k];
        const int slot = reg.app.cloudList.loadedSlotForId(stage.found.ids[b]);
        if (slot >= 0 && reg.app.cloudList.clouds[std::size_t(slot)].pose == stage.found.poses[b])
            work->samples[k] = sampleCloud(reg.app, slot, kPatternPoints);
    };
    return stage.onPool.frame(
        reg, sampleNext, [work](const std::atomic<std::uint8_t>& cancel) { readScanners(*work, cancel); },
        "the scanner positions from the scans' patterns");
}

FindPairsStage endFindPairsStage(RegistrationPart& reg, std::string& failure)
{
    PairResult result;
    FindPairsStage ended = takeEndedStage(reg.findPairs, reg, &result);
    failure.clear();
    // Without a scanner to read, only a cancel ends it short.
    if (ended.cancelled || ended.work)
        failure = stageEndFailure(
            ended.cancelled, ended.onPool, result, ended.work && ended.work->read.load() != ended.work->samples.size(),
            {"Find pairs cancelled",
             "Find pairs: the scanner positions from the scans' patterns could not start (no thread for the job)",
             "Find pairs: reading the scanner positions from the scans' patterns failed"});
    // The stage is handed over on failure too, so the caller must look at `failure` before using
    // the found pairs.
    if (!failure.empty()) {
        failure += ": the pairs, the stations and the clouds are as they were.";
        return ended;
    }
    if (!ended.work) return ended;  // no scanner to read
    const PatternScannersWork& w = *ended.work;
    // Goes back through the index map, so recorded clouds are not touched. A cloud whose read
    // failed gets its own floor station back, which changes nothing.
    for (std::size_t k = 0; k < w.batchIndex.size(); ++k) ended.found.stations[w.batchIndex[k]] = w.stations[k];
    const PoolStage& ran = ended.onPool;
    std::fprintf(stderr, "[reg] Find pairs read %zu scanners from the scans' patterns in %.1f s %s\n",
                 w.batchIndex.size(), ran.gaps.seconds(), ran.framesText().c_str());
    return ended;
}

void findPairsProgress(const RegistrationPart& reg, char* text, std::size_t size, float& share)
{
    const FindPairsStage& stage = reg.findPairs;
    if (stage.scoring) {
        const FoundPairs& f = stage.found;
        // While sampling goes on nothing is scored yet, so one counter at a time moves, and the
        // text shows that one.
        const std::size_t all = f.ids.size(), sampled = f.samples.size(), scored = f.scored.size();
        const bool sampling = sampled < all;
        std::snprintf(text, size, "Find pairs: %zu / %zu clouds %s", sampling ? sampled : scored, all,
                      sampling ? "sampled" : "scored");
        // Sampling takes about a third of the time scoring does.
        share = all == 0 ? 0.0f : (0.25f * float(sampled) + 0.75f * float(scored)) / float(all);
        return;
    }
    // Counts the scanners the job has read, not the clouds sampled for it. The work can be null,
    // which reads as 0.
    const std::size_t read = stage.work ? stage.work->read.load() : 0, all = stage.onPool.toSample;
    std::snprintf(text, size, "scanner positions from the scans' patterns: %zu / %zu clouds", read, all);
    share = all == 0 ? 0.0f : float(read) / float(all);
}

}  // namespace zelt

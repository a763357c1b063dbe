// The registration part's shared pieces: its panel, the job's clouds, the acceptance test and the paired clouds,
// the progress entry.
#include "app/common/panel_service.h"
#include "app/registration/part.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/job_progress.h"
#include "cloud/cloud_loader.h"
#include "app/registration/job_records.h"
#include "app/registration/window/residuals.h"

namespace zelt {

// Ties the part to the App and answers the questions its panels and jobs share. The constructor
// registers the window's drawing and the destructor stops the background work. In between, the
// methods read the App's cloud list and the part's own maps: which clouds are open, which one is
// fixed, what kind each scan is, which pairs count as accepted. The acceptance methods all go
// through acceptanceInputs, so they judge by the same settings. Progress and the busy state are
// gathered from the flags of the separate jobs.
RegistrationPart::RegistrationPart(App& owner) : app(owner)
{
    // The callback holds this, so it must not be called once the part is gone.
    app.panelService->setPanelContents("Registration", [this] { drawRegistration(); });
}

// Cancels are requested before the joins, so that a worker can stop early instead of finishing its
// work. The joins come before the members go, since a thread still running could touch them.
RegistrationPart::~RegistrationPart()
{
    pairJob.requestCancel();
    alignJob.requestCancel();
    // A landed check's job waiting on a sample from the UI thread would never see it.
    if (landedCheck.work) landedCheck.work->samplesAgain.close();
    // Comes after the close above: a pool job still waiting for a sample would otherwise hold this
    // up.
    destroyPool();
    refine.requestCancel();
    if (refine.worker.joinable()) refine.worker.join();
    residualJob.cancel = 1;
    if (residualJob.worker.joinable()) residualJob.worker.join();
    globalJob.cancel = 1;
    if (globalJob.worker.joinable()) globalJob.worker.join();
    forgetJobRecords(*this);
}

// A slot without an octree is listed but not open: five slots, two of them without one, count as
// 3.
int RegistrationPart::openCloudCount() const
{
    int n = 0;
    for (const CloudSlot& s : app.cloudList.clouds) n += s.octree != nullptr;
    return n;
}

std::string RegistrationPart::cloudName(std::uint64_t id) const
{
    const int i = app.cloudList.loadedSlotForId(id);
    return i < 0 ? std::string("?") : app.cloudList.clouds[std::size_t(i)].name;
}

void RegistrationPart::keepFixedCloudValid()
{
    const CloudList& list = app.cloudList;
    // With no cloud open the old id is kept, so it holds again if a cloud with that id is back.
    if (openCloudCount() == 0 || list.loadedSlotForId(fixedCloudId) >= 0) return;
    const int s = list.selectedCloud;
    // The selection may be negative, past the end or a slot that is not open; each case falls
    // through to the first open cloud.
    if (s >= 0 && std::size_t(s) < list.clouds.size() && list.clouds[std::size_t(s)].octree) {
        fixedCloudId = list.clouds[std::size_t(s)].id;
        return;
    }
    for (const CloudSlot& slot : list.clouds)
        if (slot.octree) {
            fixedCloudId = slot.id;
            return;
        }
}

bool RegistrationPart::cloudsBusy() const
{
    // The queue counts as well, so the time between two queued opens is still busy.
    return app.loader.running.load() || !app.cloudList.queuedOpens.empty() || app.cloudList.cloudSaveJob.busy.load();
}

// A kind set by hand wins over the classified one; 0 means neither map lists the cloud.
std::int32_t RegistrationPart::scanKindOf(std::uint64_t id) const
{
    if (auto o = kindOverrides.find(id); o != kindOverrides.end()) return o->second;
    if (auto k = scanKinds.find(id); k != scanKinds.end()) return k->second.kind;
    return 0;
}

// The result points into this part's members, and the next call clears and refills two of those
// maps. Use it at once, do not store it, and do not let calls overlap on two threads: the method
// is const but writes mutable maps.
AcceptanceInputs RegistrationPart::acceptanceInputs() const
{
    // The maps the test reads are rebuilt for each call: one entry per batch cloud.
    CloudMap<std::int32_t>& kinds = acceptKinds_;
    CloudMap<std::int32_t>& classified = acceptClassified_;
    kinds.clear();
    classified.clear();
    for (const auto& [id, k] : scanKinds) {
        classified[id] = k.kind;
        kinds[id] = k.kind;
    }
    // Written last so that an override replaces the kind, while classified keeps the original: a
    // cloud classified 1 and overridden to 2 has kinds 2 and classified 1.
    for (const auto& [id, k] : kindOverrides) kinds[id] = k;
    AcceptanceInputs in;
    in.settings = &settings;
    in.mostlyIndoor = mostlyIndoor;
    in.blockPlaced = blockPlaced;
    in.surveyOrderKnown = surveyOrderKnown;
    in.kinds = &kinds;
    in.classified = &classified;
    in.setupNumbers = &setupNumbers;
    return in;
}

// The zelt:: is needed: without it the name would find this member, not the free function.
bool RegistrationPart::pairAccepted(const RegPair& pair) const { return zelt::pairAccepted(pair, acceptanceInputs()); }

bool RegistrationPart::pairFailsFreeSpaceGate(std::uint64_t a, std::uint64_t b, double shareB, double shareA) const
{
    // Cloud a comes before b, but b's share comes before a's; two doubles swapped by mistake would
    // still compile.
    return zelt::pairFailsFreeSpaceGate(acceptanceInputs(), a, b, shareB, shareA);
}

std::vector<std::uint64_t> RegistrationPart::pairedClouds(std::uint64_t id) const
{
    std::vector<std::uint64_t> out;
    auto add = [&](std::uint64_t other) {
        if (std::find(out.begin(), out.end(), other) == out.end()) out.push_back(other);
    };
    // Built once for the loop, because each call rebuilds the kind maps; the member pairAccepted
    // would do so for every pair.
    const AcceptanceInputs in = acceptanceInputs();
    for (const RegPair& p : pairs) {
        if (p.A != id && p.B != id) continue;
        if (zelt::pairAccepted(p, in)) add(p.A == id ? p.B : p.A);
    }
    // Links need no acceptance test. With 3-7 accepted, 7-9 refused and a link 7-3, cloud 7 gets
    // just 3.
    for (const CloudLink& l : app.cloudList.cloudLinks) {
        if (l.cloudA == id) add(l.cloudB);
        else if (l.cloudB == id) add(l.cloudA);
    }
    return out;
}

void RegistrationPart::listProgress(std::vector<JobProgressEntry>& entries) const
{
    listRefineProgress(entries);
    listAlignmentProgress(entries);
    guided.listProgress(entries);
    listGlobalProgress(entries);
    if (!batchBusy) return;
    char detail[96];
    // A running stage replaces the pair count. A new stage has to join both this test and the
    // chain below, whose last branch takes whatever is left to be whereTheyStand.
    if (findPairs.running() || finerFit.running() || whereTheyStand.running() || closeLoops.running() ||
        landedCheck.running() || poseSolve.running()) {
        float share = 0;
        if (poseSolve.running()) poseSolveProgress(*this, detail, sizeof detail, share);
        else if (findPairs.running()) findPairsProgress(*this, detail, sizeof detail, share);
        else if (finerFit.running()) finerFitProgress(*this, detail, sizeof detail, share);
        else if (landedCheck.running()) landedCheckProgress(*this, detail, sizeof detail, share);
        else if (closeLoops.running()) closeLoopsProgress(*this, detail, sizeof detail, share);
        else pairsWhereTheyStandProgress(*this, detail, sizeof detail, share);
        entries.push_back({"Batch registration", share, detail});
        return;
    }
    char prefix[32] = "";
    // In pass 2 with 12 of 48 pairs done the entry reads "pass 2: 12 / 48 pairs" at 0.25; before
    // pass 1 there is no prefix.
    if (passCounter >= 1) std::snprintf(prefix, sizeof prefix, "pass %d: ", passCounter);
    std::snprintf(detail, sizeof detail, "%s%d / %zu pairs", prefix, doneCount, pairs.size());
    // An empty pair list gives 0 rather than a division by zero.
    entries.push_back({"Batch registration", pairs.empty() ? 0.0f : float(doneCount) / float(pairs.size()), detail});
}

// Results not yet landed count beside running workers, so there is no idle moment between a
// worker's end and its landing.
bool RegistrationPart::busy() const
{
    // A pair result that was taken in and only waits for Apply or Discard is the user's to decide, not a job:
    // a result the frame loop has not taken in yet still counts.
    return pairJob.isRunning() || pairJob.hasResult() || batchBusy || refine.running.load() || refine.ready.load() ||
           alignMoving != 0 || !alignQueue.empty() || guided.busy() ||
           globalState != 0 || globalJob.running.load();
}

// Asked separately, since busy() leaves the colouring out.
bool RegistrationPart::colouringBusy() const { return residualJob.running.load() || residualJob.done.load();
}

}  // namespace zelt

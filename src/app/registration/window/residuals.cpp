// Residual colouring: every point of every paired cloud painted by its distance to the nearest point of the
// clouds it is paired with, measured on a worker thread over samples of the neighbours; the clouds' own colours
// kept aside and put back when any colour mode ends; the per-cloud statistics the dashboard shows.
#include "app/registration/part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <utility>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "app/registration/job_records.h"
#include "registration/voxel_hash.h"
#include "registration/voxel_sampling.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"

namespace zelt {

// Measures how far each paired cloud lies from its partners and paints the result on the points.
// `startResidualColour` copies the points on the UI thread and hands them to `residualWorker`,
// which fills the result lists of the job and raises `done`; `pumpResidualColour` then joins the
// thread, saves the clouds' own colours and paints. The atomics are what both threads touch during
// a run; the UI side reads the lists and the message only after the join. `restoreAllCloudColours`
// takes the paint off, also before each new run.
ResidualStats residualStats(const std::vector<float>& distances, const std::vector<float>& xyz)
{
    ResidualStats s;
    std::vector<float> measured;
    std::size_t valid = 0;
    double squares = 0;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        // A hidden point has NaN coordinates and counts neither as measured nor as missed, so
        // hiding part of a cloud does not lower its coverage.
        if (std::isnan(xyz[3 * i])) continue;
        ++valid;
        // A negative distance means no neighbour in reach: the point counts for the coverage but
        // not for RMS or median. Distances 0.01, 0.03 and -1 on three visible points give a
        // coverage of 2/3 and an RMS of sqrt(0.001 / 2), about 0.022.
        if (distances[i] < 0) continue;
        measured.push_back(distances[i]);
        squares += double(distances[i]) * double(distances[i]);
    }
    s.coverage = valid ? double(measured.size()) / double(valid) : 0;
    // With nothing measured, RMS and median keep their -1, which the dashboard shows as an empty
    // cell.
    if (!measured.empty()) {
        s.rms = std::sqrt(squares / double(measured.size()));
        // Only the middle element has to be in its place, so a full sort is spared. Of an even
        // count the upper of the two middle values is taken: 0.03 for 0.01 and 0.03.
        std::nth_element(measured.begin(), measured.begin() + std::ptrdiff_t(measured.size() / 2), measured.end());
        s.median = measured[measured.size() / 2];
    }
    return s;
}

// Green stands at half the scale, hence 500 against 1000 for the millimetres: a `fullColourAt` of
// 0.05 gives green 25 mm and red 50 mm.
std::string residualColouringText(int painted, double fullColourAt, const LengthText& lengths)
{
    char text[200];
    if (lengths.feet())
        std::snprintf(text, sizeof text,
                      "Residual colouring: %d cloud(s) painted (blue 0, green %.1f in, red %.1f in, magenta beyond; "
                      "grey: no neighbour).",
                      painted, lengths.millimetres(0.5 * fullColourAt), lengths.millimetres(fullColourAt));
    else
        std::snprintf(text, sizeof text,
                      "Residual colouring: %d cloud(s) painted (blue 0, green %ld mm, red %ld mm, magenta beyond; "
                      "grey: no neighbour).",
                      painted, std::lround(500.0 * fullColourAt), std::lround(1000.0 * fullColourAt));
    return text;
}

namespace {

// Runs on the worker thread and reads nothing but the shared copies, so the clouds may change or
// close meanwhile. Its results go into the job, one entry per finished cloud.
void residualWorker(ResidualJob& job, std::shared_ptr<const std::vector<ResidualItem>> items,
                    std::shared_ptr<const std::vector<std::vector<float>>> samples, double reach)
{
    // One slot per item, filled when a cloud first serves as a neighbour and kept to the end,
    // since several clouds may share that neighbour. The same index is used for `items`, `samples`
    // and `hashes`.
    std::vector<std::unique_ptr<VoxelHash>> hashes(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        if (job.cancel.load()) {
            job.message = "cancelled";
            break;
        }
        const ResidualItem& item = (*items)[i];
        std::vector<float> best(item.points.size() / 3, -1.0f), found;
        for (const std::int32_t n : item.neighbours) {
            if (!hashes[std::size_t(n)]) {
                hashes[std::size_t(n)] = std::make_unique<VoxelHash>();
                hashes[std::size_t(n)]->build((*samples)[std::size_t(n)], reach);
            }
            // The search goes out to twice the scale, which is where the grey of the colouring
            // starts: with a reach of 0.05 m, a point whose nearest neighbour is 0.12 m away stays
            // at -1.
            nearestDistances(item.points, *hashes[std::size_t(n)], 2 * reach, found, &job.cancel);
            for (std::size_t k = 0; k < best.size() && k < found.size(); ++k)
                if (found[k] >= 0 && (best[k] < 0 || found[k] < best[k])) best[k] = found[k];
        }
        // The distance search is given the cancel flag too, so the distances of this cloud may be
        // incomplete; the check stands before the push so that they are not recorded.
        if (job.cancel.load()) {
            job.message = "cancelled";
            break;
        }
        // The three lists grow together, and the pump reads the same index in each of them.
        job.doneClouds.push_back(item.cloud);
        job.distances.push_back(std::move(best));
        job.neighbourCounts.push_back(std::int32_t(item.neighbours.size()));
        job.progress = float(i + 1) / float(items->size());
    }
    // `done` goes up before `running` comes down, so whoever sees the run ended also finds it
    // ready to collect. A cancelled run ends here as well, so that it is joined and reported.
    job.done = 1;
    job.running = 0;
}

}  // namespace

void RegistrationPart::startResidualColour(const std::set<std::uint64_t>* only)
{
    if (residualJob.running.load()) return;
    // A finished thread stays joinable until it is joined, and assigning a new thread over a
    // joinable one ends the program. A result not yet pumped is dropped when the lists are cleared
    // further down.
    if (residualJob.worker.joinable()) residualJob.worker.join();
    if (app.document.colourByClass) {
        app.shared.setStatus("Turn Colour by classification off first.");
        return;
    }
    // The old paint comes off first, so that the colours saved when this run lands are the clouds'
    // own and not those of the last residuals. This happens even if no cloud turns out to have a
    // pair.
    restoreAllCloudColours();
    CloudList& list = app.cloudList;
    auto items = std::make_shared<std::vector<ResidualItem>>();
    std::map<std::uint64_t, std::int32_t> itemOf;
    std::vector<std::vector<std::uint64_t>> partners;
    for (const CloudSlot& slot : list.clouds) {
        if (!slot.octree || slot.octree->points.empty()) continue;
        if (only && !only->count(slot.id)) continue;
        std::vector<std::uint64_t> paired = pairedClouds(slot.id);
        if (paired.empty()) continue;
        ResidualItem item;
        item.cloud = slot.id;
        // Every point, hidden ones as NaN: the UI may change the cloud's points while the worker reads the copy.
        item.points.reserve(3 * slot.octree->points.size());
        for (const OctPoint& p : slot.octree->points) item.points.insert(item.points.end(), {p.x, p.y, p.z});
        itemOf[slot.id] = std::int32_t(items->size());
        items->push_back(std::move(item));
        partners.push_back(std::move(paired));
    }
    // A second pass, because a neighbour is named by its item index and those are known only once
    // every item is collected. A partner without an item (closed, empty or outside `only`) is
    // dropped: with items for clouds 7 and 9, the partners 9 and 20 of cloud 7 become the single
    // index 1.
    for (std::size_t i = 0; i < items->size(); ++i)
        for (std::uint64_t p : partners[i])
            if (auto it = itemOf.find(p); it != itemOf.end()) (*items)[i].neighbours.push_back(it->second);
    if (items->empty()) {
        app.shared.setStatus("Residual colouring: no cloud has an accepted pair yet.");
        return;
    }
    auto samples = std::make_shared<std::vector<std::vector<float>>>();
    for (const ResidualItem& item : *items) {
        // Takes every k-th point by whole division: 1,000,000 points give k = 3 and about 333,000
        // samples, while 599,999 still give k = 1 and are taken whole. Only the neighbour side is
        // thinned; the distances are measured for every point of the cloud painted.
        const std::size_t n = item.points.size() / 3, k = std::max<std::size_t>(1, n / 300000);
        std::vector<float> s;
        s.reserve(3 * (n / k + 1));
        for (std::size_t i = 0; i < n; i += k)
            if (!std::isnan(item.points[3 * i])) s.insert(s.end(), item.points.begin() + std::ptrdiff_t(3 * i), item.points.begin() + std::ptrdiff_t(3 * i + 3));
        samples->push_back(std::move(s));
    }
    ResidualJob& job = residualJob;
    job.cancel = 0;
    job.progress = 0;
    job.done = 0;
    job.message.clear();
    job.doneClouds.clear();
    job.distances.clear();
    job.neighbourCounts.clear();
    // Set before the thread starts; set afterwards, it could overwrite the 0 of a worker that has
    // already finished.
    job.running = 1;
    // The floor of 5 mm keeps the search distance above zero whatever the scale is set to.
    const double reach = std::max(double(fullColourAt), 0.005);
    try {
        // The flag is taken and cleared in one step, so it makes a single run throw and the next
        // one goes normally.
        const bool throwInRun = std::exchange(jobRecords(*this).residualRunThrows, false);
        // The shared pointers keep the copied points alive for the thread, but the job is held by
        // reference and must outlive it.
        job.worker = startThread([&job, items, samples, reach, throwInRun] {
            std::string error;
            const bool ran = runJobBody(error, [&] {
                if (throwInRun) throw std::bad_alloc();
                residualWorker(job, items, samples, reach);
            });
            if (!ran) {
                // Nothing half measured lands: the cloud keeps its colours and the line says why.
                job.doneClouds.clear();
                job.distances.clear();
                job.neighbourCounts.clear();
                job.message = error + ".";
                job.done = 1;
                job.running = 0;
            }
        });
    } catch (const std::exception& e) {  // no thread (std::system_error) or no memory for its state
        std::fprintf(stderr, "[reg] the residual worker could not start: %s\n", e.what());
        // No worker exists to lower this flag, and left at 1 it would make each later start return
        // at once. `done` is still 0, so the pump has nothing to collect.
        job.running = 0;
        app.shared.setStatus("Residual colouring: the worker could not start.");
    }
}

void RegistrationPart::restoreAllCloudColours()
{
    CloudList& list = app.cloudList;
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        list.restoreCloudColours(int(i));
        CloudSlot& slot = list.clouds[i];
        if (!residualPainted.count(slot.id)) continue;
        residualPainted.erase(slot.id);
        // The saved colours go back only while they still match the cloud's point count; those of
        // a cloud reloaded with another count are dropped unused.
        if (slot.coloursReplaced && slot.octree && slot.savedColours.size() == 3 * slot.octree->points.size()) {
            LoadedOctree& c = *slot.octree;
            for (std::size_t k = 0; k < c.points.size(); ++k) {
                c.points[k].r = slot.savedColours[3 * k];
                c.points[k].g = slot.savedColours[3 * k + 1];
                c.points[k].b = slot.savedColours[3 * k + 2];
            }
            list.recolouredWhole(int(i));
        }
        // Emptied together with the flag, so that the next painting saves the colours afresh and
        // does not take these for valid ones.
        slot.savedColours.clear();
        slot.coloursReplaced = false;
    }
    residualPainted.clear();
    residualShown = false;
}

void RegistrationPart::pumpResidualColour()
{
    ResidualJob& job = residualJob;
    if (!job.done.load()) return;
    // The join has to come before the message and the lists are read: they are plain members the
    // worker writes without a lock.
    if (job.worker.joinable()) job.worker.join();
    job.done = 0;
    // A message is left by a cancelled or failed run; returning here means that the clouds
    // finished before the cancel are not painted either.
    if (!job.message.empty()) {
        app.shared.setStatus("Residual colouring: " + job.message);
        job.doneClouds.clear();
        job.distances.clear();
        return;
    }
    // The figures are replaced as a whole, so a cloud that took no part in this run shows none in
    // the dashboard.
    residualRms.clear();
    residualMedian.clear();
    residualCoverage.clear();
    residualNeighbourCount.clear();
    CloudList& list = app.cloudList;
    int painted = 0;
    for (std::size_t k = 0; k < job.doneClouds.size(); ++k) {
        // Clouds are found again by id, since the list may have changed while the worker ran.
        const int s = list.loadedSlotForId(job.doneClouds[k]);
        if (s < 0) continue;
        CloudSlot& slot = list.clouds[std::size_t(s)];
        LoadedOctree& c = *slot.octree;
        const std::vector<float>& d = job.distances[k];
        if (c.points.size() != d.size()) continue;  // closed or reloaded meanwhile
        // The slot keeps the colours it had (a class colouring's own saved colours first, when it holds them).
        if (!(slot.coloursReplaced && slot.savedColours.size() == 3 * c.points.size())) {
            slot.savedColours.resize(3 * c.points.size());
            for (std::size_t i = 0; i < c.points.size(); ++i) {
                slot.savedColours[3 * i] = c.points[i].r;
                slot.savedColours[3 * i + 1] = c.points[i].g;
                slot.savedColours[3 * i + 2] = c.points[i].b;
            }
        }
        std::vector<float> xyz;
        xyz.reserve(3 * c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const auto rgb = residualColourBytes(d[i], fullColourAt);
            c.points[i].r = rgb[0];
            c.points[i].g = rgb[1];
            c.points[i].b = rgb[2];
            // The coordinates are those of now, not of the copy, so a point hidden during the run
            // is left out of the statistics.
            xyz.insert(xyz.end(), {c.points[i].x, c.points[i].y, c.points[i].z});
        }
        slot.coloursReplaced = true;
        residualPainted.insert(slot.id);
        const ResidualStats st = residualStats(d, xyz);
        residualRms[slot.id] = st.rms;
        residualMedian[slot.id] = st.median;
        residualCoverage[slot.id] = st.coverage;
        residualNeighbourCount[slot.id] = job.neighbourCounts[k];
        list.recolouredWhole(s);
        ++painted;
    }
    // Lets the window offer Clear colouring, so it stays false when every measured cloud has gone
    // meanwhile.
    residualShown = painted > 0;
    job.doneClouds.clear();
    job.distances.clear();
    job.neighbourCounts.clear();
    app.shared.setStatus(residualColouringText(painted, fullColourAt, app.shared.lengthText()));
}

}  // namespace zelt

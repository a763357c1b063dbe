// Classify the road's points: the starter copies the ROADS_INPUT and ROADS segments, the body finds the road's
// area and the Ground points on its surface (the loaded points, or the cloud's files block by block along the
// road), and the finisher puts them into class 11 in the loaded cloud or through the cloud's edit journal.
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"
#include "core/plural.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "analysis/roads/road_surface.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"
#include "ui/property_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace zelt {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPrefix = "Classify the road's points: ";

std::string format(const char* f, auto... args)
{
    char text[900];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

std::string lockedRoadClass(int cls)
{
    return cls == 11 ? "class 11 is locked -- unlock it first (its padlock)."
                     : "class 2 (Ground) is locked -- unlock it first (its padlock): only its points are reclassified.";
}

bool onLayer(const LineRecord& l, const char* name) { return std::strncmp(l.layer, name, sizeof l.layer) == 0; }

}  // namespace

void AnalysisJobs::classifyRoadPoints()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus(kPrefix + text); };
    if (roads || roadPoints) return refuse("a run is going on -- wait for it.");
    CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    if (!app_.cloudList.current || app_.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size())
        return refuse("no point cloud is selected.");
    if (const std::string why = classifyingRefusal({11, 2}, lockedRoadClass); !why.empty()) return refuse(why);
    auto job = std::make_shared<RoadClsJob>();
    {
        std::lock_guard edit(app_.shared.editMutex);
        std::lock_guard state(app_.shared.stateMutex);
        const std::vector<LineRecord>& lines = app_.shared.lines;
        auto segment = [](const LineRecord& l) { return zelt::roads::Segment{l.a.x, l.a.y, l.a.z, l.b.x, l.b.y, l.b.z}; };
        for (std::int32_t i : app_.shared.selectedLines)
            if (i >= 0 && std::size_t(i) < lines.size() && onLayer(lines[std::size_t(i)], "ROADS_INPUT"))
                job->centreLines.push_back(segment(lines[std::size_t(i)]));
        job->selectedOnly = !job->centreLines.empty();
        for (const LineRecord& l : lines) {
            if (!job->selectedOnly && onLayer(l, "ROADS_INPUT")) job->centreLines.push_back(segment(l));
            if (onLayer(l, "ROADS")) job->edgeLines.push_back(segment(l));
        }
    }
    if (job->centreLines.empty()) return refuse("draw lines along the middle of the roads on the ROADS_INPUT layer first.");
    if (job->edgeLines.empty()) return refuse("there are no lines on ROADS -- run Detect Roads first (or draw the edges there).");
    const LoadedOctree& c = *app_.cloudList.current;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    job->cloud = app_.cloudList.current;
    job->cloudId = slot.id;
    job->loadedCount = c.points.size();
    for (int a = 0; a < 3; ++a) job->origin[a] = c.cloudMin[a];
    for (auto* lines : {&job->centreLines, &job->edgeLines})
        for (zelt::roads::Segment& s : *lines)
            for (int a = 0; a < 3; ++a) s[std::size_t(a)] -= job->origin[a], s[std::size_t(a + 3)] -= job->origin[a];
    AnalysisSettings given = app_.analysis.settings;
    const AnalysisSettings defaults;
    if (!std::isfinite(given.roadMaxHalf)) given.roadMaxHalf = defaults.roadMaxHalf;
    if (!std::isfinite(given.roadClsAbove)) given.roadClsAbove = defaults.roadClsAbove;
    const AnalysisSettings s = clampedToPanelRanges(given);
    job->searchWidth = s.roadMaxHalf + 3.0f;
    job->above = s.roadClsAbove;
    job->fromDisk = c.points.size() < c.filePoints || c.region.active;
    if (job->fromDisk) {
        std::string why;
        if (!diskReader(job->io, why)) return refuse(why);
        job->journal = app_.fullDetail.editJournalFor(slot.sourcePath);
    } else {
        job->classes = c.classes;
    }
    roadPoints = job;
    try {
        startThread([job] { roadPointsJob(job); }).detach();
    } catch (const std::exception& e) {
        roadPoints.reset();
        return refuse(std::string("the job could not start: ") + e.what() + ".");
    }
    app_.shared.setStatus(format("%sfinding the road's area along %zu%s centre-line segments%s", kPrefix,
                                 job->centreLines.size(), job->selectedOnly ? " selected" : "",
                                 job->fromDisk ? " (the cloud read from disk along them)..." : "..."));
}

void AnalysisJobs::roadPointsJob(const std::shared_ptr<RoadClsJob>& held)
{
    RoadClsJob& job = *held;
    const Clock::time_point start = Clock::now();
    std::string error;
    bool ok = false;
    const bool ran = runJobBody(error, [&] {
        zelt::roads::RoadArea area;
        area.cell = 0.25;
        if (!zelt::roads::roadAreaFromLines(job.centreLines, job.edgeLines, job.searchWidth, 2.0, job.contactDistance, area,
                                            &job.holes, &error))
            return;
        job.roadAreaM2 = double(area.count) * area.cell * area.cell;
        std::vector<std::uint8_t> flags;
        if (!job.fromDisk) {
            const std::vector<OctPoint>& points = job.cloud->points;
            zelt::roads::roadSurfaceMask(area, points.data(), points.size(), job.above, 0.5f, flags);
            for (std::size_t i = 0; i < flags.size(); ++i) {
                if (!flags[i]) continue;
                const std::uint8_t cls = job.classes[i];
                if (cls == 11) ++job.alreadyRoad;
                else if (cls == 2) job.memIndices.push_back(i);
                else ++job.otherClass;
            }
            ok = true;
            return;
        }
        std::vector<std::uint64_t> blocks;
        for (const auto& [key, tile] : area.cells.tiles) {
            const std::int32_t tx = std::int32_t(std::uint32_t(key >> 32)), ty = std::int32_t(std::uint32_t(key & 0xffffffffu));
            blocks.push_back(zelt::roads::tileKey(zelt::roads::floorDiv(tx, 2), zelt::roads::floorDiv(ty, 2)));
        }
        std::sort(blocks.begin(), blocks.end(), [](std::uint64_t a, std::uint64_t b) {
            const auto ax = std::int32_t(std::uint32_t(a >> 32)), bx = std::int32_t(std::uint32_t(b >> 32));
            return ax != bx ? ax < bx : std::int32_t(std::uint32_t(a)) < std::int32_t(std::uint32_t(b));
        });
        blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
        job.blocksTotal.store(std::int32_t(blocks.size()));
        const double w = area.cell * zelt::roads::kTile * 2;
        std::vector<std::pair<std::uint64_t, std::uint8_t>> found;
        std::vector<OctPoint> points;
        std::vector<std::uint8_t> classes;
        std::vector<std::uint64_t> ids;
        for (std::uint64_t key : blocks) {
            if (job.cancel.load()) {
                error = "cancelled -- no point was classified";
                return;
            }
            const double bx = std::int32_t(std::uint32_t(key >> 32)), by = std::int32_t(std::uint32_t(key & 0xffffffffu));
            const double lo[2] = {bx * w - 1.75, by * w - 1.75}, hi[2] = {(bx + 1) * w + 1.75, (by + 1) * w + 1.75};
            points.clear(), classes.clear(), ids.clear();
            std::string why;
            if (!job.io.readPointsWithIds(lo, hi, &points, &classes, &ids, &why)) {
                error = why;
                return;
            }
            if (classes.size() != points.size() || ids.size() != points.size()) {
                error = "the cloud's classes could not be read";
                return;
            }
            zelt::roads::roadSurfaceMask(area, points.data(), points.size(), job.above, 0.5f, flags);
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (!flags[i]) continue;
                const double x = points[i].x, y = points[i].y;
                if (x < bx * w || x >= (bx + 1) * w || y < by * w || y >= (by + 1) * w) continue;  // the neighbour's
                if (classes[i] == 11) ++job.alreadyRoad;
                else if (classes[i] == 2) found.push_back({ids[i], 2});
                else ++job.otherClass;
            }
            job.blocksDone.fetch_add(1);
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                    found.end());
        for (const auto& [ref, cls] : found) job.refs.push_back(ref), job.oldClasses.push_back(cls);
        ok = true;
    });
    job.ok = ran && ok;
    job.error = error;
    job.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    job.done.exchange(true);
}

void AnalysisJobs::finishRoadPoints()
{
    if (!roadPoints || !roadPoints->done.load()) return;
    const std::shared_ptr<RoadClsJob> job = std::move(roadPoints);
    roadPoints.reset();
    auto say = [this](const std::string& text) { app_.shared.setStatus(kPrefix + text); };
    if (!job->ok) return say(job->error);
    const int slot = runCloudSlot(job->cloudId, job->cloud, job->loadedCount);
    if (slot < 0) return say("the cloud changed while it ran -- nothing was classified; run it again.");
    std::uint64_t n = 0, loadedNow = 0, skipped = 0;
    if (!job->fromDisk) {
        if (slot != app_.cloudList.selectedCloud) return say("select the cloud again and run it again -- nothing was classified.");
        n = writeLoadedClasses(job->cloud, job->memIndices, std::vector<std::uint8_t>(job->memIndices.size(), 2), 11, &skipped);
    } else {
        keepUnchangedSince(job->journal, app_.cloudList.clouds[std::size_t(slot)].sourcePath, job->refs, job->oldClasses, &skipped);
        if (!job->refs.empty()) {
            std::string error;
            if (!app_.fullDetail.journalReclassify(slot, job->refs, job->oldClasses, 11, &loadedNow, &error)) return say(error);
            n = job->refs.size();
        }
    }
    std::string tail;
    if (skipped) tail += format("; %s kept the class they were given while it ran", ui::fmtThousands(skipped).c_str());
    if (!job->holes.empty())
        tail += format(" -- the ROADS lines leave %zu hole%s, the first near %.1f %.1f: the area runs out to the search "
                       "width there (close the lines and run it again)",
                       job->holes.size(), plural(job->holes.size()), job->holes[0][0] + job->origin[0],
                       job->holes[0][1] + job->origin[1]);
    const std::string counts = app_.shared.lengthText().format(
        "%s were in it already, %s in other classes left as they are; %.0f m2 of road (%.1f s; no Ctrl+Z)",
                                      ui::fmtThousands(job->alreadyRoad).c_str(), ui::fmtThousands(job->otherClass).c_str(),
                                      job->roadAreaM2, job->seconds);
    if (job->fromDisk)
        say(format("%s Ground (2) points into class 11 (%s of them loaded now; the rest are kept with the project's edits "
                   "until it is saved); ",
                   ui::fmtThousands(n).c_str(), ui::fmtThousands(loadedNow).c_str()) +
            counts + tail);
    else
        say(format("%s Ground (2) points into class 11; ", ui::fmtThousands(n).c_str()) + counts + tail);
}

}  // namespace zelt

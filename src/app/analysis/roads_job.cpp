// Detect roads: the starter copies the ROADS_INPUT segments and the road settings, the body runs road detection
// on the loaded points or the cloud's files round the lines, and the finisher replaces the ROADS lines it drew
// there before with the new edges, welded at 1 mm, as one undo step.
#include "app/analysis/analysis_jobs.h"
#include "app/analysis/analysis_job_records.h"

#include "app/app.h"
#include "app/analysis/part.h"
#include "analysis/analysis_settings.h"
#include "app/clouds/list.h"
#include "cad/cad_console.h"
#include "cloud/loaded_octree.h"
#include "scene/vr_shared.h"
#include "analysis/roads/road_detect.h"
#include "core/thread_start.h"
#include "core/job_thread_start.h"
#include "scene/drawing.h"
#include "scene/undo_stack.h"
#include "app/common/undo_label.h"
#include "app/document/document.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <unordered_map>

#include <glm/gtc/type_ptr.hpp>

namespace zelt {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kInputLayer = "ROADS_INPUT";
constexpr const char* kRoadsLayer = "ROADS";
constexpr std::uint8_t kWhite[4] = {255, 255, 255, 255};

std::string format(const char* f, auto... args)
{
    char text[800];
    std::snprintf(text, sizeof text, f, args...);
    return text;
}

bool onLayer(const char* layer, std::size_t size, const char* name) { return std::strncmp(layer, name, size) == 0; }

std::int64_t bucketKey(std::int64_t bx, std::int64_t by)
{
    return std::int64_t(std::uint64_t(std::uint32_t(std::int32_t(bx))) << 32 | std::uint32_t(std::int32_t(by)));
}

// A value from a project or from the assistant that is not finite takes the default, then the panel's range.
AnalysisSettings roadSettings(const AnalysisSettings& given)
{
    AnalysisSettings s = given;
    const AnalysisSettings defaults;
    for (auto [value, fallback] : {std::pair{&s.roadMaxHalf, defaults.roadMaxHalf}, {&s.roadRise, defaults.roadRise},
                                   {&s.roadCorner, defaults.roadCorner}, {&s.roadIsland, defaults.roadIsland},
                                   {&s.roadStiff, defaults.roadStiff}})
        if (!std::isfinite(*value)) *value = fallback;
    return clampedToPanelRanges(s);
}

}  // namespace

void AnalysisJobs::detectRoads()
{
    auto refuse = [this](const std::string& text) { app_.shared.setStatus("Detect roads: " + text); };
    if (roads) return refuse("a run is going on");
    CloudList& list = app_.cloudList;
    const int index = list.selectedCloud;
    if (!app_.cloudList.current || app_.cloudList.current->points.empty() || index < 0 || std::size_t(index) >= list.clouds.size())
        return refuse("no point cloud is loaded");
    auto job = std::make_shared<RoadJob>();
    {
        std::lock_guard edit(app_.shared.editMutex);
        std::lock_guard state(app_.shared.stateMutex);
        const std::vector<LineRecord>& lines = app_.shared.lines;
        auto add = [&](const LineRecord& l) { job->centreLines.push_back({l.a.x, l.a.y, l.a.z, l.b.x, l.b.y, l.b.z}); };
        for (std::int32_t i : app_.shared.selectedLines)
            if (i >= 0 && std::size_t(i) < lines.size() && onLayer(lines[std::size_t(i)].layer, sizeof(LineRecord::layer), kInputLayer))
                add(lines[std::size_t(i)]);
        job->selectedOnly = !job->centreLines.empty();
        if (!job->selectedOnly)
            for (const LineRecord& l : lines)
                if (onLayer(l.layer, sizeof l.layer, kInputLayer)) add(l);
    }
    if (job->centreLines.empty()) return refuse("draw lines along the middle of the roads on the ROADS_INPUT layer first");
    const LoadedOctree& c = *app_.cloudList.current;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    job->cloud = app_.cloudList.current;
    for (int a = 0; a < 3; ++a) job->origin[a] = c.cloudMin[a];
    const AnalysisSettings s = roadSettings(app_.analysis.settings);
    job->params.maxHalfWidth = s.roadMaxHalf;
    job->params.edgeRise = s.roadRise;
    job->params.cornerRadius = s.roadCorner;
    job->params.islandArea = s.roadIsland;
    job->params.stiffness = s.roadStiff;
    job->progress = std::make_shared<zelt::roads::Progress>();
    job->fromDisk = (c.points.size() < c.filePoints || c.region.active) && c.nodes && c.source;
    if (job->fromDisk) {
        for (int a = 0; a < 3; ++a)
            if (!std::isfinite(c.octreeOrigin[a]) || !std::isfinite(slot.shift[a]))
                return app_.shared.setStatus("Detect roads: this cloud's file frame is unknown -- it cannot be read from disk");
        glm::dmat4 pose = glm::make_mat4(slot.pose.data());
        glm::dmat4 toCloud(1.0);
        for (int a = 0; a < 3; ++a) toCloud[3][a] = c.octreeOrigin[a] + slot.shift[a] - c.cloudMin[a];
        job->io = water::octreeIO(c.nodes, c.source, c.gridResolution, c.journal, pose * toCloud, c.cloudMin);
        if (!job->io.readPoints) return app_.shared.setStatus("Detect roads: this cloud's octree cannot be read");
    }
    job->reading = cloudReading(app_, job->cloud.get(), job->fromDisk);
    roads = job;
    try {
        startThread([job] { roadsJob(job); }).detach();
    } catch (const std::exception& e) {
        roads.reset();
        return refuse(std::string("the job could not start: ") + e.what() + ".");
    }
    app_.shared.setStatus(format("Detect roads: looking along %zu %scentre-line segments%s...", job->centreLines.size(),
                                 job->selectedOnly ? "selected " : "",
                                 job->fromDisk ? " (the cloud read from disk round them)" : ""));
}

void AnalysisJobs::roadsJob(const std::shared_ptr<RoadJob>& held)
{
    RoadJob& job = *held;
    const Clock::time_point start = Clock::now();
    std::string error;
    bool ok = false;
    const bool ran = runJobBody(error, [&] {
        std::vector<zelt::roads::Segment> local = job.centreLines;
        for (zelt::roads::Segment& s : local)
            for (int a = 0; a < 3; ++a) s[std::size_t(a)] -= job.origin[a], s[std::size_t(a + 3)] -= job.origin[a];
        hgrid::BoxReader reader;
        if (job.fromDisk)
            reader = [held](const double* lo, const double* hi, std::vector<OctPoint>* out, std::string* e) {
                return held->io.readPoints(lo, hi, out, nullptr, e);
            };
        const std::vector<OctPoint>& points = job.cloud->points;
        ok = zelt::roads::detect(local, job.params, reader, job.result, job.progress.get(), &error,
                           job.fromDisk ? nullptr : points.data(), job.fromDisk ? 0 : points.size());
    });
    job.ok = ran && ok;
    job.error = error;
    job.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    job.done.exchange(true);
}

void AnalysisJobs::finishRoads()
{
    if (!roads || !roads->done.load()) return;
    const std::shared_ptr<RoadJob> job = std::move(roads);
    roads.reset();
    auto say = [this](const std::string& text) { app_.shared.setStatus("Detect roads: " + text); };
    if (!job->ok) return say(job->error);
    if (job->result.cancelled) return say("cancelled -- nothing was drawn");
    if (!cloudStillAsRead(app_, job->reading)) return say(kCloudChangedText);
    CloudList& list = app_.cloudList;
    list.findOrAddLayer(kRoadsLayer, Rgba{255, 255, 255, 255});
    bool locked = false;
    {
        std::lock_guard lock(app_.shared.layersMutex);
        for (const Layer& l : app_.shared.layers)
            if (onLayer(l.name, sizeof l.name, kRoadsLayer) && l.name[std::strlen(kRoadsLayer)] == 0) locked = l.locked != 0;
    }
    if (locked) return say("the ROADS layer is locked -- unlock it so the roads can be drawn there");
    list.unhideLayer(kRoadsLayer);

    // Old ROADS lines within reach of the run's centre lines are replaced: a 32 m bucket index over the segments.
    const double reach = double(job->params.maxHalfWidth) + 3.0;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> buckets;
    const std::vector<zelt::roads::Segment>& lines = job->centreLines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const zelt::roads::Segment& s = lines[i];
        for (auto bx = std::int64_t(std::floor((std::min(s[0], s[3]) - reach) / 32)); bx <= std::int64_t(std::floor((std::max(s[0], s[3]) + reach) / 32)); ++bx)
            for (auto by = std::int64_t(std::floor((std::min(s[1], s[4]) - reach) / 32)); by <= std::int64_t(std::floor((std::max(s[1], s[4]) + reach) / 32)); ++by)
                buckets[bucketKey(bx, by)].push_back(i);
    }
    auto nearRun = [&](const glm::dvec3& p) {
        const auto it = buckets.find(bucketKey(std::int64_t(std::floor(p.x / 32)), std::int64_t(std::floor(p.y / 32))));
        if (it == buckets.end()) return false;
        for (std::size_t i : it->second) {
            const zelt::roads::Segment& s = lines[i];
            const double dx = s[3] - s[0], dy = s[4] - s[1], len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((p.y - s[1]) * dy + (p.x - s[0]) * dx) / len2, 0.0, 1.0) : 0.0;
            if (std::hypot(p.x - (s[0] + t * dx), p.y - (s[1] + t * dy)) <= reach) return true;
        }
        return false;
    };
    std::size_t replaced = 0, drawn = 0;
    const std::shared_ptr<const draw::Drawing> before = app_.shared.snapshotDrawing();
    app_.shared.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> old;
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindLine || e.pts.size() != 2 || e.ob != 0 || !onLayer(e.li, sizeof e.li, kRoadsLayer) ||
                e.li[std::strlen(kRoadsLayer)] != 0)
                continue;
            const draw::DrawPoint* a = d.findPoint(e.pts[0]);
            const draw::DrawPoint* b = d.findPoint(e.pts[1]);
            if (a && b && nearRun(a->p) && nearRun(b->p)) old.push_back(e.id);
        }
        if (!old.empty()) d.removeEntities(old);
        replaced = old.size();
        draw::PointWeldGrid weld(d, kRoadsLayer, 0.001);
        const glm::dvec3 origin(job->origin[0], job->origin[1], job->origin[2]);
        for (const zelt::roads::Polyline& line : job->result.lines)
            for (std::size_t i = 1; i < line.size(); ++i) {
                const glm::dvec3 a = glm::dvec3(line[i - 1].x, line[i - 1].y, line[i - 1].z) + origin;
                if (weld.addLine(d, a, glm::dvec3(line[i].x, line[i].y, line[i].z) + origin, kWhite)) ++drawn;
            }
        return true;
    });
    const std::uint64_t serial = app_.document.history.topSerial();
    recordDrawingUndo(app_.shared, app_.document.history, before);
    labelNewUndoStep(app_.document.history, serial, "Detect roads");
    const zelt::roads::Result& r = job->result;
    const std::string before_ = replaced ? format(", %zu drawn there before replaced", replaced) : std::string();
    say(app_.shared.lengthText().format(
        "%zu segments on ROADS (%.0f m of road edge, %zu lines%s; Ctrl+Z undoes) -- %zu roads, %zu junctions, %zu "
               "open ends, %.0f m2 of road, %zu islands filled, %zu raised ones kept; %.1f M points %s (%.1f s)",
               drawn, r.edgeLength, r.lines.size(), before_.c_str(), std::size_t(r.roads), std::size_t(r.junctions),
               std::size_t(r.openEnds), r.areaM2, std::size_t(r.islandsFilled), std::size_t(r.raisedKept),
               double(job->progress->pointsRead.load()) / 1e6, job->fromDisk ? "read from disk" : "looked through",
               job->seconds) +
        readFromText(job->reading.cloudName));
}

}  // namespace zelt
